// Types queued text key by key through the toolkit's real key path, into the focused control.
#pragma once

#include <deque>
#include <string_view>

class KeyTyper {
 public:
  static KeyTyper& Instance();

  // '\r' types Enter, '\t' Tab, '\b' BackSpace; other control characters are dropped.
  void Queue(std::u16string_view text);
  // Typing waits while a message box is open; boxes call this when they close.
  void Resume();
  std::size_t Pending() const { return keys_.size(); }

 private:
  static void Tick(void* data);
  void Arm(double seconds);
  void TypePending();
  void TypeOne(char32_t key);

  std::deque<char32_t> keys_;
  bool armed_ = false;
  bool typing_ = false;
};
