#include "platform/vcl/key_typer.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/toolkit_keys.h"

KeyTyper::KeyTyper(std::function<Fl_Window*()> fallbackWindow)
    : fallbackWindow_(std::move(fallbackWindow)) {}

KeyTyper::~KeyTyper() {
  if (armed_) Fl::remove_timeout(Tick, this);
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
  Arm();
}

void KeyTyper::ModalLoopBegan() {
  ++modalLoops_;
}

void KeyTyper::ModalLoopEnded() {
  if (modalLoops_ > 0) --modalLoops_;
  Arm();
}

void KeyTyper::Arm() {
  if (armed_ || keys_.empty() || modalLoops_ > 0) return;
  armed_ = true;
  Fl::add_timeout(0.0, Tick, this);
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
  while (!keys_.empty() && modalLoops_ == 0) {
    const char32_t key = keys_.front();
    keys_.pop_front();
    TypeOne(key);
  }
  typing_ = false;
}

void KeyTyper::TypeOne(char32_t key) {
  Fl_Window* window = nullptr;
  if (Fl_Widget* focus = Fl::focus()) window = focus->top_window();
  if (!window && fallbackWindow_) window = fallbackWindow_();
  if (!window) window = Fl::first_window();
  if (!window) return;  // no window to type into
  switch (key) {
    case U'\r':
      SendToolkitKey(window, FL_Enter, "\r");
      return;
    case U'\t':
      SendToolkitKey(window, FL_Tab, "\t");
      return;
    case U'\b':
      SendToolkitKey(window, FL_BackSpace, "\b");
      return;
    default:
      break;
  }
  char text[8];
  const int length = static_cast<int>(fl_utf8encode(static_cast<unsigned>(key), text));
  if (key >= 'A' && key <= 'Z') {
    SendToolkitKey(window, static_cast<int>(key - 'A' + 'a'), {text, 1u}, FL_SHIFT);
  } else {
    const int keysym = key < 0x100 ? static_cast<int>(key) : static_cast<int>(0x1000000 + key);
    SendToolkitKey(window, keysym, {text, static_cast<std::size_t>(length)});
  }
}
