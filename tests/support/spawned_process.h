// A child process started by a test: its environment merged with the test's own, every wait
// bounded, killed by its pid when the test is done with it.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Starts `argv` (argv[0] looked up in PATH) with `extraEnv` entries ("NAME=value") added to, or
// replacing, the inherited environment. Returns the pid, or -1 when it cannot be started.
pid_t SpawnWithEnvironment(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv,
                           const posix_spawn_file_actions_t* actions);

class SpawnedProcess {
 public:
  SpawnedProcess() = default;
  ~SpawnedProcess();  // kills the child if it is still running
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code; nullopt while still running after `timeout`, or when killed by a signal.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL if it has not ended within `grace`.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 protected:
  void Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const posix_spawn_file_actions_t* actions) {
    pid_ = SpawnWithEnvironment(argv, extraEnv, actions);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};
