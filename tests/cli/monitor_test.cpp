// porvane2 monitor against ptys, TCP servers of the test's own and ser2net: what it shows, what
// it sends, and how it ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "cli/cli_process.h"
#include "cli/wait_open.h"
#include "ports/temp_dir.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"
#include "support/replug_pty.h"
#include "support/ser2net_server.h"
#include "tools/cli/exit_status.h"

namespace {

using std::chrono::milliseconds;

// Holds NUL, CR, LF and the control characters a terminal would act on, so a translation or a
// dropped byte anywhere on the way shows in a comparison.
std::string AllBytes() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  return all;
}

// At least n rather than exactly n: surplus output ends the wait at once and then fails the
// comparison, instead of running into the time limit.
auto HasSize(std::size_t n) {
  return [n](const std::string& s) { return s.size() >= n; };
}
// Keeps its own copy of the text, as callers pass temporaries.
auto Contains(const std::string& what) {
  return [what](const std::string& s) { return s.find(what) != std::string::npos; };
}

std::string Port(const LoopbackServer& server) {
  return "127.0.0.1:" + std::to_string(server.port);
}

// Reads `size` bytes from a TCP peer, or what came before it ended or was silent for 2 s.
std::string ReceiveFrom(int peer, std::size_t size) {
  std::string got;
  // A read may bring more than is still missing, so the result can be up to 15 bytes longer than
  // `size`; surplus bytes then fail the caller's comparison.
  char buffer[16];
  while (got.size() < size) {
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(peer, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Monitor, EveryByteComesOutUnchangedAndGoesInUnchangedOnPipes) {
  PtyPair pty;
  CliProcess cli({"monitor", pty.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty)) << cli.Errors();
  const std::string all = AllBytes() + AllBytes();
  pty.Send(all);
  EXPECT_EQ(cli.ReadUntil(HasSize(all.size())), all);
  cli.Write(all);  // no line ends added, nothing translated
  EXPECT_EQ(pty.Receive(all.size()), all);
  // The end of input ends only the sending.
  cli.CloseInput();
  pty.Send("after\n");
  EXPECT_EQ(cli.ReadUntil(HasSize(all.size() + 6)), all + "after\n");
  cli.Signal(SIGTERM);
  // Wait would give 128+15 = 143 for a program killed by SIGTERM, so 130 shows that the program
  // caught the signal and chose its own exit status.
  EXPECT_EQ(cli.Wait(), 130);
}

TEST(Monitor, HexDumpShowsOffsetsBytesAndTextAcrossBlocks) {
  PtyPair pty;
  CliProcess cli({"monitor", "--hex", "--block-timeout", "300", pty.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty));
  // These are 19 bytes: 16 fill the first row and 3 the second, so the next block starts at offset
  // 0x13. The literal is split because "\xffab" would be read as one long hex escape.
  pty.Send(
      "Hello, world!\r\n\x01\xff"
      "ab");
  const std::string first =
      "00000000  48 65 6c 6c 6f 2c 20 77  6f 72 6c 64 21 0d 0a 01  |Hello, world!...|\n"
      "00000010  ff 61 62                                          |.ab|\n";
  EXPECT_EQ(cli.ReadUntil(HasSize(first.size())), first);
  pty.Send("next");  // a block of its own: its offset goes on from the last
  const std::string second = "00000013  6e 65 78 74                                       |next|\n";
  EXPECT_EQ(cli.ReadUntil(HasSize(first.size() + second.size())), first + second);
}

TEST(Monitor, TimestampsStartEachLineAndEachHexBlock) {
  // Date, time with six decimals, offset from UTC and the space before the data.
  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d )";
  PtyPair pty;
  CliProcess text({"monitor", "--timestamps", pty.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(text.pid(), pty));
  pty.Send("one\ntw");
  // The pause lets "tw" arrive apart from "o", and the pattern below allows one stamp only for the
  // line they make together. A stamp for each arrival would fail it.
  std::this_thread::sleep_for(milliseconds(100));
  pty.Send("o\nthree\n");
  const std::string out = text.ReadUntil(Contains("three\n"));
  EXPECT_TRUE(
      std::regex_match(out, std::regex(stamp + "one\n" + stamp + "two\n" + stamp + "three\n")))
      << out;
  text.Signal(SIGINT);
  EXPECT_EQ(text.Wait(), 130);

  PtyPair other;
  CliProcess hex({"monitor", "--timestamps", "--hex", other.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(hex.pid(), other));
  other.Send("x");
  const std::string dump = hex.ReadUntil(Contains("|x|\n"));
  // " +" takes whatever padding fills the row, as the column width is checked in the hex dump
  // test.
  EXPECT_TRUE(std::regex_match(dump, std::regex(stamp + "00000000  78 +\\|x\\|\n"))) << dump;
}

TEST(Monitor, SeveralTargetsPrefixEachLineAndNeverMixTheirLines) {
  PtyPair pty;
  LoopbackServer server;
  const std::string tcp = Port(server);
  CliProcess cli({"monitor", pty.slavePath, tcp});
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty));
  pty.Send("from the pty\n");
  const std::string a = pty.slavePath + ": from the pty\n";
  // Waiting for each line to be shown before the other target sends fixes the order. Without it
  // the two sources could come out either way round and the exact comparison at the end would not
  // hold.
  cli.ReadUntil(HasSize(a.size()));
  ASSERT_TRUE(SendAll(server.peer, "from TCP\n"));
  const std::string b = tcp + ": from TCP\n";
  cli.ReadUntil(HasSize(a.size() + b.size()));
  // A line left open by one target ends before another's starts; its rest gets the prefix.
  pty.Send("half");
  // The device never sent this newline; the program adds it when the other target's line has to
  // start.
  const std::string c = pty.slavePath + ": half\n";
  cli.ReadUntil(HasSize(a.size() + b.size() + c.size()));
  ASSERT_TRUE(SendAll(server.peer, "whole\n"));
  const std::string d = tcp + ": whole\n";
  cli.ReadUntil(HasSize(a.size() + b.size() + c.size() + d.size()));
  pty.Send(" rest\n");
  // Two spaces: one belongs to the prefix, the other is the first byte of " rest".
  const std::string e = pty.slavePath + ":  rest\n";
  EXPECT_EQ(cli.ReadUntil(HasSize(a.size() + b.size() + c.size() + d.size() + e.size())),
            a + b + c + d + e);
  // Input goes to every target.
  cli.Write("to both");
  EXPECT_EQ(pty.Receive(7), "to both");
  EXPECT_EQ(ReceiveFrom(server.peer, 7), "to both");
}

// On the shared loop a target that goes is said once and leaves the others running, shown and
// sent to; the last one going ends it with status 1.
TEST(Monitor, SeveralTargetsGoOnWhenOneGoesAndTheLastGoingEndsIt) {
  PtyPair pty;
  LoopbackServer first, second;
  const std::string gone = Port(first), tcp = Port(second);
  CliProcess cli({"monitor", gone, pty.slavePath, tcp});
  ASSERT_TRUE(first.Accept());
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty.slavePath)) << cli.Errors();
  close(first.peer);
  // The closed descriptor's number may be given out again, so it must not stay in the server
  // object.
  first.peer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Errors does not wait for output, so the loop sleeps between looks and has a deadline of its
  // own. The test goes on only once the loss has been reported, so what follows is sent to a
  // program that already knows of it.
  while (cli.Errors().find(gone) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_NE(cli.Errors().find(gone), std::string::npos) << "the end of " << gone << " not said";

  pty.Send("still here\n");
  ASSERT_TRUE(SendAll(second.peer, "me too\n"));
  // The two come in either order: a pty hands its bytes on through a kernel work queue.
  const std::string fromPty = pty.slavePath + ": still here\n", fromTcp = tcp + ": me too\n";
  // Looks for both lines wherever they stand; a size check with an exact comparison would demand
  // one order.
  const std::string out = cli.ReadUntil([&](const std::string& o) {
    return o.find(fromPty) != std::string::npos && o.find(fromTcp) != std::string::npos;
  });
  EXPECT_NE(out.find(fromPty), std::string::npos) << out;
  EXPECT_NE(out.find(fromTcp), std::string::npos) << out;
  cli.Write("to the rest");
  EXPECT_EQ(pty.Receive(11), "to the rest");
  EXPECT_EQ(ReceiveFrom(second.peer, 11), "to the rest");
  // Here nullopt is the good result: the program still runs after the full 200 ms. Wait also
  // drains both outputs meanwhile, so the later checks lose nothing.
  EXPECT_EQ(cli.Wait(milliseconds(200)), std::nullopt) << "ended with targets left";

  close(second.peer);
  second.peer = -1;
  EXPECT_EQ(cli.Wait(milliseconds(200)), std::nullopt) << "ended with the pty left";
  pty.CloseMaster();
  EXPECT_EQ(cli.Wait(), 1) << cli.Errors();
  const std::string said = cli.Errors(), line = "porvane2: " + gone + ": ";
  // The first and the last match are at the same place when the line occurs once. They also agree
  // when it is absent, but the ASSERT above has already found the target named in the errors.
  EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once:\n" << said;
}

TEST(Monitor, ANetworkSerialPortThroughSer2netBothWays) {
  PtyPair pty;
  Ser2netServer ser2net(pty.slavePath);
  ASSERT_TRUE(ser2net.ready()) << ser2net.problem;
  CliProcess cli(
      {"monitor", "--baud", "115200", "rfc2217://127.0.0.1:" + std::to_string(ser2net.port)});
  // The process to wait for is ser2net, not the program: the program only has a network
  // connection, and ser2net is what opens the device.
  ASSERT_TRUE(WaitHoldsOpen(ser2net.pid(), pty.slavePath)) << cli.Errors();
  cli.Write("ping\r");
  EXPECT_EQ(pty.Receive(5), "ping\r") << cli.Errors();
  pty.Send("pong\r\n");
  EXPECT_EQ(cli.ReadUntil(HasSize(6)), "pong\r\n") << cli.Errors();
}

TEST(Monitor, ATargetThatGoesAwayEndsItWithStatus1) {
  LoopbackServer server;
  CliProcess cli({"monitor", Port(server)});
  ASSERT_TRUE(server.Accept());
  close(server.peer);
  server.peer = -1;
  EXPECT_EQ(cli.Wait(), 1);
  // The message has to name the target, as a user may have given several.
  EXPECT_NE(cli.Errors().find(Port(server)), std::string::npos);
}

TEST(Monitor, AReaderThatStopsEndsItWithStatus4) {
  PtyPair pty;
  CliProcess cli({"monitor", pty.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty));
  // The closed pipe is noticed only by writing to it, so the output is closed first and then the
  // device sends something to be shown.
  cli.CloseOutput();
  pty.Send("nobody reads this\n");
  EXPECT_EQ(cli.Wait(), 4);
}

TEST(Monitor, ReconnectWaitsForTheDeviceAndGoesOn) {
  ReplugPty adapter;
  CliProcess cli({"monitor", "--reconnect", adapter.link});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), adapter.Pty())) << cli.Errors();
  adapter.Pty().Send("before\n");
  cli.ReadUntil(Contains("before\n"));
  adapter.Unplug();
  // A program that gave up at the unplugging would have a status here; nullopt shows that it is
  // still waiting for the device.
  EXPECT_EQ(cli.Wait(milliseconds(300)), std::nullopt) << "it waits: " << cli.Errors();
  adapter.Plug();
  // Pty() is asked for again after Plug, while the program keeps the path in adapter.link that it
  // was given at the start.
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), adapter.Pty())) << cli.Errors();
  adapter.Pty().Send("after\n");
  // The text from before the unplugging is still in front, since CliProcess gathers all output of
  // the one process; no second program was started.
  EXPECT_EQ(cli.ReadUntil(Contains("after\n")), "before\nafter\n");
  const std::string said = cli.Errors();
  EXPECT_NE(said.find(adapter.link + ": open again"), std::string::npos) << said;
}

TEST(Monitor, TheLogGetsWhatCameAndWhatWasSentAndTheDelimiterCutsBlocks) {
  PtyPair pty;
  TempDir dir;
  const std::string log = dir.path() + "/bytes.log";
  // Blocks end at ';' only: the time stamps show where.
  CliProcess cli({"monitor", "--log", log, "--delimiter", ";", "--block-timeout", "0",
                  "--timestamps", "--hex", pty.slavePath});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), pty));
  pty.Send("ab");
  // Makes "ab" and "c;" arrive separately. The log then has one RX line for each arrival, while
  // the dump joins them into one block that ends at the delimiter: 61 62 63 3b.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(cli.Output(), "") << "no block before the delimiter";
  pty.Send("c;");
  const std::string dump = cli.ReadUntil(Contains("|abc;|\n"));
  EXPECT_NE(dump.find("61 62 63 3b"), std::string::npos) << dump;
  cli.Write("hi");
  EXPECT_EQ(pty.Receive(2), "hi");
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait(), 130);
  // The log is read only after the program has ended, when nothing more can be added to it.
  std::ifstream in(log);
  // The braces matter: with parentheses this line would declare a function instead of a string.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("RX 0000 61 62 "), std::string::npos) << text;
  EXPECT_NE(text.find("RX 0000 63 3b "), std::string::npos) << text;
  EXPECT_NE(text.find("TX 0000 68 69 "), std::string::npos) << text;
}

TEST(Monitor, TheLibrarysTextNamesTheFlagOfTheSettingItMeans) {
  LoopbackServer silent;  // accepts, and never speaks the network serial port protocol
  // RunCli returns only when the program has ended, so the connection is accepted on a second
  // thread. That thread uses `silent` by reference and must be joined before `silent` goes out of
  // scope.
  std::thread server([&silent] { silent.Accept(); });
  const CliRun run = RunCli({"monitor", "--connect-timeout", "300", "rfc2217://" + Port(silent)});
  server.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("raise --connect-timeout"), std::string::npos) << run.err;
  // The message speaks of the command line's flag, and the setting's own name must not show
  // through.
  EXPECT_EQ(run.err.find("Timeout "), std::string::npos) << run.err;
}

// How the program ends for each kind of mistake, and what it says.
struct Ending {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores only, as GoogleTest demands.
  const char* name;
  // What follows the program's name; CliProcess puts the path in front.
  std::vector<std::string> args;
  int status;
  const char* says;  // in its standard error
};

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, StatusAndMessage) {
  const CliRun run = RunCli(GetParam().args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

// Status 2 is for a command line or setting that is refused, status 1 for a target that could not
// be opened. Rows with the target "x" expect the refusal, so the mistake must be found before "x"
// is tried. "--baud=0" also covers the form with an equals sign, and "414" is one and a half
// bytes. ConnectionRefused counts on nothing listening on port 1 of this machine.
const Ending kEndings[] = {
    {"NoCommand", {}, 2, "A command is missing"},
    {"UnknownCommand", {"watch"}, 2, "no command \"watch\""},
    {"NoTarget", {"monitor"}, 2, "needs a TARGET"},
    {"UnknownFlag", {"monitor", "--speed", "9600", "/dev/null"}, 2, "--speed"},
    {"BaudNotANumber", {"monitor", "--baud", "fast", "x"}, 2, "--baud \"fast\" is not a number"},
    {"BaudOutOfRange", {"monitor", "--baud=0", "x"}, 2, "--baud 0 is out of range"},
    {"DataBits", {"monitor", "--data-bits", "9", "x"}, 2, "--data-bits 9"},
    {"Parity", {"monitor", "--parity", "high", "x"}, 2, "--parity \"high\""},
    {"DtrSwitch", {"monitor", "--dtr", "maybe", "x"}, 2, "--dtr \"maybe\""},
    {"FlagWithoutValue", {"monitor", "x", "--baud"}, 2, "--baud needs a value"},
    {"BadEscape", {"monitor", "--delimiter", "\\q", "x"}, 2, "--delimiter"},
    {"LineEnd", {"monitor", "--line-end", "nl", "x"}, 2, "--line-end \"nl\""},
    {"TargetWithoutPort", {"monitor", "localhost:"}, 2, "names no host and port"},
    {"CodePageFromTheLibrary",
     {"monitor", "--code-page", "NO-SUCH", "/dev/null"},
     2,
     "The code page \"NO-SUCH\""},
    {"MissingDevice", {"monitor", "/dev/porvane2-no-such-port"}, 1, "was not found"},
    {"NotASerialPort", {"monitor", "/dev/null"}, 1, "/dev/null"},
    {"ConnectionRefused", {"send", "127.0.0.1:1", "x"}, 1, "refused"},
    {"SendNothing", {"send", "127.0.0.1:1"}, 2, "needs what to send"},
    {"SendTwoThings", {"send", "x", "a", "--hex", "41"}, 2, "not two"},
    {"SendBadHex", {"send", "x", "--hex", "4g"}, 2, "no hex digit"},
    {"SendOddHex", {"send", "x", "--hex", "414"}, 2, "not whole bytes"},
};

// Names each case after its row, as in Cli/Endings.StatusAndMessage/NoCommand, so a failure points
// to the row and not to an index.
INSTANTIATE_TEST_SUITE_P(Cli, Endings, testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, HelpAndVersionGoToStandardOutputWithStatus0) {
  for (const char* command : {"list", "monitor", "send"}) {
    const CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(run.out.rfind(std::string("Usage: porvane2 ") + command, 0), 0u) << run.out;
  }
  EXPECT_NE(RunCli({"monitor", "--help"}).out.find("--connect-timeout"), std::string::npos);
  const CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("porvane2 ", 0), 0u);
  EXPECT_NE(RunCli({"--help"}).out.find("Exit status"), std::string::npos);
}

TEST(Cli, TheManualPageListsEveryExitStatus) {
  std::ifstream page(PORVANE_SOURCE_DIR "/man/porvane2.1");
  const std::string text{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
  const std::size_t section = text.find(".SH EXIT STATUS");
  ASSERT_NE(section, std::string::npos);
  // The section reaches to the next .SH. If it is the last one, find gives npos, the length
  // becomes huge and substr cuts it to the end of the page.
  const std::string statuses = text.substr(section, text.find(".SH", section + 1) - section);
  std::size_t listed = 0;
  for (const cli::ExitStatusMeaning& e : cli::kExitStatusMeanings) {
    // The newline after the number keeps status 1 from being found in the entry for 130.
    EXPECT_NE(statuses.find(".TP\n.B " + std::to_string(e.status) + "\n"), std::string::npos)
        << e.status << " (" << e.meaning << ") is not in the manual page";
    ++listed;
  }
  std::size_t entries = 0;
  // Counting the page's entries checks the other direction: the loop above proves that each status
  // of the program is on the page, and equal counts that the page has no others. Each search
  // starts one past the last match, or it would find the same entry for ever.
  for (std::size_t at = 0; (at = statuses.find(".TP\n.B ", at)) != std::string::npos; ++at)
    ++entries;
  EXPECT_EQ(entries, listed) << "the manual page lists a status the program does not have";
}

// ---- on a terminal ----

// The terminal settings a fresh pseudo-terminal starts with, as the program's will.
termios FreshTerminal() {
  // CliProcess opens its terminal with null settings as well, so both start from the same system
  // defaults and can be compared. If openpty fails, the result stays all zero.
  int master = -1, slave = -1;
  termios t{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(master);
    close(slave);
  }
  return t;
}

// Compares field by field, since padding in the structure may differ between equal settings. The
// separate speed fields some systems have are left out.
bool SameTerminal(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TEST(MonitorOnATerminal, TypedLinesGoWithTheLineEndAndCtrlCRestoresTheTerminal) {
  for (const auto& [flag, end] :
       {std::pair<std::string, std::string>{"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}}) {
    PtyPair device;
    CliProcess cli({"monitor", "--line-end", flag, device.slavePath}, CliProcess::Mode::kTerminal);
    ASSERT_TRUE(WaitHoldsOpen(cli.pid(), device));
    termios running{};
    // The master and the slave share one set of settings, so the test sees through its own end
    // what the program has set on its terminal.
    ASSERT_EQ(tcgetattr(cli.terminal(), &running), 0);
    EXPECT_EQ(running.c_lflag & ECHOCTL, 0u) << "no ^C shown among the data";
    cli.Write("AT+GMR\n");
    // "AT+GMR" is 6 bytes, so 7 are awaited for cr and lf and 8 for crlf. The typed newline itself
    // must be replaced, not sent along.
    EXPECT_EQ(device.Receive(6 + end.size()), "AT+GMR" + end) << flag;
    device.Send("OK\r\n");
    cli.ReadUntil(Contains("OK"));
    cli.Write("\x03");  // Ctrl-C, as typed
    EXPECT_EQ(cli.Wait(), 130);
    termios after{};
    // The test still holds the master after the program has ended, so the settings it left behind
    // can be read.
    ASSERT_EQ(tcgetattr(cli.terminal(), &after), 0);
    EXPECT_TRUE(SameTerminal(after, FreshTerminal())) << "the terminal as it was found";
  }
}

TEST(MonitorOnATerminal, TextGoesBothWaysInTheDevicesCodePage) {
  PtyPair device;
  // The entry in the environment comes before the inherited ones, so the terminal side is UTF-8
  // whatever locale the test runs in, while the device side is ISO-8859-1.
  CliProcess cli({"monitor", "--code-page", "ISO-8859-1", device.slavePath},
                 CliProcess::Mode::kTerminal, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), device));
  device.Send("caf\xe9 cr");
  std::this_thread::sleep_for(milliseconds(50));
  device.Send("\xe8me\n");  // a block of its own
  EXPECT_NE(cli.ReadUntil(Contains("crème")).find("café crème"), std::string::npos) << cli.Output();
  cli.Write("d\xc3\xa9j\xc3\xa0\n");  // "déjà" typed in UTF-8
  // Seven typed bytes become five: each accented letter shrinks from two bytes to one, and the
  // newline goes out as CR, the line end when no --line-end is given.
  EXPECT_EQ(device.Receive(5), "d\xe9j\xe0\r");

  // A character cut between two blocks comes out whole.
  PtyPair utf8;
  CliProcess split({"monitor", "--code-page", "UTF-8", utf8.slavePath}, CliProcess::Mode::kTerminal,
                   {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(WaitHoldsOpen(split.pid(), utf8));
  // 0xC3 only begins a character and 0xA9 completes it as "é". A converter that started afresh
  // with each block would show two broken characters, so the unfinished byte has to be kept until
  // the next block.
  utf8.Send("<\xc3");
  std::this_thread::sleep_for(milliseconds(50));
  utf8.Send("\xa9>");
  EXPECT_NE(split.ReadUntil(Contains(">")).find("<\xc3\xa9>"), std::string::npos) << split.Output();
}

TEST(MonitorOnATerminal, CtrlDEndsItWithStatus0) {
  PtyPair device;
  CliProcess cli({"monitor", device.slavePath}, CliProcess::Mode::kTerminal);
  ASSERT_TRUE(WaitHoldsOpen(cli.pid(), device));
  // Ctrl-D, the terminal's end of input. Here it ends the program, unlike the closed pipe in the
  // first test, which ends only the sending.
  cli.Write("\x04");
  EXPECT_EQ(cli.Wait(), 0);
}

}  // namespace
