// A real Wayland desktop in the test machine (sway, as tests/vm/wayland-session starts it) with a
// native Wayland client (wev, which prints every key it receives): the uinput keyboard's keys
// arrive there as the text typed, in us, de and fr, and as fast as the wedge must type; our
// program, under sway's XWayland, types what its device sends into that client, not into itself;
// and so does porvane2 wedge, with no window.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/keys/uinput_keyboard.h"
#include "vm/guest/event_node.h"

namespace {

using namespace std::chrono_literals;

// The host's root is read-only in the machine: logs go to its own /tmp.
const std::string kDir = "/tmp/wayland-session";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The text a wev log shows typed: each pressed key's characters, Return and Tab as themselves.
std::string TypedInWev(const std::string& log) {
  std::string text;
  bool pressed = false;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    if (line.find("wl_keyboard] key:") != std::string::npos) {
      pressed = line.find("(pressed)") != std::string::npos;
      continue;
    }
    const auto sym = line.find("sym: ");
    if (sym == std::string::npos || !pressed) continue;
    pressed = false;
    if (line.compare(sym + 5, 7, "Return ") == 0) {
      text += '\r';
    } else if (line.compare(sym + 5, 4, "Tab ") == 0) {
      text += '\t';
    } else if (const auto u = line.find("utf8: '"); u != std::string::npos) {
      text += line.substr(u + 7, line.rfind('\'') - (u + 7));
    }
  }
  return text;
}

class WaylandSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The session's user writes its clients' logs here too.
    std::system(("mkdir -p " + kDir + " && chmod 1777 " + kDir).c_str());
    const std::string vars = Output(PORVANE_SOURCE_DIR "/tests/vm/wayland-session " + kDir);
    for (std::size_t at = 0; at < vars.size();) {
      const std::size_t end = vars.find('\n', at);
      session_ += " " + vars.substr(at, end - at);
      at = end == std::string::npos ? vars.size() : end + 1;
    }
  }

  void SetUp() override {
    ASSERT_NE(session_.find("WAYLAND_DISPLAY="), std::string::npos)
        << "the session did not start:\n"
        << ReadAll(kDir + "/sway.log");
  }
  void TearDown() override {
    if (wevPid_ > 0) kill(wevPid_, SIGTERM);
    if (programPid_ > 0) kill(programPid_, SIGTERM);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (HasFailure()) std::cout << "sway's log:\n" << ReadAll(kDir + "/sway.log").substr(0, 4000);
  }

  // A command run as the session's user, in the session.
  static std::string AsUser(const std::string& command) {
    return "setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp" + session_ + " " +
           command;
  }

  void SetLayout(const std::string& layout) {
    Output(AsUser("swaymsg input type:keyboard xkb_layout " + layout));
    layout_ = layout;
  }

  // Starts wev and waits until its window is up (focused, as sway focuses a new window). Its
  // keyboard comes with the first keyboard the seat has: the uinput one.
  void StartWev() {
    wevLog_ = kDir + "/wev-" + layout_ + ".log";
    std::remove(wevLog_.c_str());
    // Line by line, so that the log shows each key as it comes.
    const std::string command = AsUser("sh -c 'stdbuf -oL wev >" + wevLog_ + " 2>&1 & echo $!'");
    const std::string pid = Output(command);
    wevPid_ = std::atoi(pid.c_str());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ReadAll(wevLog_).find("configure") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(ReadAll(wevLog_).find("configure"), std::string::npos)
        << "wev's window did not come up: " << command << " gave " << pid << "\n"
        << ReadAll(wevLog_) << Output("ls -la " + kDir + "; ps ax");
  }

  // Types `text` through the uinput keyboard with the session's layout; returns what wev
  // received once it stops growing, and the typist's report.
  std::string TypeIntoWev(const std::string& text, std::string& report) {
    const std::string file = kDir + "/text-" + layout_;
    std::ofstream(file, std::ios::binary) << text;
    report = Output("XKB_DEFAULT_LAYOUT=" + layout_ +
                    " " PORVANE_BINARY_DIR "/tests/vm/vm_type_keys " + file + " 2>&1");
    std::string received, before;
    auto still = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - still < 3s && received.size() < text.size()) {
      std::this_thread::sleep_for(100ms);
      received = TypedInWev(ReadAll(wevLog_));
      if (received != before) still = std::chrono::steady_clock::now();
      before = received;
    }
    return received;
  }

  // A pseudo-terminal as the serial device (the test writes to master_), which the session's
  // user may open by its name, devicePort_.
  void OpenDevicePty() {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    devicePort_ = ttyname(slave_);
    ASSERT_EQ(chown(devicePort_.c_str(), 65534, 65534), 0);
  }
  // The device sends `text`; what wev received once `size` characters came (20 s at most).
  std::string DeviceSendsIntoWev(const std::string& text, std::size_t size) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (received.size() < size && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      received = TypedInWev(ReadAll(wevLog_));
    }
    return received;
  }

  // A command run as the session's user against the session's XWayland display.
  // The display sway's XWayland listens on.
  static std::string XDisplay() {
    const std::string n = Output("ls /tmp/.X11-unix | sed -n 's/^X//p' | head -n 1");
    return "DISPLAY=:" + n.substr(0, n.find('\n'));
  }
  static std::string InX(const std::string& command) {
    return Output(AsUser(XDisplay() + " " + command + " 2>&1"));
  }

  // The id of a visible X window whose title matches, once it is there; empty after 20 s.
  static std::string WaitXWindow(const std::string& titleRegex) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      std::string id = InX("xdotool search --onlyvisible --name '" + titleRegex + "'");
      if (!id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
        return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
  }

  // A checksum of a rectangle of the window's pixels, read back from XWayland.
  static std::string Pixels(const std::string& window, int x, int y, int w, int h) {
    return InX("import -silent -window " + window + " -crop " + std::to_string(w) + "x" +
               std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
               " +repage rgb:- | md5sum");
  }

  static std::string session_;
  std::string layout_ = "us", wevLog_, devicePort_;
  pid_t wevPid_ = 0, programPid_ = 0;
  int master_ = -1, slave_ = -1;
};

std::string WaylandSession::session_;

// Characters on every level of each layout, Return and Tab.
TEST_F(WaylandSession, ANativeClientReceivesTheTextExactlyInEachLayout) {
  struct Case {
    const char* layout;
    const char* text;
  };
  const Case cases[] = {
      {"us", "Hello, World! ~`@#$%^&*()_+{}|:\"<>?\r\tcolumn 1234567890-=[]\\;',./\r"},
      {"de",
       "Gr\xc3\xbc\xc3\x9f"
       "e! @\xe2\x82\xac \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x84\xc3\x96\xc3\x9c "
       "{[]}\\|<> \xc2\xb5 \xc2\xb2\xc2\xb3 zY\r\tEnde\r"},
      {"fr",
       "\xc3\xa9t\xc3\xa9 \xc3\xa0 l'\xc3\xa9"
       "cole: 1234567890 @#{[|\\]} \xe2\x82\xac "
       "\xc3\xb9 \xc2\xb5 aqAQwzWZ m;M\r\tfin\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    SetLayout(c.layout);
    ASSERT_NO_FATAL_FAILURE(StartWev());
    std::string report;
    const std::string received = TypeIntoWev(c.text, report);
    EXPECT_EQ(received, c.text) << report;
    EXPECT_NE(report.find("(0 lacking)"), std::string::npos) << report;
    kill(wevPid_, SIGTERM);
    wevPid_ = 0;
  }
}

// 20,000 characters into the native client: none lost. How fast is printed, not judged: an
// emulated machine on a shared host is no place for a timed assertion.
TEST_F(WaylandSession, TwentyThousandCharactersIntoANativeClientNoneLost) {
  SetLayout("de");
  ASSERT_NO_FATAL_FAILURE(StartWev());
  std::string text;
  for (int line = 0; text.size() < 20000; ++line) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "SCAN %06d Ab@z\r", line);
    text += buffer;
  }
  std::string report;
  const std::string received = TypeIntoWev(text, report);
  EXPECT_EQ(received.size(), text.size()) << report;
  const auto differ = std::mismatch(text.begin(), text.end(), received.begin(), received.end());
  EXPECT_TRUE(received == text) << "first difference at " << differ.first - text.begin();
  double seconds = 0;
  std::sscanf(report.c_str() + report.find(" in ") + 4, "%lf", &seconds);
  const double rate = text.size() / seconds;
  std::printf("porvane-vm: into wev under sway: %zu characters in %.2f s, %.0f characters/s\n",
              text.size(), seconds, rate);
}

// Our program under XWayland listens in key-stroke mode to a serial device (a pseudo-terminal the
// test writes to, picked in the settings dialog) while the native client has the focus: the
// client receives each block exactly, and our window nothing.
TEST_F(WaylandSession, OurProgramUnderXWaylandTypesIntoTheFocusedNativeClientAndNotItself) {
  ASSERT_NO_FATAL_FAILURE(OpenDevicePty());

  SetLayout("us");
  const std::string log = kDir + "/program.log";
  // A copy in the machine's own /tmp: the build may sit where the session's user cannot read
  // (a clone in /root); the program carries its own libraries.
  const std::string program = "/tmp/porvane2-sample";
  std::filesystem::copy_file(PORVANE_BINARY_DIR "/porvane2-sample", program,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  programPid_ = std::atoi(Output(AsUser(XDisplay() + " XKB_DEFAULT_LAYOUT=us LANG=C.UTF-8 sh -c '" +
                                        program + " >" + log + " 2>&1 & echo $!'"))
                              .c_str());
  const std::string main = WaitXWindow("^Porvane2 Sample Application$");
  ASSERT_FALSE(main.empty()) << "our window did not come up under XWayland:\n" << ReadAll(log);
  const auto click = [&](const std::string& window, int x, int y) {
    return InX("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
               std::to_string(y) + " click 1");
  };

  // Communication Settings (its Device field has the focus): the pseudo-terminal, then OK.
  click(main, 16 + 108, 66 + 12);
  const std::string dialog = WaitXWindow("^Communication Settings$");
  ASSERT_FALSE(dialog.empty()) << "the settings dialog did not open";
  InX("xdotool windowfocus --sync " + dialog + " key --delay 30 ctrl+a type --delay 10 '" +
      devicePort_ + "'");
  InX("xdotool windowfocus --sync " + dialog + " key --delay 30 Return");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(InX("xdotool search --onlyvisible --name '^Communication Settings$'").empty())
      << "OK did not close the dialog";

  // Key-stroke mode on: the device is opened and listened to.
  click(main, 248 + 8, 388 + 8);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(InX("xdotool search --onlyvisible --name '^Error$'").empty())
      << "key-stroke mode refused:\n"
      << ReadAll(log);

  // The native client comes up and takes the focus; then the device sends its lines.
  ASSERT_NO_FATAL_FAILURE(StartWev());
  std::this_thread::sleep_for(1s);
  // Read once our window has lost the focus (and its field the cursor).
  const std::string editBefore = Pixels(main, 24, 420, 209, 21);
  const std::string listBefore = Pixels(main, 8 + 240, 370 + 48, 233, 59);
  // An empty readback (md5 of nothing) would prove nothing.
  ASSERT_NE(editBefore.rfind("d41d8cd98f00b204e9800998ecf8427e", 0), 0u)
      << "cannot read our window";
  const std::string text = "Hello, World! 0123456789 ~@#$%^&*()\rSCAN 000002\tend\r";
  EXPECT_EQ(DeviceSendsIntoWev(text, text.size()), text) << "program's output:\n" << ReadAll(log);

  // Our window received nothing: no carriage return pressed its button, its field and its list
  // show what they showed before.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(InX("xdotool search --onlyvisible --name '^CR hit the button$'").empty())
      << "a carriage return reached our window";
  EXPECT_EQ(Pixels(main, 24, 420, 209, 21), editBefore) << "text reached editKeyStroke";
  EXPECT_EQ(Pixels(main, 8 + 240, 370 + 48, 233, 59), listBefore) << "lbKeyStrData changed";
}

// How many keys a wev log shows pressed and not released since.
int KeysHeldInWev(const std::string& log) {
  int held = 0;
  for (std::size_t at = log.find("wl_keyboard] key:"); at != std::string::npos;
       at = log.find("wl_keyboard] key:", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find("(pressed)") != std::string::npos) ++held;
    if (line.find("(released)") != std::string::npos) --held;
  }
  return held;
}

// porvane2 wedge, run in the session as its user, with no window: each block a serial device
// (a pseudo-terminal) sends is typed with prefix and postfix, on the session's layout (AltGr's
// level and letters only German has among them), into the focused native client, which receives
// exactly that text with every key released.
TEST_F(WaylandSession, TheWedgeCommandTypesEachBlockIntoTheFocusedNativeClient) {
  ASSERT_NO_FATAL_FAILURE(OpenDevicePty());

  SetLayout("de");
  // A copy in the machine's own /tmp, with the library beside it, as for the window above.
  const std::string dir = "/tmp/porvane2-cli";
  std::filesystem::create_directories(dir);
  for (const char* file : {"porvane2", "libporvane2-engine.so.2"}) {
    std::filesystem::copy_file(
        std::filesystem::canonical(PORVANE_BINARY_DIR "/" + std::string(file)), dir + "/" + file,
        std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(chmod((dir + "/" + file).c_str(), 0755), 0);
  }
  const std::string log = kDir + "/wedge.log";
  programPid_ =
      std::atoi(Output(AsUser("XKB_DEFAULT_LAYOUT=de LANG=C.UTF-8 LD_LIBRARY_PATH=" + dir +
                              " sh -c '" + dir + "/porvane2 wedge " + devicePort_ +
                              " --prefix \"<\" --postfix \">\\r\" >" + log + " 2>&1 & echo $!'"))
                    .c_str());
  ASSERT_GT(programPid_, 0);
  // Its keyboard is up once the compositor has opened it.
  std::string node;
  const auto opened = std::chrono::steady_clock::now() + 30s;
  while ((node.empty() || !OpenedByAnother(node, programPid_)) &&
         std::chrono::steady_clock::now() < opened) {
    std::this_thread::sleep_for(50ms);
    if (node.empty()) node = EventNode(UinputKeyboard::kName);
  }
  ASSERT_TRUE(!node.empty() && OpenedByAnother(node, programPid_))
      << "sway did not open the wedge's keyboard " << node << ":\n"
      << ReadAll(log);

  // The native client comes up and takes the focus; then the device sends its scans.
  ASSERT_NO_FATAL_FAILURE(StartWev());
  std::this_thread::sleep_for(2s);  // its keyboard bound, as vm_type_keys waits
  const std::string scans =
      "4006381333931\rGr\xc3\xbc\xc3\x9f"
      "e @\xe2\x82\xac \xc3\x84\r";
  const std::string expected =
      "<4006381333931>\r<Gr\xc3\xbc\xc3\x9f"
      "e @\xe2\x82\xac \xc3\x84>\r";
  DeviceSendsIntoWev(scans, expected.size());
  std::this_thread::sleep_for(500ms);  // nothing more comes
  EXPECT_EQ(TypedInWev(ReadAll(wevLog_)), expected) << "the wedge said:\n" << ReadAll(log);
  EXPECT_EQ(KeysHeldInWev(ReadAll(wevLog_)), 0) << "a key was left pressed";

  // SIGTERM ends it, and its keyboard goes with it.
  ASSERT_EQ(kill(programPid_, SIGTERM), 0);
  programPid_ = 0;
  for (int i = 0; i < 300 && !EventNode(UinputKeyboard::kName).empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(EventNode(UinputKeyboard::kName), "") << "the wedge's keyboard outlived it";
}

}  // namespace
