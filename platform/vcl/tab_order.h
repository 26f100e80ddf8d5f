// The order in which Tab moves the focus on a form.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

// Every windowed control under `root`, depth first, siblings by TabOrder (then creation).
std::vector<TWinControl*> TabList(const TWinControl& root);
// The control Tab (forward) or Shift-Tab moves the focus to from `current`; null when none.
TWinControl* NextTabStop(const TWinControl& root, const TWinControl* current, bool forward);
// The control the arrow keys move the focus to from `current`: the next (previous) of its
// parent's own windowed children in tab order that can take the focus, tab stop or not, round
// the end; null when none.
TWinControl* NextSibling(const TWinControl& current, bool forward);
// Whether the toolkit focus can go to the control's widget at all.
bool TakesFocus(const TWinControl& control);
