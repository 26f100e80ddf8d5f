/*
 * Scans the arguments once and hands back the text to print, leaving the printing and the exit to
 * the caller.
 */
#include "app/command_line.h"

namespace {

constexpr const char* kUsage =
    "Usage: porvane2-sample [--help | --version]\n"
    "A desktop program with one window that hosts the Porvane2 device communication control\n"
    "and drives it: communication settings (serial port, TCP server or network serial port),\n"
    "open and close, read and write with a timeout, a listen mode and a key-stroke simulation.\n"
    "It needs an X display (DISPLAY) and ignores any other argument.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Without hardware: start porvane2-sim, then pick \"Simulated device\" under\n"
    "\"Communication Settings\". More in porvane2-sample(1).\n";

}  // namespace

// Matching is exact and the first hit wins: with --version --help the version is returned, and
// --help=x is passed over. Both texts end in a newline of their own, as the caller's fputs adds
// none.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return kUsage;
    if (arg == "--version") return std::string("porvane2-sample ") + PORVANE2_VERSION + "\n";
  }
  return std::nullopt;
}
