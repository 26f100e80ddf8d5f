// What a typing queue needs of the program's event loop: the window's toolkit loop serves it,
// and so does a program's own poll loop. All calls come from the loop's thread.
#pragma once

#include <functional>

class TypingLoop {
 public:
  // The queue's timers: its next turn of typing, and giving lent keys back once it rests.
  enum class Timer { kTurn, kReturnKeys };
  static constexpr int kTimers = 2;

  virtual ~TypingLoop() = default;
  // Calls `due` once, `seconds` from now; 0: once the events that wait now have been handled.
  // Starting a timer that runs replaces it.
  virtual void Start(Timer timer, double seconds, std::function<void()> due) = 0;
  virtual void Stop(Timer timer) = 0;
  // Whether an event of the program's own waits (a click that may end key-stroke mode): typing
  // hands the loop back before the next line.
  virtual bool EventsWaiting() = 0;
};
