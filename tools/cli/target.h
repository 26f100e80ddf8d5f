// What a TARGET word names: a serial device, HOST:PORT (TCP) or rfc2217://HOST:PORT.
#pragma once

#include <string>

#include "porvane2/settings.h"

namespace cli {

struct Target {
  std::string word;  // as given; the prefix of its lines when several are monitored
  std::variant<porvane2::SerialSettings, porvane2::TcpSettings, porvane2::NetworkSerialSettings>
      connection;
};

// A path (starting with '/'), or a word without ':', is a serial device; [v6]:port works too.
Target ParseTarget(const std::string& word);

}  // namespace cli
