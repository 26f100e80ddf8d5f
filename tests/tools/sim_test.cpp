// The simulated device, run as the built program and driven through its port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "ports/temp_dir.h"
#include "tools/pty_client.h"
#include "tools/sim_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives each test its own folder, so links, locks and logs of different tests cannot meet. The
// processes are locals of the tests and end before the folder is removed.
class SimTest : public ::testing::Test {
 protected:
  // Starts the device on `link_` and waits for it to say where its port is.
  std::unique_ptr<SimProcess> Start(std::vector<std::string> extraArgs = {}) {
    std::vector<std::string> args = {"--link", link_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    auto sim = std::make_unique<SimProcess>(args);
    auto line = sim->ReadStdoutLine(5s);
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After a
    // failure the caller still gets the process and goes on.
    EXPECT_EQ(line.value_or("<nothing>"), "porvane2-sim: simulated device at " + link_)
        << sim->ReadStderr(500ms);
    return sim;
  }

  // The two paths below are built from this member, so it must stay declared first.
  TempDir tempDir_;
  const std::string dir_ = tempDir_.path();
  const std::string link_ = dir_ + "/sim0";
};

TEST_F(SimTest, EchoesEveryByteValueUnchanged) {
  auto sim = Start({"--interval", "0"});
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
  // Every value, including the ones a cooked terminal would act on (^C, ^D, CR, NL, XON/XOFF).
  std::string all;
  // Starts with a zero byte; the string carries its length, so all 256 bytes are sent and
  // compared.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_TRUE(client.Write(all));
  // With interval 0 no scanner line can mix with the echo, so exact equality can be asked for.
  EXPECT_EQ(client.Read(all.size(), 3s), all);
}

TEST_F(SimTest, SendsScannerLinesCountingUp) {
  auto sim = Start({"--interval", "100"});
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
  const std::regex form("SCAN (\\d{6})\r");
  // Nothing is sent while nobody listens, so the first client hears the first line.
  for (long expected = 1; expected <= 3; ++expected) {
    // A timeout gives an empty string, which the pattern rejects, so a missing line fails here as
    // well as a malformed one.
    std::string line = client.ReadUntil('\r', 3s);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << "got \"" << line << "\"";
    // stol reads base 10, so the leading zeros do no harm: "000002" gives 2.
    EXPECT_EQ(std::stol(m[1]), expected);
  }
}

TEST_F(SimTest, IntervalZeroSendsNothingOfItsOwn) {
  auto sim = Start({"--interval", "0"});
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
  // One byte is enough to disprove silence, so a failure shows at once, while success takes the
  // full 400 ms.
  EXPECT_EQ(client.Read(1, 400ms), "");
}

TEST_F(SimTest, ServesTheNextClientAfterOneCloses) {
  auto sim = Start({"--interval", "50"});
  {
    PtyClient first(link_);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first.Write("from-first"));
    std::this_thread::sleep_for(100ms);  // echoed and lines sent, none of it read
  }
  // Lines keep coming while nobody has the port open; the device must neither die nor spin.
  std::this_thread::sleep_for(300ms);
  // About six intervals of 50 ms have passed without a client; a device that gave up on a closed
  // port would have ended by now.
  ASSERT_TRUE(sim->Running());
  PtyClient second(link_);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(second.Write("ping"));
  // Scanner lines of 12 bytes come every 50 ms and share the wire with the echo, so "ping" is
  // searched for in the first 64 bytes and not expected alone.
  std::string got = second.Read(64, 1s);
  EXPECT_NE(got.find("ping"), std::string::npos) << got;
  EXPECT_EQ(got.find("from-first"), std::string::npos) << "the first client's leftovers: " << got;
}

TEST_F(SimTest, LogsEveryByteReceivedAndOnlyThat) {
  const std::string log = dir_ + "/received.log";
  auto sim = Start({"--interval", "50", "--log", log});
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
  // The length 8 is given because the text holds a zero byte, where the string would otherwise
  // end: five letters, the carriage return, the zero and 0xff.
  const std::string sent = std::string("first\r\0\xff", 8) + "second";
  // Sent in two writes: the log must join them with nothing in between.
  ASSERT_TRUE(client.Write(sent.substr(0, 8)));
  ASSERT_TRUE(client.Write(sent.substr(8)));
  // Scanner lines are on the wire too; the echo's arrival means the device took everything.
  std::string got;
  // Reads in slices of 100 ms, so the loop can end soon after the echo is complete and gives up
  // after 3 s.
  for (auto end = std::chrono::steady_clock::now() + 3s;
       got.find("second") == std::string::npos && std::chrono::steady_clock::now() < end;)
    got += client.Read(64, 100ms);
  ASSERT_NE(got.find("second"), std::string::npos);
  std::ifstream in(log, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Equality also rules out the scanner lines, which were being sent every 50 ms meanwhile.
  EXPECT_EQ(logged, sent);
}

TEST_F(SimTest, LogsWhatClientsSentJustBeforeTheyClosed) {
  const std::string log = dir_ + "/received.log";
  auto sim = Start({"--interval", "0", "--log", log});
  std::string sent;
  for (int i = 0; i < 5; ++i) {
    PtyClient client(link_);  // writes and closes at once, before the device looks again
    ASSERT_TRUE(client.ok()) << client.error();
    const std::string piece = "quick" + std::to_string(i) + ";";
    ASSERT_TRUE(client.Write(piece));
    sent += piece;
  }
  std::string logged;
  // No client is left to see an echo, so the log itself is polled: it is read whole every 20 ms
  // until it matches or 3 s are over. A log that does not exist yet reads as empty.
  for (auto end = std::chrono::steady_clock::now() + 3s;
       logged != sent && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    std::ifstream in(log, std::ios::binary);
    logged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(logged, sent);
}

TEST_F(SimTest, SecondStartOnTheSamePathIsRefused) {
  auto first = Start({"--interval", "0"});
  SimProcess second({"--link", link_});
  // Status 1 is for a device that cannot start; mistakes on the command line give 2, as the usage
  // cases below show.
  EXPECT_EQ(second.WaitExit(5s), 1);
  std::string message = second.ReadStderr(1s);
  EXPECT_NE(message.find("already running at " + link_), std::string::npos) << message;
  // The refusal also names the process that holds the path, so a user can find it.
  EXPECT_NE(message.find(std::to_string(first->pid())), std::string::npos) << message;
  // The first one keeps its port.
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
  ASSERT_TRUE(client.Write("still here"));
  // The text is exactly 10 bytes, so the read ends as soon as the echo is complete.
  EXPECT_EQ(client.Read(10, 2s), "still here");
}

TEST_F(SimTest, ReplacesALinkLeftByACrashedRun) {
  // symlink does not ask for the target to exist, so this makes a dangling link, and with no lock
  // file beside it nobody claims the path.
  ASSERT_EQ(symlink("/dev/pts/no-such-pty", link_.c_str()), 0);
  auto sim = Start({"--interval", "0"});
  PtyClient client(link_);
  ASSERT_TRUE(client.ok()) << client.error();
}

// Just a link may be replaced. Anything else at the path stops the start with status 1 and keeps
// its contents.
TEST_F(SimTest, LeavesAFileThatIsNotALinkAlone) {
  { std::ofstream(link_) << "someone's data"; }
  SimProcess sim({"--link", link_});
  EXPECT_EQ(sim.WaitExit(5s), 1);
  EXPECT_NE(sim.ReadStderr(1s).find("is not a link"), std::string::npos);
  std::ifstream in(link_);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "someone's data");
}

TEST_F(SimTest, DefaultPathIsInTheRuntimeDirectory) {
  // No --link here, so the path has to come from the environment.
  SimProcess sim({"--interval", "0"}, {"XDG_RUNTIME_DIR=" + dir_});
  const std::string expected = dir_ + "/porvane2/sim0";
  EXPECT_EQ(sim.ReadStdoutLine(5s).value_or("<nothing>"),
            "porvane2-sim: simulated device at " + expected);
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/porvane2").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: the folder must be open to its
  // owner and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  PtyClient client(expected);
  EXPECT_TRUE(client.ok()) << client.error();
}

// What --path prints is where the device then links its port, with or without a runtime folder.
TEST_F(SimTest, PathOptionPrintsWhereThePortWillBe) {
  // The first case uses the runtime folder, the second falls back to a folder under /tmp that
  // carries the user id, and in the third an explicit --link wins over both.
  const struct {
    std::vector<std::string> args, env;
    std::string path;
  } cases[] = {
      {{"--path"}, {"XDG_RUNTIME_DIR=" + dir_}, dir_ + "/porvane2/sim0"},
      {{"--path"}, {"XDG_RUNTIME_DIR="}, "/tmp/porvane2-" + std::to_string(getuid()) + "/sim0"},
      {{"--link", link_, "--path"}, {}, link_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SimProcess printed(c.args, c.env);
    EXPECT_EQ(printed.ReadStdoutLine(5s).value_or("<nothing>"), c.path);
    EXPECT_EQ(printed.WaitExit(5s), 0);
  }
  // Has to come before the device is started below, because a real start does create this folder.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(dir_ + "/porvane2", ec)) << "--path made the folder";
  SimProcess running({"--interval", "0"}, {"XDG_RUNTIME_DIR=" + dir_});
  EXPECT_EQ(running.ReadStdoutLine(5s).value_or("<nothing>"),
            "porvane2-sim: simulated device at " + cases[0].path);
}

// The parameter is the number of the signal that stops the device.
class SimStopTest : public SimTest, public ::testing::WithParamInterface<int> {};

TEST_P(SimStopTest, StopsCleanlyAndRemovesItsLinkAndLock) {
  auto sim = Start({"--interval", "100"});
  PtyClient client(link_);  // a client still connected must not hold the stop up
  ASSERT_TRUE(client.ok()) << client.error();
  ASSERT_EQ(kill(sim->pid(), GetParam()), 0);
  EXPECT_EQ(sim->WaitExit(5s), 0);
  std::error_code ec;
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_, ec))) << "link left behind";
  // The lock sits beside the link under the same name with ".lock" added.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_ + ".lock", ec))) << "lock file left behind";
  // And the path is free again.
  auto again = Start({"--interval", "0"});
  EXPECT_TRUE(again->Running());
}

// sigabbrev_np gives the name without its prefix, so the tests end in TERM, INT and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, SimStopTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct UsageCase {
  std::vector<std::string> args;
  // 0 for help, 1 when the device could not start, 2 for a command line it does not accept.
  int exitCode;
  const char* says;  // on stderr for errors, on stdout for --help
};

// Shows the case as it would be typed, with a space before each argument but the first.
void PrintTo(const UsageCase& c, std::ostream* os) {
  for (std::size_t i = 0; i < c.args.size(); ++i) *os << (i ? " " : "") << c.args[i];
}

class SimUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SimUsageTest, ExitsWithCodeAndMessage) {
  const UsageCase& c = GetParam();
  SimProcess sim(c.args);
  EXPECT_EQ(sim.WaitExit(5s), c.exitCode);
  // The exit code picks the stream. For help just the first line is read, so `says` must stand in
  // that line.
  std::string out = c.exitCode == 0 ? sim.ReadStdoutLine(1s).value_or("") : sim.ReadStderr(1s);
  EXPECT_NE(out.find(c.says), std::string::npos) << out;
}

// An option with nothing after it and one with an empty value after "=" get different messages.
// Numbers must be whole and not negative: "10x" is refused, not cut to 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimUsageTest,
    ::testing::Values(UsageCase{{"--help"}, 0, "Usage: porvane2-sim"},
                      UsageCase{{"--bogus"}, 2, "unknown option \"--bogus\""},
                      UsageCase{{"--interval", "abc"}, 2, "--interval wants a number"},
                      UsageCase{{"--interval=-5"}, 2, "--interval wants a number"},
                      UsageCase{{"--interval", "10x"}, 2, "--interval wants a number"},
                      UsageCase{{"--link"}, 2, "--link needs a value"},
                      UsageCase{{"--link="}, 2, "--link needs a path"},
                      UsageCase{{"--log"}, 2, "--log needs a value"},
                      UsageCase{{"--log="}, 2, "--log needs a path"},
                      UsageCase{{"--log", "/nonexistent-dir/x.log"},
                                1,
                                "cannot open the log /nonexistent-dir/x.log"}));

}  // namespace
