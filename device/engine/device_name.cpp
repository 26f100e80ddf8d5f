/*
 * Works out a path from the text of the name alone, trying the COM form first and then a path or
 * /dev name, so success does not mean the device exists; ports are listed only for the hint.
 */
#include "device/engine/device_name.h"

#include "device/engine/locale_text.h"
#include "device/ports/serial_port_list.h"

namespace {

bool IsComName(std::string_view name, unsigned long& number) {
  // Three letters and one to six digits: the number stays at or below 999999 and cannot overflow.
  if (name.size() < 4 || name.size() > 9) return false;
  for (int i = 0; i < 3; ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i];
    if (c != "COM"[i]) return false;
  }
  unsigned long n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Set only on a match; leading zeros are accepted, so "com007" gives 7.
  number = n;
  return true;
}

}  // namespace

EngineError DevicePathFromName(std::string_view name, std::string& path) {
  if (name.empty()) {
    return SettingError(engine_error::kBadDevice, Setting::device,
                        Message(Setting::device) +
                            " is empty. Give a serial port such as COM1, ttyUSB0 or "
                            "/dev/ttyUSB0.");
  }
  unsigned long n = 0;
  if (IsComName(name, n)) {
    // Zero has to be refused before the unsigned n - 1 below, which would wrap around to a huge
    // number.
    if (n == 0) {
      return SettingError(engine_error::kBadDevice, Setting::device,
                          Message(Setting::device) + " " + QuotedLocaleText(name) +
                              " is not a serial port name: COM ports are numbered from COM1.");
    }
    path = "/dev/ttyS" + std::to_string(n - 1);
    return Ok();
  }
  // System calls end a path at the first NUL, so they would see a shorter name than the one given.
  if (name.find('\0') != std::string_view::npos) {
    return SettingError(
        engine_error::kBadDevice, Setting::device,
        Message(Setting::device) + " contains a NUL character. Give a name such as ttyUSB0.");
  }
  path = name.find('/') != std::string_view::npos ? std::string(name) : "/dev/" + std::string(name);
  return Ok();
}

std::string ExistingPortsHint() {
  const std::vector<ports::SerialPortEntry> list = ports::ListSerialPorts();
  if (list.empty()) return "No serial ports were found on this computer.";
  std::string hint = "Serial ports on this computer: ";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) hint += ", ";
    hint += LocaleText(list[i].path);
  }
  return hint + ".";
}
