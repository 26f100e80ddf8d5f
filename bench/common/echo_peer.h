// The device's side of a pty pair that sends back every byte it gets, on a thread of its own.
#pragma once

#include <atomic>
#include <thread>

class EchoPeer {
 public:
  explicit EchoPeer(int masterFd);
  ~EchoPeer();  // stops and joins

 private:
  int fd_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};
