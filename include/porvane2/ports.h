// The serial ports of this machine, as the settings dialog of the Porvane2 control lists them.
#pragma once

#include <string>
#include <vector>

namespace porvane2 {

struct PortInfo {
  enum class Kind {
    port,        // a tty with a driver and a node in /dev
    by_id_link,  // a link in /dev/serial/by-id, stable across replugging
    simulated,   // a port of porvane2-sim, run by this user
  };
  std::string path;   // what to give SerialSettings::device
  std::string label;  // what the list shows: "FTDI FT232R USB UART (ttyUSB0)"
  Kind kind = Kind::port;
  std::string name;  // the kernel's tty (ttyUSB0); for a link, that of the port it leads to
  // Of the USB device the port hangs off, as it names itself; empty when it is none or says
  // nothing. The ids are four hex digits ("0403").
  std::string usb_vendor, usb_product, usb_serial, usb_vendor_id, usb_product_id;
  std::string by_id;            // the name of the /dev/serial/by-id link that leads to the port
  bool system_console = false;  // the kernel writes its console there: not a port to use
};

// In the list's order: the ports with a driver (sorted so that ttyUSB2 comes before ttyUSB10),
// then the links in /dev/serial/by-id (with the details of the port each leads to), then the
// simulated device's ports. Reads sysfs and /dev only and never opens a port (opening one
// raises DTR, which resets many boards).
std::vector<PortInfo> list_ports();

}  // namespace porvane2
