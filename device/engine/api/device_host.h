// The engine's host inside a porvane2::Device: its watches and timers go to the loop the Device
// runs on (its Context's or its own), its blocks come as their bytes, read into the loop's
// buffer. No keyboard: key-stroke mode is refused (the Device never asks for it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "device/engine/api/descriptor_loop.h"
#include "device/engine/engine_host.h"

// A handler is called through a reference of its own, so that it may replace itself.
template <typename Handler, typename... Args>
void CallHandler(const std::shared_ptr<const Handler>& handler, Args&&... args) {
  if (const std::shared_ptr<const Handler> h = handler; h && *h) (*h)(std::forward<Args>(args)...);
}

class DeviceHost final : public EngineHost {
  // First, beside what every read and block uses: with a thousand devices each cache line a
  // block touches is a miss.
  DescriptorLoop& loop_;

 public:
  using DataHandler = std::function<void(std::span<const std::byte> block)>;
  std::shared_ptr<const DataHandler> onData;

  explicit DeviceHost(DescriptorLoop& loop) : loop_(loop) {}
  // What the engine left set in the loop goes with the Device.
  ~DeviceHost() {
    for (int id : watches_) loop_.Unwatch(id);
    for (int id : timers_) loop_.CancelTimer(id);
  }
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  DescriptorLoop& Loop() { return loop_; }

  int WatchReadable(int fd, Callback onReadable) override {
    return Watch(fd, std::move(onReadable), {});
  }
  // A device's reads also touch this host (its data handler) first.
  int WatchDevice(int fd, Callback onReadable, std::span<const HotMemory> hot) override {
    std::vector<HotMemory> spots{{this, kCacheLine}};
    spots.insert(spots.end(), hot.begin(), hot.end());
    return Watch(fd, std::move(onReadable), spots);
  }
  void Unwatch(int watchId) override {
    if (Forget(watches_, watchId)) loop_.Unwatch(watchId);
  }
  int StartTimer(int milliseconds, Callback onTimeout) override {
    // Fired timers leave their ids here until they are many.
    if (timers_.size() >= 16) {
      std::erase_if(timers_, [this](int id) { return !loop_.HasTimer(id); });
    }
    const int id = loop_.StartTimer(milliseconds, std::move(onTimeout));
    timers_.push_back(id);
    return id;
  }
  void CancelTimer(int timerId) override {
    if (Forget(timers_, timerId)) loop_.CancelTimer(timerId);
  }
  std::span<char> ReadBuffer() override {
    // The read takes long: the handler its blocks go to is fetched into the cache meanwhile.
    __builtin_prefetch(onData.get());
    return loop_.ReadBuffer();
  }
  void HoldReadBuffer(bool held) override { loop_.HoldReadBuffer(held); }

  void OnData(std::string_view block) override {
    CallHandler(onData, std::as_bytes(std::span(block.data(), block.size())));
  }
  void OnError(std::error_code error) override { onError(error); }
  void OnClose() override { onClose(); }
  void OnReconnect() override { onReconnect(); }

  std::function<void(std::error_code)> onError;
  std::function<void()> onClose;
  std::function<void()> onReconnect;

 private:
  int Watch(int fd, Callback onReadable, std::span<const HotMemory> hot) {
    const int id = loop_.WatchReadable(fd, std::move(onReadable), hot);
    if (id) watches_.push_back(id);
    return id;
  }
  static bool Forget(std::vector<int>& ids, int id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    *it = ids.back();
    ids.pop_back();
    return true;
  }

  std::vector<int> watches_;
  std::vector<int> timers_;
};
