// From the Device setting to a path: "COMn" is /dev/ttyS(n-1) as other Linux tools number
// them, a name with a slash is a path, and a bare name such as ttyUSB0 lives in /dev.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/engine/errors.h"

// The path the name stands for, before symbolic links are resolved. Fails only on names that
// cannot name a device (empty, COM0).
EngineError DevicePathFromName(std::string_view name, std::string& path);

// "Serial ports on this computer: ..." for messages about a port that was not found.
std::string ExistingPortsHint();
