// The X server's XTEST extension through libXtst, through which keys are typed into other X
// clients. Loaded when typing first wants it (see shared_library.h); resolved once.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

struct XTestLibrary {
  decltype(&::XTestQueryExtension) queryExtension = nullptr;
  decltype(&::XTestFakeKeyEvent) fakeKeyEvent = nullptr;
};

// Null, with `why` naming the library and its package, while it cannot be loaded; tried again
// on the next call.
const XTestLibrary* LoadXTestLibrary(std::string& why);
