/*
 * Lists the machine's serial ports as text lines or as a JSON array. RunList reads the options,
 * asks the library for the ports and passes them to FormatPorts, which only builds a string, so
 * the format can be checked without real hardware. The whole result is written at once, and a
 * failed write becomes kExitOutputError.
 */
#include "tools/cli/list_command.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "tools/cli/exit_status.h"
#include "tools/cli/output.h"

namespace cli {

const char kListHelp[] =
    "Usage: porvane2 list [--json]\n"
    "Lists the serial ports: those with a driver, the /dev/serial/by-id links and the simulated\n"
    "device's ports, with what their USB device says of itself. The system console is marked.\n"
    "No port is opened (opening raises DTR, which resets many boards).\n"
    "\n"
    "  --json                a JSON array of objects, one per port\n";

namespace {

// A kind not named in the switch also comes out as "port".
const char* KindName(porvane2::PortInfo::Kind kind) {
  switch (kind) {
    case porvane2::PortInfo::Kind::by_id_link:
      return "by-id";
    case porvane2::PortInfo::Kind::simulated:
      return "simulated";
    case porvane2::PortInfo::Kind::port:
      break;
  }
  return "port";
}

void AppendJsonString(const std::string& text, std::string& out) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The fields as (name, value) pairs, in the order both forms show them.
std::vector<std::pair<const char*, std::string>> Fields(const porvane2::PortInfo& p) {
  return {{"path", p.path},
          {"label", p.label},
          {"kind", KindName(p.kind)},
          {"name", p.name},
          {"usb_vendor", p.usb_vendor},
          {"usb_product", p.usb_product},
          {"usb_serial", p.usb_serial},
          {"usb_vendor_id", p.usb_vendor_id},
          {"usb_product_id", p.usb_product_id},
          {"by_id", p.by_id}};
}

std::string Json(const std::vector<porvane2::PortInfo>& ports) {
  std::string out = "[";
  for (const porvane2::PortInfo& p : ports) {
    // The opening bracket makes the size 1, so only the first port goes without a comma.
    out += out.size() > 1 ? ",\n {" : "\n {";
    for (const auto& [name, value] : Fields(p)) {
      AppendJsonString(name, out);
      out += ": ";
      AppendJsonString(value, out);
      out += ", ";
    }
    // Written apart from Fields because it is a bare boolean, not a quoted string. It must stay
    // last: the loop leaves ", " after its final field, and this member completes it.
    out += p.system_console ? "\"system_console\": true}" : "\"system_console\": false}";
  }
  // Without ports the result is "[]" on one line.
  out += ports.empty() ? "]\n" : "\n]\n";
  return out;
}

std::string Text(const std::vector<porvane2::PortInfo>& ports) {
  std::string out;
  for (const porvane2::PortInfo& p : ports) {
    out += p.path + "  " + p.label;
    if (!p.usb_vendor_id.empty()) out += "  usb " + p.usb_vendor_id + ":" + p.usb_product_id;
    if (!p.usb_serial.empty()) out += "  serial " + p.usb_serial;
    // A by-id link's own entry leaves this column out.
    if (!p.by_id.empty() && p.kind != porvane2::PortInfo::Kind::by_id_link) {
      out += "  by-id " + p.by_id;
    }
    // The label says so already; the mark is for those who read the columns.
    if (p.system_console) out += "  console";
    out += '\n';
  }
  return out;
}

}  // namespace

std::string FormatPorts(const std::vector<porvane2::PortInfo>& ports, bool json) {
  return json ? Json(ports) : Text(ports);
}

int RunList(Arguments& args) {
  bool json = false;
  while (!args.Done()) {
    const std::string word = args.Take();
    // Any other word is refused, a port's path included; repeating --json changes nothing.
    if (word != "--json") {
      throw UsageError("list has no option " + word + ". See porvane2 list --help.");
    }
    json = true;
  }
  std::string out = FormatPorts(porvane2::list_ports(), json);
  return WriteAll(STDOUT_FILENO, out) ? kExitOk : kExitOutputError;
}

}  // namespace cli
