// A client of the simulated device: opens its link as a plain raw serial port.
#pragma once

#include <chrono>
#include <string>

class PtyClient {
 public:
  explicit PtyClient(const std::string& path);
  ~PtyClient();
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  bool Write(const std::string& bytes);
  // Reads until `count` bytes arrived or the time is up; returns what arrived.
  std::string Read(size_t count, std::chrono::milliseconds timeout);
  // Reads up to and including the next `end` byte; empty on timeout.
  std::string ReadUntil(char end, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string error_;
};
