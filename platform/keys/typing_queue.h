// Types queued text into the application that has the keyboard focus, with no toolkit: into
// any other X client through the X server (see x_keyboard.h), in a Wayland session or without X
// through a uinput virtual keyboard (see uinput_typist.h), and into the program's own windows
// through its host (see typing_backend.h for which is taken when). Its timing comes from the
// program's loop (typing_loop.h). Modal loops (message boxes, dialogs) hold typing while one is
// open, and a while longer after a box a person closed. Lines are typed one by one, and events
// that came meanwhile (a click that leaves key-stroke mode) go before the next line.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/typing_backend.h"
#include "platform/keys/typing_loop.h"
#include "platform/keys/uinput_keyboard.h"

class UinputTypist;
class XKeyboard;

// The program's own windows, where the toolkit types; a program without windows has none.
class TypingHost {
 public:
  virtual ~TypingHost() = default;
  // The X display the windows are on, null while none is open.
  virtual const char* XDisplayName() = 0;
  // Whether one of the windows is active, by the toolkit's account (asked outside X sessions).
  virtual bool OwnWindowActive() = 0;
  // The X windows shown.
  virtual std::vector<unsigned long> OwnWindows() = 0;
  // Types a run from the front of `keys`, at most `count`, into the focused window and takes
  // it off; returns how many.
  virtual std::size_t TypeHere(std::deque<char32_t>& keys, std::size_t count) = 0;
};

class TypingQueue {
 public:
  // At most this many characters wait to be typed.
  static constexpr std::size_t kMaxPending = std::size_t{1} << 20;

  enum class Fault {
    kLacking,       // characters the session's layout lacks were left out
    kKeyboardGone,  // the virtual keyboard stopped taking keys: what waited was dropped
  };
  // Told that characters could not be typed, and why (UTF-8).
  using NotTyped = std::function<void(Fault fault, const std::string& why)>;

  // What typing can reach: '\r' (Return), '\t' (Tab), '\b' (BackSpace) and printable characters.
  static bool Typable(char32_t c) {
    return c == U'\r' || c == U'\t' || c == U'\b' || (c >= 0x20 && c != 0x7F);
  }

  // `host` null: the program has no windows, and keys always go to other applications.
  // `uinputDevice` is where a virtual keyboard is made.
  TypingQueue(TypingLoop& loop, TypingHost* host,
              const char* uinputDevice = UinputKeyboard::kDevice);
  ~TypingQueue();  // gives lent keys back
  TypingQueue(const TypingQueue&) = delete;
  TypingQueue& operator=(const TypingQueue&) = delete;

  // Characters that cannot be typed are dropped. False, queueing nothing of it, when `keys`
  // does not fit below kMaxPending. `notTyped` replaces the one given before.
  bool Queue(std::u32string_view keys, NotTyped notTyped = nullptr);
  // Drops what waits and the report, and gives lent keys back.
  void Clear();
  // Whether keys can reach other applications too; when not, `why` says why and what to do.
  bool CanTypeElsewhere(std::string& why);
  void ModalLoopBegan();
  void ModalLoopEnded();
  std::size_t Pending() const { return keys_.size(); }

 private:
  void Arm(double delay = 0.0);
  void Disarm();
  void TypeLines();
  void ReturnKeysWhenIdle();
  bool InXSession();
  std::size_t LineLength() const;
  void TypeHere(std::size_t count);
  bool TypeElsewhere(std::size_t count);
  double TypeThroughUinput(std::size_t count);
  TypingBackend Backend();
  XKeyboard* Keyboard();

  TypingLoop& loop_;
  TypingHost* host_;
  const std::string uinputDevice_;
  std::deque<char32_t> keys_;
  std::unique_ptr<XKeyboard> keyboard_;
  std::string keyboardError_;
  bool keyboardTried_ = false;
  std::unique_ptr<UinputTypist> typist_;
  NotTyped notTyped_;
  int modalLoops_ = 0;
  bool personsTurn_ = false;  // a person closed a box: they may act before the next line
  std::chrono::steady_clock::time_point modalSince_;
  bool armed_ = false;
  bool typing_ = false;
};
