// TPorvane2 on a form of this program's own, created from its stored description: the form's
// control reads one line from the device given and prints it.
//   form_host /dev/ttyUSB0
#include <porvane2/control/device/porvane2.h>
#include <porvane2/control/platform/vcl/forms.h>
#include <porvane2/control/platform/win/codepage.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDescription = R"(object ReaderForm: TReaderForm
  Caption = 'Porvane2 reader'
  object Port: TPorvane2
    Left = 8
    Top = 8
  end
end
)";

class TReaderForm : public TForm {
 public:
  TPorvane2* Port = nullptr;

  explicit TReaderForm(TComponent* owner) : TForm(owner) {
    PublishField("Port", Port);  // also tells the reader what class "TPorvane2" is
    ReadDescription(kDescription);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  TReaderForm form(nullptr);
  TPorvane2& port = *form.Port;
  port.SetDevice(AnsiToWide(argv[1]));
  port.SetDelimiter(u"\\x0a");
  port.SetUseDelimiter(true);
  LONG error = port.ControlInterface()->Open();
  BSTR line = nullptr;
  if (!error) error = port.ControlInterface()->Read(4096, 5000, &line);
  if (!error) std::printf("%s\n", WideToAnsi(line).c_str());
  SysFreeString(line);
  if (error) {
    BSTR text = port.TranslateErrorNo(error);
    std::fprintf(stderr, "%s\n", WideToAnsi(text).c_str());
    SysFreeString(text);
  }
  port.Close();
  return error ? 1 : 0;
}
