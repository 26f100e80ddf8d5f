#include "device/dialog/settings_dialog.h"

// Placeholder until the dialog is built: nothing is changed.
bool ShowSettingsDialog(PropertyBag&) { return false; }
