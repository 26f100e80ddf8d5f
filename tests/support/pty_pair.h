// A pseudo-terminal pair standing in for a serial port: the engine opens the slave by its path,
// the test plays the device on the master.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct PtyPair {
  PtyPair();   // fails the test (ADD_FAILURE) when no pty can be had
  ~PtyPair();  // closes what is still open

  void CloseMaster();
  void Send(std::string_view bytes);  // writes all to the master
  // Reads from the master until `size` bytes came or `limit` passed.
  std::string Receive(std::size_t size,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

  int master = -1;
  std::string slavePath;
  std::u16string Device() const { return std::u16string(slavePath.begin(), slavePath.end()); }
};
