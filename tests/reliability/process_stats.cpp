/*
 * Reads this process's figures from /proc/self, giving 0 when a file cannot be opened, and
 * generates the test byte stream. PeakGrowth resets the peak, takes the resident size as its
 * start, and later compares the peak with it.
 */
#include "process_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

std::size_t OpenDescriptorCount() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 0;
  std::size_t n = 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n - 1;  // the directory stream's own descriptor
}

std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  // statm counts in pages: 500 resident pages of 4096 bytes give 2048000.
  return got == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t PeakResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::size_t kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib * 1024;
}

bool ResetPeakResident() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  // The write is buffered, so a refusal by the kernel may show only when fclose flushes it.
  return std::fclose(f) == 0 && ok;
}

PeakGrowth::PeakGrowth() {
  ResetPeakResident();
  start_ = ResidentBytes();
}

std::size_t PeakGrowth::Bytes() const {
  const std::size_t peak = PeakResidentBytes();
  return peak > start_ ? peak - start_ : 0;
}

void ByteStream::Fill(char* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // xorshift64*: fast, and its top byte takes every value.
    state_ ^= state_ >> 12;
    // The state carries over between calls, so consecutive chunks continue one stream.
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    out[i] = static_cast<char>((state_ * 2685821657736338717ull) >> 56);
  }
}
