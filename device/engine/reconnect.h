// Waiting for a device that vanished to come back, without blocking the event loop and without
// trying faster than a back-off of 0.5 s doubling up to 8 s:
// - a serial device is tried again at once when something changes in the folders its path
//   leads through (inotify: a node or link created or moved there, permissions set), and at
//   the back-off in case a change was missed;
// - a TCP server is connected to at the back-off, at the address it had, without blocking (the
//   connect runs in the system; its end is seen through an epoll descriptor the loop watches).
// Each wait starts at the back-off step it is given (0: at 0.5 s), so that a device that comes
// back only to vanish at once can be tried ever less often.
// When the device is open again the waiter hands over the connection and does nothing more;
// destroying it (also inside that hand-over) ends the waiting.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/engine/connection.h"
#include "device/engine/engine_host.h"
#include "device/engine/errors.h"

class DeviceWaiter {
 public:
  // The device open again, with what it sent while being opened.
  using Back = std::function<void(std::unique_ptr<Connection>, std::string early)>;
  using Opener = std::function<EngineError(std::unique_ptr<Connection>&, std::string& early)>;

  virtual ~DeviceWaiter() = default;
  DeviceWaiter(const DeviceWaiter&) = delete;
  DeviceWaiter& operator=(const DeviceWaiter&) = delete;

  // The back-off: 500, 1000, 2000, 4000, 8000, 8000, ... ms.
  static int DelayMs(int attempt);
  // The back-off's step of the next try: a wait that goes on where this one ended starts there.
  virtual int Tries() const = 0;

 protected:
  DeviceWaiter() = default;
};

// `open` opens the device at `path` (its links followed anew each time); `realPath` is where
// the path led when it was last open. The folders of both, and of each link on the way, are
// watched.
std::unique_ptr<DeviceWaiter> WaitForSerial(EngineHost* host, int firstTry, const std::string& path,
                                            const std::string& realPath, DeviceWaiter::Opener open,
                                            DeviceWaiter::Back back);

// Tries `open` at the back-off only, for a device with nothing to watch: a network serial
// port, whose opening includes its negotiation (each try waits for it as Open does).
std::unique_ptr<DeviceWaiter> WaitByTrying(EngineHost* host, int firstTry,
                                           DeviceWaiter::Opener open, DeviceWaiter::Back back);

// Connects to the address the connection had before (no name is looked up again, which could
// wait for a name server); `name` is how messages named the connection; `connectTimeoutMs` < 0
// leaves each connect's wait to the system.
std::unique_ptr<DeviceWaiter> WaitForTcp(EngineHost* host, int firstTry, const sockaddr* address,
                                         socklen_t size, std::string name, int connectTimeoutMs,
                                         DeviceWaiter::Back back);

// The folders to watch for `path` to lead to a device again: the nearest existing folder of
// the path, of each link it passes through, and of `realPath`; each once.
std::vector<std::string> FoldersToWatch(const std::string& path, const std::string& realPath);
