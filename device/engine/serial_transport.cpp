// Serial ports: opened again after a vanish only where the path leads to a terminal
// of the first port's owner or the user, waited for through the folders the path leads through.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include "device/engine/device_name.h"
#include "device/engine/serial_port.h"
#include "device/engine/settings.h"
#include "device/engine/transport.h"

namespace {

// Where a serial device's path leads now; empty when it leads nowhere.
std::string RealDevicePath(const std::string& device) {
  std::string path;
  if (DevicePathFromName(device, path)) return {};
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// The node an open port's descriptor holds: one readlink instead of resolving the path again.
std::string OpenNodePath(int fd, const std::string& device) {
  char link[64], real[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, real, sizeof real - 1);
  if (n <= 0 || real[0] != '/') return RealDevicePath(device);  // no /proc
  return std::string(real, static_cast<std::size_t>(n));
}

class SerialPortTransport final : public Transport {
 public:
  explicit SerialPortTransport(const porvane2::SerialSettings& s)
      : device_(s.device), line_(s.line) {}

  EngineError Open(std::unique_ptr<Connection>& conn, std::string&) override {
    if (EngineError e = CheckSerialLine(line_)) return e;
    if (EngineError e = SerialPort::Open(device_, line_, conn)) return e;
    owner_ = SerialPort::OwnerOf(*conn);
    return Ok();
  }

  EngineError Reopen(std::unique_ptr<Connection>& conn, std::string&) override {
    if (EngineError e = CheckSerialLine(line_)) return e;
    return SerialPort::Reopen(device_, line_, owner_, conn);
  }

  std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                              DeviceWaiter::Opener reopen,
                                              DeviceWaiter::Back back) override {
    std::string path;
    DevicePathFromName(device_, path);
    return WaitForSerial(host, firstTry, path, realPath_, std::move(reopen), std::move(back));
  }

  void Reopened() override {
    realPath_ = RealDevicePath(device_);
    noted_ = true;
  }

  void NoteOpenNode(const Connection& conn) override {
    if (noted_) return;
    realPath_ = OpenNodePath(conn.Fd(), device_);
    noted_ = true;
  }

 private:
  const std::string device_;
  const porvane2::SerialLine line_;
  std::string realPath_;  // the node the path led to when last open
  bool noted_ = false;    // realPath_ holds it
  uid_t owner_ = 0;       // of the node first opened
};

}  // namespace

std::unique_ptr<Transport> NewTransport(const porvane2::SerialSettings& s) {
  return std::make_unique<SerialPortTransport>(s);
}
