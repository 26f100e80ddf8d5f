// What this process holds, for leak checks: open descriptors and resident memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/sanitized.h"

std::size_t OpenDescriptorCount();  // entries of /proc/self/fd
std::size_t ResidentBytes();        // resident set size from /proc/self/statm
// The peak of resident memory (VmHWM), and setting it back to what is resident now.
std::size_t PeakResidentBytes();
bool ResetPeakResident();

// How far the peak of resident memory rose from the moment this is made, which sets the peak
// back. The kernel brings its peak up to date only now and then (memory given back with madvise
// in between is missed), so the peak can read below the statm figure taken at the start: that
// is no growth, not a figure wrapped around.
class PeakGrowth {
 public:
  PeakGrowth();
  std::size_t Bytes() const;

 private:
  std::size_t start_;
};

// Under AddressSanitizer freed memory waits in a quarantine (hundreds of MiB) before it is
// reused, so resident memory says nothing about the program's own; leaks are LeakSanitizer's.
inline constexpr bool kResidentMemoryIsOurs = !kSanitized;

// FNV-1a, 64 bits, fed piece by piece: the same stream gives the same sum however it is cut.
struct Fnv1a {
  std::uint64_t sum = 14695981039346656037ull;
  std::uint64_t bytes = 0;
  void Add(std::string_view data) {
    for (unsigned char c : data) sum = (sum ^ c) * 1099511628211ull;
    bytes += data.size();
  }
};

// Bytes of a fixed pseudo-random stream (every byte value occurs), the same for the same seed.
class ByteStream {
 public:
  explicit ByteStream(std::uint64_t seed) : state_(seed | 1) {}
  void Fill(char* out, std::size_t size);

 private:
  std::uint64_t state_;
};
