// The subcommands, their help, and the program's own flags.
#pragma once

namespace cli {

// Runs `porvane2 argv[1] ...`; returns the exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace cli
