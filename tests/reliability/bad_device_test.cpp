// A Device that is not a usable serial port: each gives its own error number and a text that
// says what is wrong, opens nothing, holds nothing, and changes neither the control nor the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "child_process.h"
#include "control_fixture.h"
#include "device/control_engine.h"
#include "platform/win/codepage.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Stands for the path of the fixture's own pty master (/proc/self/fd/<master>).
constexpr const char* kPtyMaster = "<pty master>";

struct BadDevice {
  const char* name;
  const char* path;  // under the test's own directory; absolute when it starts with '/'
  LONG number;
  const char16_t* says;
};

void PrintTo(const BadDevice& c, std::ostream* os) {
  *os << c.path;
}

const BadDevice kBadDevices[] = {
    {"Missing", "no-such-port", engine_error::kDeviceNotFound, u"was not found"},
    {"DanglingLink", "dangling", engine_error::kDeviceNotFound, u"was not found"},
    {"Directory", "a-directory", engine_error::kNotASerialPort, u"is not a serial port"},
    {"RegularFile", "a-file", engine_error::kNotASerialPort, u"is not a serial port"},
    {"DevNull", "/dev/null", engine_error::kNotASerialPort, u"is not a serial port"},
    {"Fifo", "a-fifo", engine_error::kNotASerialPort, u"is not a serial port"},
    {"SymbolicLinkLoop", "loop-a", engine_error::kOpenFailed, u"symbolic links"},
    // A terminal, but the master side of a pseudo-terminal: no device is behind it.
    {"PtyMultiplexer", "/dev/ptmx", engine_error::kNotASerialPort,
     u"master side of a pseudo-terminal"},
    {"PtyMasterOfTheTest", kPtyMaster, engine_error::kNotASerialPort,
     u"master side of a pseudo-terminal"},
};

class BadDeviceTable : public ControlOnPty, public testing::WithParamInterface<BadDevice> {
 protected:
  void SetUp() override {
    ControlOnPty::SetUp();
    char tmpl[] = "/tmp/porvane-rel-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directory(dir / "a-directory");
    std::ofstream(dir / "a-file") << "keep me";
    ASSERT_EQ(mkfifo((dir / "a-fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "none", dir / "dangling");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
  }
  void TearDown() override {
    fs::remove_all(dir);
    ControlOnPty::TearDown();
  }
  // Opens on another thread, so a device whose open blocks fails the test instead of hanging it.
  LONG OpenWithin(milliseconds limit, const std::string& path) {
    auto opened = std::async(std::launch::async, [&] { return control->Open(); });
    if (opened.wait_for(limit) == std::future_status::timeout) {
      ADD_FAILURE() << "Open blocked on " << path;
      const int other = open(path.c_str(), O_RDWR | O_NONBLOCK);  // lets a FIFO's open go on
      const LONG rc = opened.get();
      if (other >= 0) close(other);
      return rc;
    }
    return opened.get();
  }
  fs::path dir;
};

TEST_P(BadDeviceTable, RefusedWithItsErrorAndNothingChanged) {
  const BadDevice& c = GetParam();
  const std::string path = c.path == kPtyMaster ? "/proc/self/fd/" + std::to_string(pty.master)
                           : c.path[0] == '/'   ? c.path
                                                : (dir / c.path).string();
  SetInt(dispid::IOType, kIOTypeSerial);
  SetText(dispid::Device, AnsiToWide(path));
  const LONG rc = OpenWithin(milliseconds(3000), path);
  EXPECT_EQ(rc, c.number) << Narrow(ErrorText(rc));
  const std::u16string text = ErrorText(rc);
  EXPECT_TRUE(Contains(text, c.says)) << Narrow(text);
  EXPECT_TRUE(Contains(text, AnsiToWide(path)))
      << "the text does not name the device: " << Narrow(text);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Text(dispid::Device), AnsiToWide(path));
  EXPECT_TRUE(loop.events.empty());
  EXPECT_EQ(loop.WatchCount(), 0u);
  std::ifstream file(dir / "a-file");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Reliability, BadDeviceTable, testing::ValuesIn(kBadDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// Open run as nobody on `device`; reports "number|text".
std::string OpenAsNobody(const std::u16string& device) {
  ControlEngine engine;
  EngineSettings s;
  s.device = device;
  engine.Configure(s);
  const LONG rc = engine.Open();
  return std::to_string(rc) + "|" + WideToAnsi(engine.TranslateErrorNo(rc));
}

class Unprivileged : public ControlOnPty {
 protected:
  void SetUp() override {
    ControlOnPty::SetUp();
    if (!IsRoot()) GTEST_SKIP() << "needs root to drop to the user nobody for this case";
  }
  void ExpectRefusedAsNobody(LONG number, const char* says) {
    const ChildOutcome out = RunAsNobody([&] { return OpenAsNobody(pty.Device()); });
    if (!out.ran) GTEST_SKIP() << "could not run as nobody: " << out.report;
    EXPECT_EQ(out.report.substr(0, out.report.find('|')), std::to_string(number)) << out.report;
    EXPECT_NE(out.report.find(says), std::string::npos) << out.report;
    EXPECT_NE(out.report.find(pty.slavePath), std::string::npos) << out.report;
  }
};

TEST_F(Unprivileged, PortWithoutPermissionSaysSoAndHowToGetIt) {
  ASSERT_EQ(chmod(pty.slavePath.c_str(), 0600), 0);
  ExpectRefusedAsNobody(engine_error::kPermissionDenied, "dialout");
}

TEST_F(Unprivileged, PortHeldExclusivelyByAnotherOpenerIsInUse) {
  OpenPty();                                         // sets TIOCEXCL and takes the lock
  ASSERT_EQ(chmod(pty.slavePath.c_str(), 0666), 0);  // so only the exclusive hold stops nobody
  // Refused by the open itself (TIOCEXCL answers EBUSY), before the lock is even tried.
  ExpectRefusedAsNobody(engine_error::kDeviceInUse,
                        "in use by another program (Device or resource busy)");
  // The holder is untouched: still open, still receiving.
  EXPECT_TRUE(IsOpen());
  pty.Send("still here");
  LONG rc = -1;
  EXPECT_EQ(ReadText(10, 1000, rc), u"still here");
  EXPECT_EQ(rc, engine_error::kOk);
}

}  // namespace
