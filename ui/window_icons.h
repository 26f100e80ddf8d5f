// The program's icon, drawn by scripts/draw-icon, for each size the window offers the desktop
// (16, 24, 32 and 48 px): RGBA rows, compiled in from data/icons.
#pragma once

#include <span>
#include <vector>

extern const std::vector<std::span<const unsigned char>> kWindowIcons;
