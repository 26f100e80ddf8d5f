// porvane2 list [--json]: the serial ports of this machine, never opening one.
#pragma once

#include <string>
#include <vector>

#include "porvane2/ports.h"
#include "tools/cli/arguments.h"

namespace cli {

extern const char kListHelp[];
int RunList(Arguments& args);

// One line per port (path, label, then what is known of it), or a JSON array of objects.
std::string FormatPorts(const std::vector<porvane2::PortInfo>& ports, bool json);

}  // namespace cli
