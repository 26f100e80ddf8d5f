// The floor for start-up and memory: the least FLTK program that maps a window of the main
// window's size.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main() {
  Fl_Window window(515, 529, "Empty");
  window.end();
  window.show();
  return Fl::run();
}
