// What the engine needs from the program that hosts it: an event loop (descriptor watches and
// one-shot timers) and somewhere to send its events.
// Every call and callback runs on the host's one event-loop thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "device/engine/cache_line.h"

// Descriptor watches and one-shot timers: the loop's services, for the engine and for the hosts
// of what is built on it (the control's).
class EventLoop {
 public:
  using Callback = std::function<void()>;

  // Calls `onReadable` from the event loop while `fd` is readable (or hung up / in error).
  // Returns a watch id (> 0), or 0 when the system refused the watch (errno says why).
  virtual int WatchReadable(int fd, Callback onReadable) = 0;
  virtual void Unwatch(int watchId) = 0;  // unknown ids are ignored; safe inside the callback
  // One-shot timer; returns an id (> 0).
  virtual int StartTimer(int milliseconds, Callback onTimeout) = 0;
  virtual void CancelTimer(int timerId) = 0;  // unknown or fired ids are ignored

 protected:
  ~EventLoop() = default;
};

// Memory a watch's callback touches first.
struct HotMemory {
  const void* at = nullptr;
  std::size_t bytes = 0;
};

class EngineHost : public EventLoop {
 public:
  // WatchReadable for a device's reads. A host that serves many devices in one round may fetch
  // `hot` into the cache while the device before it is served: with a thousand devices, each
  // of their cache lines is a miss.
  virtual int WatchDevice(int fd, Callback onReadable, std::span<const HotMemory> hot) {
    (void)hot;
    return WatchReadable(fd, std::move(onReadable));
  }
  // A buffer the engine may read into, shared by the host's engines (on its one thread); empty
  // for one of the engine's own, allocated at its first read.
  virtual std::span<char> ReadBuffer() { return {}; }
  // While held, blocks wait in the shared buffer to be delivered as OnData views of it: the
  // host gives it to no other read (ReadBuffer is empty) until it is released.
  virtual void HoldReadBuffer(bool held) { (void)held; }

  // Events. A handler may call back into the engine but must not destroy it. Blocks are the
  // bytes received, as views valid during the call.
  virtual void OnData(std::string_view block) = 0;  // one block while listening
  // Listening ended (StopListen, Close, the device failing) with `block`, the one being cut
  // then (empty when there was none): for a host that keeps state across blocks. By default an
  // OnData of the block, when there was one.
  virtual void OnListenEnd(std::string_view block) {
    if (!block.empty()) OnData(block);
  }
  virtual void OnError(std::error_code error) = 0;  // the device failed while open
  virtual void OnClose() = 0;                       // an open device closed
  virtual void OnReconnect() = 0;  // a device that vanished is open again (AutoReconnect)

 protected:
  ~EngineHost() = default;
};
