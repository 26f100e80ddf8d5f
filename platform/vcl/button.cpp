/*
 * Gives TButton its toolkit widget and brings mouse, Space and Enter presses onto one path: the
 * widget's callback finds the control through ControlOf and runs Click inside Guarded, and Click
 * runs OnClick. Drawing asks the parent form which button is active, so the outline follows the
 * form's state and not a flag of the button.
 */
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

class ButtonWidget : public Fl_Button {
 public:
  ButtonWidget() : Fl_Button(0, 0, 0, 0) {
    callback(Clicked);
    box(FL_UP_BOX);
    down_box(FL_DOWN_BOX);
  }

  // Enter with Ctrl, Alt or Meta held is left to the toolkit; Shift+Enter still clicks.
  int handle(int event) override {
    // Enter on the focused button clicks it, as Space does.
    if (event == FL_KEYBOARD && Fl::focus() == this &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
        !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }

  void draw() override {
    Fl_Button::draw();
    // The button Enter would press has a dark outline.
    auto* button = dynamic_cast<TButton*>(TControl::ControlOf(this));
    TForm* form = button ? button->ParentForm() : nullptr;
    if (form && form->ActiveButton() == button) {
      fl_color(FL_FOREGROUND_COLOR);
      fl_rect(x(), y(), w(), h());
    }
  }

 private:
  static void Clicked(Fl_Widget* widget, void*) {
    if (auto* button = dynamic_cast<TButton*>(TControl::ControlOf(widget))) {
      Guarded([button] { button->Click(); });
    }
  }
};

}  // namespace

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  AttachWidget(NewWidget<ButtonWidget>());
  SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  Repaint();
}

// A disabled button ignores Click even when code calls it directly.
void TButton::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

void TButton::FontOrColorChanged() {
  // The base call gives the widget the control's Color, so the face colour has to be put back
  // after it.
  TWinControl::FontOrColorChanged();
  // Buttons keep the face colour; Color only applies to the text's background elsewhere.
  if (Widget()) Widget()->color(FL_BACKGROUND_COLOR);
}

void TButton::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Default") {
    SetDefault(StoredBoolean(value, name));
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}
