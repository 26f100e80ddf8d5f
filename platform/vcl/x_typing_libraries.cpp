/*
 * Loads shared libraries at run time and looks up the functions wanted from them, turning a
 * failure into a message for the user. LoadXTypingLibraries does so for the two libraries that
 * typing needs and keeps the table of addresses once both are complete. Later calls return that
 * same table without loading anything.
 */
#include "platform/vcl/x_typing_libraries.h"

#include <dlfcn.h>

namespace {

// Lets a typed function pointer be filled by dlsym, which gives a plain void*; `address` must
// outlive the returned symbol.
template <typename Function>
LibrarySymbol Wanted(const char* name, Function& address) {
  return {name, reinterpret_cast<void**>(&address)};
}

}  // namespace

bool LoadSharedLibrary(const char* soname, const char* package,
                       std::initializer_list<LibrarySymbol> symbols, std::string& why) {
  // Sets `why` and gives false, so each failure below is a single return.
  const auto cannot = [&](const std::string& what) {
    why = "Key strokes cannot be typed into other applications: " + what +
          ". Install the package " + package + " (or repair it), or switch SendKeyStrokes off.";
    return false;
  };
  // Drops an error left by an earlier call, so that the text read after a failed dlopen belongs to
  // it.
  dlerror();
  // Stays loaded for the rest of the run: the handle is never closed.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    return cannot(std::string("the library ") + soname + " cannot be loaded (" +
                  (error ? error : "no reason given") + ")");
  }
  for (const LibrarySymbol& symbol : symbols) {
    *symbol.address = dlsym(library, symbol.name);
    // Stops at the first missing symbol; the addresses before it have already been written, so
    // after false the caller must not use any.
    if (!*symbol.address) {
      return cannot(std::string("the library ") + soname + " has no " + symbol.name);
    }
  }
  return true;
}

const XTypingLibraries* LoadXTypingLibraries(std::string& why) {
  static XTypingLibraries libraries;
  static bool loaded = false;
  if (loaded) return &libraries;
  // Filled apart from the static table, which is replaced only when both libraries succeeded, so a
  // failed try leaves nothing half set.
  XTypingLibraries l;
  if (!LoadSharedLibrary("libXtst.so.6", "libxtst6",
                         {Wanted("XTestQueryExtension", l.testQueryExtension),
                          Wanted("XTestFakeKeyEvent", l.testFakeKeyEvent)},
                         why) ||
      !LoadSharedLibrary("libxkbcommon.so.0", "libxkbcommon0",
                         {Wanted("xkb_keysym_to_utf32", l.keysymToUtf32),
                          Wanted("xkb_utf32_to_keysym", l.utf32ToKeysym)},
                         why)) {
    return nullptr;
  }
  libraries = l;
  loaded = true;
  return &libraries;
}
