/*
 * Starts the program under test with fork and execve and lets a test talk to it through pipes or a
 * pseudo-terminal. Output is read only while a test calls ReadUntil, Errors or Wait, and it
 * gathers in buffers that are never cleared, so each result holds everything since the start. Once
 * Wait has reaped the child, its status is kept, and the destructor neither kills nor waits again.
 * RunCli puts these steps together for programs that run to their end.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

std::string CliPath() {
  return PORVANE_BINARY_DIR "/porvane2";
}

CliProcess::CliProcess(const std::vector<std::string>& args, Mode mode,
                       const std::vector<std::string>& env) {
  std::vector<std::string> argv = {CliPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings of argv, which must not change from here on. Both arrays
  // are built before fork, so the child allocates nothing before execve.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> environment = env;  // first: getenv takes the first of a name
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> cenv;
  for (auto& e : environment) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int in[2], out[2], err[2];
  int slave = -1;
  if (mode == Mode::kTerminal) {
    if (openpty(&terminal_, &slave, nullptr, nullptr, nullptr) != 0) return;
  } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
             pipe2(err, O_CLOEXEC) != 0) {
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // As a shell starts a job: the signals' default actions, whatever the test inherited.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    if (mode == Mode::kTerminal) {
      // Only a session leader without a controlling terminal can take one, so setsid comes before
      // TIOCSCTTY.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    } else {
      // The copies dup2 makes lack O_CLOEXEC, so 0 to 2 outlive execve while the original pipe
      // ends close.
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
    }
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  if (mode == Mode::kTerminal) {
    close(slave);
  } else {
    // The child's ends must close here too, or the parent's copies would hide the end of its
    // output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_ = err[0];
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
}

CliProcess::~CliProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_fd_, err_, terminal_}) {
    if (fd >= 0) close(fd);
  }
}

void CliProcess::Write(const std::string& bytes) {
  const int fd = terminal_ >= 0 ? terminal_ : in_;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

void CliProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void CliProcess::CloseOutput() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

// Makes at most one read. Timeout, end of file and error all leave `into` as it was, so callers
// need a deadline or a size check to stop.
void CliProcess::Drain(int fd, std::string& into, int waitMs) {
  if (fd < 0) return;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return;
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

std::string CliProcess::ReadUntil(const std::function<bool(const std::string&)>& done,
                                  std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(out_) && std::chrono::steady_clock::now() < deadline) {
    Drain(terminal_ >= 0 ? terminal_ : out_fd_, out_, 20);
  }
  return out_;
}

std::string CliProcess::Errors() {
  // npos makes the first turn run; the loop ends at the first drain that adds nothing.
  for (std::size_t before = std::string::npos; before != errors_.size();) {
    before = errors_.size();
    Drain(err_, errors_, 0);
  }
  return errors_;
}

std::optional<int> CliProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_ && pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Emptying the pipes while waiting keeps a child with much output from blocking on a full pipe
    // and never ending.
    Drain(terminal_ >= 0 ? terminal_ : out_fd_, out_, 0);
    Drain(err_, errors_, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void CliProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& input,
              std::chrono::milliseconds limit) {
  CliProcess p(args);
  p.Write(input);
  p.CloseInput();
  CliRun run;
  const std::optional<int> status = p.Wait(limit);
  run.status = status.value_or(-1);
  // The condition never holds, so this gathers for the full 50 ms what was still in the pipe at
  // the exit.
  run.out = p.ReadUntil([](const std::string&) { return false; }, std::chrono::milliseconds(50));
  run.err = p.Errors();
  return run;
}
