#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

// A frame with its caption at the top left breaking the frame line.
class GroupBoxWidget : public Fl_Group {
 public:
  GroupBoxWidget() : Fl_Group(0, 0, 0, 0) {
    box(FL_FLAT_BOX);
    set_flag(SHORTCUT_LABEL);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    end();
    resizable(nullptr);
  }

  int handle(int event) override {
    // Tab and the arrows are the form's business, not the toolkit's navigation.
    if (event == FL_KEYBOARD) return 0;
    return Fl_Group::handle(event);
  }

  void draw() override {
    if (damage() & ~FL_DAMAGE_CHILD) {
      fl_font(labelfont(), labelsize());
      const int textHeight = fl_height();
      const int frameTop = y() + textHeight / 2;
      fl_color(color());
      fl_rectf(x(), y(), w(), h());
      fl_draw_box(FL_ENGRAVED_FRAME, x(), frameTop, w(), h() - (frameTop - y()), color());
      const char* text = label();
      if (text && *text) {
        int tw = 0, th = 0;
        fl_measure(text, tw, th, 1);
        const int tx = x() + 8;
        fl_color(color());
        fl_rectf(tx - 1, y(), tw + 2, textHeight);
        fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
        fl_draw(text, tx, y(), tw, textHeight, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 1);
      }
    }
    draw_children();  // all of them after a full redraw, else the damaged ones
  }
};

}  // namespace

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  auto* widget = NewWidget<GroupBoxWidget>();
  AttachWidget(widget);
  SetChildContainer(widget);
  SetTabStop(false);
  SetBounds(0, 0, 185, 105);
}
