/*
 * Translates component fonts and colours into FLTK's font numbers, pixel sizes and colour values.
 * Each function depends on its argument alone, and whatever has no counterpart falls back to a
 * default: Helvetica for unknown font names, the background colour for other system colours.
 */
#include "platform/vcl/toolkit_style.h"

#include <FL/Enumerations.H>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Fl_Font ToolkitFont(const TFont& font) {
  const std::string name = Lower(font.Name);
  Fl_Font base = FL_HELVETICA;
  if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos ||
      name == "fixedsys" || name == "terminal") {
    base = FL_COURIER;
  } else if (name.find("times") != std::string::npos || name == "serif") {
    base = FL_TIMES;
  }
  // FLTK numbers the faces of a family in a row, so the styles are added: "Courier New" in bold
  // italic gives FL_COURIER + FL_BOLD + FL_ITALIC.
  if (font.Bold) base += FL_BOLD;
  if (font.Italic) base += FL_ITALIC;
  return base;
}

Fl_Fontsize ToolkitFontSize(const TFont& font) {
  // Negative heights are character heights in pixels; positive ones are taken as points.
  int size =
      font.Height < 0 ? -font.Height : static_cast<int>(std::lround(font.Height * 96.0 / 72.0));
  // Height -13 gives 13 pixels; 8 points give 8 * 96 / 72 = 10.67, rounded to 11. Height 0 means
  // the default of 11.
  return std::clamp(size == 0 ? 11 : size, 4, 200);
}

Fl_Color ToolkitColor(TColor color) {
  switch (color) {
    case clBtnFace:
      return FL_BACKGROUND_COLOR;
    case clWindow:
      return FL_BACKGROUND2_COLOR;
    case clWindowText:
    case clBtnText:
      return FL_FOREGROUND_COLOR;
    case clHighlight:
      return FL_SELECTION_COLOR;
    case clHighlightText:
      return FL_WHITE;
    case clGrayText:
      return FL_INACTIVE_COLOR;
    default:
      break;
  }
  if (color < 0) return FL_BACKGROUND_COLOR;  // other system colours
  // Red is in the lowest byte, blue in the third: 0x0000FF is pure red.
  const auto rgb = static_cast<std::uint32_t>(color);
  return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                      static_cast<uchar>((rgb >> 16) & 0xFF));
}
