// What the user does to a shown form and sees of it on the X display (no window manager under
// Xvfb: the client area stands where the toolkit's window says).
#pragma once

#include <vector>

class Fl_Window;
class TForm;

// Moves the pointer to a point of the form's client area and clicks; false when xdotool failed.
bool ClickAt(const TForm& form, int x, int y);
// The colour at a point of the form's client area, as 0xRRGGBB, read back from the X server.
unsigned PixelAt(const TForm& form, int x, int y);
// The RGB pixels of a rectangle of a toolkit window (a form's or a message box's), read back from
// the X server once drawing has settled.
std::vector<unsigned char> Snapshot(const Fl_Window& window, int x, int y, int w, int h);
