// The event loop a benchmark hosts the engine in when there is no window: descriptor watches
// and timers on poll(2). Data blocks go to `onData`; typed text to `onTyped`.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "device/engine/engine_host.h"

class PollHost : public EngineHost {
 public:
  int WatchReadable(int fd, Callback onReadable) override;
  void Unwatch(int watchId) override;
  int StartTimer(int milliseconds, Callback onTimeout) override;
  void CancelTimer(int timerId) override;
  bool TypeKeys(const std::u16string& text) override {
    if (onTyped) onTyped(text);
    return true;
  }
  void CancelTypedKeys() override {}
  bool CanTypeKeys(std::u16string&) override { return true; }
  void OnData(std::u16string_view block) override {
    if (onData) onData(block);
  }
  void OnError(LONG) override {}
  void OnClose() override {}
  void OnReconnect() override {}

  // Runs until `done` holds or `limit` passes; returns whether `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  std::function<void(std::u16string_view)> onData;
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
