// The event loop behind a porvane2::Context (and behind a Device of its own): the watches and
// timers of all its devices behind one epoll descriptor. Timers are kept here, not in a
// descriptor each: run waits for the next one in epoll_wait's timeout; the timer descriptor in
// the epoll is set only once a program's own loop took Fd() to wait on.
//
// It never throws: a descriptor the system does not give is reported by Ready().
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/engine/engine_host.h"
#include "device/engine/errors.h"

class DescriptorLoop {
 public:
  using Callback = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  DescriptorLoop();
  ~DescriptorLoop();
  DescriptorLoop(const DescriptorLoop&) = delete;
  DescriptorLoop& operator=(const DescriptorLoop&) = delete;

  // Whether the loop has its descriptors, trying again to get them when it has not.
  EngineError Ready();
  // The epoll descriptor (-1 when the system gave none), readable whenever there is work.
  int Fd();
  // Runs the callbacks of readable descriptors and due timers; never waits.
  void Process();
  // Waits for work and runs it until `until` passes or Stop(); with `whileBusy`, also ends when
  // nothing is watched and no timer is set.
  void Run(Clock::time_point until, bool whileBusy);
  void Stop() { stopped_ = true; }

  // What the callback touches first, `hot`, a round fetches into the cache while the descriptor
  // before it is served: up to kHotSpots of them, of up to 8 cache lines each.
  static constexpr std::size_t kHotSpots = 3;

  // 0 when the system refuses the watch.
  int WatchReadable(int fd, Callback onReadable, std::span<const HotMemory> hot = {});
  void Unwatch(int watchId);
  int StartTimer(int milliseconds, Callback onTimeout);
  void CancelTimer(int timerId);
  bool HasTimer(int timerId) const { return timers_.contains(timerId); }

  // The buffer every device of the loop reads into: the bytes read are taken from it before any
  // handler runs, so that one serves them all.
  // Empty while an engine holds it for blocks it has yet to deliver from it.
  std::span<char> ReadBuffer();
  void HoldReadBuffer(bool held) { readBufferHeld_ = held; }

 private:
  // One cache line: a round reads the next one's hot spots and this one's callback.
  struct alignas(kCacheLine) Watch {
    Callback cb;
    std::array<const void*, kHotSpots> hot{};
    int fd = -1;
    bool live = true;
    std::array<std::uint8_t, kHotSpots> hotLines{};
  };
  static_assert(sizeof(Watch) == kCacheLine);
  static void PrefetchHot(const Watch& watch);
  // Frees the watches removed while callbacks ran, once none runs.
  void FreeUnwatched();
  struct Timer {
    Clock::time_point due;
    Callback cb;
  };
  // One round: waits up to `timeoutMs` (capped at the next timer) and runs what is due.
  void Round(int timeoutMs);
  void RunDueTimers();
  void ArmTimerFd(bool force = false);
  bool Busy() const { return !watches_.empty() || !timers_.empty(); }

  int epoll_ = -1;
  int timerFd_ = -1;
  bool external_ = false;  // a program's loop waits on Fd(): the timer descriptor is kept set
  bool stopped_ = false;
  Clock::time_point armed_ = Clock::time_point::max();  // what the timer descriptor is set to
  int nextId_ = 1;
  // An event names its watch by address: a watch removed while callbacks run stays until they
  // are over, so that neither the callback running nor an event of the same round outlives it.
  std::unordered_map<int, std::unique_ptr<Watch>> watches_;
  std::vector<std::unique_ptr<Watch>> unwatched_;
  int running_ = 0;  // rounds running callbacks (a callback may process the loop)
  std::unordered_map<int, Timer> timers_;
  std::set<std::pair<Clock::time_point, int>> dueOrder_;
  std::vector<char> readBuffer_;
  bool readBufferHeld_ = false;
};
