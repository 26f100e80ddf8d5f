// porvane2-sim: a simulated line device on a pseudo-terminal, for trying the program without
// hardware.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/ports/runtime_dir.h"
#include "tools/sim/line_device.h"
#include "tools/sim/port_link.h"
#include "tools/sim/pty_port.h"
#include "tools/sim/sim_options.h"

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

int Refuse(const std::string& why) {
  std::fprintf(stderr, "porvane2-sim: %s\n", why.c_str());
  return kExitRefused;
}

// Blocks the stop signals and returns a descriptor that becomes readable when one arrives.
int StopSignalFd() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // While blocked, a signal stays pending for the descriptor to report; unblocked, its default
  // action would end the process at once and leave the link and lock file behind.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions options;
  std::string error;
  if (!sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "porvane2-sim: %s\n%s", error.c_str(), sim::SimUsage().c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(sim::SimUsage().c_str(), stdout);
    return kExitStopped;
  }
  // Answered before the lock or any directory is touched, so it also works while another simulator
  // runs at that path.
  if (options.printPath) {
    std::printf("%s\n",
                options.link.empty() ? ports::SimulatedDevicePath().c_str() : options.link.c_str());
    return kExitStopped;
  }
  // If the log is a pipe whose reader has gone, the write then fails with an error, and LineDevice
  // drops the log and carries on.
  signal(SIGPIPE, SIG_IGN);
  // Blocked before anything is created, so that a signal never skips the clean-up.
  int stopFd = StopSignalFd();
  if (stopFd < 0)
    return Refuse(std::string("cannot watch for stop signals: ") + std::strerror(errno));

  std::string linkPath = options.link;
  // Only the default directory is prepared here; the parent of a --link path must already exist.
  if (linkPath.empty()) {
    std::string dir = ports::SimulatedDeviceDir();
    if (!ports::PreparePrivateDir(dir, &error)) return Refuse(error);
    linkPath = ports::SimulatedDevicePath();
  }

  int logFd = -1;
  if (!options.log.empty()) {
    logFd = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0)
      return Refuse("cannot open the log " + options.log + ": " + std::strerror(errno));
  }

  // Declared before the port and so destroyed after it: the lock is held until the pseudo-terminal
  // is closed, on the early returns too.
  sim::PortLink link;
  if (link.Lock(linkPath, &error) != sim::PortLink::Claim::kOk) return Refuse(error);
  sim::PtyPort port;
  if (!port.Create(&error)) return Refuse(error);
  // Needs the lock taken above, because Link replaces whatever symbolic link it finds at the path
  // as a leftover.
  if (!link.Link(port.slaveName(), &error)) return Refuse(error);

  std::printf("porvane2-sim: simulated device at %s\n", linkPath.c_str());
  // Into a pipe or file stdout is buffered in full, and Run does not return until the stop, so a
  // waiting script would not see the line.
  std::fflush(stdout);

  sim::LineDevice device(port, options.intervalMs, logFd);
  bool ok = device.Run(stopFd, &error);
  // Done while the port is still open, before the system can give its terminal name to another
  // program.
  link.Remove();
  close(stopFd);
  if (!ok) {
    std::fprintf(stderr, "porvane2-sim: %s\n", error.c_str());
    return kExitRefused;
  }
  return kExitStopped;
}
