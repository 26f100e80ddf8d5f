// Fonts and colours of components in toolkit terms.
#pragma once

#include "platform/vcl/controls.h"

using Fl_Font = int;
using Fl_Fontsize = int;
using Fl_Color = unsigned int;

Fl_Font ToolkitFont(const TFont& font);
Fl_Fontsize ToolkitFontSize(const TFont& font);  // pixels
Fl_Color ToolkitColor(TColor color);
