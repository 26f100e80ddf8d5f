/*
 * Delivers a made-up key press by putting it into FLTK's global event fields, dispatching it to
 * the window and putting the old fields back.
 */
#include "platform/vcl/toolkit_keys.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>

int SendToolkitKey(Fl_Window* window, int keysym, std::string_view text, int state) {
  // The toolkit hands widgets a writable text that lives until the next event.
  static std::string buffer;
  buffer.assign(text);
  char* const savedText = Fl::e_text;
  const int savedLength = Fl::e_length;
  const int savedState = Fl::e_state;
  const int savedKey = Fl::e_keysym;
  const int savedOriginal = Fl::e_original_keysym;
  Fl::e_keysym = Fl::e_original_keysym = keysym;
  Fl::e_text = buffer.data();
  Fl::e_length = static_cast<int>(buffer.size());
  Fl::e_state = state;
  const int handled = Fl::handle(FL_KEYBOARD, window);
  // The caller may itself be handling an event, whose key, text and state must read as before once
  // this returns.
  Fl::e_text = savedText;
  Fl::e_length = savedLength;
  Fl::e_state = savedState;
  Fl::e_keysym = savedKey;
  Fl::e_original_keysym = savedOriginal;
  return handled;
}
