#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>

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

  // The focus shows as a dotted rectangle around the caption, not around the whole control.
  void draw() override {
    const bool focusShown = Fl::visible_focus() != 0;
    Fl::visible_focus(0);  // the toolkit's own rectangle spans the control
    Fl_Check_Button::draw();
    Fl::visible_focus(focusShown ? 1 : 0);
    if (!focusShown || Fl::focus() != this || !label() || !*label()) return;
    int textWidth = 0, textHeight = 0;
    fl_font(labelfont(), labelsize());
    measure_label(textWidth, textHeight);
    // Where the toolkit puts the caption: after the box, which is as wide as the text is high.
    const int left = x() + labelsize() + 2 * (Fl::box_dx(box()) + 2);
    const int top = y() + (h() - textHeight) / 2;
    const int width = std::min(textWidth + 2, x() + w() - left);
    draw_focus(FL_NO_BOX, left - 1, top - 1, width + 1, textHeight + 2);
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
