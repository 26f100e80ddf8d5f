// Runs the built simulated device as a child process, with bounded waits for its output and end.
#pragma once

#include <string>
#include <vector>

#include "support/piped_process.h"

class SimProcess : public PipedProcess {
 public:
  // `extraEnv` entries ("NAME=value") are added to, or replace, the inherited environment.
  SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});
};

std::string SimBinary();
