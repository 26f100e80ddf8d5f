// Loading a shared library that only typing into other applications needs, when typing first
// wants it rather than with the program: start-up and memory stay those of a program that never
// types. A library stays loaded for the rest of the run.
#pragma once

#include <initializer_list>
#include <string>

// One symbol wanted from a shared library, and where its address goes.
struct LibrarySymbol {
  const char* name;
  void** address;
};

template <typename Function>
LibrarySymbol Wanted(const char* name, Function& address) {
  return {name, reinterpret_cast<void**>(&address)};
}

// Loads `soname` (which Debian's `package` carries) and resolves `symbols`; false, with `why`
// saying which and what to do, when it cannot.
bool LoadSharedLibrary(const char* soname, const char* package,
                       std::initializer_list<LibrarySymbol> symbols, std::string& why);
