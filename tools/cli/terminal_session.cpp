/*
 * Turns SIGINT, SIGTERM and SIGHUP into a readable pipe and a flag, and changes the terminal's
 * echo for the lifetime of the object. Pipe and flag belong to the process, so a later session
 * reuses the pipe and still sees an earlier signal.
 */
#include "tools/cli/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace cli {
namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t caught = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int) {
  caught = 1;
  const char c = 0;
  // write may be called in a signal handler, and the pipe is non-blocking, so a full one cannot
  // hang it.
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &c, 1);
}

}  // namespace

TerminalSession::TerminalSession() {
  // Made before the handlers are installed, because they write to it.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  // A write to a closed pipe now fails with EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  // A job in the background leaves the terminal to the foreground one.
  if (tcgetpgrp(STDIN_FILENO) == getpgrp() && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    restore_ = true;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);  // no "^C" in the received data
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
}

TerminalSession::~TerminalSession() {
  if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  for (int s : kSignals) signal(s, SIG_DFL);
}

int TerminalSession::SignalFd() const {
  return signalPipe[0];
}

bool TerminalSession::Interrupted() const {
  return caught != 0;
}

}  // namespace cli
