// A user's text outside ASCII (a device name) comes back in a message the same through the
// control, in UTF-16, and through the library, in UTF-8, in a UTF-8 locale and in one that is
// not: the engine's UTF-8 text between them loses nothing. The name reaches the system as the
// locale's bytes, which the library is given as they are.
#include <gtest/gtest.h>
#include <porvane2/device.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>

#include "device/control_engine.h"
#include "device/engine_text.h"
#include "support/poll_loop.h"
#include "support/pty_pair.h"

namespace {

using namespace std::chrono_literals;

// A folder of the test's own with a link to the pty's slave side named `leaf`.
class NamedLink {
 public:
  NamedLink(const PtyPair& pty, const std::u16string& leaf) {
    char tmpl[] = "/tmp/porvane-text-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    name = ControlText(dir_) + u"/" + leaf;
    path = SystemText(name);
    if (dir_.empty() || symlink(pty.slavePath.c_str(), path.c_str()) != 0) path.clear();
  }
  ~NamedLink() {
    if (!path.empty()) unlink(path.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  std::u16string name;  // as the control is given it
  std::string path;     // its bytes, in the locale's character set

 private:
  std::string dir_;
};

struct UserTextCase {
  const char* name;
  const char* locale;
  const char16_t* leaf;  // the link's name
  bool opens;            // the device opens: its read times out; otherwise the open fails
  const char* says;      // in the message, after the device's name
};

const UserTextCase kCases[] = {
    {"MissingDevice", "C.UTF-8", u"p\u00f6rt-\u20ac", false, "-missing\" was not found"},
    {"ReadTimeout", "C.UTF-8", u"p\u00f6rt-\u20ac", true, "\" within 50 ms"},
    {"MissingDeviceInLatin1", "de_DE.iso88591", u"p\u00f6rt", false, "-missing\" was not found"},
    {"ReadTimeoutInLatin1", "de_DE.iso88591", u"p\u00f6rt", true, "\" within 50 ms"},
};

void PrintTo(const UserTextCase& c, std::ostream* os) {
  *os << c.name;
}

class UserText : public testing::TestWithParam<UserTextCase> {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C.UTF-8"); }
};

TEST_P(UserText, IsTheSameInTheControlAndTheLibrary) {
  const UserTextCase& c = GetParam();
  if (!std::setlocale(LC_ALL, c.locale)) GTEST_SKIP() << c.locale << " not installed";
  PtyPair pty;
  NamedLink link(pty, c.leaf);
  ASSERT_FALSE(link.path.empty());
  const std::u16string name = c.opens ? link.name : link.name + u"-missing";

  PollLoop loop;
  ControlEngine control(&loop);
  ControlSettings s;
  s.ioType = kIOTypeSerial;
  s.device = name;
  control.Configure(s);
  LONG rc = control.Open();
  std::u16string data;
  if (c.opens) {
    ASSERT_EQ(rc, engine_error::kOk) << EngineText(control.TranslateErrorNo(rc));
    rc = control.Read(1, 50, data);
  }
  ASSERT_NE(rc, engine_error::kOk);
  const std::u16string controlText = control.TranslateErrorNo(rc);
  control.Close();

  porvane2::Device library;
  porvane2::Settings settings;
  settings.connection = porvane2::SerialSettings{.device = SystemText(name)};
  library.configure(settings);
  std::error_code e = library.open();
  if (c.opens) {
    ASSERT_FALSE(e) << library.error_text(e);
    char byte;
    library.read(std::as_writable_bytes(std::span(&byte, 1)), 50ms, e);
  }
  ASSERT_TRUE(e);
  const std::string libraryText = library.error_text(e);

  EXPECT_NE(libraryText.find("\"" + EngineText(link.name) + c.says), std::string::npos)
      << libraryText;
  EXPECT_EQ(EngineText(controlText), libraryText);
  EXPECT_EQ(controlText, ControlText(libraryText));
}

INSTANTIATE_TEST_SUITE_P(Device, UserText, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
