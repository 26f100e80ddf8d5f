// A real Wayland desktop in the test machine (sway, as tests/vm/wayland-session starts it) with a
// native Wayland client (wev, which prints every key it receives): the uinput keyboard's keys
// arrive there as the text typed, in us, de and fr, and as fast as the wedge must type.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

  static std::string session_;
  std::string layout_ = "us", wevLog_;
  pid_t wevPid_ = 0;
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

}  // namespace
