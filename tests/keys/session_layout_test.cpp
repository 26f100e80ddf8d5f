// Where the session's layout names come from: the XKB_DEFAULT_* variables, else the system's
// keyboard settings, else evdev/pc105/us.
#include "platform/keys/session_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// Gives SessionLayoutNames a map in place of the environment and a file in a temporary directory
// in place of the system's, so the host's own settings cannot change a result. A test writes the
// file, fills env_ as needed and calls Read. SetUp makes only the directory: until WriteFile runs
// there is no file.
class SessionLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/porvane-layout-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    file_ = dir_ + "/keyboard";
  }
  void TearDown() override {
    // rmdir takes only an empty directory, so the file goes first.
    std::remove(file_.c_str());
    rmdir(dir_.c_str());
  }
  void WriteFile(const std::string& text) { std::ofstream(file_) << text; }
  LayoutNames Read() const {
    return SessionLayoutNames(
        [this](const char* name) -> const char* {
          // Like getenv: null for a variable not set, "" for one set to nothing.
          const auto it = env_.find(name);
          return it == env_.end() ? nullptr : it->second.c_str();
        },
        file_);
  }

  std::string dir_, file_;
  std::map<std::string, std::string> env_;
};

TEST_F(SessionLayoutTest, TheSystemSettingsFile) {
  // Covers a comment, both kinds of quotes, leading blanks, a CR before the line end and a key
  // that is not about the layout.
  WriteFile(
      "# KEYBOARD CONFIGURATION FILE\n"
      "XKBMODEL=\"pc104\"\n"
      "XKBLAYOUT=\"de\"\n"
      "XKBVARIANT='nodeadkeys'\n"
      "  XKBOPTIONS=\"lv3:ralt_switch\"\r\n"
      "BACKSPACE=\"guess\"\n");
  const LayoutNames names = Read();
  EXPECT_EQ(names.rules, "evdev");
  EXPECT_EQ(names.model, "pc104");
  EXPECT_EQ(names.layout, "de");
  EXPECT_EQ(names.variant, "nodeadkeys");
  EXPECT_EQ(names.options, "lv3:ralt_switch");
  EXPECT_EQ(names.source, file_);
}

// The variables are taken whole: the file's variant belongs to the file's layout.
TEST_F(SessionLayoutTest, TheVariablesBeforeTheFile) {
  WriteFile("XKBLAYOUT=de\nXKBVARIANT=nodeadkeys\n");
  env_["XKB_DEFAULT_LAYOUT"] = "fr";
  env_["XKB_DEFAULT_VARIANT"] = "";
  const LayoutNames names = Read();
  EXPECT_EQ(names.layout, "fr");
  EXPECT_EQ(names.variant, "");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.source, "the XKB_DEFAULT_* variables");
}

TEST_F(SessionLayoutTest, NeitherNamesOneThenUs) {
  WriteFile("XKBLAYOUT=\"\"\n# nothing else\n");
  // Set but empty names no layout, in the variable as in the file.
  env_["XKB_DEFAULT_LAYOUT"] = "";
  const LayoutNames names = Read();
  EXPECT_EQ(names.layout, "us");
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.source, "the default");
  // A file that is not there must end in the same default.
  std::remove(file_.c_str());
  EXPECT_EQ(Read().layout, "us");
}

}  // namespace
