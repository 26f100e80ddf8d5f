// A serial port opened for the engine: raw mode with the given settings from the moment it is
// open, locked against other programs. Closed, a pseudo-terminal is put back as it was; a real
// port is left raw (see SerialPort::Open).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "device/engine/connection.h"
#include "device/engine/errors.h"
#include "device/engine/settings.h"

class SerialPort : public Connection {
 public:
  // `deviceName` is the Device setting, used in messages and to find the path.
  static EngineError Open(std::string_view deviceName, const porvane2::SerialLine& settings,
                          std::unique_ptr<Connection>& port);
  // Opens the port again after it vanished, its links followed anew. What the path leads to now
  // must be a terminal, not the master side of a pseudo-terminal, owned by `firstOwner` (the
  // owner of the port first opened) or by the user running the program: a USB adapter owned by
  // root stays root's. Anything else is not opened, or closed again before any setting is
  // applied, with kNotThePort.
  static EngineError Reopen(std::string_view deviceName, const porvane2::SerialLine& settings,
                            uid_t firstOwner, std::unique_ptr<Connection>& port);
  // The owner of the device node `port` has open.
  static uid_t OwnerOf(const Connection& port);
  ~SerialPort() override;
  ssize_t Send(const char* bytes, std::size_t size) override;

 private:
  SerialPort() = default;
  static EngineError OpenChecked(std::string_view deviceName, const porvane2::SerialLine& settings,
                                 const uid_t* firstOwner, std::unique_ptr<Connection>& port);
  struct Saved;
  std::unique_ptr<Saved> saved_;
  bool pty_ = false;  // the terminal side of a pseudo-terminal
  uid_t owner_ = 0;   // of the node opened
};
