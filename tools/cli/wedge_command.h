// porvane2 wedge TARGET: each received block typed as key strokes, with no window.
#pragma once

#include "tools/cli/arguments.h"

namespace cli {

extern const char kWedgeHelp[];
int RunWedge(Arguments& args);

}  // namespace cli
