// A user's whole session with the built program and the simulated device, on a private X
// server, driven only through it as a user would: pick the device in the settings dialog, open,
// read, write, listen, key-stroke mode, close, and close the window. The outcome is read from
// the message boxes' titles, the device's log of what it received, the pixels of the lists and
// the exit code. A screenshot of each step is kept when the test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Where the window's components are, in its client coordinates (the stored layout, with a group
// box's children offset by the group's position).
struct Rect {
  int x, y, w, h;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};
constexpr Rect kBtnSettings{16, 66, 217, 25};
constexpr Rect kBtnOpen{16, 100, 105, 25};
constexpr Rect kBtnClose{128, 100, 105, 25};
constexpr Rect kBtnRead{16, 163, 105, 32};
constexpr Rect kBtnWrite{8 + 8, 140 + 62, 105, 33};
constexpr Rect kBtnStartListen{16, 286, 217, 25};
constexpr Rect kBtnStopListen{16, 318, 217, 25};
constexpr Rect kLbData{248, 286, 233, 57};
constexpr Rect kChkKeyStroke{248, 388, 217, 17};
constexpr Rect kLbKeyStrData{8 + 240, 370 + 48, 233, 59};

constexpr const char* kMainTitle = "^Porvane2 Sample Application$";
// Room to close each key-stroke box (with its screenshot) and to uncheck the box before the next
// line: a click while a modal box is up is rightly ignored.
constexpr long kScanIntervalMs = 2500;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UserSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/porvane2-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    runtimeDir_ = dir_ + "/run";
    fs::create_directory(runtimeDir_);
    fs::permissions(runtimeDir_, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(dir_ + "/steps");
    devicePath_ = runtimeDir_ + "/porvane2/sim0";
    receivedLog_ = dir_ + "/received.log";

    x_ = std::make_unique<XDisplay>(dir_ + "/xvfb.log");
    ASSERT_TRUE(x_->ok()) << x_->error();
    env_ = {x_->Env(), "XDG_RUNTIME_DIR=" + runtimeDir_, "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  }

  void TearDown() override {
    // Whatever happened, nothing started here outlives the test.
    if (program_) program_->Stop();
    if (sim_) sim_->Stop();
    x_.reset();
    if (HasFailure()) {
      std::cout << "The session's screenshots and logs are kept in " << dir_ << "\n"
                << "program output:\n"
                << ReadAll(dir_ + "/program.log") << "device output:\n"
                << ReadAll(dir_ + "/sim.log");
    } else {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }

  void StartDevice() {
    sim_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{PORVANE_BINARY_DIR "/porvane2-sim", "--interval",
                                 std::to_string(kScanIntervalMs), "--log", receivedLog_},
        env_, dir_ + "/sim.log");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(devicePath_) && sim_->Running() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(devicePath_)) << "the device did not link its port at " << devicePath_;
  }

  void StartProgram() {
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{PORVANE_BINARY_DIR "/porvane2-sample"}, env_,
        dir_ + "/program.log");
    main_ = x_->WaitWindow(kMainTitle);
    ASSERT_FALSE(main_.empty()) << "the main window did not appear";
  }

  // Every step leaves a screenshot, numbered in order.
  void Shot(const std::string& step) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shots_);
    EXPECT_EQ(x_->Screenshot(dir_ + "/steps/" + name + step + ".png"), "");
  }

  void Click(const Rect& r) { ASSERT_EQ(x_->Click(main_, r.cx(), r.cy()), ""); }

  // Waits for a message box by its title, keeps a screenshot, closes it with Enter as a user
  // would and gives the focus back to the main window, as a window manager would.
  void CloseBox(const std::string& title, const std::string& step) {
    const std::string regex = "^" + title + "$";
    // Each box is a window of its own; the one closed last may still be going away.
    const std::string box = x_->WaitNewWindow(regex, lastBox_);
    ASSERT_FALSE(box.empty()) << "no message box \"" << title << "\" at step " << step
                              << "; boxes shown: Error=" << x_->Windows("^Error").size();
    Shot(step);
    ASSERT_EQ(x_->Keys(box, {"Return"}), "");
    ASSERT_TRUE(x_->WaitGone(regex, box)) << "Enter did not close \"" << title << "\"";
    lastBox_ = box;
    ASSERT_EQ(x_->Focus(main_), "");
  }

  void ExpectNoBox(const char* step) {
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(x_->Windows("^Error").empty()) << "an error box after " << step;
  }

  std::string Pixels(const Rect& r) { return x_->Pixels(main_, r.x, r.y, r.w, r.h); }

  // True once the rectangle no longer shows `before`.
  bool WaitChanged(const Rect& r, const std::string& before, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      if (Pixels(r) != before) return true;
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  std::string dir_, runtimeDir_, devicePath_, receivedLog_;
  std::vector<std::string> env_;
  std::unique_ptr<XDisplay> x_;
  std::unique_ptr<ChildProcess> sim_, program_;
  std::string main_, lastBox_;
  int shots_ = 0;
};

TEST_F(UserSession, SettingsOpenReadWriteListenKeyStrokesCloseAndQuit) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  Shot("started");
  // The desktop knows the window by the program's own class.
  const std::vector<std::string> ofClass = x_->WindowsOfClass("^porvane2-sample$");
  EXPECT_NE(std::find(ofClass.begin(), ofClass.end(), main_), ofClass.end());

  // Communication Settings: the Device field has the focus; type the device's path, Enter is OK.
  ASSERT_NO_FATAL_FAILURE(Click(kBtnSettings));
  const std::string dialog = x_->WaitWindow("^Communication Settings$");
  ASSERT_FALSE(dialog.empty()) << "the settings dialog did not open";
  ASSERT_EQ(x_->Keys(dialog, {"ctrl+a"}), "");
  ASSERT_EQ(x_->Type(dialog, devicePath_), "");
  Shot("settings-device-typed");
  ASSERT_EQ(x_->Keys(dialog, {"Return"}), "");
  ASSERT_TRUE(x_->WaitGone("^Communication Settings$")) << "OK did not close the dialog";
  ASSERT_EQ(x_->Focus(main_), "");

  ASSERT_NO_FATAL_FAILURE(Click(kBtnOpen));
  ExpectNoBox("Open Device");
  Shot("opened");

  // Settings are refused while the device is open; the box has the system's default title.
  ASSERT_NO_FATAL_FAILURE(Click(kBtnSettings));
  ASSERT_NO_FATAL_FAILURE(CloseBox("Error", "settings-refused-while-open"));

  // Read with the stored 3000 ms: the scanner lines that came meanwhile.
  ASSERT_NO_FATAL_FAILURE(Click(kBtnRead));
  ASSERT_NO_FATAL_FAILURE(CloseBox("Success", "read"));

  // Write the stored text; the device receives exactly its 27 bytes.
  ASSERT_NO_FATAL_FAILURE(Click(kBtnWrite));
  ASSERT_NO_FATAL_FAILURE(CloseBox("Success", "written"));
  EXPECT_EQ(ReadAll(receivedLog_), "Enter your data to write...");

  // Listen mode: the scanner lines arrive in lbData; after Disable nothing more does.
  const std::string dataBefore = Pixels(kLbData);
  ASSERT_FALSE(dataBefore.empty()) << "cannot read the window's pixels";
  ASSERT_NO_FATAL_FAILURE(Click(kBtnStartListen));
  EXPECT_TRUE(WaitChanged(kLbData, dataBefore, 10s)) << "no block reached lbData";
  ExpectNoBox("Enable OnData Event");
  Shot("listening");
  ASSERT_NO_FATAL_FAILURE(Click(kBtnStopListen));
  ExpectNoBox("Disable OnData Event");
  const std::string dataStopped = Pixels(kLbData);
  std::this_thread::sleep_for(std::chrono::milliseconds(kScanIntervalMs + 500));
  EXPECT_EQ(Pixels(kLbData), dataStopped) << "blocks still arrive after Disable OnData Event";
  Shot("listen-stopped");

  // Key-stroke mode: each line is typed into editKeyStroke and its carriage return presses the
  // default button, whose box comes up; the lines move into lbKeyStrData.
  const std::string keyListBefore = Pixels(kLbKeyStrData);
  ASSERT_NO_FATAL_FAILURE(Click(kChkKeyStroke));
  ASSERT_NO_FATAL_FAILURE(CloseBox("CR hit the button", "key-stroke-1"));
  ASSERT_NO_FATAL_FAILURE(CloseBox("CR hit the button", "key-stroke-2"));
  EXPECT_TRUE(WaitChanged(kLbKeyStrData, keyListBefore, 3s)) << "lbKeyStrData stayed empty";
  ASSERT_NO_FATAL_FAILURE(Click(kChkKeyStroke));  // off: stops listening and closes
  ExpectNoBox("unchecking key-stroke mode");
  std::this_thread::sleep_for(std::chrono::milliseconds(kScanIntervalMs + 500));
  EXPECT_TRUE(x_->Windows("^CR hit the button$").empty()) << "typing goes on after unchecking";
  Shot("key-stroke-off");

  ASSERT_NO_FATAL_FAILURE(Click(kBtnClose));
  ExpectNoBox("Close Device");
  Shot("closed");

  // The window's close button, as a window manager sends it.
  const ToolResult closed =
      RunTool({PORVANE_BINARY_DIR "/tests/e2e_close_window", main_}, {x_->Env()});
  ASSERT_EQ(closed.exitCode, 0) << closed.output;
  EXPECT_EQ(program_->WaitExit(10s), 0) << "the program did not end with 0 after its window closed";

  // The device saw only the written text, and stops cleanly.
  EXPECT_EQ(ReadAll(receivedLog_), "Enter your data to write...");
  ASSERT_TRUE(sim_->Running()) << "the device died during the session";
  kill(sim_->pid(), SIGTERM);
  EXPECT_EQ(sim_->WaitExit(5s), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(devicePath_))) << "the device left its link";
}

}  // namespace
