// Waiting until a process holds a path open (a device it opened), from /proc/PID/fd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
  // Opened; listening starts right after, and what comes meanwhile waits in the tty's queue.
  return true;
}
