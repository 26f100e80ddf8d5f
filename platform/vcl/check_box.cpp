#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

// Opaque, so that it covers what lies under it (a label at the same place).
class CheckBoxWidget : public Fl_Check_Button {
 public:
  CheckBoxWidget() : Fl_Check_Button(0, 0, 0, 0) {
    box(FL_FLAT_BOX);
    align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    callback(Toggled);
  }

 private:
  // Runs for each toggle by the user, by mouse or Space.
  static void Toggled(Fl_Widget* widget, void*) {
    auto* box = dynamic_cast<TCheckBox*>(TControl::ControlOf(widget));
    if (box && box->OnClick) Guarded([box] { box->OnClick(box); });
  }
};

}  // namespace

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  AttachWidget(NewWidget<CheckBoxWidget>());
  SetBounds(0, 0, 97, 17);
}

bool TCheckBox::Checked() const {
  return static_cast<const Fl_Check_Button*>(Widget())->value() != 0;
}

void TCheckBox::SetChecked(bool checked) {
  static_cast<Fl_Check_Button*>(Widget())->value(checked ? 1 : 0);
}

void TCheckBox::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Checked") {
    SetChecked(StoredBoolean(value, name));
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}
