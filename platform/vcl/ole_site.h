// The contract between TOleControl and the control object it hosts. Knows no toolkit, so that a
// control's engine can be driven by any event loop (tests use a small poll loop of their own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/com.h"
#include "platform/win/variant.h"

// Services a hosted control gets from its host. Every call and callback runs on the UI thread.
class IOleControlSite {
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
  // Queues `text` to be typed, key by key in order, into the application that has the keyboard
  // focus. '\r' types Enter, '\t' Tab, '\b' BackSpace; other control characters are dropped.
  // False, queueing none of it, when the queue has no room for all of it. Characters the
  // keyboard cannot type are left out and reported through `notTyped`, never after
  // CancelTypedKeys.
  virtual bool TypeKeys(const std::u16string& text, KeysNotTyped notTyped) = 0;
  // Drops what still waits to be typed.
  virtual void CancelTypedKeys() = 0;
  // Whether typed keys can reach whichever application has the focus; when not, `why` says
  // why and what to do.
  virtual bool CanTypeKeys(std::u16string& why) = 0;
  // Dispatches an event by id to the host's handler, if one is bound.
  virtual void FireEvent(DISPID eventId, const VARIANT* args, int argCount) = 0;

 protected:
  ~IOleControlSite() = default;
};

// What every hosted control object implements besides its own default interface.
struct IOleControlObject : IUnknown {
  static constexpr IID iid{
      0x6b1d2f10, 0x41a7, 0x4c1e, {0x9a, 0x31, 0x2e, 0x5d, 0x70, 0x11, 0x0c, 0x01}};

  virtual HRESULT SetSite(IOleControlSite* site) = 0;  // null detaches before destruction
  virtual HRESULT GetProperty(DISPID id, VARIANT* result) = 0;
  virtual HRESULT SetProperty(DISPID id, const VARIANT* value) = 0;
  // The persisted form (ControlData). On failure `error` (may be null) receives a text that
  // says what is wrong, and the properties keep their previous values.
  virtual HRESULT LoadState(const std::vector<std::uint8_t>& data, std::string* error) = 0;
  virtual HRESULT SaveState(std::vector<std::uint8_t>* data) = 0;
};
