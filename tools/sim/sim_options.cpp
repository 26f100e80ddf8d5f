/*
 * Turns the simulator's command line into SimOptions and holds its usage text. One pass splits off
 * a value joined by "=", handles the two flags, and otherwise takes the value from the next
 * argument. Options are stored as they are met, so a repeated one keeps its last value, and after
 * a failure the earlier ones stay set. Nothing is printed here: the reason goes back in *error.
 */
#include "tools/sim/sim_options.h"

#include <cerrno>
#include <cstdlib>

namespace sim {
namespace {

constexpr long kMaxIntervalMs = 24L * 60 * 60 * 1000;

bool ParseInterval(const std::string& text, long* ms, std::string* error) {
  // strtol leaves errno alone on success, so an old ERANGE would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol stops at its end with 0 as if it had read a
  // number. "250ms" fails because parsing stops at the "m", and the first-character tests refuse
  // "-0" and "+5", whose values are in range.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > kMaxIntervalMs ||
      text[0] == '-' || text[0] == '+' || text[0] == ' ') {
    *error = "--interval wants a number of milliseconds from 0 to " +
             std::to_string(kMaxIntervalMs) + ", not \"" + text + "\"";
    return false;
  }
  *ms = value;
  return true;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options,
                     std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    // Only the first "=" splits, so "--link=a=b" gives the value "a=b".
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    if (arg == "--path") {
      options->printPath = true;
      continue;
    }
    // Checked before a value is looked for, and it leaves --interval as the only name that can
    // reach the last branch below.
    if (arg != "--link" && arg != "--interval" && arg != "--log") {
      *error = "unknown option \"" + args[i] + "\"";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: "--link --path" sets the link to
      // "--path".
      value = args[++i];
    }
    if (arg == "--link") {
      if (value.empty()) {
        *error = "--link needs a path";
        return false;
      }
      options->link = value;
    } else if (arg == "--log") {
      if (value.empty()) {
        *error = "--log needs a path";
        return false;
      }
      options->log = value;
    } else if (!ParseInterval(value, &options->intervalMs, error)) {
      return false;
    }
  }
  return true;
}

// The default interval and the exit statuses are repeated here by hand; change them together with
// SimOptions and main.
std::string SimUsage() {
  return "Usage: porvane2-sim [--link PATH] [--interval MS] [--log FILE] [--path]\n"
         "A simulated line device on a pseudo-terminal: it echoes every byte it receives and\n"
         "sends a scanner line (\"SCAN 000001\" and a carriage return, counting up) at a fixed\n"
         "interval. Stop it with Ctrl+C or SIGTERM.\n"
         "\n"
         "  --link PATH    where to link the port (default: porvane2/sim0 in the runtime\n"
         "                 directory, $XDG_RUNTIME_DIR or /tmp/porvane2-<uid>)\n"
         "  --interval MS  milliseconds between scanner lines, 0 for none (default 1000)\n"
         "  --log FILE     append every byte received to FILE, to see what a program sent\n"
         "  --path         print the port's path and exit, for a command line such as\n"
         "                 line_reader \"$(porvane2-sim --path)\"\n"
         "  --help         show this text\n"
         "\n"
         "Exit status: 0 stopped, 1 could not start, 2 wrong command line.\n";
}

}  // namespace sim
