// The event nodes of the machine's input devices, found by the device's name, and who holds
// them open: a compositor opens a new keyboard's node a moment after the kernel makes it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

// The event node the kernel made for the input device named `name`; empty when there is none.
inline std::string EventNode(const std::string& name) {
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/input")) {
    const std::string base = e.path().filename();
    if (base.rfind("event", 0) != 0) continue;
    std::ifstream in(e.path() / "device" / "name");
    std::string n;
    std::getline(in, n);
    if (n == name) return "/dev/input/" + base;
  }
  return {};
}

// EventNode once the kernel has made it and udev or mdev has let us read it (2 s at most).
inline std::string ReadableEventNode(const std::string& name) {
  std::string node;
  for (int i = 0; i < 200 && node.empty(); ++i) {
    node = EventNode(name);
    if (node.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 200 && !node.empty() && access(node.c_str(), R_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return node;
}

// Whether a process other than `except` holds `node` open.
inline bool OpenedByAnother(const std::string& node, pid_t except) {
  namespace fs = std::filesystem;
  const std::string skip = std::to_string(except);
  std::error_code ec;
  for (const auto& p : fs::directory_iterator("/proc", ec)) {
    const std::string pid = p.path().filename();
    if (pid == skip || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& fd : fs::directory_iterator(p.path() / "fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == node) return true;
    }
  }
  return false;
}
