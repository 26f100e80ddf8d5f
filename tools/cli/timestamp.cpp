/*
 * Formats a time point as local date and time with microseconds and zone offset, reusing the date
 * and zone texts while calls stay within the same second.
 */
#include "tools/cli/timestamp.h"

#include <cstdio>
#include <ctime>

namespace cli {

void AppendTimestamp(std::chrono::system_clock::time_point when, std::string& out) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(us / 1000000);
  // A second's local fields change only once a second: keep them.
  static thread_local std::time_t lastSecond = -1;
  // Each thread has its own copy, so no lock is needed.
  static thread_local char date[32], zone[8];
  if (seconds != lastSecond) {
    std::tm local{};
    localtime_r(&seconds, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];  // +hhmm
    std::strftime(offset, sizeof offset, "%z", &local);
    // strftime gives an offset such as +0130; cut after three characters it becomes +01:30.
    std::snprintf(zone, sizeof zone, "%.3s:%.2s", offset, offset + 3);
    lastSecond = seconds;
  }
  char text[64];
  // The padding keeps leading zeros: 42 microseconds print as .000042.
  const int n = std::snprintf(text, sizeof text, "%s.%06lld%s ", date,
                              static_cast<long long>(us % 1000000), zone);
  out.append(text, static_cast<std::size_t>(n));
}

}  // namespace cli
