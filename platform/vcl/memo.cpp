#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <algorithm>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

namespace {

constexpr int kScrollWidth = 16;
constexpr int kMinScrollWidth = 8;

// The buffer is a base so that it outlives the editor, which detaches from it when destroyed.
struct BufferHolder {
  Fl_Text_Buffer buffer;
};

class MemoWidget : private BufferHolder, public Fl_Text_Editor {
 public:
  MemoWidget() : Fl_Text_Editor(0, 0, 0, 0) {
    // A control's default font from the start: the toolkit's own would be opened for nothing
    // (more than 100 KiB a font).
    const TFont font;
    textfont(ToolkitFont(font));
    textsize(ToolkitFontSize(font));
    Fl_Text_Editor::buffer(&static_cast<BufferHolder&>(*this).buffer);
    scrollbar_width(kScrollWidth);
    scrollbar_align(FL_ALIGN_RIGHT);
    // The caret of the edits: a line, clear of the frame at the start of a line; the toolkit's
    // I-beam there merges with the frame.
    cursor_style(SIMPLE_CURSOR);
    end();
  }

  Fl_Text_Buffer& Text() { return BufferHolder::buffer; }
  bool readOnly = false;

  // The editor measures its text on every resize and, wrapping, on every change: until it is
  // first drawn it is only placed and wraps nothing, so that the font library is not loaded
  // before the window's first map.
  void Wrap(bool on) {
    wrap_ = on;
    if (measured_) wrap_mode(on ? WRAP_AT_BOUNDS : WRAP_NONE, 0);
  }
  // The toolkit draws a scroll bar's arrow buttons only when the bar is at least three buttons
  // long; a memo a few lines high narrows its bar instead, so that the arrows stay.
  void resize(int x, int y, int w, int h) override {
    const int length = h - Fl::box_dh(box());
    scrollbar_width(std::clamp(length / 3, kMinScrollWidth, kScrollWidth));
    if (measured_) {
      Fl_Text_Editor::resize(x, y, w, h);
    } else {
      Fl_Widget::resize(x, y, w, h);
    }
  }
  void draw() override {
    if (!measured_) {
      measured_ = true;
      wrap_mode(wrap_ ? WRAP_AT_BOUNDS : WRAP_NONE, 0);  // and resizes: measures it all
    }
    Fl_Text_Editor::draw();
  }

  int handle(int event) override {
    // Tab moves the focus on, as in a memo that does not want tabs.
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab) return 0;
    if (readOnly) {
      switch (event) {
        case FL_KEYBOARD:
          // A multi-line memo keeps Enter even when read-only: it does not press the active
          // button. The rest goes on to the form.
          if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) return 1;
          if (!Navigates()) return 0;
          break;
        case FL_PASTE:
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_RELEASE:
          return 0;
        default:
          break;
      }
    }
    return Fl_Text_Editor::handle(event);
  }

 private:
  bool measured_ = false;
  bool wrap_ = true;

  static bool Navigates() {
    switch (Fl::event_key()) {
      case FL_Up:
      case FL_Down:
      case FL_Left:
      case FL_Right:
      case FL_Page_Up:
      case FL_Page_Down:
      case FL_Home:
      case FL_End:
        return true;
      default:
        // Copy and select all.
        return (Fl::event_state() & FL_CTRL) && (Fl::event_key() == 'c' || Fl::event_key() == 'a');
    }
  }
};

MemoWidget* Memo(Fl_Widget* w) {
  return static_cast<MemoWidget*>(w);
}

}  // namespace

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  AttachWidget(NewWidget<MemoWidget>());
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 185, 89);
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  LinesChanged();
}

void TMemo::LinesChanged() {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += '\n';
    text += lines_[i];
  }
  Memo(Widget())->Text().text(AnsiToUtf8(text).c_str());
}

void TMemo::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  Memo(Widget())->readOnly = readOnly;
}

void TMemo::SetVerticalScrollBar(bool shown) {
  vscroll_ = shown;
  // The editor shows its bar when the text needs it.
  Repaint();
}

void TMemo::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  Memo(Widget())->Wrap(wrap);
}

void TMemo::FontOrColorChanged() {
  TWinControl::FontOrColorChanged();
  MemoWidget* memo = Memo(Widget());
  if (!memo) return;
  memo->textfont(ToolkitFont(Font()));
  memo->textsize(ToolkitFontSize(Font()));
  memo->textcolor(ToolkitColor(Font().Color));
  memo->redraw();
}

void TMemo::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Lines.Strings") {
    SetLines(StoredStrings(value, name));
  } else if (name == "ReadOnly") {
    SetReadOnly(StoredBoolean(value, name));
  } else if (name == "WordWrap") {
    SetWordWrap(StoredBoolean(value, name));
  } else if (name == "ScrollBars") {
    const std::string bars = StoredIdentifier(value, name);
    if (bars == "ssNone" || bars == "ssHorizontal") {
      SetVerticalScrollBar(false);
    } else if (bars == "ssVertical" || bars == "ssBoth") {
      SetVerticalScrollBar(true);
    } else {
      throw EReadError("property ScrollBars: unknown value " + bars +
                       " (ssNone, ssHorizontal, ssVertical or ssBoth)");
    }
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}
