/*
 * Makes window icons from two kinds of picture. XPM rows are checked, turned into RGBA by FLTK,
 * trimmed to their visible part and copied to the middle of a new square, which the icon then
 * owns. Raw RGBA pixels are only measured and wrapped, so they stay the caller's.
 */
#include "platform/vcl/window_icon.h"

#include <FL/Fl_Image.H>
#include <FL/Fl_Pixmap.H>

#include <algorithm>
#include <string>

#include "platform/vcl/classes.h"
#include "platform/vcl/xpm_rows.h"

namespace {

struct Area {
  int left, top, width, height;
};

// The smallest area holding every pixel that is not fully transparent; all of it when none is.
Area OpaqueArea(const uchar* rgba, int w, int h, int stride) {
  // The limits start inside out, so the first visible pixel sets all four; `right` still at -1
  // afterwards means there was none.
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (rgba[y * stride + x * 4 + 3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, w, h};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

std::unique_ptr<Fl_RGB_Image> SquareIcon(const std::vector<std::string>& xpm) {
  // Must come before Fl_Pixmap, which trusts the sizes and rows it is given.
  const std::string problem = XpmProblem(xpm, nullptr, nullptr);
  if (!problem.empty()) throw EReadError("the icon picture is malformed: " + problem);
  std::vector<const char*> rows;
  // These pointers lead into the strings of `xpm`, which must stay unchanged while the pixmap is
  // read.
  for (const std::string& row : xpm) rows.push_back(row.c_str());
  const Fl_Pixmap pixmap(rows.data());
  const Fl_RGB_Image picture(&pixmap);  // RGBA: transparent where the picture is
  if (picture.d() != 4) throw EReadError("the icon picture could not be read");
  // A line size of 0 is FLTK's way of saying that the rows follow each other without padding.
  const int stride = picture.ld() ? picture.ld() : picture.w() * 4;
  const auto* rgba = reinterpret_cast<const uchar*>(picture.data()[0]);

  const Area area = OpaqueArea(rgba, picture.w(), picture.h(), stride);
  const int side = std::max(area.width, area.height);
  // An area of 10 x 6 gives side 10, dx 0 and dy 2. An odd pixel left over goes to the right or
  // bottom margin.
  const int dx = (side - area.width) / 2, dy = (side - area.height) / 2;
  auto* square = new uchar[static_cast<std::size_t>(side) * side * 4]();  // transparent
  for (int y = 0; y < area.height; ++y) {
    std::copy_n(rgba + (area.top + y) * stride + area.left * 4, area.width * 4,
                square + ((dy + y) * side + dx) * 4);
  }
  auto icon = std::make_unique<Fl_RGB_Image>(square, side, side, 4);
  icon->alloc_array = 1;  // frees `square`
  return icon;
}

// The pixels behind `rgba` must outlive the returned image, since it neither copies nor frees
// them.
std::unique_ptr<Fl_RGB_Image> RgbaIcon(std::span<const unsigned char> rgba) {
  int side = 0;
  while (static_cast<std::size_t>(side + 1) * (side + 1) * 4 <= rgba.size()) ++side;
  // 1024 bytes give side 16 and match exactly; 1000 bytes stop at side 15, which needs 900, and
  // are refused. Empty input leaves side 0.
  if (side == 0 || static_cast<std::size_t>(side) * side * 4 != rgba.size()) {
    throw EReadError("an icon picture is not a square of RGBA pixels (" +
                     std::to_string(rgba.size()) + " bytes)");
  }
  // The image only points at the pixels; the window copies them.
  return std::make_unique<Fl_RGB_Image>(rgba.data(), side, side, 4);
}
