#include "platform/vcl/key_typer.h"

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys/typing_backend.h"
#include "platform/keys/uinput_typist.h"
#include "platform/vcl/dispatch.h"
#include "platform/vcl/toolkit_keys.h"
#include "platform/vcl/x_keyboard.h"
#include "platform/win/code_set.h"

namespace {

// A line longer than this is typed in parts, with events handled in between.
constexpr std::size_t kSlice = 4096;
// Waiting for the user to let go of a modifier, or for a spare key to come free.
constexpr double kRetry = 0.02;
// Keys lent to characters the layout lacks go back once typing has rested this long.
constexpr double kReturnLentKeys = 1.0;
// A box that stood open this long was read and closed by a person, who then gets this long to
// act (leave key-stroke mode) before the next line is typed and may open the next box.
constexpr auto kReadByAPerson = std::chrono::milliseconds(250);
constexpr double kPersonsTurn = 0.5;
// Typing hands the loop back after this long at most.
constexpr auto kTurn = std::chrono::milliseconds(10);
// A virtual keyboard paces its keys (the compositor must read them as they come): this many at
// a time keep a turn near kTurn.
constexpr std::size_t kUinputRun = 32;

std::u16string Wide(const std::string& utf8) {
  std::u16string wide;
  win_text::DecodeUtf8(utf8, wide, true);
  return wide;
}

// An X session: the toolkit's display is open, or DISPLAY names one (the toolkit opens its own
// only with its first window, and typing opens one of its own when the mode starts).
bool XDisplayThere() {
  const char* display = std::getenv("DISPLAY");
  return fl_display != nullptr || (display && *display);
}

bool Typable(char32_t c) {
  return c == U'\r' || c == U'\t' || c == U'\b' || (c >= 0x20 && c != 0x7F);
}

}  // namespace

KeyTyper::KeyTyper(std::function<Fl_Window*()> fallbackWindow)
    : fallbackWindow_(std::move(fallbackWindow)) {}

KeyTyper::~KeyTyper() {
  Disarm();
  Fl::remove_timeout(ReturnKeysWhenIdle, this);
}

bool KeyTyper::Queue(std::u16string_view text, NotTyped notTyped) {
  std::u32string keys;
  keys.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone half cannot be typed
    }
    if (Typable(c)) keys.push_back(c);
  }
  if (keys.size() > kMaxPending - keys_.size()) return false;
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  if (notTyped) notTyped_ = std::move(notTyped);
  Arm();
  return true;
}

void KeyTyper::Clear() {
  keys_.clear();
  notTyped_ = nullptr;
  Disarm();
  Fl::remove_timeout(ReturnKeysWhenIdle, this);
  if (keyboard_) keyboard_->ReturnLentKeys();
}

XKeyboard* KeyTyper::Keyboard() {
  if (!keyboardTried_) {
    keyboardTried_ = true;
    // The toolkit's own display, when it has one open.
    keyboard_ = XKeyboard::Open(fl_display ? DisplayString(fl_display) : nullptr, keyboardError_);
  }
  return keyboard_.get();
}

// Outside X the virtual keyboard is made here, when the mode starts, so that the compositor
// has opened it before the first block comes; one that could not be made is tried again the
// next time.
bool KeyTyper::CanTypeElsewhere(std::string& why) {
  if (TypesThroughUinput(XDisplayThere(), InWaylandSession())) {
    if (!typist_) typist_ = UinputTypist::Open(why);
    return typist_ != nullptr;
  }
  if (Keyboard()) return true;
  why = keyboardError_;
  return false;
}

void KeyTyper::ModalLoopBegan() {
  if (modalLoops_++ == 0) modalSince_ = std::chrono::steady_clock::now();
}

void KeyTyper::ModalLoopEnded() {
  if (modalLoops_ > 0) --modalLoops_;
  if (modalLoops_ > 0) return;
  personsTurn_ = std::chrono::steady_clock::now() - modalSince_ >= kReadByAPerson;
  Arm(personsTurn_ ? kPersonsTurn : 0.0);
}

// A zero timer set from a timer runs in the same turn of the loop, before events: the next line
// is armed from a check, which the toolkit runs once it has handled the turn's events.
void KeyTyper::Arm(double delay) {
  if (armed_ || keys_.empty() || modalLoops_ > 0) return;
  armed_ = true;
  Fl::remove_timeout(ReturnKeysWhenIdle, this);
  if (delay > 0.0) {
    Fl::add_timeout(delay, Tick, this);
  } else {
    Fl::add_check(AfterEvents, this);
  }
}

void KeyTyper::Disarm() {
  Fl::remove_check(AfterEvents, this);
  Fl::remove_timeout(Tick, this);
  armed_ = false;
}

void KeyTyper::AfterEvents(void* data) {
  auto* self = static_cast<KeyTyper*>(data);
  Fl::remove_check(AfterEvents, self);
  Fl::add_timeout(0.0, Tick, self);
}

void KeyTyper::Tick(void* data) {
  auto* self = static_cast<KeyTyper*>(data);
  self->armed_ = false;
  self->TypeLines();
  WakeLoop();
}

void KeyTyper::ReturnKeysWhenIdle(void* data) {
  auto* self = static_cast<KeyTyper*>(data);
  if (self->keyboard_ && self->keys_.empty()) self->keyboard_->ReturnLentKeys();
}

std::size_t KeyTyper::LineLength() const {
  std::size_t n = 0;
  while (n < keys_.size() && n < kSlice) {
    if (keys_[n++] == U'\r') break;
  }
  return n;
}

// Line by line while no window event waits: one (a click, a key) ends the turn, and so do a box
// a person closed and a turn that ran long.
void KeyTyper::TypeLines() {
  // A key's handler may run a nested loop; the outer call goes on once it returns.
  if (typing_ || modalLoops_ > 0 || keys_.empty()) return;
  typing_ = true;
  const auto start = std::chrono::steady_clock::now();
  double retry = 0.0;
  personsTurn_ = false;
  do {
    const std::size_t count = LineLength();
    switch (Backend()) {
      case TypingBackend::kXTest:
        if (!TypeElsewhere(count)) retry = kRetry;
        break;
      case TypingBackend::kUinput:
        retry = TypeThroughUinput(count);
        break;
      case TypingBackend::kToolkit:
        TypeHere(count);
        break;
    }
  } while (retry == 0.0 && !keys_.empty() && modalLoops_ == 0 && !personsTurn_ &&
           !EventsWaiting() && std::chrono::steady_clock::now() - start < kTurn);
  typing_ = false;
  Arm(personsTurn_ ? kPersonsTurn : retry);
  if (keys_.empty() && keyboard_ && keyboard_->KeysLent()) {
    Fl::remove_timeout(ReturnKeysWhenIdle, this);
    Fl::add_timeout(kReturnLentKeys, ReturnKeysWhenIdle, this);
  }
}

TypingBackend KeyTyper::Backend() {
  TypingSituation situation;
  situation.ourWindowActive = Fl::focus() != nullptr;
  situation.xDisplay = XDisplayThere();
  situation.waylandSession = InWaylandSession();
  situation.xFocusElsewhere = [this] {
    XKeyboard* keyboard = Keyboard();
    return keyboard && keyboard->FocusIsElsewhere(OurWindows());
  };
  const TypingBackend backend = ChooseTypingBackend(situation);
  // Without the virtual keyboard (the mode did not ask for it) only our own windows get keys.
  return backend == TypingBackend::kUinput && !typist_ ? TypingBackend::kToolkit : backend;
}

bool KeyTyper::EventsWaiting() {
  return fl_display && XPending(fl_display) > 0;
}

std::vector<unsigned long> KeyTyper::OurWindows() {
  std::vector<unsigned long> ours;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->shown()) ours.push_back(fl_xid(w));
  }
  return ours;
}

// False when it has to wait: the user holds a modifier, or no spare key is free yet.
bool KeyTyper::TypeElsewhere(std::size_t count) {
  if (keyboard_->ModifiersHeld()) return false;
  const std::u32string line(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  const std::size_t typed = keyboard_->Type(line);
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(typed));
  return typed == count;
}

// Returns how long to wait before the next try (0: none). Nothing waits for a modifier the
// user holds: the virtual keyboard cannot see another keyboard's keys.
double KeyTyper::TypeThroughUinput(std::size_t count) {
  const auto now = UinputTypist::Clock::now();
  if (now < typist_->Ready()) return std::chrono::duration<double>(typist_->Ready() - now).count();
  count = std::min(count, kUinputRun);
  const std::u32string run(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  std::u32string lacking;
  const bool ok = typist_->Type(run, lacking);
  const NotTyped notTyped = notTyped_;  // the handler may clear the queue
  if (!lacking.empty() && notTyped) notTyped(Wide(typist_->LackingText(lacking)));
  if (!ok) {
    typist_.reset();  // made again when the mode next starts
    keys_.clear();
    if (notTyped) {
      notTyped(
          u"Key strokes: the virtual keyboard stopped taking keys (the uinput device failed), so "
          u"the rest of the received text was not typed. Switch SendKeyStrokes off and on "
          u"again.");
    }
  }
  return 0.0;
}

// A box a person closed (a key's handler showed it) ends the turn: what they do next goes first.
void KeyTyper::TypeHere(std::size_t count) {
  while (count > 0 && !keys_.empty() && modalLoops_ == 0 && !personsTurn_) {
    const std::size_t run = TextRun(count);
    if (run > 1) {
      TypeText(run);
      count -= run;
      continue;
    }
    const char32_t key = keys_.front();
    keys_.pop_front();
    --count;
    TypeOne(key);
  }
}

// A text field takes a run of characters as one key event, as from an input method: each key
// on its own would cost the toolkit a pass over the whole field.
std::size_t KeyTyper::TextRun(std::size_t count) const {
  auto* input = dynamic_cast<Fl_Input_*>(Fl::focus());
  if (!input || input->readonly()) return 0;
  std::size_t n = 0;
  while (n < count && n < keys_.size() && keys_[n] >= 0x20) ++n;
  return n;
}

void KeyTyper::TypeText(std::size_t run) {
  std::string text;
  char utf8[8];
  for (std::size_t i = 0; i < run; ++i) {
    text.append(utf8, fl_utf8encode(static_cast<unsigned>(keys_[i]), utf8));
  }
  const char32_t first = keys_.front();
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(run));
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
