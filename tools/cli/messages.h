// What the program says on standard error: "porvane2: " and the text, the library's with its
// settings named as the flags.
#pragma once

#include <string>
#include <system_error>

#include "porvane2/device.h"

namespace cli {

void Say(const std::string& text);
// "porvane2: TARGET: what the library says about `error`".
void SayDeviceError(const std::string& target, const porvane2::Device& device,
                    std::error_code error);
// The exit status for a device that could not be opened: a setting the library refused is
// the command line's fault.
int StatusFor(std::error_code error);

}  // namespace cli
