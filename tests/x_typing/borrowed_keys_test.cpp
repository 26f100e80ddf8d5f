// Characters the layout lacks are typed on a spare key lent for the moment: they arrive as
// themselves (capitals too, with Caps Lock on, in a second layout group) in another
// application of another process, and the keyboard map is the same as before once typing has
// rested, once the mode has ended and once the program has exited: the window's and that of
// the command line's wedge, which types the same way without a window.
// clang-format off
#include <gtest/gtest.h>  // before the X headers, whose macro None would break it
// clang-format on
#include <X11/XKBlib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "cli/wait_open.h"
#include "e2e/child_process.h"
#include "platform/keys/shared_library.h"
#include "support/pty_pair.h"
#include "x_typing/typing_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kHelpers = std::string(PORVANE_BINARY_DIR) + "/tests/";
const std::string kWedge = std::string(PORVANE_BINARY_DIR) + "/porvane2";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The whole keyboard map as the server has it (types, symbols, modifier map, compat).
std::string Keymap() {
  const ToolResult dump = RunTool({"xkbcomp", "-xkb", std::getenv("DISPLAY"), "-"}, {});
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  return dump.output;
}

// The lines one map has and the other lacks, for the failure message.
std::string Difference(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& text) {
    std::set<std::string> set;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) set.insert(line);
    return set;
  };
  const std::set<std::string> a = lines(before), b = lines(after);
  std::string out;
  for (const std::string& line : a) {
    if (!b.count(line)) out += "- " + line + "\n";
  }
  for (const std::string& line : b) {
    if (!a.count(line)) out += "+ " + line + "\n";
  }
  return out;
}

// The layout and the locked state (Caps Lock, layout group) a case types in; set back to a
// plain US layout afterwards.
class KeyboardState {
 public:
  KeyboardState(const std::string& layouts, bool capsLock, unsigned group) {
    EXPECT_EQ(std::system(("setxkbmap -layout " + layouts).c_str()), 0) << layouts;
    Lock(capsLock ? LockMask : 0, group);
  }
  ~KeyboardState() {
    Lock(0, 0);
    EXPECT_EQ(std::system("setxkbmap -layout us"), 0);
  }

 private:
  static void Lock(unsigned mods, unsigned group) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, mods);
    XkbLockGroup(d, XkbUseCoreKbd, group);
    XSync(d, False);
    XCloseDisplay(d);
  }
};

// Another application, in a process of its own, with the keyboard focus.
class OtherApplication {
 public:
  OtherApplication() {
    char tmpl[] = "/tmp/porvane2-x-typing-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kHelpers + "x_typing_recorder", dir_ + "/text"},
        std::vector<std::string>{}, dir_ + "/output");
    EXPECT_TRUE(WaitUntil([&] {
      return ReadAll(dir_ + "/output").find("ready\n") != std::string::npos;
    })) << "the other application did not take the focus: "
        << ReadAll(dir_ + "/output");
  }
  ~OtherApplication() {
    process_->Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Text() const { return ReadAll(dir_ + "/text"); }
  // True once it has received `expected` whole (or more).
  bool Received(const std::string& expected) const {
    return WaitUntil([&] { return Text().size() >= expected.size(); }) && Text() == expected;
  }
  std::string Escaped() const {  // what it received, Return shown as \r
    std::string text;
    for (const char c : Text()) text += c == '\r' ? std::string("\\r") : std::string(1, c);
    return text;
  }

 private:
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application->WaitUntil([] { return false; }, 20);  // our own window keeps working
    }
    return true;
  }

  std::string dir_;
  std::unique_ptr<ChildProcess> process_;
};

struct LayoutCase {
  const char* name;
  const char* layouts;  // setxkbmap -layout
  bool capsLock;
  unsigned group;  // locked layout group
  const char* text;
};

// Capitals and small letters each layout lacks, and some it has.
const LayoutCase kLayoutCases[] = {
    {"us", "us", false, 0,
     "\xc3\x84 \xc3\x89 \xce\xa9 \xc3\x86 \xc3\x98 \xc3\xa4 \xc3\xa9 \xcf\x89 \xc3\xa6 \xc3\x9f "
     "\xe2\x82\xac AZaz\r"},
    {"de", "de", false, 0,
     "\xc3\x84 \xc3\x89 \xce\xa9 \xc3\x86 \xc3\x9c \xc3\xa4 \xc3\xa9 \xc3\xbc \xc3\x9f "
     "\xe2\x82\xac {}@ AZazyz\r"},
    {"fr", "fr", false, 0,
     "\xc3\x84 \xc3\x89 \xce\xa9 \xc3\x86 \xc3\x80 \xc3\xa9 \xc3\xa8 \xc3\xa0 \xc3\xa7 \xc3\xa4 "
     "\xc3\xa6 AZazqw\r"},
    {"us_caps_lock", "us", true, 0,
     "\xc3\xa4 \xc3\xa9 \xcf\x89 \xc3\xa6 \xc3\x9f \xc3\x84 \xc3\x89 \xce\xa9 \xc3\x86 aZ Ab\r"},
    {"second_group_de", "us,de", false, 1,
     "yz \xc3\xbc \xc3\xa4 \xc3\x84 \xc3\x9c \xc3\x89 \xc3\xa9 \xce\xa9 \xc3\x9f\r"},
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class BorrowedKeys : public KeyStrokeModeTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(BorrowedKeys, ArriveAsThemselvesAndAreAlwaysGivenBack) {
  const LayoutCase& c = GetParam();
  KeyboardState keyboard(c.layouts, c.capsLock, c.group);
  const std::string before = Keymap();
  OtherApplication other;
  ASSERT_NO_FATAL_FAILURE(EnterKeyStrokeMode());

  std::string expected = c.text;
  pty.Send(c.text);
  ASSERT_TRUE(other.Received(expected)) << other.Escaped();

  // A borrowed capital, and another borrowed key within the second, then a rest.
  expected += "\xc3\x84\r";
  pty.Send("\xc3\x84\r");
  ASSERT_TRUE(other.Received(expected)) << other.Escaped();
  Settle(300);
  expected += "\xc3\xa9\r";
  pty.Send("\xc3\xa9\r");
  ASSERT_TRUE(other.Received(expected)) << other.Escaped();
  Settle(1500);
  const std::string rested = Keymap();
  EXPECT_TRUE(rested == before) << "after a rest:\n" << Difference(before, rested);

  // Ending the mode right after a borrowed key.
  expected += "\xc3\x86\r";
  pty.Send("\xc3\x86\r");
  ASSERT_TRUE(other.Received(expected)) << other.Escaped();
  ASSERT_NO_FATAL_FAILURE(LeaveKeyStrokeMode());
  const std::string ended = Keymap();
  EXPECT_TRUE(ended == before) << "after the mode ended:\n" << Difference(before, ended);
  EXPECT_EQ(Entries(), 0) << "our own default button was pressed";
}

INSTANTIATE_TEST_SUITE_P(Layouts, BorrowedKeys, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.name);
                         });

// A program that exits right after typing, keys still lent, gives them back as it ends.
TEST(BorrowedKeysAtExit, AreGivenBackWhenTheProgramEnds) {
  for (const char* layouts : {"us", "de"}) {
    KeyboardState keyboard(layouts, false, 0);
    const std::string before = Keymap();
    OtherApplication other;
    const ToolResult typer = RunTool(
        {kHelpers + "x_typing_typer", "\xc3\x84\r", "\xc3\xa9\r", "\xce\xa9\xc3\x86"}, {}, 20s);
    EXPECT_EQ(typer.exitCode, 0) << layouts << ": " << typer.output;
    EXPECT_TRUE(other.Received("\xc3\x84\r\xc3\xa9\r\xce\xa9\xc3\x86"))
        << layouts << ": " << other.Escaped();
    const std::string after = Keymap();
    EXPECT_TRUE(after == before) << layouts << ", after the program ended:\n"
                                 << Difference(before, after);
  }
}

// `porvane2 wedge` in an X session types through XTest as the window does: a line its device
// sends arrives whole in another application, the characters the layout lacks on borrowed keys,
// and the map is as before once typing has rested and once SIGTERM (a service stopped) ended it
// right after such a key.
TEST(WedgeWithoutAWindow, TypesIntoAnotherApplicationAndGivesBorrowedKeysBackAtTheEnd) {
  KeyboardState keyboard("us", false, 0);
  const std::string before = Keymap();
  OtherApplication other;
  PtyPair pty;
  char tmpl[] = "/tmp/porvane2-x-wedge-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ChildProcess wedge({kWedge, "wedge", pty.slavePath, "--postfix", "!\\r"}, {"WAYLAND_DISPLAY="},
                     dir + "/said");
  ASSERT_TRUE(WaitHoldsOpen(wedge.pid(), pty.slavePath)) << ReadAll(dir + "/said");

  std::string expected = "Caf\xc3\xa9 \xce\xa9 AZaz 42!\r";  // the delimiter cut, the postfix added
  pty.Send("Caf\xc3\xa9 \xce\xa9 AZaz 42\r");
  EXPECT_TRUE(other.Received(expected)) << other.Escaped();
  std::this_thread::sleep_for(1500ms);  // typing rests: its loop gives the keys back
  const std::string rested = Keymap();
  EXPECT_TRUE(rested == before) << "after a rest:\n" << Difference(before, rested);
  expected += "\xc3\x86!\r";
  pty.Send("\xc3\x86\r");
  EXPECT_TRUE(other.Received(expected)) << other.Escaped();
  ASSERT_EQ(kill(wedge.pid(), SIGTERM), 0);
  EXPECT_EQ(wedge.WaitExit(10s), 130) << ReadAll(dir + "/said");
  const std::string after = Keymap();
  EXPECT_TRUE(after == before) << "after the wedge ended:\n" << Difference(before, after);
  EXPECT_EQ(ReadAll(dir + "/said"), "");
  fs::remove_all(dir);
}

// Loaded only when the mode starts: a library that cannot be loaded refuses the mode with a
// text that names it and its package (what error 60 says).
TEST(XTypingLibraries, ALibraryThatCannotBeLoadedIsNamedWithItsPackage) {
  char tmpl[] = "/tmp/porvane2-x-libraries-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  struct Case {
    const char* soname;
    const char* package;
  } cases[] = {{"libXtst.so.6", "libxtst6"}, {"libxkbcommon.so.0", "libxkbcommon0"}};
  for (const Case& c : cases) {
    std::ofstream(dir + "/" + c.soname) << "not a shared library\n";
    const ToolResult typer =
        RunTool({kHelpers + "x_typing_typer", "x"}, {"LD_LIBRARY_PATH=" + dir}, 20s);
    EXPECT_EQ(typer.exitCode, 3) << typer.output;
    for (const std::string& part :
         {std::string(c.soname) + " cannot be loaded", std::string("package ") + c.package,
          std::string("switch SendKeyStrokes off")}) {
      EXPECT_NE(typer.output.find(part), std::string::npos) << part << " in: " << typer.output;
    }
    // The wedge cannot type either (status 5), and says so in its own words.
    const ToolResult wedge = RunTool({kWedge, "wedge", "/dev/null"},
                                     {"LD_LIBRARY_PATH=" + dir, "WAYLAND_DISPLAY="}, 20s);
    EXPECT_EQ(wedge.exitCode, 5) << wedge.output;
    EXPECT_NE(wedge.output.find(std::string("package ") + c.package), std::string::npos)
        << wedge.output;
    EXPECT_EQ(wedge.output.find("SendKeyStrokes"), std::string::npos) << wedge.output;
    fs::remove(dir + "/" + c.soname);
  }
  fs::remove_all(dir);

  void* address = nullptr;
  std::string why;
  EXPECT_FALSE(LoadSharedLibrary("libXtst.so.6", "libxtst6", {{"XTestNoSuchCall", &address}}, why));
  EXPECT_NE(why.find("libXtst.so.6 has no XTestNoSuchCall"), std::string::npos) << why;
}

}  // namespace
