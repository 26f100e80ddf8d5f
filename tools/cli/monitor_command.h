// porvane2 monitor TARGET... : received data to standard output, standard input to the targets.
#pragma once

#include "tools/cli/arguments.h"

namespace cli {

extern const char kMonitorHelp[];
int RunMonitor(Arguments& args);

}  // namespace cli
