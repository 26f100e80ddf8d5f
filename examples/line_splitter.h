// Cuts received bytes into lines ended by CR, LF or CR LF, whichever the device sends (the
// simulated device ends its lines with CR alone); a line may come in several blocks.
#pragma once

#include <cstddef>
#include <span>
#include <string>

class LineSplitter {
 public:
  // Calls `on_line(text)` for each line the bytes complete, without its end.
  template <typename OnLine>
  void feed(std::span<const std::byte> bytes, OnLine&& on_line) {
    for (const std::byte b : bytes) {
      const char c = static_cast<char>(b);
      if (c == '\n' && after_cr_) {  // the second half of CR LF
        after_cr_ = false;
        continue;
      }
      after_cr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        on_line(pending_);
        pending_.clear();
      } else {
        pending_ += c;
      }
    }
  }

 private:
  std::string pending_;
  bool after_cr_ = false;
};
