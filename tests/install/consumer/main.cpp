// Someone else's program: a form of its own whose stored description holds every component
// class by name, the control among them, read through the installed package; needs no display.
#include <porvane2/control/device/porvane2.h>
#include <porvane2/control/platform/vcl/forms.h>
#include <porvane2/control/platform/vcl/stored_values.h>

#include <cstdio>
#include <exception>

namespace {

const char kDescription[] = R"(object MyForm: TMyForm
  Caption = 'A program of its own'
  object Button1: TButton
    Caption = 'Go'
  end
  object CheckBox1: TCheckBox
  end
  object Edit1: TEdit
    Text = 'typed'
  end
  object ListBox1: TListBox
  end
  object Memo1: TMemo
  end
  object Label1: TLabel
  end
  object GroupBox1: TGroupBox
    object ComboBox1: TComboBox
    end
  end
  object Image1: TImage
  end
  object Device: TPorvane2
  end
end
)";

// The control is in a field, as a user adds it to a form.
class TMyForm : public TForm {
 public:
  explicit TMyForm(TComponent* owner) : TForm(owner) {
    PublishField("Device", Device);
    ReadDescription(kDescription);
  }
  TPorvane2* Device = nullptr;
};

}  // namespace

int main() {
  try {
    TMyForm form(nullptr);
    bool ok = form.ComponentCount() == 10;
    for (const char* name : {"Button1", "CheckBox1", "Edit1", "ListBox1", "Memo1", "Label1",
                             "ComboBox1", "Image1", "Device"}) {
      TComponent* c = form.FindComponent(name);
      ok = ok && c;
      if (c) std::printf("%s: %s\n", name, ClassNameOf(*c).c_str());
    }
    form.Device->SetDevice(u"/dev/ttyUSB0");
    ok = ok && form.Device->Device() == u"/dev/ttyUSB0" &&
         form.Device->ControlData().size() == 188 && !form.Device->IsOpen() &&
         form.Device->ControlInterface();
    std::puts(ok ? "control works" : "control does not work");
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
}
