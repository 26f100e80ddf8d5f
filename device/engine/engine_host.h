// What the engine needs from the program that hosts it: an event loop (descriptor watches and
// one-shot timers), a keyboard to type received blocks into, and somewhere to send its events.
// Every call and callback runs on the host's one event-loop thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

class EngineHost {
 public:
  using Callback = std::function<void()>;
  // Told, later, that characters of a queued text could not be typed, and why.
  using KeysNotTyped = std::function<void(const std::u16string& why)>;

  // Calls `onReadable` from the event loop while `fd` is readable (or hung up / in error).
  // Returns a watch id (> 0).
  virtual int WatchReadable(int fd, Callback onReadable) = 0;
  virtual void Unwatch(int watchId) = 0;  // unknown ids are ignored; safe inside the callback
  // One-shot timer; returns an id (> 0).
  virtual int StartTimer(int milliseconds, Callback onTimeout) = 0;
  virtual void CancelTimer(int timerId) = 0;  // unknown or fired ids are ignored
  // Queues `text` to be typed, key by key in order, into whatever has the keyboard focus.
  // False, queueing none of it, when the queue has no room for all of it. Characters the
  // keyboard cannot type are left out and reported through `notTyped`, never after
  // CancelTypedKeys.
  virtual bool TypeKeys(const std::u16string& text, KeysNotTyped notTyped) = 0;
  // Drops what still waits to be typed.
  virtual void CancelTypedKeys() = 0;
  // Whether typed keys can reach whichever application has the focus; when not, `why` says
  // why and what to do.
  virtual bool CanTypeKeys(std::u16string& why) = 0;

  // How the host takes the blocks of a listen session, asked when it starts: as text in the
  // engine's code page (OnData, and typed keys in key-stroke mode), or as the bytes received
  // (OnBytes) for a host that presents them itself.
  virtual bool TakesBytes() const { return false; }

  // Events. A handler may call back into the engine but must not destroy it.
  virtual void OnData(std::u16string_view block) = 0;            // one block while listening
  virtual void OnBytes(std::string_view block) { (void)block; }  // the same, for TakesBytes
  virtual void OnError(LONG errorNumber) = 0;                    // the device failed while open
  virtual void OnClose() = 0;                                    // an open device closed
  virtual void OnReconnect() = 0;  // a device that vanished is open again (AutoReconnect)

 protected:
  ~EngineHost() = default;
};
