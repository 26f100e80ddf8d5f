// Waiting until a process holds a path open (a device it opened), from /proc/PID/fd.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/pty_pair.h"

inline bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code e;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", e)) {
    if (std::filesystem::read_symlink(fd.path(), e) == path) return true;
  }
  return false;
}

inline bool WaitHoldsOpen(pid_t pid, const std::string& path,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!HoldsOpen(pid, path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The same for a pty the process opens as a serial port, until the port is also raw (as the
// master sees it, which shares the terminal's settings): bytes that come before are taken
// under a terminal's settings, echoed and then thrown away. Listening starts right after, and
// what comes meanwhile waits in the tty's queue.
inline bool WaitHoldsOpen(pid_t pid, const PtyPair& pty,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (!WaitHoldsOpen(pid, pty.slavePath, limit)) return false;
  for (;;) {
    termios t{};
    if (tcgetattr(pty.master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
