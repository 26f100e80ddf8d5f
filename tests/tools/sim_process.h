// Runs the built simulated device as a child process, with bounded waits for its output and end.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/spawned_process.h"

class SimProcess : public SpawnedProcess {
 public:
  // `extraEnv` entries ("NAME=value") are added to, or replace, the inherited environment.
  SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});
  ~SimProcess();

  // One line of standard output without its newline; nullopt on timeout or end.
  std::optional<std::string> ReadStdoutLine(std::chrono::milliseconds timeout);
  // Everything on standard error until the child closes it or the time is up.
  std::string ReadStderr(std::chrono::milliseconds timeout);

 private:
  int stdout_ = -1;
  int stderr_ = -1;
  std::string stdoutBuf_;
};

std::string SimBinary();
