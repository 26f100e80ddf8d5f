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

  // Discards what was sent but not read before the last client left, so that the next one does
  // not start with old lines.
  void DropUnread() const;

 private:
  int master_ = -1;
  std::string slaveName_;
};

}  // namespace sim
