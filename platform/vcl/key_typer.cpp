#include "platform/vcl/key_typer.h"

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <string>
#include <vector>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/toolkit_keys.h"
#include "platform/win/code_set.h"

namespace {

std::u16string Wide(const std::string& utf8) {
  std::u16string wide;
  win_text::DecodeUtf8(utf8, wide, true);
  return wide;
}

// The text's characters, a surrogate pair as one; a lone half cannot be typed.
std::u32string Characters(std::u16string_view text) {
  std::u32string keys;
  keys.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    keys.push_back(c);
  }
  return keys;
}

}  // namespace

KeyTyper::KeyTyper(std::function<Fl_Window*()> fallbackWindow)
    : fallbackWindow_(std::move(fallbackWindow)),
      queue_(std::make_unique<TypingQueue>(static_cast<TypingLoop&>(*this),
                                           static_cast<TypingHost*>(this))) {}

KeyTyper::~KeyTyper() {
  queue_.reset();  // stops its timers while they are still ours
}

bool KeyTyper::Queue(std::u16string_view text, NotTyped notTyped) {
  TypingQueue::NotTyped report;
  if (notTyped) {
    report = [notTyped = std::move(notTyped)](TypingQueue::Fault fault, const std::string& why) {
      notTyped(Wide(why) + (fault == TypingQueue::Fault::kKeyboardGone
                                ? u" Switch SendKeyStrokes off and on again."
                                : u""));
    };
  }
  return queue_->Queue(Characters(text), std::move(report));
}

// A zero timer set from a timer runs in the same turn of the loop, before events: one that is
// due at once is armed from a check, which the toolkit runs once it has handled the turn's
// events.
void KeyTyper::Start(Timer timer, double seconds, std::function<void()> due) {
  Stop(timer);
  ToolkitTimer& t = timers_[static_cast<std::size_t>(timer)];
  t.due = std::move(due);
  if (seconds > 0.0) {
    Fl::add_timeout(seconds, ToolkitTimer::Fire, &t);
  } else {
    Fl::add_check(ToolkitTimer::AfterEvents, &t);
  }
}

void KeyTyper::Stop(Timer timer) {
  ToolkitTimer& t = timers_[static_cast<std::size_t>(timer)];
  Fl::remove_check(ToolkitTimer::AfterEvents, &t);
  Fl::remove_timeout(ToolkitTimer::Fire, &t);
}

void KeyTyper::ToolkitTimer::AfterEvents(void* data) {
  Fl::remove_check(AfterEvents, data);
  Fl::add_timeout(0.0, Fire, data);
}

void KeyTyper::ToolkitTimer::Fire(void* data) {
  // The callback may start its own timer again: it runs from a copy.
  const std::function<void()> due = static_cast<ToolkitTimer*>(data)->due;
  due();
  WakeLoop();
}

bool KeyTyper::EventsWaiting() {
  return fl_display && XPending(fl_display) > 0;
}

// The toolkit's own display, when it has one open.
const char* KeyTyper::XDisplayName() {
  return fl_display ? DisplayString(fl_display) : nullptr;
}

bool KeyTyper::OwnWindowActive() {
  return Fl::focus() != nullptr;
}

std::vector<unsigned long> KeyTyper::OwnWindows() {
  std::vector<unsigned long> ours;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->shown()) ours.push_back(fl_xid(w));
  }
  return ours;
}

std::size_t KeyTyper::TypeHere(std::deque<char32_t>& keys, std::size_t count) {
  const std::size_t run = TextRun(keys, count);
  if (run > 1) {
    TypeText(keys, run);
    return run;
  }
  const char32_t key = keys.front();
  keys.pop_front();
  TypeOne(key);
  return 1;
}

// A text field takes a run of characters as one key event, as from an input method: each key
// on its own would cost the toolkit a pass over the whole field.
std::size_t KeyTyper::TextRun(const std::deque<char32_t>& keys, std::size_t count) const {
  auto* input = dynamic_cast<Fl_Input_*>(Fl::focus());
  if (!input || input->readonly()) return 0;
  std::size_t n = 0;
  while (n < count && n < keys.size() && keys[n] >= 0x20) ++n;
  return n;
}

void KeyTyper::TypeText(std::deque<char32_t>& keys, std::size_t run) {
  std::string text;
  char utf8[8];
  for (std::size_t i = 0; i < run; ++i) {
    text.append(utf8, fl_utf8encode(static_cast<unsigned>(keys[i]), utf8));
  }
  const char32_t first = keys.front();
  keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(run));
  Fl_Widget* focus = Fl::focus();
  SendToolkitKey(focus->top_window(), first < 0x100 ? static_cast<int>(first) : 0, text);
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
