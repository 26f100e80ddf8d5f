#include "device/engine/device_name.h"

#include "device/ports/serial_port_list.h"
#include "platform/win/codepage.h"

namespace {

bool IsComName(std::u16string_view name, unsigned long& number) {
  if (name.size() < 4 || name.size() > 9) return false;
  for (int i = 0; i < 3; ++i) {
    const char16_t c = name[i] >= u'a' && name[i] <= u'z' ? name[i] - u'a' + u'A' : name[i];
    if (c != u"COM"[i]) return false;
  }
  unsigned long n = 0;
  for (char16_t c : name.substr(3)) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  number = n;
  return true;
}

}  // namespace

EngineError DevicePathFromName(std::u16string_view name, std::string& path) {
  if (name.empty()) {
    return SettingError(engine_error::kBadDevice, Setting::device,
                        Message(Setting::device) +
                            u" is empty. Give a serial port such as COM1, ttyUSB0 or "
                            u"/dev/ttyUSB0.");
  }
  unsigned long n = 0;
  if (IsComName(name, n)) {
    if (n == 0) {
      return SettingError(engine_error::kBadDevice, Setting::device,
                          Message(Setting::device) + u" \"" + name +
                              u"\" is not a serial port name: COM ports are numbered from COM1.");
    }
    path = "/dev/ttyS" + std::to_string(n - 1);
    return Ok();
  }
  if (name.find(u'\0') != std::u16string_view::npos) {
    return SettingError(
        engine_error::kBadDevice, Setting::device,
        Message(Setting::device) + u" contains a NUL character. Give a name such as ttyUSB0.");
  }
  const std::string bytes = WideToAnsi(name);
  path = bytes.find('/') != std::string::npos ? bytes : "/dev/" + bytes;
  return Ok();
}

std::u16string ExistingPortsHint() {
  const std::vector<ports::SerialPortEntry> list = ports::ListSerialPorts();
  if (list.empty()) return u"No serial ports were found on this computer.";
  std::u16string hint = u"Serial ports on this computer: ";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) hint += u", ";
    hint += AnsiToWide(list[i].path);
  }
  return hint + u".";
}
