// The test stream: printable lines with a running number, so that a lost, doubled or reordered
// byte shows; a writer thread that pushes it into a descriptor; a checker for what arrived.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

// `size` bytes of lines "000000123 abcdefghijklmnopqrstuvwxyz...\n".
std::string MakeLines(std::size_t size);

// Writes all of `data` to `fd` (blocking) on a thread of its own.
class StreamWriter {
 public:
  StreamWriter(int fd, std::string_view data);
  ~StreamWriter();  // joins
  void Join();

 private:
  std::thread thread_;
};

// Compares what arrives, piece by piece, with the expected stream.
class StreamChecker {
 public:
  explicit StreamChecker(std::string_view expected) : expected_(expected) {}
  void Take(std::string_view bytes);
  void Take(std::u16string_view text);  // one byte per unit (ASCII only in the stream)
  std::size_t Received() const { return pos_; }
  bool Complete() const { return ok_ && pos_ == expected_.size(); }
  bool Ok() const { return ok_; }
  // Exits the process with a message unless every byte arrived in order.
  void Require(const char* what) const;

 private:
  std::string_view expected_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  std::size_t firstBad_ = 0;
};
