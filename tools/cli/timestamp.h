// The time stamp put before a line or block: local time, ISO 8601 with microseconds.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// "2026-12-25T18:31:33.123456+0000 "; the zone's offset as strftime's %z gives it.
void AppendTimestamp(std::chrono::system_clock::time_point when, std::string& out);

}  // namespace cli
