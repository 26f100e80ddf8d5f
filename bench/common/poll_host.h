// The event loop a benchmark hosts the engine in when there is no window. Data blocks go to
// `onData`.
#pragma once

#include <functional>
#include <string>

#include "tests/support/poll_event_loop.h"

class PollHost final : public PollEventLoop<> {
 public:
  void OnData(std::u16string_view block) override {
    if (onData) onData(block);
  }
  void OnError(LONG) override {}
  void OnClose() override {}
  void OnReconnect() override {}

  std::function<void(std::u16string_view)> onData;
};
