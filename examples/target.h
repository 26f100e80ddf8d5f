// A target as the examples take it: HOST:PORT for a TCP server, anything else (a path) a serial
// device.
#pragma once

#include <porvane2/settings.h>

#include <string>

inline decltype(porvane2::Settings::connection) ConnectionTo(const std::string& target) {
  if (const auto colon = target.rfind(':'); colon != std::string::npos && target[0] != '/') {
    porvane2::TcpSettings tcp;
    tcp.host.assign(target, 0, colon);
    tcp.service.assign(target, colon + 1);
    return tcp;
  }
  return porvane2::SerialSettings{.device = target};
}
