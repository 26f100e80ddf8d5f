#include "platform/keys/typing_queue.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/keys/uinput_typist.h"
#include "platform/keys/x_keyboard.h"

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

}  // namespace

TypingQueue::TypingQueue(TypingLoop& loop, TypingHost* host, const char* uinputDevice)
    : loop_(loop), host_(host), uinputDevice_(uinputDevice) {}

TypingQueue::~TypingQueue() {
  Disarm();
  loop_.Stop(TypingLoop::Timer::kReturnKeys);
}

bool TypingQueue::Queue(std::u32string_view keys, NotTyped notTyped) {
  std::u32string typable;
  typable.reserve(keys.size());
  std::copy_if(keys.begin(), keys.end(), std::back_inserter(typable), Typable);
  if (typable.size() > kMaxPending - keys_.size()) return false;
  keys_.insert(keys_.end(), typable.begin(), typable.end());
  if (notTyped) notTyped_ = std::move(notTyped);
  Arm();
  return true;
}

void TypingQueue::Clear() {
  keys_.clear();
  notTyped_ = nullptr;
  Disarm();
  loop_.Stop(TypingLoop::Timer::kReturnKeys);
  if (keyboard_) keyboard_->ReturnLentKeys();
}

// An X session: the display the program's windows are on, or the one DISPLAY names before the
// toolkit opened it (or in a program without windows).
bool TypingQueue::InXSession() {
  const char* display = std::getenv("DISPLAY");
  return (host_ && host_->XDisplayName()) || (display && *display);
}

XKeyboard* TypingQueue::Keyboard() {
  if (!keyboardTried_) {
    keyboardTried_ = true;
    keyboard_ = XKeyboard::Open(host_ ? host_->XDisplayName() : nullptr, keyboardError_);
  }
  return keyboard_.get();
}

// Outside X the virtual keyboard is made here, when the mode starts, so that the compositor
// has opened it before the first block comes; one that could not be made is tried again the
// next time.
bool TypingQueue::CanTypeElsewhere(std::string& why) {
  if (TypesThroughUinput(InXSession(), InWaylandSession())) {
    if (!typist_) typist_ = UinputTypist::Open(why, uinputDevice_.c_str());
    return typist_ != nullptr;
  }
  if (Keyboard()) return true;
  why = keyboardError_;
  return false;
}

void TypingQueue::ModalLoopBegan() {
  if (modalLoops_++ == 0) modalSince_ = std::chrono::steady_clock::now();
}

void TypingQueue::ModalLoopEnded() {
  if (modalLoops_ > 0) --modalLoops_;
  if (modalLoops_ > 0) return;
  personsTurn_ = std::chrono::steady_clock::now() - modalSince_ >= kReadByAPerson;
  Arm(personsTurn_ ? kPersonsTurn : 0.0);
}

void TypingQueue::Arm(double delay) {
  if (armed_ || keys_.empty() || modalLoops_ > 0) return;
  armed_ = true;
  loop_.Stop(TypingLoop::Timer::kReturnKeys);
  loop_.Start(TypingLoop::Timer::kTurn, delay, [this] {
    armed_ = false;
    TypeLines();
  });
}

void TypingQueue::Disarm() {
  loop_.Stop(TypingLoop::Timer::kTurn);
  armed_ = false;
}

void TypingQueue::ReturnKeysWhenIdle() {
  if (keyboard_ && keys_.empty()) keyboard_->ReturnLentKeys();
}

std::size_t TypingQueue::LineLength() const {
  std::size_t n = 0;
  while (n < keys_.size() && n < kSlice) {
    if (keys_[n++] == U'\r') break;
  }
  return n;
}

// Line by line while no event of the program's waits: one (a click, a key) ends the turn, and
// so do a box a person closed and a turn that ran long.
void TypingQueue::TypeLines() {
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
           !loop_.EventsWaiting() && std::chrono::steady_clock::now() - start < kTurn);
  typing_ = false;
  Arm(personsTurn_ ? kPersonsTurn : retry);
  if (keys_.empty() && keyboard_ && keyboard_->KeysLent()) {
    loop_.Start(TypingLoop::Timer::kReturnKeys, kReturnLentKeys, [this] { ReturnKeysWhenIdle(); });
  }
}

TypingBackend TypingQueue::Backend() {
  TypingSituation situation;
  situation.ourWindowActive = host_ && host_->OwnWindowActive();
  situation.xDisplay = InXSession();
  situation.waylandSession = InWaylandSession();
  situation.xFocusElsewhere = [this] {
    XKeyboard* keyboard = Keyboard();
    // Without windows of its own every focus is another application's.
    return keyboard && (!host_ || keyboard->FocusIsElsewhere(host_->OwnWindows()));
  };
  const TypingBackend backend = ChooseTypingBackend(situation);
  // Without the virtual keyboard (the mode did not ask for it) only our own windows get keys.
  return backend == TypingBackend::kUinput && !typist_ ? TypingBackend::kToolkit : backend;
}

// False when it has to wait: the user holds a modifier, or no spare key is free yet.
bool TypingQueue::TypeElsewhere(std::size_t count) {
  if (keyboard_->ModifiersHeld()) return false;
  const std::u32string line(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  const std::size_t typed = keyboard_->Type(line);
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(typed));
  return typed == count;
}

// Returns how long to wait before the next try (0: none). Nothing waits for a modifier the
// user holds: the virtual keyboard cannot see another keyboard's keys.
double TypingQueue::TypeThroughUinput(std::size_t count) {
  const auto now = UinputTypist::Clock::now();
  if (now < typist_->Ready()) return std::chrono::duration<double>(typist_->Ready() - now).count();
  count = std::min(count, kUinputRun);
  const std::u32string run(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  std::u32string lacking;
  const bool ok = typist_->Type(run, lacking);
  const NotTyped notTyped = notTyped_;  // the handler may clear the queue
  if (!lacking.empty() && notTyped) notTyped(Fault::kLacking, typist_->LackingText(lacking));
  if (!ok) {
    typist_.reset();  // made again when the mode next starts
    keys_.clear();
    if (notTyped) {
      notTyped(Fault::kKeyboardGone,
               "Key strokes: the virtual keyboard stopped taking keys (the uinput device "
               "failed), so the rest of the received text was not typed.");
    }
  }
  return 0.0;
}

// Without windows of its own the keys have nowhere to go here and are dropped. A box a person
// closed (a key's handler showed it) ends the turn: what they do next goes first.
void TypingQueue::TypeHere(std::size_t count) {
  if (!host_) {
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    return;
  }
  while (count > 0 && !keys_.empty() && modalLoops_ == 0 && !personsTurn_) {
    const std::size_t typed = host_->TypeHere(keys_, std::min(count, keys_.size()));
    if (typed == 0) break;  // no window to type into
    count -= std::min(typed, count);
  }
}
