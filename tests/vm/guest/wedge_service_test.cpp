// The wedge's udev rule on the kernel's real USB serial device: a CDC-ACM gadget whose by-id
// name holds characters systemd escapes in a unit name. udevadm test runs the host's own udev
// rules with ours on the device's sysfs entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/command_output.h"
#include "vm/guest/usb_adapter.h"

namespace {

namespace fs = std::filesystem;

// The scanner of the README's example, plugged: usb-Maker_Scanner_#1+x=y-if00.
UsbAdapter* Scanner() {
  static std::unique_ptr<UsbAdapter> scanner = NewAcmGadget("Maker", "Scanner", "#1+x=y");
  return scanner.get();
}

// Ours among udev's rules: udevadm reads /run/udev/rules.d beside the system's folders.
void InstallRule() {
  fs::create_directories("/run/udev/rules.d");
  fs::copy_file(PORVANE_SOURCE_DIR "/data/udev/71-porvane2-wedge.rules",
                "/run/udev/rules.d/71-porvane2-wedge.rules", fs::copy_options::overwrite_existing);
}

TEST(WedgeService, TheRuleWantsTheUnitOfTheEscapedByIdName) {
  if (access("/usr/bin/udevadm", X_OK) != 0) GTEST_SKIP() << "no udevadm on the host's root";
  UsbAdapter* scanner = Scanner();
  ASSERT_NE(scanner, nullptr) << "the machine has no USB gadget framework";
  ASSERT_EQ(scanner->ByIdName(), "usb-Maker_Scanner_#1+x=y-if00");
  InstallRule();
  int status = -1;
  const std::string said = CommandOutput(
      "udevadm test --action=add /sys/class/tty/" + CurrentNode(*scanner).substr(5), &status);
  EXPECT_EQ(status, 0) << said;
  // udev's own rule names the link so, and ours wants the unit of that name, escaped.
  EXPECT_NE(said.find("/dev/serial/by-id/usb-Maker_Scanner_#1+x=y-if00"), std::string::npos)
      << said;
  EXPECT_NE(said.find("\nSYSTEMD_USER_WANTS=porvane2-wedge@"
                      "usb\\x2dMaker_Scanner_\\x231\\x2bx\\x3dy\\x2dif00.service\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\nTAGS="), std::string::npos) << said;
  EXPECT_NE(said.find(":systemd:"), std::string::npos) << said;
}

}  // namespace
