/*
 * Picks what to run from the first word: the program's own help and version are answered here, and
 * other words are looked up in a table of subcommands. The chosen subcommand gets an Arguments
 * that starts after its name, and its return value becomes the exit status. A UsageError thrown
 * while it runs is caught here, printed and turned into kExitUsage.
 */
#include "tools/cli/commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli/device_flags.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/list_command.h"
#include "tools/cli/messages.h"
#include "tools/cli/monitor_command.h"
#include "tools/cli/send_command.h"
#include "tools/cli/wedge_command.h"

#ifndef PORVANE_VERSION
// Must be a string literal, as the --version text is joined to it by the preprocessor's neighbour,
// literal concatenation.
#define PORVANE_VERSION "unknown"
#endif

namespace cli {
namespace {

constexpr const char kUsage[] =
    "Usage: porvane2 COMMAND [options]\n"
    "Serial ports, TCP and network serial ports (RFC 2217) from the command line.\n"
    "\n"
    "  list [--json]                         the serial ports, with their USB names\n"
    "  monitor TARGET... [options]           show what comes, send what is typed\n"
    "  send TARGET TEXT [--wait-for TEXT]    send, and wait for a reply\n"
    "  wedge TARGET [options]                type what comes as key strokes\n"
    "\n"
    "porvane2 COMMAND --help tells more; porvane2 --version the version.\n";

void PrintUsage() {
  std::fputs(kUsage, stdout);
  std::fputs("\nExit status:\n", stdout);
  for (const ExitStatusMeaning& e : kExitStatusMeanings) {
    std::printf("  %-4d%s\n", e.status, e.meaning);
  }
}

struct Command {
  const char* name;
  int (*run)(Arguments&);
  const char* help;
  bool deviceFlags;
};

// A new subcommand needs a row here, and also its name in kUsage and in the two messages at the
// end of RunCommandLine, which are written by hand.
constexpr Command kCommands[] = {
    {"list", RunList, kListHelp, false},
    {"monitor", RunMonitor, kMonitorHelp, true},
    {"send", RunSend, kSendHelp, true},
    {"wedge", RunWedge, kWedgeHelp, true},
};

// Looks at the words after the subcommand without parsing them, so help wins even when another
// word is wrong or --help stands where a flag's value belongs.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "help") {
    PrintUsage();
    return kExitOk;
  }
  if (first == "--version") {
    std::puts("porvane2 " PORVANE_VERSION);
    return kExitOk;
  }
  for (const Command& c : kCommands) {
    if (first != c.name) continue;
    if (AsksForHelp(argc, argv)) {
      std::fputs(c.help, stdout);
      if (c.deviceFlags) std::printf("\n%s", kDeviceFlagsHelp);
      return kExitOk;
    }
    try {
      Arguments args(argc, argv, 2);
      return c.run(args);
    } catch (const UsageError& e) {
      Say(e.what());
      return kExitUsage;
    }
  }
  // No word at all and an empty first word both end here with the same message.
  Say(first.empty() ? "A command is missing. Give list, monitor, send or wedge (porvane2 --help)."
                    : "There is no command \"" + first +
                          "\". Give list, monitor, send or wedge (porvane2 --help).");
  return kExitUsage;
}

}  // namespace cli
