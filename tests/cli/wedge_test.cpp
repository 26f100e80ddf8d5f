// porvane2 wedge: its command line, the keys it makes of received text, and the error when no
// way to type can be had. (Typing itself needs /dev/uinput, which the test machine shows, or an X
// server: the typing tests under X show it.)
#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/typed_text.h"

namespace {

TEST(Wedge, AWrongCommandLineSaysWhatWasWrongWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"wedge"}, "wedge needs a TARGET"},
      {{"wedge", "/dev/ttyUSB0", "/dev/ttyUSB1"}, "wedge takes one TARGET; \"/dev/ttyUSB1\""},
      {{"wedge", "/dev/ttyUSB0", "--hex"}, "wedge has no option --hex"},
      {{"wedge", "/dev/ttyUSB0", "--delimiter", ""}, "--delimiter that is not empty"},
      {{"wedge", "/dev/ttyUSB0", "--prefix"}, "--prefix"},
      {{"wedge", "/dev/ttyUSB0", "--postfix", "\\xZZ"}, "--postfix"},
      {{"wedge", "/dev/ttyUSB0", "--baud", "fast"}, "--baud"},
      {{"wedge", "nohost:"}, "nohost:"},
      {{"wedge", "/dev/ttyUSB0", "--code-page", "NO-SUCH-SET"},
       "--code-page \"NO-SUCH-SET\" cannot be turned into UTF-8"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, cli::kExitUsage) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Outside X it types through uinput, in an X session through XTest: neither to be had is
// status 5, with what to do in the program's own words.
TEST(Wedge, NoWayToTypeIsStatus5SayingWhyAndWhatToDo) {
  struct Case {
    std::vector<std::string> env;
    std::vector<const char*> said;
  };
  const Case cases[] = {
      {{"DISPLAY=", "PORVANE2_UINPUT=/nonexistent/uinput"},
       {"/nonexistent/uinput", "enable-uinput-access"}},
      {{"WAYLAND_DISPLAY=", "DISPLAY=:65000"},
       {"no X display (cannot connect to \":65000\")", "Run the program in an X session"}},
  };
  for (const Case& c : cases) {
    CliProcess wedge({"wedge", "/dev/null"}, CliProcess::Mode::kPipes, c.env);
    EXPECT_EQ(wedge.Wait(), cli::kExitNoTyping) << c.env.back();
    const std::string err = wedge.Errors();
    for (const char* part : c.said) EXPECT_NE(err.find(part), std::string::npos) << err;
    EXPECT_EQ(err.find("SendKeyStrokes"), std::string::npos) << "a window's words: " << err;
  }
}

TEST(Wedge, HelpNamesItsFlagsAndTheDeviceFlags) {
  const CliRun run = RunCli({"wedge", "--help"});
  EXPECT_EQ(run.status, cli::kExitOk);
  for (const char* flag : {"--prefix", "--postfix", "--include-delimiter", "--no-reconnect",
                           "--baud", "--delimiter"}) {
    EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
  }
}

TEST(TypedKeys, KeepsWhatAKeyboardTypesAndMarksBrokenText) {
  struct Case {
    std::string utf8;
    std::u32string keys;
  };
  const Case cases[] = {
      {"4006381333931\r", U"4006381333931\r"},
      {"a\tb\bc", U"a\tb\bc"},
      {std::string("a\nb\x1b\x7f"
                   "c\0d",
                   8),
       U"abcd"},  // control characters have no key
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", U"\u00e9\u20ac\U0001F600"},
      {"a\xff"
       "b",
       U"a\uFFFDb"},                  // no character
      {"\xc0\xaf", U"\uFFFD\uFFFD"},  // overlong
      {"\xed\xa0\x80", U"\uFFFD"},    // a surrogate half
      {"\xe2\x82", U"\uFFFD"},        // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::TypedKeys(c.utf8), c.keys) << c.utf8;
  }
}

}  // namespace
