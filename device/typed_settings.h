// The control's property values as the engine's typed settings, parsed with the rules every
// front end shares (device/engine/settings.h). Each refusal is the one the control has always
// given for the value, found in the same order.
#pragma once

#include "device/control_settings.h"
#include "device/engine/errors.h"
#include "porvane2/settings.h"

// What Open refuses, IOType first, then the connect timeout and the serial line in the order
// of their properties; the device, host and service are the engine's to check as it opens.
EngineError ParseConnection(const ControlSettings& s, porvane2::Settings& out);

// What StartListen refuses: Delimiter (with UseDelimiter), NoOfBytes, Timeout.
EngineError ParseBlocks(const ControlSettings& s, porvane2::BlockSettings& out);

// What Read refuses: Delimiter, with UseDelimiter. `delimiter` gets its bytes (none without
// UseDelimiter).
EngineError ParseReadDelimiter(const ControlSettings& s, std::string& delimiter);

// The block settings and the rest that apply without a refusal, each valid value taken and each
// bad one left as it was in `out` (until the call that uses it reports it).
void TakeValidSettings(const ControlSettings& s, porvane2::Settings& out);
