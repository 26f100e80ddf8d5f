/*
 * Writes the program's messages to standard error and sorts an error code into a wrong command
 * line or a failing device.
 */
#include "tools/cli/messages.h"

#include <cstdio>

#include "tools/cli/device_flags.h"
#include "tools/cli/exit_status.h"

namespace cli {

void Say(const std::string& text) {
  std::fprintf(stderr, "porvane2: %s\n", text.c_str());
}

void SayDeviceError(const std::string& target, const porvane2::Device& device,
                    std::error_code error) {
  Say(target + ": " + WithFlagNames(device.error_text(error)));
}

int StatusFor(std::error_code error) {
  using porvane2::errc;
  if (error == std::errc::invalid_argument && error.category() == std::generic_category()) {
    return kExitUsage;  // the code page
  }
  if (error.category() != porvane2::category()) return kExitDeviceError;
  // The comparison covers a run of enumerators, from bad_io_type to bad_service, so it depends on
  // their order in errc: a code inserted between them counts as a usage error.
  const bool setting =
      error == errc::bad_argument || (error.value() >= static_cast<int>(errc::bad_io_type) &&
                                      error.value() <= static_cast<int>(errc::bad_service));
  return setting ? kExitUsage : kExitDeviceError;
}

}  // namespace cli
