/*
 * Checks an XPM picture from the header down: first the four numbers, then the count of rows they
 * call for, then each colour and pixel row. Each step relies on the ones before it, as the row
 * indexes come from the header. The first problem found is returned as text.
 */
#include "platform/vcl/xpm_rows.h"

#include <cstdio>

std::string XpmProblem(const std::vector<std::string>& rows, int* width, int* height) {
  if (rows.empty()) return "no rows; the first row must be \"width height colours 1\"";
  int w = 0, h = 0, colours = 0, perPixel = 0;
  // Reads just the first four numbers; whatever follows them in the row is ignored.
  if (std::sscanf(rows[0].c_str(), "%d %d %d %d", &w, &h, &colours, &perPixel) != 4) {
    return "the first row \"" + rows[0] + "\" is not \"width height colours chars-per-pixel\"";
  }
  if (w <= 0 || h <= 0 || w > 10000 || h > 10000) {
    return "the size " + std::to_string(w) + " x " + std::to_string(h) + " is not usable";
  }
  if (colours <= 0 || colours > 65536) return "the number of colours must be 1 to 65536";
  if (perPixel < 1 || perPixel > 2) return "only 1 or 2 characters per pixel are supported";
  // A header of "16 16 3 1" needs 1 + 3 + 16 = 20 rows. More rows are accepted and not looked at.
  const std::size_t needed = 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(h);
  if (rows.size() < needed) {
    return "there are " + std::to_string(rows.size()) + " rows; the header says " +
           std::to_string(needed) + " (1 + " + std::to_string(colours) + " colours + " +
           std::to_string(h) + " pixel rows)";
  }
  for (int i = 1; i <= colours; ++i) {
    const std::string& row = rows[static_cast<std::size_t>(i)];
    // The least is the pixel characters, " c " and one character of colour: 5 in all with one
    // character per pixel.
    if (row.size() < static_cast<std::size_t>(perPixel) + 4 ||
        row.find(" c ") == std::string::npos) {
      return "colour row " + std::to_string(i) + " \"" + row + "\" is not \"<chars> c <colour>\"";
    }
  }
  for (int y = 0; y < h; ++y) {
    const std::string& row =
        rows[1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(y)];
    // Width 16 at 2 characters per pixel needs 32 characters; a longer row passes.
    if (row.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(perPixel)) {
      return "pixel row " + std::to_string(y + 1) + " is shorter than the width " +
             std::to_string(w);
    }
  }
  // Written only once everything has passed, so after a problem the caller's values are untouched;
  // either pointer may be null.
  if (width) *width = w;
  if (height) *height = h;
  return {};
}
