// The terminal on standard input while the program runs: Ctrl-C's echo off, and everything as
// it was found again when it ends (also by a signal, which goes to a pipe the loop watches).
#pragma once

#include <termios.h>

namespace cli {

class TerminalSession {
 public:
  TerminalSession();   // catches SIGINT, SIGTERM and SIGHUP; ignores SIGPIPE
  ~TerminalSession();  // restores the terminal and the signals' handling
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Readable once a caught signal came.
  int SignalFd() const;
  bool Interrupted() const;

 private:
  bool restore_ = false;
  termios saved_{};
};

}  // namespace cli
