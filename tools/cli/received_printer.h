// How one target's received blocks go to standard output: as they came, or as a hex dump; with
// time stamps, and with the target's name before each line when several are monitored.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

struct PrintOptions {
  bool hex = false;
  bool timestamps = false;
};

class ReceivedPrinter {
 public:
  ReceivedPrinter(PrintOptions options, std::string prefix);

  // Appends what `block` shows to `out`. `midLine` is the printer whose text line was left
  // unfinished on the output; another printer's line starts on a new line.
  void Append(std::string_view block, std::chrono::system_clock::time_point now, std::string& out,
              ReceivedPrinter*& midLine);

 private:
  void StartLine(std::chrono::system_clock::time_point now, std::string& out);

  PrintOptions options_;
  std::string prefix_;        // "name: ", or empty
  std::uint64_t offset_ = 0;  // of the hex dump
  bool atLineStart_ = true;
  std::string lead_;  // what starts a line of the block received at leadTime_
  std::chrono::system_clock::time_point leadTime_;
};

}  // namespace cli
