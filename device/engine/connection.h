// An open device as the engine sees it: a non-blocking descriptor to read from and write to.
// Closing (destruction) undoes what opening did.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Fd() const { return fd_; }
  // How messages name the device: "COM3 (/dev/ttyS2)", "localhost:7000".
  const std::u16string& Name() const { return name_; }
  // Like write(2); never raises SIGPIPE.
  virtual ssize_t Send(const char* bytes, std::size_t size) = 0;

 protected:
  Connection() = default;
  int fd_ = -1;
  std::u16string name_;
};
