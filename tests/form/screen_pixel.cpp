/*
 * Draws what is pending, then reads one pixel back from the form's window; a failed read gives
 * 0xFFFFFFFF, which no colour equals.
 */
#include "form/screen_pixel.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <memory>

#include "platform/vcl/forms.h"

unsigned PixelAt(const TForm& form, int x, int y) {
  Fl::flush();
  Fl_Window* window = form.Widget()->as_window();
  window->make_current();
  std::unique_ptr<uchar[]> rgb(fl_read_image(nullptr, x, y, 1, 1));
  if (!rgb) return 0xFFFFFFFFu;
  return unsigned{rgb[0]} << 16 | unsigned{rgb[1]} << 8 | rgb[2];
}
