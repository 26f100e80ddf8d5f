/*
 * Holds at most one pending callback per timer, on the steady clock, for a poll loop that asks how
 * long it may sleep and then runs what is due.
 */
#include "tools/cli/typing_timers.h"

#include <algorithm>

namespace cli {

void TypingTimers::Start(Timer timer, double seconds, std::function<void()> due) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(seconds, 0.0)));
  // Starting a timer that already runs replaces its deadline and callback.
  timers_[static_cast<std::size_t>(timer)] = Pending{Clock::now() + delay, std::move(due)};
}

void TypingTimers::Stop(Timer timer) {
  timers_[static_cast<std::size_t>(timer)].reset();
}

int TypingTimers::Timeout() const {
  std::optional<Clock::time_point> next;
  for (const auto& t : timers_) {
    if (t && (!next || t->when < *next)) next = t->when;
  }
  if (!next) return -1;
  // Rounded up: 0.4 ms cut down to 0 would make poll return at once, again and again, until the
  // timer is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void TypingTimers::RunDue() {
  const auto now = Clock::now();
  for (auto& t : timers_) {
    if (!t || t->when > now) continue;
    // The callback may start this timer again.
    const std::function<void()> due = std::move(t->due);
    t.reset();
    due();
  }
}

}  // namespace cli
