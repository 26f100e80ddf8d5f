// Types queued text into the application that has the keyboard focus: into our own windows
// through the toolkit's real key path, into any other X client through the X server (see
// x_keyboard.h), and in a Wayland session or without X through a uinput virtual keyboard (see
// platform/keys/typing_backend.h for which is taken when). Owned by the application, which tells it
// when modal loops (message boxes, dialogs) begin and end: typing waits while one is open, and a
// while longer after a box a person closed. Lines are typed one by one, and events that came
// meanwhile (a click that leaves key-stroke mode) go before the next line.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Fl_Window;
class UinputTypist;
class XKeyboard;
enum class TypingBackend;

class KeyTyper {
 public:
  // At most this many characters wait to be typed.
  static constexpr std::size_t kMaxPending = std::size_t{1} << 20;

  // `fallbackWindow` names the window keys go to while no widget has the focus.
  explicit KeyTyper(std::function<Fl_Window*()> fallbackWindow);
  ~KeyTyper();  // gives lent keys back
  KeyTyper(const KeyTyper&) = delete;
  KeyTyper& operator=(const KeyTyper&) = delete;

  // Told that characters could not be typed, and why.
  using NotTyped = std::function<void(const std::u16string& why)>;

  // '\r' types Return, '\t' Tab, '\b' BackSpace; other control characters are dropped. False,
  // queueing nothing of it, when `text` does not fit below kMaxPending. Characters the
  // session's layout lacks, where a virtual keyboard types, are left out and reported through
  // `notTyped` (the last one queued).
  bool Queue(std::u16string_view text, NotTyped notTyped = nullptr);
  // Drops what waits and the report, and gives lent keys back.
  void Clear();
  // Whether keys can reach other applications too; when not, `why` says why and what to do.
  bool CanTypeElsewhere(std::string& why);
  void ModalLoopBegan();
  void ModalLoopEnded();
  std::size_t Pending() const { return keys_.size(); }

 private:
  static void Tick(void* data);
  static void AfterEvents(void* data);
  static void ReturnKeysWhenIdle(void* data);
  void Arm(double delay = 0.0);
  void Disarm();
  void TypeLines();
  static std::vector<unsigned long> OurWindows();
  static bool EventsWaiting();
  std::size_t LineLength() const;
  void TypeHere(std::size_t count);
  std::size_t TextRun(std::size_t count) const;
  void TypeText(std::size_t run);
  void TypeOne(char32_t key);
  bool TypeElsewhere(std::size_t count);
  double TypeThroughUinput(std::size_t count);
  TypingBackend Backend();
  XKeyboard* Keyboard();

  std::function<Fl_Window*()> fallbackWindow_;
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
