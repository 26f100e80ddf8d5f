// The control's property for each setting of the engine, from the property table: the control
// names settings in its messages by these properties.
#pragma once

#include <string>

#include "device/engine/message.h"
#include "platform/win/types.h"

// The dispatch id of the property that holds `setting`; 0 for Setting::kNone.
DISPID PropertyOf(Setting setting);
// The property's name ("NoOfBytes").
std::string PropertyName(Setting setting);
