// porvane2 wedge in the real kernel: the blocks a serial device sends are typed, with prefix
// and postfix, on the uinput keyboard (read back from its evdev node with the same layout),
// no key is left pressed, and SIGTERM ends it with status 130, the keyboard gone.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/keys/uinput_keyboard.h"
#include "vm/guest/evdev_reader.h"

namespace {

TEST(Wedge, TypesEachBlockWithPrefixAndPostfixAndStopsCleanly) {
  ASSERT_EQ(access("/dev/uinput", W_OK), 0) << "the machine has no /dev/uinput";
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const pid_t wedge = fork();
  ASSERT_GE(wedge, 0);
  if (wedge == 0) {
    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    execl(PORVANE_BINARY_DIR "/porvane2", "porvane2", "wedge", name, "--prefix", "<", "--postfix",
          ">\\r", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string node = ReadableEventNode(UinputKeyboard::kName);
  ASSERT_FALSE(node.empty()) << "the wedge made no virtual keyboard";
  LayoutNames names;
  names.layout = "de";
  EvdevReader reader(node, names);
  ASSERT_TRUE(reader.Opened()) << node;

  // Sent before the wedge opened the port or while the compositor would still be opening
  // the keyboard: it waits, and types it whole.
  const std::string scans = "4006381333931\rÄß@z\r";
  ASSERT_EQ(write(master, scans.data(), scans.size()), static_cast<ssize_t>(scans.size()));
  const std::u32string expected = U"<4006381333931>\r<Äß@z>\r";
  EXPECT_TRUE(reader.Text(expected.size()) == expected) << "the typed text differs";
  EXPECT_EQ(reader.KeysDown(), 0) << "a key was left pressed";

  ASSERT_EQ(kill(wedge, SIGTERM), 0);
  int status = 0;
  for (int i = 0; i < 300 && waitpid(wedge, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "still running, or killed";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The kernel removes the node just after the device's last close.
  std::string left = EventNode(UinputKeyboard::kName);
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = EventNode(UinputKeyboard::kName);
  }
  EXPECT_EQ(left, "") << "the virtual keyboard outlived the wedge";
  close(master);
  close(slave);
}

}  // namespace
