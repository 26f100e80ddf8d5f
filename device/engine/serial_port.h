// A serial port opened for the engine: raw mode with the given settings from the moment it is
// open, locked against other programs. Closed, a pseudo-terminal is put back as it was; a real
// port is left raw (see SerialPort::Open).
#pragma once

#include <memory>
#include <string>

#include "device/engine/connection.h"
#include "device/engine/errors.h"
#include "device/engine/settings.h"

class SerialPort : public Connection {
 public:
  // `deviceName` is the Device setting, used in messages and to find the path.
  static EngineError Open(std::u16string_view deviceName, const SerialSettings& settings,
                          std::unique_ptr<Connection>& port);
  ~SerialPort() override;
  ssize_t Send(const char* bytes, std::size_t size) override;

 private:
  SerialPort() = default;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
