#include "device/dialog/settings_dialog.h"

#include "device/dialog/settings_form.h"

bool ShowSettingsDialog(PropertyBag& settings) {
  SettingsDialog dialog(Application);
  dialog.SetPorts(ports::ListSerialPorts());
  dialog.Load(settings);
  if (dialog.ShowModal() != mrOk) return false;
  PropertyBag edited = settings;
  dialog.Store(edited);
  settings = std::move(edited);
  return true;
}
