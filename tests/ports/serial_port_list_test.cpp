// The device list, read from a sysfs tree and /dev the test builds.
#include "device/ports/serial_port_list.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.h"
#include "support/pty_pair.h"

namespace fs = std::filesystem;
using ports::SerialPortEntry;

namespace ports {
void PrintTo(const SerialPortEntry& e, std::ostream* os) {
  *os << "{" << e.path << ", " << e.label << "}";
}
}  // namespace ports

namespace {

// Builds the parts of sysfs the listing reads: class entries linking to device directories, the
// device's driver and subsystem links, and the attributes.
class FakeSystem {
 public:
  explicit FakeSystem(const std::string& root) : root_(root) {
    for (const char* d : {"sys/class/tty", "sys/bus/usb", "sys/bus/usb/drivers/cdc_acm",
                          "sys/bus/usb-serial/drivers/ftdi_sio", "sys/bus/serial-base/drivers/port",
                          "dev/serial/by-id", "sim"}) {
      fs::create_directories(root_ / d);
    }
  }

  std::string path(const std::string& rel) const { return (root_ / rel).string(); }

  ports::PortScanRoots Roots() const {
    return {path("sys/class/tty"), path("dev"), path("dev/serial/by-id"), path("sim")};
  }

  // A USB device directory at `rel` with the given attributes ("" leaves one out).
  void UsbDevice(const std::string& rel, const std::string& manufacturer,
                 const std::string& product) {
    fs::create_directories(root_ / rel);
    fs::create_directory_symlink(root_ / "sys/bus/usb", root_ / rel / "subsystem");
    if (!manufacturer.empty()) Write(rel + "/manufacturer", manufacturer + "\n");
    if (!product.empty()) Write(rel + "/product", product + "\n");
  }

  // A tty named `name` whose device directory is `deviceRel`; `driver` empty for none,
  // `type` empty for no type attribute; `node` adds /dev/<name>.
  void Tty(const std::string& name, const std::string& deviceRel, const std::string& driver,
           const std::string& type = "", bool node = true) {
    fs::path ttyDir = root_ / deviceRel / "tty" / name;
    fs::create_directories(ttyDir);
    if (!driver.empty() && !fs::exists(root_ / deviceRel / "driver")) {
      fs::create_directory_symlink(root_ / driver, root_ / deviceRel / "driver");
    }
    fs::create_directory_symlink("../..", ttyDir / "device");
    if (!type.empty()) Write((fs::path(deviceRel) / "tty" / name / "type").string(), type + "\n");
    fs::create_directory_symlink(ttyDir, root_ / "sys/class/tty" / name);
    if (node) Write("dev/" + name, "");
  }

  // A virtual console: a class entry with no device behind it.
  void VirtualTty(const std::string& name) {
    fs::create_directories(root_ / "sys/devices/virtual/tty" / name);
    fs::create_directory_symlink(root_ / "sys/devices/virtual/tty" / name,
                                 root_ / "sys/class/tty" / name);
    Write("dev/" + name, "");
  }

  void Link(const std::string& target, const std::string& rel) {
    fs::create_symlink(target, root_ / rel);
  }
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel) << text;
  }

 private:
  fs::path root_;
};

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

// The tree of a machine with a USB adapter, a USB modem-class board, UARTs with and without a
// chip, a virtual console, and the leftovers the listing must not offer.
void BuildMachine(FakeSystem& s, const PtyPair& sim0, const PtyPair& sim2) {
  s.UsbDevice("sys/devices/pci0/usb1/1-1", "FTDI", "FT232R USB UART");
  s.UsbDevice("sys/devices/pci0/usb1/1-1/1-1:1.0", "", "");  // the interface, no names
  s.Tty("ttyUSB0", "sys/devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0",
        "sys/bus/usb-serial/drivers/ftdi_sio");
  s.UsbDevice("sys/devices/pci0/usb1/1-2", "", "Nano Every");
  s.UsbDevice("sys/devices/pci0/usb1/1-2/1-2:1.0", "", "");
  s.Tty("ttyACM0", "sys/devices/pci0/usb1/1-2/1-2:1.0", "sys/bus/usb/drivers/cdc_acm");
  const std::string port = "sys/bus/serial-base/drivers/port";
  s.Tty("ttyS0", "sys/devices/pnp0/00:00/00:00:0/00:00:0.0", port, "4");
  s.Tty("ttyS1", "sys/devices/platform/serial8250/serial8250:0/serial8250:0.1", port, "0");
  s.Tty("ttyS10", "sys/devices/platform/serial8250/serial8250:0/serial8250:0.10", port, "4");
  s.Tty("ttyS2", "sys/devices/platform/serial8250/serial8250:0/serial8250:0.2", port, "4");
  s.Tty("ttyX9", "sys/devices/platform/nodriver", "");
  s.Tty("ttyUSB5", "sys/devices/pci0/usb1/1-1/1-1:1.0/ttyUSB5",
        "sys/bus/usb-serial/drivers/ftdi_sio", "", /*node=*/false);
  s.VirtualTty("tty1");
  s.Link("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0");
  s.Link("../../ttyUSB7", "dev/serial/by-id/usb-unplugged-if00-port0");
  s.Write("sim/sim0.lock", "123\n");
  s.Link(sim0.slavePath, "sim/sim0");
  s.Link(s.path("dev/pts-gone"), "sim/sim1");  // left by a crashed run
  s.Link(sim2.slavePath, "sim/sim2");
  s.Write("dev/not-a-terminal", "");
  s.Link(s.path("dev/not-a-terminal"), "sim/sim3");
  // The kernel's console: the first UART.
  fs::create_directories(s.path("sys/devices/virtual/tty/console"));
  s.Link(s.path("sys/devices/virtual/tty/console"), "sys/class/tty/console");
  s.Write("sys/devices/virtual/tty/console/active", "tty0 ttyS0\n");
}

TEST_F(SerialPortListTest, ListsPortsWithDriversLinksAndTheSimulatedDeviceAndMarksTheConsole) {
  BuildMachine(*sys_, sim0_, sim2_);
  const std::vector<SerialPortEntry> expected = {
      {sys_->path("dev/ttyACM0"), "Nano Every (ttyACM0)"},
      {sys_->path("dev/ttyS0"), "ttyS0 (system console)"},
      {sys_->path("dev/ttyS2"), "ttyS2"},
      {sys_->path("dev/ttyS10"), "ttyS10"},
      {sys_->path("dev/ttyUSB0"), "FTDI FT232R USB UART (ttyUSB0)"},
      {sys_->path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0"),
       "usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0"},
      {sys_->path("sim/sim0"), "Simulated device"},
      {sys_->path("sim/sim2"), "Simulated device (sim2)"},
  };
  EXPECT_EQ(ports::ListSerialPorts(sys_->Roots()), expected);
}

TEST_F(SerialPortListTest, OpensNoPort) {
  BuildMachine(*sys_, sim0_, sim2_);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const char* d : {"dev", "dev/serial/by-id", "sim"}) {
    ASSERT_GE(inotify_add_watch(watch, sys_->path(d).c_str(), IN_OPEN), 0);
  }
  ASSERT_FALSE(ports::ListSerialPorts(sys_->Roots()).empty());

  std::vector<std::string> opened;
  alignas(inotify_event) char buf[8192];
  ssize_t n = read(watch, buf, sizeof buf);
  for (ssize_t off = 0; n > 0 && off < n;) {
    auto* ev = reinterpret_cast<inotify_event*>(buf + off);
    // Reading a directory's entries opens the directory itself; that is no port.
    if (!(ev->mask & IN_ISDIR) && ev->len > 0) opened.push_back(ev->name);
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

constexpr uid_t kOtherUser = 65534;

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
  EXPECT_EQ(list, GetParam().listed ? listed : std::vector<SerialPortEntry>{});
}

INSTANTIATE_TEST_SUITE_P(Ports, SimFolderTrust, testing::ValuesIn(kSimFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialPortListTest, MissingRootsGiveAnEmptyList) {
  ports::PortScanRoots roots{sys_->path("none/sys"), sys_->path("none/dev"),
                             sys_->path("none/by-id"), sys_->path("none/sim")};
  EXPECT_TRUE(ports::ListSerialPorts(roots).empty());
}

}  // namespace
