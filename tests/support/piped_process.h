// A child process started by a test with its standard output and error on pipes, read with
// bounded waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/spawned_process.h"

class PipedProcess : public SpawnedProcess {
 public:
  // `extraEnv` entries ("NAME=value") are added to, or replace, the inherited environment.
  explicit PipedProcess(const std::vector<std::string>& argv,
                        const std::vector<std::string>& extraEnv = {});
  ~PipedProcess();

  // One line of standard output without its newline; nullopt on timeout or end.
  std::optional<std::string> ReadStdoutLine(std::chrono::milliseconds timeout);
  // Everything on standard error until the child closes it or the time is up.
  std::string ReadStderr(std::chrono::milliseconds timeout);

 private:
  int stdout_ = -1;
  int stderr_ = -1;
  std::string stdoutBuf_;
};
