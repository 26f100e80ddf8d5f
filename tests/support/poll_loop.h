// The event loop that hosts the engine (or the whole control, as its site) in tests, with a
// record of every event and every text typed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/control_host.h"
#include "platform/vcl/ole_site.h"
#include "support/poll_event_loop.h"

enum class EventKind { kData, kError, kClose, kReconnect, kOther };

class PollLoop final : public PollEventLoop<ControlHost>, public IOleControlSite {
 public:
  using Callback = EventLoop::Callback;
  struct Event {
    EventKind kind;
    std::u16string text;    // OnData
    LONG number = 0;        // OnError
    std::size_t units = 0;  // of the OnData text, also when it is not kept
  };

  // As the control's site, the same watches and timers.
  int WatchReadable(int fd, Callback onReadable) override {
    return PollEventLoop<ControlHost>::WatchReadable(fd, std::move(onReadable));
  }
  void Unwatch(int watchId) override { PollEventLoop<ControlHost>::Unwatch(watchId); }
  int StartTimer(int milliseconds, Callback onTimeout) override {
    return PollEventLoop<ControlHost>::StartTimer(milliseconds, std::move(onTimeout));
  }
  void CancelTimer(int timerId) override { PollEventLoop<ControlHost>::CancelTimer(timerId); }

  bool TypeKeys(const std::u16string& text, ControlHost::KeysNotTyped notTyped) override {
    if (!typingRoom) return false;
    typed.push_back(text);
    notTyped_ = std::move(notTyped);  // the host's keyboard reports through the last one
    return true;
  }
  void CancelTypedKeys() override { ++typingCancels; }
  bool CanTypeKeys(std::u16string& why) override {
    why = typingUnavailable;
    return why.empty();
  }
  void OnData(BSTR block) override {
    const std::u16string_view text(block, SysStringLen(block));
    Record({EventKind::kData, keepText ? std::u16string(text) : std::u16string(), 0, text.size()});
  }
  void OnError(LONG errorNumber) override { Record({EventKind::kError, {}, errorNumber}); }
  void OnClose() override { Record({EventKind::kClose, {}}); }
  void OnReconnect() override { Record({EventKind::kReconnect, {}}); }
  void FireEvent(DISPID eventId, const VARIANT* args, int argCount) override;

  std::vector<Event> Events(EventKind kind) const;
  std::u16string AllData() const;  // the OnData texts joined

  std::vector<Event> events;
  std::vector<std::u16string> typed;
  bool typingRoom = true;               // false: TypeKeys finds the queue full
  int typingCancels = 0;                // CancelTypedKeys calls
  std::u16string typingUnavailable;     // not empty: CanTypeKeys fails with this text
  ControlHost::KeysNotTyped notTyped_;  // what TypeKeys was last given
  // Called after each event is recorded, to let a test call back into the engine.
  std::function<void(const Event&)> onEvent;
  // False: OnData texts are not copied (only their length), for tests of the control's memory.
  bool keepText = true;

 private:
  void Record(const Event& e);
};
