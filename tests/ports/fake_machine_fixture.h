// A fixture with the machine BuildMachine makes, in a sysfs tree and /dev of the test's own, its
// USB adapter giving its ids and serial number.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "ports/fake_system.h"
#include "ports/temp_dir.h"
#include "support/pty_pair.h"

class FakeMachineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    sys_ = std::make_unique<FakeSystem>(tmp_.path());
    ASSERT_EQ(chmod(sys_->path("sim").c_str(), 0700), 0);  // as the simulated device makes it
    BuildMachine(*sys_, sim0_, sim2_);
    sys_->UsbIds("sys/devices/pci0/usb1/1-1", "0403", "6001", "A10K1ABC");
  }
  TempDir tmp_;
  std::unique_ptr<FakeSystem> sys_;
  PtyPair sim0_, sim2_;  // the terminals the simulated device's links lead to
};
