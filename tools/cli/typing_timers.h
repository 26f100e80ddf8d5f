// The typing queue's timers on the program's poll loop: the loop waits no longer than the next
// is due (Timeout) and then runs those that are (RunDue).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/keys/typing_loop.h"

namespace cli {

class TypingTimers : public TypingLoop {
 public:
  void Start(Timer timer, double seconds, std::function<void()> due) override;
  void Stop(Timer timer) override;
  // The program's own events are its device's data, which waits in the kernel meanwhile.
  bool EventsWaiting() override { return false; }

  // What poll waits at most, in milliseconds: -1 while no timer runs.
  int Timeout() const;
  void RunDue();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point when;
    std::function<void()> due;
  };
  std::array<std::optional<Pending>, kTimers> timers_;
};

}  // namespace cli
