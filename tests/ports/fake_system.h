// A sysfs tree and /dev of a test's own, for the serial port listing to read (its roots point
// there).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "device/ports/serial_port_list.h"
#include "support/pty_pair.h"

// Builds the parts of sysfs the listing reads: class entries linking to device directories, the
// device's driver and subsystem links, and the attributes.
class FakeSystem {
 public:
  explicit FakeSystem(const std::string& root) : root_(root) {
    for (const char* d : {"sys/class/tty", "sys/bus/usb", "sys/bus/usb/drivers/cdc_acm",
                          "sys/bus/usb-serial/drivers/ftdi_sio", "sys/bus/serial-base/drivers/port",
                          "dev/serial/by-id", "sim"}) {
      std::filesystem::create_directories(root_ / d);
    }
  }

  std::string path(const std::string& rel) const { return (root_ / rel).string(); }

  ports::PortScanRoots Roots() const {
    return {path("sys/class/tty"), path("dev"), path("dev/serial/by-id"), path("sim")};
  }

  // A USB device directory at `rel` with the given attributes ("" leaves one out).
  void UsbDevice(const std::string& rel, const std::string& manufacturer,
                 const std::string& product, const std::string& serial = "") {
    std::filesystem::create_directories(root_ / rel);
    std::filesystem::create_directory_symlink(root_ / "sys/bus/usb", root_ / rel / "subsystem");
    if (!manufacturer.empty()) Write(rel + "/manufacturer", manufacturer + "\n");
    if (!product.empty()) Write(rel + "/product", product + "\n");
    if (!serial.empty()) Write(rel + "/serial", serial + "\n");
  }

  // The ids and serial number a USB device directory at `rel` gives.
  void UsbIds(const std::string& rel, const std::string& vendorId, const std::string& productId,
              const std::string& serial) {
    Write(rel + "/idVendor", vendorId + "\n");
    Write(rel + "/idProduct", productId + "\n");
    Write(rel + "/serial", serial + "\n");
  }

  // A tty named `name` whose device directory is `deviceRel`; `driver` empty for none,
  // `type` empty for no type attribute; `node` adds /dev/<name>.
  void Tty(const std::string& name, const std::string& deviceRel, const std::string& driver,
           const std::string& type = "", bool node = true) {
    std::filesystem::path ttyDir = root_ / deviceRel / "tty" / name;
    std::filesystem::create_directories(ttyDir);
    if (!driver.empty() && !std::filesystem::exists(root_ / deviceRel / "driver")) {
      std::filesystem::create_directory_symlink(root_ / driver, root_ / deviceRel / "driver");
    }
    std::filesystem::create_directory_symlink("../..", ttyDir / "device");
    if (!type.empty())
      Write((std::filesystem::path(deviceRel) / "tty" / name / "type").string(), type + "\n");
    std::filesystem::create_directory_symlink(ttyDir, root_ / "sys/class/tty" / name);
    if (node) Write("dev/" + name, "");
  }

  // A virtual console: a class entry with no device behind it.
  void VirtualTty(const std::string& name) {
    std::filesystem::create_directories(root_ / "sys/devices/virtual/tty" / name);
    std::filesystem::create_directory_symlink(root_ / "sys/devices/virtual/tty" / name,
                                              root_ / "sys/class/tty" / name);
    Write("dev/" + name, "");
  }

  void Link(const std::string& target, const std::string& rel) {
    std::filesystem::create_symlink(target, root_ / rel);
  }
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel) << text;
  }

 private:
  std::filesystem::path root_;
};

// The tree of a machine with a USB adapter, a USB modem-class board, UARTs with and without a
// chip, a virtual console, and the leftovers the listing must not offer.
inline void BuildMachine(FakeSystem& s, const PtyPair& sim0, const PtyPair& sim2) {
  s.UsbDevice("sys/devices/pci0/usb1/1-1", "FTDI", "FT232R USB UART", "A10K1ABC");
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
  std::filesystem::create_directories(s.path("sys/devices/virtual/tty/console"));
  s.Link(s.path("sys/devices/virtual/tty/console"), "sys/class/tty/console");
  s.Write("sys/devices/virtual/tty/console/active", "tty0 ttyS0\n");
}
