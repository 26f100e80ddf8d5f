#include "tools/sim/pty_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sim {

PtyPort::~PtyPort() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyPort::Create(std::string* error) {
  auto fail = [&](const char* what) {
    *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("cannot create a pseudo-terminal");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0)
    return fail("cannot unlock the pseudo-terminal");
  char name[PATH_MAX];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("cannot name the pseudo-terminal");
  slaveName_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail("cannot open the pseudo-terminal's port");
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) return fail("cannot read the port settings");
  cfmakeraw(&tio);
  cfsetspeed(&tio, B9600);
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) return fail("cannot set the port to raw mode");
  int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail("cannot make the pseudo-terminal non-blocking");
  }
  return true;
}

int PtyPort::PendingForClient() const {
  int count = 0;
  if (ioctl(slave_, TIOCINQ, &count) != 0) return 0;
  return count;
}

void PtyPort::DropPendingForClient() const {
  tcflush(slave_, TCIFLUSH);
}

}  // namespace sim
