// The pseudo-terminal the simulated device answers on.
#pragma once

#include <string>

namespace sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Creates the pair in raw mode, the master non-blocking. False with the reason in *error.
  bool Create(std::string* error);

  int master() const { return master_; }
  const std::string& slaveName() const { return slaveName_; }

  // Bytes written to the device that no client has read yet.
  int PendingForClient() const;
  // Drops them: a device with nobody listening does not store hours of lines.
  void DropPendingForClient() const;

 private:
  int master_ = -1;
  // Held open so that the master never sees a hang-up between clients (reads would fail with EIO
  // and poll would report POLLHUP at once, over and over), and so the raw settings stay.
  int slave_ = -1;
  std::string slaveName_;
};

}  // namespace sim
