// The time stamp put before a line or block: local time, ISO 8601 with microseconds.
#pragma once

#include <chrono>
#include <string>

namespace cli {

// "2026-12-25T18:31:33.123456+01:00 ": the extended format throughout, the zone's offset too.
void AppendTimestamp(std::chrono::system_clock::time_point when, std::string& out);

}  // namespace cli
