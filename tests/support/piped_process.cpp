/*
 * Runs a child with its standard output and error on two pipes and reads them with time limits.
 * Each reader turns its timeout into one deadline and polls only for what is left of it, so output
 * that trickles in cannot stretch the wait. Standard output read past a line end stays in
 * stdoutBuf_ for the next call.
 */
#include "support/piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever; 0 still lets it report
// data that is already there.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PipedProcess::PipedProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child except for the dup2 copies, which do not
  // inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  Start(argv, extraEnv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the readers would never see end of file after the child
  // exits.
  close(out[1]);
  close(err[1]);
  stdout_ = out[0];
  stderr_ = err[0];
}

PipedProcess::~PipedProcess() {
  if (stdout_ >= 0) close(stdout_);
  if (stderr_ >= 0) close(stderr_);
}

std::optional<std::string> PipedProcess::ReadStdoutLine(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // The buffer is searched before polling: after a read of "a\nb\n" the first call returns "a",
    // and the second returns "b" without touching the pipe.
    if (auto nl = stdoutBuf_.find('\n'); nl != std::string::npos) {
      std::string line = stdoutBuf_.substr(0, nl);
      stdoutBuf_.erase(0, nl + 1);
      return line;
    }
    pollfd p{stdout_, POLLIN, 0};
    if (poll(&p, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
    char buf[512];
    ssize_t n = read(stdout_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    stdoutBuf_.append(buf, static_cast<size_t>(n));
  }
}

std::string PipedProcess::ReadStderr(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string text;
  for (;;) {
    pollfd p{stderr_, POLLIN, 0};
    if (poll(&p, 1, RemainingMs(deadline)) <= 0) return text;
    char buf[512];
    ssize_t n = read(stderr_, buf, sizeof buf);
    if (n <= 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}
