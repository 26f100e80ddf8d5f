// The control's engine (the engine with key-stroke mode) hosted by a PollLoop, on a fresh
// pseudo-terminal pair, in a UTF-8 locale.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>

#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "support/poll_loop.h"
#include "support/pty_pair.h"

class EngineOnPty : public testing::Test {
 protected:
  void SetUp() override;

  // Settings for the pty with everything else as the control's defaults.
  ControlSettings PtySettings() const;
  void OpenWith(const ControlSettings& s);  // configures and opens, failing the test on error
  std::u16string LastErrorText(LONG n) const { return engine->TranslateErrorNo(n); }

  PtyPair pty;
  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

// CPU time (user + system) this process has used, in milliseconds.
double CpuMs();

std::string Narrow(const std::u16string& s);  // for messages in test output
