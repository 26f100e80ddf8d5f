// Types queued text key by key through the toolkit's real key path, into the focused control.
// Owned by the application, which tells it when modal loops (message boxes, dialogs) begin and
// end: typing waits while one is open.
#pragma once

#include <deque>
#include <functional>
#include <string_view>

class Fl_Window;

class KeyTyper {
 public:
  // `fallbackWindow` names the window keys go to while no widget has the focus.
  explicit KeyTyper(std::function<Fl_Window*()> fallbackWindow);
  ~KeyTyper();
  KeyTyper(const KeyTyper&) = delete;
  KeyTyper& operator=(const KeyTyper&) = delete;

  // '\r' types Enter, '\t' Tab, '\b' BackSpace; other control characters are dropped.
  void Queue(std::u16string_view text);
  void ModalLoopBegan();
  void ModalLoopEnded();
  std::size_t Pending() const { return keys_.size(); }

 private:
  static void Tick(void* data);
  void Arm();
  void TypePending();
  void TypeOne(char32_t key);

  std::function<Fl_Window*()> fallbackWindow_;
  std::deque<char32_t> keys_;
  int modalLoops_ = 0;
  bool armed_ = false;
  bool typing_ = false;
};
