// porvane2 send TARGET (TEXT | --hex HEX | --file F) [--wait-for TEXT --timeout MS]
#pragma once

#include "tools/cli/arguments.h"

namespace cli {

extern const char kSendHelp[];
int RunSend(Arguments& args);

}  // namespace cli
