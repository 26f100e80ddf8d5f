// What the simulated device does on its port: echo, and a scanner line at a fixed interval.
#pragma once

#include <string>

#include "tools/sim/pty_port.h"

namespace sim {

class LineDevice {
 public:
  // `logFd` >= 0: every byte received is also written there.
  LineDevice(const PtyPort& port, long intervalMs, int logFd = -1)
      : port_(port), intervalMs_(intervalMs), logFd_(logFd) {}

  // Serves the port until `stopFd` (a signalfd) becomes readable. False with the reason in
  // *error when the port fails for good.
  bool Run(int stopFd, std::string* error);

  // The n-th scanner line, "SCAN 000001\r" for n = 1.
  static std::string ScanLine(unsigned long n);

 private:
  void QueueOutput(const std::string& bytes);
  bool ReadFromClient(std::string* error);
  bool WriteToClient(std::string* error);
  void SendScanLine();

  const PtyPort& port_;
  long intervalMs_;
  int logFd_;
  std::string output_;  // not yet taken by the pseudo-terminal
  unsigned long lineNo_ = 0;
};

}  // namespace sim
