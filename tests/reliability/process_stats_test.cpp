// The memory figures the other tests rely on.
#include "process_stats.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pages of a file mapped by other threads, read in and handed back to the kernel without
// unmapping them (MADV_PAGEOUT), as reclaim does on a busy machine: resident memory falls
// without the kernel's peak being brought up to date.
class PagesComingAndGoing {
 public:
  static constexpr std::size_t kBytes = 1 << 20;
  static constexpr int kThreads = 2;

  PagesComingAndGoing() {
    // On the build's disk: a tmpfs page could not be paged out without swap.
    path_ = std::string(PORVANE_BINARY_DIR) + "/peak-growth-pages";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0 || ftruncate(fd_, kBytes * kThreads) != 0) return;
    for (int k = 0; k < kThreads; ++k) {
      void* p = mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, fd_, off_t(kBytes * k));
      if (p == MAP_FAILED) continue;
      maps_.push_back(static_cast<const char*>(p));
      threads_.emplace_back([this, at = maps_.back()] {
        while (!stop_) {
          for (std::size_t i = 0; i < kBytes; i += 4096) {
            const char c = at[i];
            asm volatile("" : : "r"(c));
          }
          madvise(const_cast<char*>(at), kBytes, MADV_PAGEOUT);
        }
      });
    }
  }
  ~PagesComingAndGoing() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    for (const char* p : maps_) munmap(const_cast<char*>(p), kBytes);
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  bool Running() const { return !threads_.empty(); }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<const char*> maps_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
};

TEST(PeakGrowth, NeverWrapsAroundWhileResidentPagesComeAndGo) {
  PagesComingAndGoing pages;
  ASSERT_TRUE(pages.Running());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    const PeakGrowth growth;
    usleep(200);
    const std::size_t grew = growth.Bytes();
    ASSERT_LT(grew, std::size_t{64} << 20) << "round " << rounds << ": grew by " << grew;
    ++rounds;
  }
  RecordProperty("rounds", rounds);
}

}  // namespace
