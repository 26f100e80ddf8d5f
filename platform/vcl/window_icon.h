// A window's icon from a picture.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

class Fl_RGB_Image;

// The picture (XPM rows) trimmed of its transparent margins and centred on a transparent square,
// as window managers show icons square. Throws EReadError for malformed rows.
std::unique_ptr<Fl_RGB_Image> SquareIcon(const std::vector<std::string>& xpm);
// A square of 8-bit RGBA pixels, row by row, as an icon that points at them. Throws EReadError
// for anything else.
std::unique_ptr<Fl_RGB_Image> RgbaIcon(std::span<const unsigned char> rgba);
