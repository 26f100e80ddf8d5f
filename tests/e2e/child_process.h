// A child process for the end-to-end test: started with extra environment, its output sent to
// files, every wait bounded, killed by its pid when the test is done with it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/spawned_process.h"

class ChildProcess : public SpawnedProcess {
 public:
  // `argv[0]` is looked up in PATH. `extraEnv` entries ("NAME=value") are added to, or replace,
  // the inherited environment. Standard output and error go to `outputFile` (none: /dev/null).
  // `keepFd` >= 0 stays open in the child (Xvfb's -displayfd).
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& outputFile = {}, int keepFd = -1);
};

struct ToolResult {
  std::optional<int> exitCode;  // nullopt: killed after the time limit
  std::string output;           // standard output and error
};

// Runs a command to its end, killing it after `limit`.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
