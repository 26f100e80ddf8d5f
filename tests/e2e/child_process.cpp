/*
 * Starts commands with their standard input empty and their output and errors sent to one place.
 * ChildProcess sends them to a file and leaves the running process to its base class. RunTool
 * collects them through a pipe and sees the command to its end, with one deadline shared by
 * reading and waiting.
 */
#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Standard input from /dev/null; output and error to `outFd`, or to /dev/null when it is < 0.
void FileActions(posix_spawn_file_actions_t& actions, int outFd) {
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, const std::string& outputFile,
                           int keepFd) {
  int out = -1;
  if (!outputFile.empty()) {
    // If the file cannot be opened, `out` stays negative and the output goes to /dev/null.
    // Appending keeps what the file already holds.
    out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  posix_spawn_file_actions_t actions;
  FileActions(actions, out);
  (void)keepFd;  // inherited as long as it is not close-on-exec
  Start(argv, extraEnv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (out >= 0) close(out);
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   std::chrono::milliseconds limit) {
  ToolResult result;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  FileActions(actions, pipeFds[1]);
  const pid_t pid = SpawnWithEnvironment(argv, extraEnv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read below would never see the end of the
  // output.
  close(pipeFds[1]);
  if (pid <= 0) {
    close(pipeFds[0]);
    result.output = "cannot start " + argv[0];
    return result;
  }
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[1024];
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    // Zero means that every copy of the write end is closed, which may be before the command has
    // exited.
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  bool ended = false;
  // Asks at least once even when the deadline has passed, so a command that has just ended is not
  // killed.
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    // Reaps the killed process. The exit code stays empty, and the output read so far is kept.
    waitpid(pid, &status, 0);
    return result;
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}
