// The libraries that only typing into other applications needs (XTest, xkbcommon), loaded
// when key-stroke mode first wants them rather than with the program: start-up and memory
// stay those of the window. Their symbols are resolved once.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xkbcommon/xkbcommon.h>

#include <initializer_list>
#include <string>

struct XTypingLibraries {
  decltype(&::XTestQueryExtension) testQueryExtension = nullptr;
  decltype(&::XTestFakeKeyEvent) testFakeKeyEvent = nullptr;
  decltype(&::xkb_keysym_to_utf32) keysymToUtf32 = nullptr;
  decltype(&::xkb_utf32_to_keysym) utf32ToKeysym = nullptr;
};

// Null, with `why` naming the library that could not be loaded and what to do, while one is
// missing; tried again on the next call.
const XTypingLibraries* LoadXTypingLibraries(std::string& why);

// One symbol wanted from a shared library, and where its address goes.
struct LibrarySymbol {
  const char* name;
  void** address;
};
// Loads `soname` (which Debian's `package` carries) and resolves `symbols`; false, with `why`
// saying which and what to do, when it cannot.
bool LoadSharedLibrary(const char* soname, const char* package,
                       std::initializer_list<LibrarySymbol> symbols, std::string& why);
