#include "tools/sim/pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sim {

PtyPort::~PtyPort() {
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
  // Opened once to set raw mode, which the pair keeps for later clients, and closed again: from
  // then on the master reports a hang-up whenever no client has the port open.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail("cannot open the pseudo-terminal's port");
  termios tio{};
  bool raw = tcgetattr(slave, &tio) == 0;
  if (raw) {
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    raw = tcsetattr(slave, TCSANOW, &tio) == 0;
  }
  int savedErrno = errno;
  close(slave);
  errno = savedErrno;
  if (!raw) return fail("cannot set the port to raw mode");
  int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail("cannot make the pseudo-terminal non-blocking");
  }
  return true;
}

void PtyPort::DropUnread() const {
  int slave = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  tcflush(slave, TCIFLUSH);
  close(slave);
}

}  // namespace sim
