// The flags named after the library's settings, shared by monitor and send; the one place
// where a setting meets its flag (also in the library's error texts).
#pragma once

#include <string>

#include "porvane2/settings.h"
#include "tools/cli/arguments.h"
#include "tools/cli/target.h"

namespace cli {

struct DeviceFlags {
  porvane2::SerialLine line;
  std::optional<std::chrono::milliseconds> connect_timeout = std::chrono::milliseconds(3000);
  porvane2::BlockSettings blocks{.max_bytes = 65536,
                                 .delimiter = {},
                                 .include_delimiter = false,
                                 .timeout = std::chrono::milliseconds(10)};
  std::string code_page;
  bool reconnect = false;
  std::string log_file;

  // Takes the next word when it is one of these flags; false otherwise.
  bool Take(Arguments& args);
  porvane2::Settings SettingsFor(const Target& target) const;
};

// The flags' lines for --help.
extern const char kDeviceFlagsHelp[];

// The library's text with the settings it names (its control's property names) as the flags.
std::string WithFlagNames(std::string text);

}  // namespace cli
