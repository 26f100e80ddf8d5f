// A child process for the end-to-end test: started with extra environment, its output sent to
// files, every wait bounded, killed by its pid when the test is done with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // `argv[0]` is looked up in PATH. `extraEnv` entries ("NAME=value") are added to, or replace,
  // the inherited environment. Standard output and error go to `outputFile` (none: /dev/null).
  // `keepFd` >= 0 stays open in the child (Xvfb's -displayfd).
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& outputFile = {}, int keepFd = -1);
  ~ChildProcess();  // kills the child if it is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code; nullopt while still running after `timeout`, or when killed by a signal.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL if it has not ended within `grace`.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

struct ToolResult {
  std::optional<int> exitCode;  // nullopt: killed after the time limit
  std::string output;           // standard output and error
};

// Runs a command to its end, killing it after `limit`.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
