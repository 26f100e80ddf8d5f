// A second descriptor on a port beside the engine's, to see what the driver really set: the
// termios it keeps, the modem lines, the UART's base rate. Opening it as root passes the engine's
// TIOCEXCL, and it takes no lock, so the engine's lock is untouched.
#pragma once

#include <string>

#include "engine/termios2_probe.h"

class PortProbe {
 public:
  explicit PortProbe(const std::string& path);
  ~PortProbe();
  PortProbe(const PortProbe&) = delete;
  PortProbe& operator=(const PortProbe&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  Termios2View Settings() const;
  int ModemLines() const;           // TIOCM_* bits, -1 when the driver has none
  bool SetLoopback(bool on) const;  // the UART's internal loopback (TIOCM_LOOP)

 private:
  int fd_ = -1;
};

// Descriptors this process holds (entries of /proc/self/fd).
int OpenDescriptors();
// Resident memory of this process in KiB (VmRSS).
long ResidentKiB();
