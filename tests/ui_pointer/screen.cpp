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
  Fl::flush();
  Fl_Window* window = form.Widget()->as_window();
  window->make_current();
  std::unique_ptr<uchar[]> rgb(fl_read_image(nullptr, x, y, 1, 1));
  if (!rgb) return 0xFFFFFFFFu;
  return unsigned{rgb[0]} << 16 | unsigned{rgb[1]} << 8 | rgb[2];
}
