// A Device's typed settings as the engine's raw ones, so that the engine checks them as it
// checks the control's.
#pragma once

#include <optional>

#include "device/engine/engine.h"
#include "porvane2/settings.h"

// `timeout` stands in for the engine's one Timeout: the connect timeout while opening, the
// block timeout after.
EngineSettings EngineSettingsFrom(const porvane2::Settings& s,
                                  std::optional<std::chrono::milliseconds> timeout);
