// One key press through the toolkit's key path, as the window system delivers it: what the key
// typer and the tests that press keys share.
#pragma once

#include <string_view>

class Fl_Window;

// Hands `window` a key press of `keysym` (the toolkit's key code) producing `text` with the
// modifier `state`; the toolkit's event state is restored afterwards. Returns whether a widget
// used the key.
int SendToolkitKey(Fl_Window* window, int keysym, std::string_view text, int state = 0);
