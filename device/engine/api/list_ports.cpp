/*
 * Lists serial ports as the library's PortInfo records: list_ports passes default roots to
 * ListPorts, which scans them and converts each port found, keeping the scan's order.
 */
#include "device/engine/api/list_ports.h"

namespace {

porvane2::PortInfo::Kind KindOf(ports::SerialPortDetails::Kind kind) {
  switch (kind) {
    case ports::SerialPortDetails::Kind::kByIdLink:
      return porvane2::PortInfo::Kind::by_id_link;
    case ports::SerialPortDetails::Kind::kSimulated:
      return porvane2::PortInfo::Kind::simulated;
    // Leaving the switch gives unexpected values the plain kind as well, and having no default
    // label lets the compiler warn when a new kind is not handled.
    case ports::SerialPortDetails::Kind::kPort:
      break;
  }
  return porvane2::PortInfo::Kind::port;
}

}  // namespace

std::vector<porvane2::PortInfo> ListPorts(const ports::PortScanRoots& roots) {
  std::vector<porvane2::PortInfo> out;
  // The reference is not const, so that the strings can be moved out of the scan's temporary
  // result.
  for (ports::SerialPortDetails& p : ports::ScanSerialPorts(roots)) {
    out.push_back({.path = std::move(p.entry.path),
                   .label = std::move(p.entry.label),
                   .kind = KindOf(p.kind),
                   .name = std::move(p.name),
                   .usb_vendor = std::move(p.usbManufacturer),
                   .usb_product = std::move(p.usbProduct),
                   .usb_serial = std::move(p.usbSerial),
                   .usb_vendor_id = std::move(p.usbVendorId),
                   .usb_product_id = std::move(p.usbProductId),
                   .by_id = std::move(p.byId),
                   .system_console = p.console});
  }
  return out;
}

namespace porvane2 {

std::vector<PortInfo> list_ports() {
  return ListPorts({});
}

}  // namespace porvane2
