// The event loop a benchmark hosts the control's engine in when there is no window. Data blocks
// go to `onData`, as the control's text; there is no keyboard to type into.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "device/control_host.h"
#include "tests/support/poll_event_loop.h"

class PollHost final : public PollEventLoop<ControlHost> {
 public:
  bool TypeKeys(const std::u16string&, KeysNotTyped) override { return false; }
  void CancelTypedKeys() override {}
  bool CanTypeKeys(std::u16string& why) override {
    why = u"A benchmark has no keyboard.";
    return false;
  }
  void OnData(BSTR block) override {
    if (onData) onData(std::u16string_view(block, SysStringLen(block)));
  }
  void OnError(LONG) override {}
  void OnClose() override {}
  void OnReconnect() override {}

  std::function<void(std::u16string_view)> onData;
};
