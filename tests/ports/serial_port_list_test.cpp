// The device list, read from a sysfs tree and /dev the test builds.
#include "device/ports/serial_port_list.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ports/fake_system.h"
#include "ports/temp_dir.h"
#include "support/pty_pair.h"

namespace fs = std::filesystem;
using ports::SerialPortEntry;

namespace ports {
// Declared in the namespace of SerialPortEntry because GoogleTest finds it by argument-dependent
// lookup; a failed comparison then shows path and label instead of raw bytes.
void PrintTo(const SerialPortEntry& e, std::ostream* os) {
  *os << "{" << e.path << ", " << e.label << "}";
}
}  // namespace ports

namespace {

class SerialPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    sys_ = std::make_unique<FakeSystem>(tmp_.path());
    ASSERT_EQ(chmod(sys_->path("sim").c_str(), 0700), 0);  // as the simulated device makes it
  }
  TempDir tmp_;
  std::unique_ptr<FakeSystem> sys_;
  // The terminals the simulated device's links lead to, as a running simulator's do.
  PtyPair sim0_, sim2_;
};

TEST_F(SerialPortListTest, ListsPortsWithDriversLinksAndTheSimulatedDeviceAndMarksTheConsole) {
  BuildMachine(*sys_, sim0_, sim2_);
  // The comparison covers order too. Numbers in names count as numbers: ttyS2 comes before ttyS10,
  // where a plain text sort would put ttyS10 first. The by-id link follows the ports, and the
  // simulated device comes last.
  const std::vector<SerialPortEntry> expected = {
      {sys_->path("dev/ttyACM0"), "Nano Every (ttyACM0)"},
      {sys_->path("dev/ttyS0"), "ttyS0 (system console)"},
      {sys_->path("dev/ttyS2"), "ttyS2"},
      {sys_->path("dev/ttyS10"), "ttyS10"},
      {sys_->path("dev/ttyUSB0"), "FTDI FT232R USB UART (ttyUSB0, serial A10K1ABC)"},
      {sys_->path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0"),
       "usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0"},
      {sys_->path("sim/sim0"), "Simulated device"},
      {sys_->path("sim/sim2"), "Simulated device (sim2)"},
  };
  EXPECT_EQ(ports::ListSerialPorts(sys_->Roots()), expected);
}

TEST_F(SerialPortListTest, OpensNoPort) {
  BuildMachine(*sys_, sim0_, sim2_);
  // Non-blocking, so that the read below returns -1 at once when nothing was opened, which is the
  // wanted outcome; a blocking read would wait forever.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const char* d : {"dev", "dev/serial/by-id", "sim"}) {
    // A watch on a directory reports opens of the entries in it. It must be in place before the
    // listing, since earlier opens are not recorded.
    ASSERT_GE(inotify_add_watch(watch, sys_->path(d).c_str(), IN_OPEN), 0);
  }
  ASSERT_FALSE(ports::ListSerialPorts(sys_->Roots()).empty());

  std::vector<std::string> opened;
  // The events are read in place through a cast pointer, so the buffer needs their alignment.
  alignas(inotify_event) char buf[8192];
  ssize_t n = read(watch, buf, sizeof buf);
  for (ssize_t off = 0; n > 0 && off < n;) {
    auto* ev = reinterpret_cast<inotify_event*>(buf + off);
    // Reading a directory's entries opens the directory itself; that is no port.
    if (!(ev->mask & IN_ISDIR) && ev->len > 0) opened.push_back(ev->name);
    // Records vary in length: a fixed head plus len bytes of padded name. A 16-byte head with len
    // 16 moves off by 32.
    off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
  }
  close(watch);
  EXPECT_TRUE(opened.empty()) << "opened " << testing::PrintToString(opened);
}

TEST_F(SerialPortListTest, TheConsoleIsMarkedOnAUsbPortToo) {
  sys_->UsbDevice("sys/devices/pci0/usb1/1-1", "FTDI", "FT232R USB UART");
  sys_->Tty("ttyUSB0", "sys/devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0",
            "sys/bus/usb-serial/drivers/ftdi_sio");
  fs::create_directories(sys_->path("sys/class/tty/console"));
  // The line end must not become part of the name, or ttyUSB0 would not match. On a USB port the
  // mark joins the port name inside the brackets instead of adding a second pair.
  sys_->Write("sys/class/tty/console/active", "ttyUSB0\n");
  const std::vector<SerialPortEntry> expected = {
      {sys_->path("dev/ttyUSB0"), "FTDI FT232R USB UART (ttyUSB0, system console)"}};
  EXPECT_EQ(ports::ListSerialPorts(sys_->Roots()), expected);
}

// The simulated device's folder and links, when they could have been made by someone else: its
// link is offered only from a folder of the user's own that nobody else can write to, and only
// when it leads to a terminal of the user's.
struct SimFolderCase {
  const char* name;
  std::function<bool(FakeSystem&, PtyPair&)> change;  // false: cannot be set up here
  bool listed;
};

void PrintTo(const SimFolderCase& c, std::ostream* os) {
  *os << (c.listed ? "listed" : "not listed");
}

class SimFolderTrust : public SerialPortListTest,
                       public testing::WithParamInterface<SimFolderCase> {};

// Handing a file to this user takes privileges; without them chown fails, change returns false and
// the case is skipped.
constexpr uid_t kOtherUser = 65534;

// The first case changes nothing and proves that the setup as it stands is listed; the others
// spoil the folder or the terminal its link leads to. A group of -1 tells chown to leave the group
// alone.
const SimFolderCase kSimFolderCases[] = {
    {"OwnPrivateFolder", [](FakeSystem&, PtyPair&) { return true; }, true},
    {"FolderOfAnotherUser",
     [](FakeSystem& s, PtyPair&) { return chown(s.path("sim").c_str(), kOtherUser, -1) == 0; },
     false},
    {"FolderOthersCanWrite",
     [](FakeSystem& s, PtyPair&) { return chmod(s.path("sim").c_str(), 0777) == 0; }, false},
    {"FolderTheGroupCanWrite",
     [](FakeSystem& s, PtyPair&) { return chmod(s.path("sim").c_str(), 0770) == 0; }, false},
    {"FolderIsALinkToAnother",
     [](FakeSystem& s, PtyPair&) {
       // The folder moves and a link takes its name, so contents and mode stay good and the link
       // is what differs.
       fs::rename(s.path("sim"), s.path("real-sim"));
       s.Link(s.path("real-sim"), "sim");
       return true;
     },
     false},
    {"LinkToATerminalOfAnotherUser",
     [](FakeSystem&, PtyPair& p) { return chown(p.slavePath.c_str(), kOtherUser, -1) == 0; },
     false},
};

TEST_P(SimFolderTrust, ListsTheLinkOnlyWhenFolderAndTerminalAreTheUsers) {
  PtyPair sim;
  sys_->Link(sim.slavePath, "sim/sim0");
  if (!GetParam().change(*sys_, sim)) GTEST_SKIP() << "needs root to make another user's file";
  const std::vector<SerialPortEntry> list = ports::ListSerialPorts(sys_->Roots());
  const std::vector<SerialPortEntry> listed = {{sys_->path("sim/sim0"), "Simulated device"}};
  // The tree holds no other port, so a refused link leaves the list empty.
  EXPECT_EQ(list, GetParam().listed ? listed : std::vector<SerialPortEntry>{});
}

INSTANTIATE_TEST_SUITE_P(Ports, SimFolderTrust, testing::ValuesIn(kSimFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPortListTest, MissingRootsGiveAnEmptyList) {
  // None of the four roots exists, which must mean no ports rather than a failure.
  ports::PortScanRoots roots{sys_->path("none/sys"), sys_->path("none/dev"),
                             sys_->path("none/by-id"), sys_->path("none/sim")};
  EXPECT_TRUE(ports::ListSerialPorts(roots).empty());
}

}  // namespace
