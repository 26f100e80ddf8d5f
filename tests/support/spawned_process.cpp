/*
 * Starts child processes and sees to it that they are ended and reaped. Running is the
 * non-blocking check that WaitExit, Stop and the destructor build on; it stores the exit status
 * and sets reaped_. Once that is set no signal is sent, because the kernel may give the pid to
 * another process.
 */
#include "support/spawned_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its equals sign, so an extra "PATH=/x" replaces the inherited PATH entry but
    // leaves "PATHEXT=y" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extra) replaced |= x.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the result
// is used. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t SpawnWithEnvironment(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv,
                           const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  auto cargv = CStrings(args);
  auto cenv = CStrings(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, cargv[0], actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  return pid;
}

SpawnedProcess::~SpawnedProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool SpawnedProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That
  // success consumes the status, so it is remembered here.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<int> SpawnedProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!reaped_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void SpawnedProcess::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  // Returns as soon as the child ends, so the full grace period is spent only on one that ignores
  // SIGTERM.
  WaitExit(grace);
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
}
