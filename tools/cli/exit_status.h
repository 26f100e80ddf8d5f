// The program's exit statuses, defined once: the manual page lists them and the tests check them.
#pragma once

namespace cli {

enum ExitStatus : int {
  kExitOk = 0,             // done as asked
  kExitDeviceError = 1,    // a target could not be opened, or failed while in use
  kExitUsage = 2,          // the command line was wrong (the message says which flag)
  kExitNoMatch = 3,        // send --wait-for: the text did not come within --timeout
  kExitOutputError = 4,    // standard output could not be written (a full disk, a closed pipe)
  kExitNoTyping = 5,       // wedge: keys cannot be typed (no access to /dev/uinput, no layout)
  kExitInterrupted = 130,  // Ctrl-C, SIGTERM or SIGHUP ended it (the terminal restored)
};

// What each status means, for --help; the manual page lists the same (a test compares them).
struct ExitStatusMeaning {
  int status;
  const char* meaning;
};
inline constexpr ExitStatusMeaning kExitStatusMeanings[] = {
    {kExitOk, "done"},
    {kExitDeviceError, "a device failed"},
    {kExitUsage, "a wrong command line"},
    {kExitNoMatch, "--wait-for's text did not come"},
    {kExitOutputError, "the output could not be written"},
    {kExitNoTyping, "wedge: keys cannot be typed"},
    {kExitInterrupted, "interrupted"},
};

}  // namespace cli
