/*
 * Implements a single-line edit on top of an Fl_Input whose value holds the live text. Program
 * changes go through the caption and are converted to UTF-8 on the way in; reads convert the
 * widget's value back to ANSI. Typing runs OnChange but does not update Caption(), so only Text()
 * reflects what the user entered.
 */
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

#include <limits>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

class EditWidget : public Fl_Input {
 public:
  EditWidget() : Fl_Input(0, 0, 0, 0) {
    // No limit of the toolkit's own (32767 characters): a typed line is never cut short.
    maximum_size(std::numeric_limits<int>::max());
    // Runs the callback at each edit, not just when the focus leaves.
    when(FL_WHEN_CHANGED);
    callback(Changed);
  }

 private:
  static void Changed(Fl_Widget* widget, void*) {
    auto* edit = dynamic_cast<TEdit*>(TControl::ControlOf(widget));
    if (edit && edit->OnChange) Guarded([edit] { edit->OnChange(edit); });
  }
};

}  // namespace

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  AttachWidget(NewWidget<EditWidget>());
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
}

// The reference is to one buffer per edit, which the next call overwrites; copy it to compare old
// and new text.
const std::string& TEdit::Text() const {
  text_ = Utf8ToAnsi(static_cast<const Fl_Input*>(Widget())->value());
  return text_;
}

void TEdit::SetText(const std::string& text) {
  TWinControl::SetCaption(text);
}

void TEdit::CaptionChanged() {
  auto* input = static_cast<Fl_Input*>(Widget());
  if (!input) return;
  // Fl_Input draws its label beside the box, so the text goes into the value alone.
  input->label(nullptr);
  // Setting the value does not run the toolkit callback, so OnChange stays silent here.
  input->value(AnsiToUtf8(Caption()).c_str());
}

void TEdit::FontOrColorChanged() {
  TWinControl::FontOrColorChanged();
  auto* input = static_cast<Fl_Input*>(Widget());
  if (!input) return;
  input->textfont(ToolkitFont(Font()));
  input->textsize(ToolkitFontSize(Font()));
  input->textcolor(ToolkitColor(Font().Color));
}

void TEdit::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Text") {
    SetText(StoredString(value, name));
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}

void TEdit::BindEvent(const std::string& event, const TPublishedMethod& method) {
  if (event == "OnChange") {
    OnChange = MethodAs<TNotifyEvent>(method, event);
  } else {
    TWinControl::BindEvent(event, method);
  }
}
