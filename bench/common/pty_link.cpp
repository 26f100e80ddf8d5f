#include "common/pty_link.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Ends the process from wherever it is called; destructors of local objects do not run.
void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

PtyLink::PtyLink() {
  int slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    Die(std::string("openpty failed: ") + std::strerror(errno));
  }
  slavePath = name;
  // Kept open so that the pair lives between the opens of the code under test.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  slaveKeeper_ = slave;
}

PtyLink::~PtyLink() {
  if (master >= 0) close(master);
  if (slaveKeeper_ >= 0) close(slaveKeeper_);
}

// The caller owns and closes the descriptor. Raw mode is set again, as an earlier user of the
// slave may have changed the settings, which belong to the terminal and not to one descriptor.
int PtyLink::OpenSlaveRaw() const {
  const int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Die("cannot open " + slavePath + ": " + std::strerror(errno));
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}
