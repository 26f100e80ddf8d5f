// The control's modal dialog for its communication settings.
#pragma once

#include "device/property_bag.h"

// Shows the dialog on `settings`; true when the user confirmed (then `settings` holds the
// edited values), false when cancelled (then `settings` is unchanged).
bool ShowSettingsDialog(PropertyBag& settings);
