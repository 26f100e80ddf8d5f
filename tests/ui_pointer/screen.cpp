/*
 * Clicks through xdotool and reads pixels back through FLTK, the single-pixel read being a 1 by 1
 * snapshot.
 */
#include "ui_pointer/screen.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/vcl/forms.h"

bool ClickAt(const TForm& form, int x, int y) {
  const std::string command = "xdotool mousemove " + std::to_string(form.Widget()->x() + x) + " " +
                              std::to_string(form.Widget()->y() + y) + " click 1";
  return std::system(command.c_str()) == 0;
}

unsigned PixelAt(const TForm& form, int x, int y) {
  const std::vector<unsigned char> rgb = Snapshot(*form.Widget()->as_window(), x, y, 1, 1);
  // A failed read gives a value no pixel can have, since colours fill only the low 24 bits.
  if (rgb.empty()) return 0xFFFFFFFFu;
  return unsigned{rgb[0]} << 16 | unsigned{rgb[1]} << 8 | rgb[2];
}

std::vector<unsigned char> Snapshot(const Fl_Window& window, int x, int y, int w, int h) {
  // Pending redraws must reach the window before the read, and fl_read_image takes its pixels from
  // the current window.
  Fl::flush();
  const_cast<Fl_Window&>(window).make_current();
  std::unique_ptr<uchar[]> rgb(fl_read_image(nullptr, x, y, w, h));
  if (!rgb) return {};
  return {rgb.get(), rgb.get() + static_cast<std::size_t>(w) * h * 3};
}
