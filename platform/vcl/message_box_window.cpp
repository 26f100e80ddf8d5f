/*
 * Shows a modal text box with one OK button and blocks the caller until it is dismissed. Present
 * measures the text, sizes and centres the window, then pumps events while the window is shown.
 * The button, closing the window and the keys caught by BoxWindow all end that wait by hiding the
 * window. Present returns IDOK whichever way was used.
 */
#include "platform/vcl/message_box_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMaxTextWidth = 560;
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 12;

class BoxWindow : public Fl_Double_Window {
 public:
  BoxWindow(int w, int h) : Fl_Double_Window(w, h) {}

  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      const int key = Fl::event_key();
      if (key == FL_Enter || key == FL_KP_Enter || key == FL_Escape || key == ' ') {
        hide();
        WakeLoop();
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }
};

// Serves the button and the window alike: a top-level window has no window() of its own, so
// as_window() is tried first, while the button yields the window it sits in.
void CloseBox(Fl_Widget* widget, void*) {
  if (Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window()) {
    window->hide();
    WakeLoop();
  }
}

class ToolkitMessageBox : public TMessageBoxPresenter {
 public:
  int Present(const std::string& text, const std::string& caption, int /*flags*/) override {
    fl_open_display();
    const std::string body = AnsiToLabel(text);
    fl_font(kFont, kFontSize);
    int textWidth = 0, textHeight = 0;
    // A width of 0 measures without wrapping, so a short text keeps its natural width; only one
    // wider than kMaxTextWidth is measured again, wrapped.
    fl_measure(body.c_str(), textWidth, textHeight, 1);
    if (textWidth > kMaxTextWidth) {
      textWidth = kMaxTextWidth;
      textHeight = 0;
      fl_measure(body.c_str(), textWidth, textHeight, 1);
    }
    // A left-aligned label is drawn 3 pixels in from each side, and wrapping measures word by
    // word, which can come out a pixel wider than the whole line.
    textWidth += 8;
    textHeight = std::max(textHeight, fl_height());
    // A text measured 100 wide and 14 high is now 108 wide, so w = max(140, 167) = 167 and h = 16
    // + 14 + 16 + 23 + 16 - 4 = 81. The button lands at y = 81 - 16 + 4 - 23 = 46, one margin
    // below the text.
    const int w = std::max(textWidth + 2 * kMargin, kButtonWidth + 2 * kMargin + 60);
    const int h = kMargin + textHeight + kMargin + kButtonHeight + kMargin - 4;

    // The window owns the label and button created between begin() and end(), and deletes them
    // with itself.
    std::unique_ptr<BoxWindow> window(NewWidget<BoxWindow>(w, h));
    window->begin();  // for the label and the button
    const std::string title = AnsiToUtf8(caption);
    window->copy_label(title.c_str());
    auto* label = new Fl_Box(kMargin, kMargin, textWidth, textHeight);
    label->box(FL_NO_BOX);
    label->labelfont(kFont);
    label->labelsize(kFontSize);
    label->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    label->copy_label(body.c_str());
    auto* ok = new Fl_Button((w - kButtonWidth) / 2, h - kMargin + 4 - kButtonHeight, kButtonWidth,
                             kButtonHeight, "OK");
    ok->labelfont(kFont);
    ok->labelsize(kFontSize);
    ok->callback(CloseBox);
    window->callback(CloseBox);
    window->end();
    Place(*window);
    window->set_modal();
    window->show();
    Fl::focus(ok);
    while (window->shown()) WaitForEvents();
    return IDOK;
  }

 private:
  // Over the active form, else in the middle of the screen.
  static void Place(Fl_Window& box) {
    int cx = 0, cy = 0;
    TForm* form = Application ? Application->ActiveForm() : nullptr;
    if (form && form->Showing() && form->Widget()) {
      Fl_Widget* w = form->Widget();
      cx = w->x() + w->w() / 2;
      cy = w->y() + w->h() / 2;
    } else {
      int sx, sy, sw, sh;
      Fl::screen_work_area(sx, sy, sw, sh);
      cx = sx + sw / 2;
      cy = sy + sh / 2;
    }
    // The clamp keeps the title and top left corner reachable when the box is larger than the form
    // near the screen's edge.
    box.position(std::max(0, cx - box.w() / 2), std::max(0, cy - box.h() / 2));
  }
};

}  // namespace

std::unique_ptr<TMessageBoxPresenter> NewToolkitMessageBoxPresenter() {
  return std::make_unique<ToolkitMessageBox>();
}
