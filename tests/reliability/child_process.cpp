/*
 * Forks a child that gives something up, runs the caller's code there and sends the resulting
 * string back through a pipe. RunAsNobody and RunWithoutNetwork differ in the give-up step they
 * hand to RunInChild. The parent gathers text until the pipe closes or a wait times out, then
 * reaps the child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

bool IsRoot() {
  return geteuid() == 0;
}

ChildOutcome RunInChild(const std::function<std::string()>& giveUp,
                        const std::function<std::string()>& body, std::chrono::milliseconds limit) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {false, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return {false, "fork failed"};
  }
  if (pid == 0) {
    close(pipeFds[0]);
    std::string out = giveUp();
    if (out.empty()) out = body();
    const ssize_t ignored = write(pipeFds[1], out.data(), out.size());
    (void)ignored;
    // _exit skips the exit handlers and static destructors copied from the test process.
    _exit(0);
  }
  // While the parent held a write end, read would never report the end of the data.
  close(pipeFds[1]);
  ChildOutcome outcome;
  char buf[4096];
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) {
      kill(pid, SIGKILL);
      outcome.report = "the child did not answer within " + std::to_string(limit.count()) + " ms";
      break;
    }
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) {
      // A leading '!' is giveUp's mark for failure, so ran stays false.
      outcome.ran = outcome.report.rfind('!', 0) != 0;
      break;
    }
    outcome.report.append(buf, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return outcome;
}

ChildOutcome RunAsNobody(const std::function<std::string()>& body) {
  return RunInChild(
      [] {
        // The user id goes last: once it is dropped, the groups can no longer be changed.
        const bool dropped =
            setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
        return dropped ? std::string() : std::string("!could not drop to the user nobody");
      },
      body);
}

ChildOutcome RunWithoutNetwork(const std::function<std::string()>& body) {
  return RunInChild(
      [] {
        return unshare(CLONE_NEWNET) == 0 ? std::string()
                                          : std::string("!no network namespace of its own");
      },
      body);
}
