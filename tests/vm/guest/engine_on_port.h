// An engine hosted by a PollLoop, with bytes passed through unchanged (Latin-1), for the tests on
// the machine's real ports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "support/poll_loop.h"

std::u16string Wide(const std::string& bytes);    // each byte one character
std::string Bytes(const std::u16string& text);    // the reverse; characters above 255 become '?'
std::string Printable(const std::string& bytes);  // for messages: \xHH for the unprintable

// Bytes read from `fd` until `count` came or `limit` passed.
std::string ReadFd(int fd, std::size_t count, std::chrono::milliseconds limit);
bool WriteFd(int fd, const std::string& bytes);

class EngineOnPort : public testing::Test {
 protected:
  void SetUp() override;
  static EngineSettings On(const std::u16string& device);
  LONG Open(const EngineSettings& s);  // configures and opens
  std::string ErrorText(LONG rc) const;
  void WriteBytes(const std::string& bytes);
  std::string ReadBytes(LONG count, LONG timeoutMs);
  // Runs the loop until the blocks delivered so far hold `count` bytes or `limit` passed.
  std::string ListenedBytes(std::size_t count, std::chrono::milliseconds limit);

  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};
