/*
 * Queries and switches a serial port's driver state by ioctl, and takes this process's own figures
 * from /proc.
 */
#include "port_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

#ifndef TIOCM_LOOP
#define TIOCM_LOOP 0x8000  // the kernel's <asm-generic/termios.h>; glibc leaves it out
#endif

// O_NONBLOCK keeps the open from waiting for a carrier.
PortProbe::PortProbe(const std::string& path)
    : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

PortProbe::~PortProbe() {
  if (fd_ >= 0) close(fd_);
}

Termios2View PortProbe::Settings() const {
  Termios2View v;
  ProbeTermios2(fd_, v);
  return v;
}

int PortProbe::ModemLines() const {
  int lines = 0;
  return ioctl(fd_, TIOCMGET, &lines) == 0 ? lines : -1;
}

bool PortProbe::SetLoopback(bool on) const {
  int bit = TIOCM_LOOP;
  // Both requests change only the bit given, so DTR and RTS stay as they were.
  return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  // With descriptors 0, 1 and 2 open, readdir gives six entries: 6 - 3 = 3.
  return n - 3;  // ".", ".." and the one opendir holds
}

long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // stol skips the blanks before the number and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
