#include "platform/vcl/key_typer.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"

namespace {

// How often typing looks again while a box other than ours holds it up.
constexpr double kWaitPoll = 0.02;

Fl_Window* TargetWindow() {
  if (Fl_Widget* focus = Fl::focus()) {
    if (Fl_Window* top = focus->top_window()) return top;
  }
  if (Application && Application->ActiveForm() && Application->ActiveForm()->Widget()) {
    return Application->ActiveForm()->Widget()->as_window();
  }
  return Fl::first_window();
}

}  // namespace

KeyTyper& KeyTyper::Instance() {
  static KeyTyper typer;
  return typer;
}

void KeyTyper::Queue(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone half cannot be typed
    }
    if (c == u'\r' || c == u'\t' || c == u'\b' || (c >= 0x20 && c != 0x7F)) keys_.push_back(c);
  }
  if (!keys_.empty()) Arm(0.0);
}

void KeyTyper::Resume() {
  if (!keys_.empty()) Arm(0.0);
}

void KeyTyper::Arm(double seconds) {
  if (armed_) {
    if (seconds > 0.0) return;
    Fl::remove_timeout(Tick, this);
  }
  armed_ = true;
  Fl::add_timeout(seconds, Tick, this);
}

void KeyTyper::Tick(void* data) {
  auto* self = static_cast<KeyTyper*>(data);
  self->armed_ = false;
  self->TypePending();
  WakeLoop();
}

void KeyTyper::TypePending() {
  // A key's handler may run a nested loop; the outer call goes on once it returns.
  if (typing_) return;
  typing_ = true;
  while (!keys_.empty() && !(Application && Application->OpenMessageBoxes() > 0)) {
    const char32_t key = keys_.front();
    keys_.pop_front();
    TypeOne(key);
  }
  typing_ = false;
  if (!keys_.empty()) Arm(kWaitPoll);
}

void KeyTyper::TypeOne(char32_t key) {
  Fl_Window* window = TargetWindow();
  if (!window) return;  // no window to type into
  static char text[8];
  int length = 0;
  int keysym = 0;
  switch (key) {
    case U'\r':
      keysym = FL_Enter;
      break;
    case U'\t':
      keysym = FL_Tab;
      break;
    case U'\b':
      keysym = FL_BackSpace;
      break;
    default:
      if (key < 0x80) {
        keysym =
            key >= 'A' && key <= 'Z' ? static_cast<int>(key - 'A' + 'a') : static_cast<int>(key);
      } else {
        keysym = key < 0x100 ? static_cast<int>(key) : static_cast<int>(0x1000000 + key);
      }
      break;
  }
  if (key < 0x80) {
    text[0] = static_cast<char>(key);
    length = 1;
  } else {
    length = static_cast<int>(fl_utf8encode(static_cast<unsigned>(key), text));
  }
  text[length] = '\0';

  char* const savedText = Fl::e_text;
  const int savedLength = Fl::e_length;
  const int savedState = Fl::e_state;
  const int savedKey = Fl::e_keysym;
  const int savedOriginal = Fl::e_original_keysym;
  Fl::e_keysym = Fl::e_original_keysym = keysym;
  Fl::e_text = text;
  Fl::e_length = key == U'\r' || key == U'\t' || key == U'\b' ? 1 : length;
  Fl::e_state = (key >= 'A' && key <= 'Z') ? FL_SHIFT : 0;
  Fl::handle(FL_KEYBOARD, window);
  Fl::e_text = savedText;
  Fl::e_length = savedLength;
  Fl::e_state = savedState;
  Fl::e_keysym = savedKey;
  Fl::e_original_keysym = savedOriginal;
}
