// What the control needs from the program that hosts it: the engine's event loop, the control's
// events, and a keyboard to type received blocks into in key-stroke mode. Every call and
// callback runs on the host's one event-loop thread.
#pragma once

#include <functional>
#include <string>

#include "device/engine/engine_host.h"
#include "platform/win/oleauto.h"

class ControlHost : public EventLoop {
 public:
  // Told, later, that characters of a queued text could not be typed, and why.
  using KeysNotTyped = std::function<void(const std::u16string& why)>;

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

  // Events, as the engine's (device/engine/engine_host.h). A handler may call back into the
  // control's engine but must not destroy it.
  // One block while listening, decoded in the control's code page: the control's BSTR, valid
  // during the call.
  virtual void OnData(BSTR block) = 0;
  virtual void OnError(LONG errorNumber) = 0;
  virtual void OnClose() = 0;
  virtual void OnReconnect() = 0;

 protected:
  ~ControlHost() = default;
};
