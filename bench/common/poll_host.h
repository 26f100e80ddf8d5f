// The event loop a benchmark hosts the engine in when there is no window: descriptor watches
// and timers on poll(2). Events go to `onEvent`; typed text to `onTyped`.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/ole_site.h"

class PollHost : public IOleControlSite {
 public:
  int WatchReadable(int fd, Callback onReadable) override;
  void Unwatch(int watchId) override;
  int StartTimer(int milliseconds, Callback onTimeout) override;
  void CancelTimer(int timerId) override;
  void TypeKeys(const std::u16string& text) override {
    if (onTyped) onTyped(text);
  }
  void FireEvent(DISPID eventId, const VARIANT* args, int argCount) override {
    if (onEvent) onEvent(eventId, args, argCount);
  }

  // Runs until `done` holds or `limit` passes; returns whether `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  std::function<void(DISPID, const VARIANT*, int)> onEvent;
  std::function<void(const std::u16string&)> onTyped;

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    int id;
    int fd;
    Callback cb;
  };
  struct Timer {
    int id;
    Clock::time_point due;
    Callback cb;
  };
  void Step(int maxWaitMs);

  int nextId_ = 1;
  std::vector<Watch> watches_;
  std::vector<Timer> timers_;
};
