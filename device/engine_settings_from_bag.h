// The engine's view of the control's properties.
#pragma once

#include "device/engine/engine.h"
#include "device/property_bag.h"

EngineSettings EngineSettingsFromBag(const PropertyBag& bag);
