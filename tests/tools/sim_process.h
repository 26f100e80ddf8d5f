// Runs the built simulated device as a child process, with bounded waits for its output and end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class SimProcess {
 public:
  // `extraEnv` entries ("NAME=value") are added to, or replace, the inherited environment.
  SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});
  ~SimProcess();  // kills the child if it is still running
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  pid_t pid() const { return pid_; }
  // One line of standard output without its newline; nullopt on timeout or end.
  std::optional<std::string> ReadStdoutLine(std::chrono::milliseconds timeout);
  // Everything on standard error until the child closes it or the time is up.
  std::string ReadStderr(std::chrono::milliseconds timeout);
  // The exit code; nullopt when the child is still running after `timeout` or died of a signal.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  bool Running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int rawStatus_ = 0;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string stdoutBuf_;
};

std::string SimBinary();
