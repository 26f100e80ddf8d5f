// The serial ports offered in the settings dialog's device list.
#pragma once

#include <string>
#include <vector>

namespace ports {

struct SerialPortEntry {
  std::string path;   // what goes into `Device`
  std::string label;  // what the list shows

  bool operator==(const SerialPortEntry&) const = default;
};

// What the listing knows of an entry, of which its label is made.
struct SerialPortDetails {
  enum class Kind { kPort, kByIdLink, kSimulated };
  SerialPortEntry entry;
  Kind kind = Kind::kPort;
  std::string name;  // the kernel's tty (ttyUSB0); for a link, that of the port it leads to
  // Of the USB device the port hangs off, as it names itself; empty when it is none or says
  // nothing. The ids are four hex digits.
  std::string usbManufacturer, usbProduct, usbSerial, usbVendorId, usbProductId;
  std::string byId;      // the name in `byId` of the link that leads to the port
  bool console = false;  // the kernel writes its console there
};

// Where the listing looks; tests point these at a tree of their own. An empty `simDir` means
// SimulatedDeviceDir().
struct PortScanRoots {
  std::string sysClassTty = "/sys/class/tty";
  std::string dev = "/dev";
  std::string byId = "/dev/serial/by-id";
  std::string simDir;
};

// Lists, in this order:
// - the ttys under `sysClassTty` with a driver behind them (`device/driver` exists) and a node in
//   `dev`; a UART port whose `type` attribute reads 0 is skipped, as the driver found no chip
//   there (the 8250 driver registers such placeholders for every legacy port number). USB ports
//   are labelled "<manufacturer> <product> (<name>)", with ", serial <serial>" before the ")"
//   when the device has a serial number, others by their name; a port the kernel
//   writes its console to (`sysClassTty`/console/active) says "system console" in its label;
// - the links in `byId`, labelled by the link's name;
// - the simulated device's ports in `simDir` whose link leads to a terminal of this user's,
//   labelled "Simulated device" (other names than sim0 get theirs appended); only when `simDir`
//   is this user's own directory that nobody else can write to.
// Never opens a port: opening raises DTR, which resets many boards. Missing roots give no entries.
std::vector<SerialPortEntry> ListSerialPorts(const PortScanRoots& roots = {});
// The same entries, in the same order, with what is known of each: a link in `byId` has the
// details of the port it leads to.
std::vector<SerialPortDetails> ScanSerialPorts(const PortScanRoots& roots = {});

}  // namespace ports
