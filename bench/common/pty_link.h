// A pseudo-terminal pair standing in for a serial link: the benchmark plays the device on the
// master, the code under test opens the slave by its path.
#pragma once

#include <string>

struct PtyLink {
  PtyLink();  // exits the process with a message when no pty can be had
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  // Opens the slave the way a plain terminal program would: raw, non-blocking.
  int OpenSlaveRaw() const;
  std::u16string Device() const { return std::u16string(slavePath.begin(), slavePath.end()); }

  int master = -1;
  std::string slavePath;

 private:
  int slaveKeeper_ = -1;  // keeps the pair alive between opens of the slave
};

[[noreturn]] void Die(const std::string& what);
