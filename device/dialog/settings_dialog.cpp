/*
 * Runs the settings form modally over a copy of the caller's values: list the ports, load the
 * fields, show the form, and store back on OK.
 */
#include "device/dialog/settings_dialog.h"

#include <algorithm>

#include "device/dialog/settings_form.h"

bool ShowSettingsDialog(PropertyBag& settings) {
  SettingsDialog dialog(Application);
  dialog.SetPorts(ports::ListSerialPorts());
  dialog.Load(settings);
  // Over the middle of the program's main window, as a dialog of it.
  if (TForm* main = Application->MainForm(); main && main->Showing()) {
    dialog.SetBounds(std::max(0, main->Left() + (main->Width() - dialog.Width()) / 2),
                     std::max(0, main->Top() + (main->Height() - dialog.Height()) / 2),
                     dialog.Width(), dialog.Height());
  }
  if (dialog.ShowModal() != mrOk) return false;
  // Store fills a copy that is moved in whole, so `settings` is not touched while Store is still
  // running.
  PropertyBag edited = settings;
  dialog.Store(edited);
  settings = std::move(edited);
  return true;
}
