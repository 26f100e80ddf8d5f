#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

// Transparent, one line, left aligned; not clipped to its bounds.
class LabelWidget : public Fl_Box {
 public:
  LabelWidget() : Fl_Box(0, 0, 0, 0) {
    box(FL_NO_BOX);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    set_flag(SHORTCUT_LABEL);
  }

  int handle(int event) override {
    auto* label = dynamic_cast<TLabel*>(TControl::ControlOf(this));
    if (!label || !label->OnClick) return Fl_Box::handle(event);
    if (event == FL_PUSH) return 1;
    if (event == FL_RELEASE && Fl::event_inside(this)) {
      Guarded([label] { label->OnClick(label); });
      return 1;
    }
    return Fl_Box::handle(event);
  }
};

}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  AttachWidget(NewWidget<LabelWidget>());
  SetBounds(0, 0, 32, 13);
}

void TLabel::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  // Labels here always fit their text and are always transparent.
  if (name == "AutoSize" || name == "Transparent") {
    StoredBoolean(value, name);
  } else {
    TControl::SetStoredProperty(name, value);
  }
}
