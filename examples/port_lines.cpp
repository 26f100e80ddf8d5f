// Lists the serial ports as the control's settings dialog does, or shows a port's modem lines
// and pulses its DTR line (the way many boards are reset).
//   port_lines                  port_lines /dev/ttyUSB0
#include <porvane2/device.h>
#include <porvane2/ports.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void ListPorts() {
  for (const porvane2::PortInfo& port : porvane2::list_ports()) {
    std::printf("%s\t%s", port.path.c_str(), port.label.c_str());
    if (!port.usb_vendor_id.empty()) {
      std::printf("\tUSB %s:%s serial %s", port.usb_vendor_id.c_str(), port.usb_product_id.c_str(),
                  port.usb_serial.c_str());
    }
    std::printf("\n");
  }
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    ListPorts();
    return 0;
  }
  porvane2::Settings settings;
  settings.connection = porvane2::SerialSettings{.device = argv[1]};
  porvane2::Device device(settings);
  std::error_code error = device.open();
  porvane2::ModemLines lines;
  if (!error) error = device.modem_lines(lines);
  if (!error) {
    std::printf("CTS %s, DSR %s, RI %s, DCD %s\n", OnOff(lines.cts), OnOff(lines.dsr),
                OnOff(lines.ri), OnOff(lines.dcd));
    error = device.set_dtr(false);
  }
  if (!error) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    error = device.set_dtr(true);
  }
  if (error) {
    std::fprintf(stderr, "%s\n", device.error_text(error).c_str());
    return 1;
  }
  return 0;
}
