// The simulated device driven by the control's engine, as the program drives it: opened by its
// link, echo through Write and Read, scanner lines as listen blocks, and the device going away
// while the engine holds its port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <thread>

#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "platform/win/codepage.h"
#include "support/poll_loop.h"
#include "tools/sim_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Adds user and system time of the test process as milliseconds: 1 s and 250000 us make 1250.
// RUSAGE_SELF leaves out child processes, so the simulated device's own work does not count here.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Joins a device process, an event loop and an engine on that loop. The engine keeps a pointer to
// `loop`, so it has to be destroyed first; both TearDown and the order of the members see to that.
class SimWithEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/porvane2-simengine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    link_ = dir_ + "/sim0";
    engine = std::make_unique<ControlEngine>(&loop);
  }
  void TearDown() override {
    // The engine goes while the device still runs, so teardown does not stage a disconnection; the
    // folder goes last, once the process that keeps its link there is gone.
    engine.reset();
    sim.reset();
    // With an error_code a failed removal is ignored instead of thrown out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // An interval of 0 turns the scanner lines off. A failed ASSERT leaves just this helper, so
  // tests call it inside ASSERT_NO_FATAL_FAILURE to stop as well.
  void StartSim(long intervalMs) {
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--link", link_, "--interval", std::to_string(intervalMs)});
    // The announcement is the sign that the link can be opened; going on before it would race the
    // child's start.
    ASSERT_EQ(sim->ReadStdoutLine(5s).value_or("<nothing>"),
              "porvane2-sim: simulated device at " + link_)
        << sim->ReadStderr(500ms);
  }

  // The link as Device, a carriage return as the block end, everything else the defaults.
  EngineSettings SimSettings() const {
    EngineSettings s;
    s.device = AnsiToWide(link_);
    // The delimiter is given as escape text: four characters, a backslash and x0d, not the
    // carriage return itself.
    s.delimiter = u"\\x0d";
    s.useDelimiter = true;
    s.includeDelimiter = true;
    // More than the longest text these tests expect, 28 characters with its carriage return, so it
    // is the delimiter that ends a block.
    s.noOfBytes = 30;
    return s;
  }

  // Settings go in before the port is opened. On failure the engine's own text for the code is
  // printed.
  void Open(const EngineSettings& s) {
    engine->Configure(s);
    const LONG rc = engine->Open();
    ASSERT_EQ(rc, engine_error::kOk) << WideToAnsi(engine->TranslateErrorNo(rc));
  }

  std::string dir_, link_;
  std::unique_ptr<SimProcess> sim;
  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

TEST_F(SimWithEngine, WriteThenReadGetsTheEcho) {
  ASSERT_NO_FATAL_FAILURE(StartSim(0));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  const std::u16string text = u"Enter your data to write...\r";
  // Starts at a value no successful write gives, so a Write that left it untouched would fail the
  // check below.
  LONG written = -1;
  ASSERT_EQ(engine->Write(static_cast<LONG>(text.size()), 3000, text.c_str(), written),
            engine_error::kOk);
  EXPECT_EQ(written, static_cast<LONG>(text.size()));
  std::u16string echo;
  // Asks for 100 characters though just 28 come back: the carriage return at the end of the text
  // finishes the read before the 3 s are up.
  ASSERT_EQ(engine->Read(100, 3000, echo), engine_error::kOk);
  EXPECT_EQ(echo, text);
  EXPECT_EQ(engine->BytesRead(), static_cast<LONG>(text.size()));
}

// A timeout is an ordinary result and not a loss of the port, so the engine must still be open
// afterwards. Interval 0 makes sure no scanner line ends the read early.
TEST_F(SimWithEngine, ReadWithNothingSentTimesOut) {
  ASSERT_NO_FATAL_FAILURE(StartSim(0));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  std::u16string data;
  EXPECT_EQ(engine->Read(100, 300, data), engine_error::kReadTimeout);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(engine->IsOpen());
}

struct ListenCase {
  const char* name;
  bool includeDelimiter;
  bool sendKeyStrokes;
  // What the first line must look like as a block; the test derives the later ones from
  // `includeDelimiter`.
  std::u16string firstBlock;
};

// GoogleTest calls this to show the parameter; PrintToString escapes the carriage return, which
// would otherwise garble the output.
void PrintTo(const ListenCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.firstBlock);
}

class SimListen : public SimWithEngine, public ::testing::WithParamInterface<ListenCase> {};

TEST_P(SimListen, ScannerLinesArriveAsBlocksInOrder) {
  const ListenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartSim(100));
  EngineSettings s = SimSettings();
  s.includeDelimiter = c.includeDelimiter;
  s.sendKeyStrokes = c.sendKeyStrokes;
  ASSERT_NO_FATAL_FAILURE(Open(s));
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  // Blocks are delivered while the loop runs. The test is for at least three because a further
  // line may come in before the condition is looked at again.
  ASSERT_TRUE(loop.RunUntil([&] { return loop.Events(EventKind::kData).size() >= 3; }, 5s))
      << "blocks received: " << loop.Events(EventKind::kData).size();
  const auto blocks = loop.Events(EventKind::kData);
  const std::u16string end = c.includeDelimiter ? u"\r" : u"";
  EXPECT_EQ(blocks[0].text, c.firstBlock);
  EXPECT_EQ(blocks[1].text, u"SCAN 000002" + end);
  EXPECT_EQ(blocks[2].text, u"SCAN 000003" + end);
  if (c.sendKeyStrokes) {
    // Typing comes on top of the data events and does not replace them: the blocks checked above
    // must have arrived in this mode too.
    ASSERT_GE(loop.typed.size(), 3u);
    EXPECT_EQ(loop.typed[0], c.firstBlock);
  } else {
    EXPECT_TRUE(loop.typed.empty());
  }
  EXPECT_EQ(engine->StopListen(), engine_error::kOk);
  EXPECT_EQ(engine->Close(), engine_error::kOk);
  // Stopping and closing on request must not be reported as an error, unlike the loss of the
  // device tested below.
  EXPECT_TRUE(loop.Events(EventKind::kError).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SimListen,
    ::testing::Values(ListenCase{"WithDelimiter", true, false, u"SCAN 000001\r"},
                      ListenCase{"WithoutDelimiter", false, false, u"SCAN 000001"},
                      ListenCase{"KeyStrokes", true, true, u"SCAN 000001\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimWithEngine, DeviceStoppingWhileListeningClosesTheEngine) {
  ASSERT_NO_FATAL_FAILURE(StartSim(100));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  // Waits for a first block so that listening is known to work before the device is taken away.
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kData).empty(); }, 5s));

  // The engine holding the port must not keep the device from stopping.
  ASSERT_EQ(kill(sim->pid(), SIGTERM), 0);
  // The loop is not run during this wait, so the engine gets no callback from it and still has the
  // port open while the device shuts down.
  EXPECT_EQ(sim->WaitExit(5s), 0);
  std::error_code ec;
  // symlink_status looks at the link itself. A plain exists would follow it and answer false for a
  // link whose target is gone, hiding the leftover.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_, ec))) << "link left behind";

  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }, 3s))
      << "the engine did not notice the device going away";
  const auto errors = loop.Events(EventKind::kError);
  // The loss is reported once, as an error, and the close event comes after it as the last event
  // of all.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, engine_error::kDisconnected);
  EXPECT_EQ(loop.events.back().kind, EventKind::kClose);
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_FALSE(engine->Listening());
  // A watch left on a dead descriptor can report ready over and over; the CPU check below would
  // show that as a busy loop.
  EXPECT_EQ(loop.WatchCount(), 0u);
  const std::string text = WideToAnsi(engine->TranslateErrorNo(engine_error::kDisconnected));
  EXPECT_NE(text.find(link_), std::string::npos) << text;

  const double cpu0 = CpuMs();
  loop.RunFor(300ms);
  // An idle loop uses next to no CPU in 300 ms, while a spinning one would use nearly all of it;
  // 100 ms lies well between.
  EXPECT_LT(CpuMs() - cpu0, 100.0) << "busy loop after the device went away";
  // Closing an engine that has already closed itself counts as success.
  EXPECT_EQ(engine->Close(), engine_error::kOk);
}

TEST_F(SimWithEngine, DeviceStoppingDuringAReadEndsTheRead) {
  ASSERT_NO_FATAL_FAILURE(StartSim(0));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  // The number is copied out so that the thread does not touch `sim` while the test uses it.
  const pid_t pid = sim->pid();
  std::thread stopper([pid] {
    std::this_thread::sleep_for(200ms);
    kill(pid, SIGTERM);
  });
  std::u16string data;
  const auto start = std::chrono::steady_clock::now();
  // The device stops after about 200 ms, far ahead of the 5 s timeout, so a return within 4 s can
  // be put down to the disconnection.
  const LONG rc = engine->Read(100, 5000, data);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Joined before any check that could leave the test: destroying a thread that is still joinable
  // ends the whole program.
  stopper.join();
  EXPECT_EQ(rc, engine_error::kDisconnected) << WideToAnsi(engine->TranslateErrorNo(rc));
  EXPECT_LT(waited, 4s) << "the read waited out its timeout on a device that was gone";
  EXPECT_EQ(sim->WaitExit(5s), 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }, 3s));
  EXPECT_FALSE(engine->IsOpen());
}

TEST_F(SimWithEngine, SecondDeviceOnTheSameLinkIsRefusedAndTheFirstKeepsServing) {
  ASSERT_NO_FATAL_FAILURE(StartSim(0));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  SimProcess second({"--link", link_});
  EXPECT_EQ(second.WaitExit(5s), 1);
  const std::string message = second.ReadStderr(1s);
  EXPECT_NE(message.find("already running at " + link_), std::string::npos) << message;

  const std::u16string text = u"still here\r";
  LONG written = 0;
  ASSERT_EQ(engine->Write(static_cast<LONG>(text.size()), 3000, text.c_str(), written),
            engine_error::kOk);
  std::u16string echo;
  ASSERT_EQ(engine->Read(100, 3000, echo), engine_error::kOk);
  EXPECT_EQ(echo, text);
}

TEST_F(SimWithEngine, SecondEngineOnTheHeldPortIsToldItIsInUse) {
  ASSERT_NO_FATAL_FAILURE(StartSim(0));
  ASSERT_NO_FATAL_FAILURE(Open(SimSettings()));
  // Declared before `other`, which points to it, and so destroyed after it.
  PollLoop otherLoop;
  ControlEngine other(&otherLoop);
  other.Configure(SimSettings());
  EXPECT_EQ(other.Open(), engine_error::kDeviceInUse)
      << WideToAnsi(other.TranslateErrorNo(engine_error::kDeviceInUse));
  // Once the first lets go, the port is free; the device serves the next client.
  ASSERT_EQ(engine->Close(), engine_error::kOk);
  // The same object is opened again without a new Configure: a refused Open keeps the settings and
  // does no lasting harm.
  ASSERT_EQ(other.Open(), engine_error::kOk);
  const std::u16string text = u"next\r";
  LONG written = 0;
  ASSERT_EQ(other.Write(static_cast<LONG>(text.size()), 3000, text.c_str(), written),
            engine_error::kOk);
  std::u16string echo;
  ASSERT_EQ(other.Read(100, 3000, echo), engine_error::kOk);
  EXPECT_EQ(echo, text);
}

}  // namespace
