// x_typing_typer TEXT...: a program that types through the application's key typer, as the
// window's key-stroke mode does, into the application that has the keyboard focus: each TEXT
// (UTF-8) once the one before has been typed, 0.3 s apart. Returns 0 as soon as the last is
// typed, while keys may still be lent, so that ending the program has to give them back; 3,
// with the reason, when keys cannot be typed into other applications.
#include <FL/fl_utf8.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/key_typer.h"

namespace {

std::u16string FromUtf8(const char* text) {
  std::u16string wide;
  const char* end = text + std::strlen(text);
  while (text < end) {
    int length = 0;
    const unsigned c = fl_utf8decode(text, end, &length);
    text += length > 0 ? length : 1;
    if (c >= 0x10000) {
      wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(c));
    }
  }
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: x_typing_typer TEXT... (uses DISPLAY)\n");
    return 2;
  }
  Application->Initialize();
  KeyTyper& keys = Application->Keys();
  std::string why;
  if (!keys.CanTypeElsewhere(why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 3;
  }
  for (int i = 1; i < argc; ++i) {
    if (i > 1) Application->WaitUntil([] { return false; }, 300);
    keys.Queue(FromUtf8(argv[i]));
    if (!Application->WaitUntil([&] { return keys.Pending() == 0; }, 10000)) {
      std::fprintf(stderr, "x_typing_typer: \"%s\" was not typed within 10 s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
