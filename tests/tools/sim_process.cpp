/*
 * Puts the path of the built simulator in front of a test's arguments, giving PipedProcess the
 * full command line to run.
 */
#include "tools/sim_process.h"

namespace {

std::vector<std::string> WithBinary(std::vector<std::string> args) {
  args.insert(args.begin(), SimBinary());
  return args;
}

}  // namespace

std::string SimBinary() {
  return PORVANE_BINARY_DIR "/porvane2-sim";
}

SimProcess::SimProcess(const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv)
    : PipedProcess(WithBinary(args), extraEnv) {}
