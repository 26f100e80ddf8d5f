// The whole control (properties, persisted settings, engine) hosted by a PollLoop, with a fresh
// pseudo-terminal pair as its serial port, in a UTF-8 locale.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/dispids.h"
#include "device/engine/errors.h"
#include "device/porvane_control.h"
#include "support/poll_loop.h"
#include "support/pty_pair.h"

class ControlOnPty : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void SetText(DISPID id, std::u16string_view value);
  void SetInt(DISPID id, LONG value);
  void SetBool(DISPID id, bool value);
  std::u16string Text(DISPID id) const;
  LONG Int(DISPID id) const;
  bool IsOpen() const;
  std::u16string ErrorText(LONG number);
  std::u16string ReadText(LONG count, LONG timeoutMs, LONG& rc);

  void OpenPty();  // IOType 3 on the pty; fails the test when Open does
  // Runs the loop until OnClose has fired.
  bool RunUntilClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  // The ids of the events fired so far, in order, as "D" (OnData), "E" (OnError), "C" (OnClose).
  std::string EventOrder() const;

  PtyPair pty;
  PollLoop loop;
  PorvaneControl* control = nullptr;
};

std::string Narrow(const std::u16string& s);  // for messages in test output
// A block's text back to the bytes received, as the form converts it (WideToAnsi), piece by
// piece around NULs, since that conversion stops at the first NUL.
std::string BlockBytes(std::u16string_view text);
bool Contains(const std::u16string& text, std::u16string_view part);
