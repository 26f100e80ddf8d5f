// The examples as a user runs them: each against a pseudo-terminal and a TCP server of the
// test's own, printing every line sent and ending when the other side closes. The programs come
// from PORVANE_EXAMPLES_DIR (the install test points it at examples built against the installed
// package), else from this build.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ports/temp_dir.h"
#include "support/loopback_server.h"
#include "support/piped_process.h"
#include "support/pty_pair.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kLines = {"first line", "zweite Zeile: \xc3\xa4", "third"};

std::string Program(const std::string& name) {
  const char* dir = std::getenv("PORVANE_EXAMPLES_DIR");
  return std::string(dir && *dir ? dir : PORVANE_BINARY_DIR "/examples") + "/" + name;
}

std::string AllLines() {
  std::string all;
  for (const std::string& line : kLines) all += line + "\n";
  return all;
}

// Until the program has the pty open in raw mode, what is sent could be taken as typed input.
bool WaitUntilRaw(int master, PipedProcess& program) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    termios t{};
    if (tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON)) return true;
    if (!program.Running()) return false;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool AcceptWithin10s(LoopbackServer& server, PipedProcess& program) {
  for (int i = 0; i < 5 && program.Running(); ++i) {
    if (server.Accept()) return true;
  }
  return false;
}

void ExpectLines(PipedProcess& program, const std::vector<std::string>& lines) {
  for (const std::string& expected : lines) {
    const auto line = program.ReadStdoutLine(10s);
    ASSERT_TRUE(line) << "missing \"" << expected << "\"; stderr: " << program.ReadStderr(100ms);
    EXPECT_EQ(*line, expected);
  }
}

struct Case {
  const char* program;
  bool tcp;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << (c.tcp ? " on TCP" : " on a pty");
}

class LineReaders : public testing::TestWithParam<Case> {};

TEST_P(LineReaders, PrintEachLineSentAndEndWhenTheOtherSideCloses) {
  const Case& c = GetParam();
  if (c.tcp) {
    LoopbackServer server;
    const std::u16string service = server.Service();
    PipedProcess program(
        {Program(c.program), "127.0.0.1:" + std::string(service.begin(), service.end())});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(AcceptWithin10s(server, program)) << program.ReadStderr(100ms);
    const std::string all = AllLines();
    ASSERT_EQ(send(server.peer, all.data(), all.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(all.size()));
    ExpectLines(program, kLines);
    close(server.peer);
    server.peer = -1;
    EXPECT_EQ(program.WaitExit(10s), 0) << program.ReadStderr(100ms);
  } else {
    PtyPair pty;
    PipedProcess program({Program(c.program), pty.slavePath});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(WaitUntilRaw(pty.master, program)) << program.ReadStderr(100ms);
    pty.Send(AllLines());
    ExpectLines(program, kLines);
    pty.CloseMaster();
    EXPECT_EQ(program.WaitExit(10s), 0) << program.ReadStderr(100ms);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, LineReaders,
                         testing::Values(Case{"line_reader", false}, Case{"line_reader", true},
                                         Case{"line_reader_static", false},
                                         Case{"glib_reader", false}, Case{"glib_reader", true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.program) +
                                  (info.param.tcp ? "_Tcp" : "_Pty");
                         });

// Several ptys and a TCP server on one loop: each line comes with its device's name, and the
// program ends once all of them have closed.
TEST(Examples, ManyDevicesPrintsTheLinesOfEachDeviceOnOneLoop) {
  PtyPair ptys[3];
  LoopbackServer server;
  const std::u16string service = server.Service();
  const std::string tcp = "127.0.0.1:" + std::string(service.begin(), service.end());
  PipedProcess program(
      {Program("many_devices"), ptys[0].slavePath, ptys[1].slavePath, tcp, ptys[2].slavePath});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(AcceptWithin10s(server, program)) << program.ReadStderr(100ms);
  std::multiset<std::string> expected, got;
  for (PtyPair& pty : ptys) {
    ASSERT_TRUE(WaitUntilRaw(pty.master, program)) << program.ReadStderr(100ms);
    pty.Send(AllLines());
    for (const std::string& line : kLines) expected.insert(pty.slavePath + ": " + line);
  }
  const std::string all = AllLines();
  ASSERT_EQ(send(server.peer, all.data(), all.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(all.size()));
  for (const std::string& line : kLines) expected.insert(tcp + ": " + line);
  while (got.size() < expected.size()) {
    const auto line = program.ReadStdoutLine(10s);
    ASSERT_TRUE(line) << "after " << got.size() << " lines; stderr: " << program.ReadStderr(100ms);
    got.insert(*line);
  }
  EXPECT_EQ(got, expected);
  for (PtyPair& pty : ptys) pty.CloseMaster();
  close(server.peer);
  server.peer = -1;
  EXPECT_EQ(program.WaitExit(10s), 0) << program.ReadStderr(100ms);
}

// What the README suggests: each reader on the simulated device, whose scanner lines end with a
// carriage return alone.
class SimulatedDeviceReaders : public testing::TestWithParam<const char*> {};

TEST_P(SimulatedDeviceReaders, PrintTheScannerLines) {
  TempDir dir;
  const std::string link = dir.path() + "/sim0";
  PipedProcess sim({PORVANE_BINARY_DIR "/porvane2-sim", "--link", link, "--interval", "100"});
  ASSERT_EQ(sim.ReadStdoutLine(10s).value_or("<nothing>"),
            "porvane2-sim: simulated device at " + link)
      << sim.ReadStderr(100ms);
  PipedProcess program({Program(GetParam()), link});
  ASSERT_TRUE(program.started());
  ExpectLines(program, {"SCAN 000001", "SCAN 000002", "SCAN 000003"});
}

INSTANTIATE_TEST_SUITE_P(Examples, SimulatedDeviceReaders,
                         testing::Values("line_reader", "line_reader_static", "glib_reader"));

// The control created by class name from the program's own form description reads a line.
TEST(Examples, FormHostReadsALineWithTheControlOfItsOwnForm) {
  PtyPair pty;
  PipedProcess program({Program("form_host"), pty.slavePath});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(WaitUntilRaw(pty.master, program)) << program.ReadStderr(100ms);
  pty.Send(kLines[0] + "\n");
  ExpectLines(program, {kLines[0]});
  EXPECT_EQ(program.WaitExit(10s), 0) << program.ReadStderr(100ms);
}

// The list of ports, here with the simulated device's port in a runtime folder of the test's own.
TEST(Examples, PortLinesListsThePortsWithTheirLabels) {
  PtyPair sim;
  TempDir runtime;
  const std::string dir = runtime.path() + "/porvane2";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(symlink(sim.slavePath.c_str(), (dir + "/sim0").c_str()), 0);
  PipedProcess program({Program("port_lines")}, {"XDG_RUNTIME_DIR=" + runtime.path()});
  ASSERT_TRUE(program.started());
  bool listed = false;
  while (const auto line = program.ReadStdoutLine(10s)) {
    listed = listed || *line == dir + "/sim0\tSimulated device";
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(program.WaitExit(10s), 0) << program.ReadStderr(100ms);
}

// A pseudo-terminal has no modem lines: the example says so and fails.
TEST(Examples, PortLinesRefusesAPseudoTerminalByName) {
  PtyPair pty;
  PipedProcess program({Program("port_lines"), pty.slavePath});
  ASSERT_TRUE(program.started());
  const std::string error = program.ReadStderr(10s);
  EXPECT_NE(error.find("is a pseudo-terminal"), std::string::npos) << error;
  EXPECT_EQ(program.WaitExit(10s), 1);
}

}  // namespace
