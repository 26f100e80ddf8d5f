// The lock that keeps two simulated devices off one path, and what a simulator leaves behind.
#include "tools/sim/port_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ports/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class PortLinkTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string link_ = dir_.path() + "/sim0";
  std::string error_;
};

TEST_F(PortLinkTest, TheHolderRemovesItsLockFileAndThePathIsFreeAgain) {
  {
    sim::PortLink first;
    ASSERT_EQ(first.Lock(link_, &error_), sim::PortLink::Claim::kOk) << error_;
    EXPECT_TRUE(fs::exists(link_ + ".lock"));
    sim::PortLink second;
    EXPECT_EQ(second.Lock(link_, &error_), sim::PortLink::Claim::kBusy);
    EXPECT_NE(error_.find("already running at " + link_), std::string::npos) << error_;
  }  // the refused one removes nothing of the holder's; the holder removes its file
  EXPECT_FALSE(fs::exists(link_ + ".lock"));
  sim::PortLink again;
  EXPECT_EQ(again.Lock(link_, &error_), sim::PortLink::Claim::kOk) << error_;
}

// A starter that opened the lock file just before its holder exited (and unlinked it) gets a
// lock on a file no longer at the path; it must not count that as the lock, or a third starter
// would take the path's new file and two devices would share one path.
TEST_F(PortLinkTest, AStarterThatOpenedTheFileAsItsHolderExitedLocksThePathsNewFile) {
  auto holder = std::make_unique<sim::PortLink>();
  ASSERT_EQ(holder->Lock(link_, &error_), sim::PortLink::Claim::kOk) << error_;
  sim::PortLink starter;
  ASSERT_EQ(starter.Lock(link_, &error_, [&] { holder.reset(); }), sim::PortLink::Claim::kOk)
      << error_;
  EXPECT_TRUE(fs::exists(link_ + ".lock"));
  sim::PortLink third;
  EXPECT_EQ(third.Lock(link_, &error_), sim::PortLink::Claim::kBusy)
      << "two simulators hold the lock of " << link_;
}

}  // namespace
