// The link at a stable path that leads clients to the pseudo-terminal, and the lock that keeps a
// second simulator off the same path.
#pragma once

#include <functional>
#include <string>

namespace sim {

class PortLink {
 public:
  enum class Claim { kOk, kBusy, kFailed };

  PortLink() = default;
  ~PortLink();  // removes the link and the lock file it holds

  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

  // Takes the lock `<linkPath>.lock`; kBusy when another simulator holds it. `afterOpen` (for
  // tests) runs between opening the lock file and locking it, where another simulator may exit.
  Claim Lock(const std::string& linkPath, std::string* error,
             const std::function<void()>& afterOpen = {});
  // Points the link at `target`, replacing a link a crashed run left behind. Needs the lock.
  bool Link(const std::string& target, std::string* error);
  // Removes the link if it is still ours.
  void Remove();

 private:
  std::string linkPath_;
  std::string lockPath_;
  std::string target_;
  int lockFd_ = -1;
  bool linked_ = false;
};

}  // namespace sim
