// The program's command line: --help and --version answer without a display; anything else
// starts the window as before, and without a display the program says what it needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace {

const std::string kProgram = PORVANE_BINARY_DIR "/porvane2-sample";
const std::string kVersionLine = "porvane2-sample " PORVANE_VERSION "\n";

// Runs the program with no DISPLAY at all.
ToolResult RunWithoutDisplay(std::vector<std::string> args) {
  args.insert(args.begin(), {"env", "-u", "DISPLAY", kProgram});
  return RunTool(args, {});
}

TEST(ProgramCommandLine, HelpAndVersionAnswerWithoutADisplay) {
  const struct {
    std::vector<std::string> args;
    std::string output;  // its start
  } cases[] = {
      {{"--help"}, "Usage: porvane2-sample [--help | --version]\n"},
      {{"--version"}, kVersionLine},
      {{"--ignored", "--version", "--help"}, kVersionLine},  // the first of the two answers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ToolResult r = RunWithoutDisplay(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, c.output.size()), c.output);
  }
  EXPECT_EQ(RunWithoutDisplay({"--version"}).output, kVersionLine);
  const std::string help = RunWithoutDisplay({"--help"}).output;
  for (const char* mention : {"--version", "DISPLAY", "porvane2-sim", "porvane2-sample(1)"})
    EXPECT_NE(help.find(mention), std::string::npos) << mention << " in:\n" << help;
}

// Other arguments are ignored: the program goes on to open its window, which needs a display.
TEST(ProgramCommandLine, OtherArgumentsStartTheWindowWhichSaysItNeedsADisplay) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-h"}, {"--verbose", "file.txt"}}) {
    SCOPED_TRACE(args.empty() ? "none" : args.front());
    const ToolResult r = RunWithoutDisplay(args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Can't open display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("porvane2-sample needs an X display and DISPLAY is not set"),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
