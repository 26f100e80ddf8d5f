#include "device/ports/serial_port_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "device/ports/runtime_dir.h"

namespace ports {
namespace {

namespace fs = std::filesystem;

// Reads the first line of a sysfs attribute; empty when missing.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool IsLink(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

// Sorted so that ttyUSB2 comes before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

struct UsbStrings {
  std::string description;  // maker and product
  std::string serial;       // tells two adapters of one kind apart
};

// The USB device a tty hangs off: the nearest ancestor of its device on the usb bus that names
// its maker or product. ttyUSB sits two levels below it, ttyACM one.
void ReadUsbDevice(const fs::path& deviceLink, SerialPortDetails& port) {
  std::error_code ec;
  fs::path dir = fs::canonical(deviceLink, ec);
  if (ec) return;
  for (int level = 0; level < 6 && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
    std::error_code sec;
    fs::path subsystem = fs::read_symlink(dir / "subsystem", sec);
    if (sec || subsystem.filename() != "usb") continue;
    std::string manufacturer = ReadAttribute(dir / "manufacturer");
    std::string product = ReadAttribute(dir / "product");
    if (manufacturer.empty() && product.empty()) continue;
    port.usbManufacturer = std::move(manufacturer);
    port.usbProduct = std::move(product);
    port.usbSerial = ReadAttribute(dir / "serial");
    port.usbVendorId = ReadAttribute(dir / "idVendor");
    port.usbProductId = ReadAttribute(dir / "idProduct");
    return;
  }
}

std::string UsbDescription(const SerialPortDetails& port) {
  if (port.usbManufacturer.empty()) return port.usbProduct;
  if (port.usbProduct.empty()) return port.usbManufacturer;
  return port.usbManufacturer + " " + port.usbProduct;
}

// The ttys the kernel writes its console to, as it names them ("tty0 ttyS0").
std::vector<std::string> ConsoleNames(const fs::path& classDir) {
  std::ifstream in(classDir / "console" / "active");
  std::vector<std::string> names;
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

void AddSysfsPorts(const PortScanRoots& roots, std::vector<SerialPortDetails>& out) {
  const fs::path classDir = roots.sysClassTty;
  const std::vector<std::string> consoles = ConsoleNames(classDir);
  for (const std::string& name : SortedNames(classDir)) {
    const fs::path entry = classDir / name;
    if (!Exists(entry / "device" / "driver")) continue;  // virtual consoles, ptys
    if (Exists(entry / "type") && ReadAttribute(entry / "type") == "0") continue;
    const fs::path node = fs::path(roots.dev) / name;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(node, ec))) continue;  // not reachable from here
    SerialPortDetails port;
    port.name = name;
    // Writing to the console port writes into the system's console.
    port.console = std::find(consoles.begin(), consoles.end(), name) != consoles.end();
    ReadUsbDevice(entry / "device", port);
    const std::string usb = UsbDescription(port);
    std::string label;
    if (usb.empty()) {
      label = port.console ? name + " (system console)" : name;
    } else {
      label = usb + " (" + name;
      if (!port.usbSerial.empty()) label += ", serial " + port.usbSerial;
      label += port.console ? ", system console)" : ")";
    }
    port.entry = {node.string(), label};
    out.push_back(std::move(port));
  }
}

fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path real = fs::canonical(p, ec);
  return ec ? fs::path() : real;
}

// Each link is offered itself and names the port it leads to.
void AddByIdLinks(const PortScanRoots& roots, std::vector<SerialPortDetails>& out) {
  const std::size_t ports = out.size();
  for (const std::string& name : SortedNames(roots.byId)) {
    const fs::path link = fs::path(roots.byId) / name;
    if (!Exists(link)) continue;  // dangling
    SerialPortDetails port;
    const fs::path target = Resolved(link);
    for (std::size_t i = 0; i < ports; ++i) {
      if (Resolved(out[i].entry.path) != target) continue;
      if (out[i].byId.empty()) out[i].byId = name;
      port = out[i];
      break;
    }
    port.kind = SerialPortDetails::Kind::kByIdLink;
    port.byId = name;
    port.entry = {link.string(), name};
    out.push_back(std::move(port));
  }
}

// A folder in a shared place such as /tmp can be made first by anyone: only one that is this
// user's own and that nobody else can write to is trusted.
bool IsPrivateDir(const fs::path& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where a simulated device's link leads: a terminal of this user's. A crashed simulator leaves
// links to ptys that are gone; another user's terminal is not ours to offer.
bool LeadsToOwnTerminal(const fs::path& link) {
  struct stat st {};
  return IsLink(link) && stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         st.st_uid == geteuid();
}

void AddSimulatedPorts(const PortScanRoots& roots, std::vector<SerialPortDetails>& out) {
  const fs::path dir = fs::path(roots.simDir.empty() ? SimulatedDeviceDir() : roots.simDir);
  if (!IsPrivateDir(dir)) return;
  for (const std::string& name : SortedNames(dir)) {
    const fs::path link = dir / name;
    if (!LeadsToOwnTerminal(link)) continue;
    SerialPortDetails port;
    port.kind = SerialPortDetails::Kind::kSimulated;
    port.entry = {link.string(),
                  name == "sim0" ? "Simulated device" : "Simulated device (" + name + ")"};
    out.push_back(std::move(port));
  }
}

}  // namespace

std::vector<SerialPortDetails> ScanSerialPorts(const PortScanRoots& roots) {
  std::vector<SerialPortDetails> out;
  AddSysfsPorts(roots, out);
  AddByIdLinks(roots, out);
  AddSimulatedPorts(roots, out);
  return out;
}

std::vector<SerialPortEntry> ListSerialPorts(const PortScanRoots& roots) {
  std::vector<SerialPortEntry> out;
  for (SerialPortDetails& port : ScanSerialPorts(roots)) out.push_back(std::move(port.entry));
  return out;
}

}  // namespace ports
