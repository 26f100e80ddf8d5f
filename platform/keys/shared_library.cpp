/*
 * Loads a library by its soname and fills in the caller's pointers in order, stopping at the first
 * failure with a message that names the package to install.
 */
#include "platform/keys/shared_library.h"

#include <dlfcn.h>

bool LoadSharedLibrary(const char* soname, const char* package,
                       std::initializer_list<LibrarySymbol> symbols, std::string& why) {
  const auto cannot = [&](const std::string& what) {
    why = "Key strokes cannot be typed into other applications: " + what +
          ". Install the package " + package + " (or repair it), or switch SendKeyStrokes off.";
    return false;
  };
  // Clears any older error, so that the text read after a failed dlopen belongs to this call.
  dlerror();
  // Stays loaded for the rest of the run: the handle is never closed.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    return cannot(std::string("the library ") + soname + " cannot be loaded (" +
                  (error ? error : "no reason given") + ")");
  }
  // Addresses are stored as they are found, so after a failure the earlier pointers are already
  // set; callers must go by the result.
  for (const LibrarySymbol& symbol : symbols) {
    *symbol.address = dlsym(library, symbol.name);
    if (!*symbol.address) {
      return cannot(std::string("the library ") + soname + " has no " + symbol.name);
    }
  }
  return true;
}
