// The library names the engine's settings in its messages as its own Settings do.
#pragma once

#include <string>

#include "device/engine/message.h"

// Which of the library's timeouts the engine's timeout stood for when it was refused.
enum class TimeoutOf { kConnecting, kBlocks };

std::string LibrarySettingName(Setting setting, TimeoutOf timeout);
