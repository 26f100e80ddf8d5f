// The engine's host inside a porvane2::Device: its watches and timers behind one epoll
// descriptor that any event loop can wait on, run by Process(). Blocks come as their bytes. No
// keyboard: key-stroke mode is refused (the Device never asks for it).
#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "device/engine/engine_host.h"

class DescriptorLoop final : public EngineHost {
 public:
  DescriptorLoop();
  ~DescriptorLoop();
  DescriptorLoop(const DescriptorLoop&) = delete;
  DescriptorLoop& operator=(const DescriptorLoop&) = delete;

  int Fd() const { return epoll_; }
  // Runs the callbacks of readable descriptors and due timers; never waits.
  void Process();

  int WatchReadable(int fd, Callback onReadable) override;
  void Unwatch(int watchId) override;
  int StartTimer(int milliseconds, Callback onTimeout) override;
  void CancelTimer(int timerId) override;
  bool TypeKeys(const std::u16string&, KeysNotTyped) override { return false; }
  void CancelTypedKeys() override {}
  bool CanTypeKeys(std::u16string& why) override {
    why = u"Key strokes cannot be typed: this device has no keyboard to type with.";
    return false;
  }
  bool TakesBytes() const override { return true; }
  void OnData(std::u16string_view) override {}
  void OnBytes(std::string_view block) override { onData(block); }
  void OnError(LONG errorNumber) override { onError(errorNumber); }
  void OnClose() override { onClose(); }
  void OnReconnect() override { onReconnect(); }

  std::function<void(std::string_view)> onData;
  std::function<void(LONG)> onError;
  std::function<void()> onClose;
  std::function<void()> onReconnect;

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    int fd;
    Callback cb;
  };
  struct Timer {
    Clock::time_point due;
    Callback cb;
  };
  void ArmTimerFd(bool force = false);

  int epoll_ = -1;
  int timerFd_ = -1;
  Clock::time_point armed_ = Clock::time_point::max();  // what the descriptor is set to
  int nextId_ = 1;
  std::map<int, Watch> watches_;
  std::map<int, Timer> timers_;
};
