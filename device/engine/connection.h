// An open device as the engine sees it: a non-blocking descriptor to read from and write to.
// Closing (destruction) undoes what opening did.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "device/engine/errors.h"

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Fd() const { return fd_; }
  // How messages name the device: "COM3 (/dev/ttyS2)", "localhost:7000".
  const std::string& Name() const { return name_; }
  // Like write(2); never raises SIGPIPE.
  virtual ssize_t Send(const char* bytes, std::size_t size) = 0;
  // Like read(2) of at most `size` bytes from Fd(), giving the device's data among them: -1 with
  // EAGAIN when the descriptor had only bytes of the connection's own protocol.
  virtual ssize_t Receive(char* bytes, std::size_t size) { return ::read(fd_, bytes, size); }
  // Set once a Send or Receive failed by a rule of the connection's own rather than the system's
  // (errno is then ETIMEDOUT): the error to report. It stays failed.
  virtual EngineError Failure() const { return Ok(); }

 protected:
  Connection() = default;
  int fd_ = -1;
  std::string name_;
};
