// LogFile: every chunk received and sent, with its time, in the file; a file that is refused
// or cannot be written is reported through OnError while the data goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "device/dispids.h"
#include "engine_fixture.h"

namespace {

using std::chrono::milliseconds;

// A file that cannot be opened reads as empty text, so a missing file and an empty one look the
// same to the callers.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Turns each char into one UTF-16 unit, which is right for ASCII text such as the paths used here.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Gives each test its own new folder for the log, on top of the engine and the pseudo-terminal
// from EngineOnPty. Tests open the port through OpenLogged(), move data, and then look at the log
// file and at the events the loop collected.
class ByteLogTest : public EngineOnPty {
 protected:
  void SetUp() override {
    EngineOnPty::SetUp();
    // mkdtemp writes the final name over the X's, so this must be an array that can be changed.
    // The folder it makes has mode 0700, which the cases with links depend on.
    char tmpl[] = "/tmp/porvane2-bytelog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
    logPath = folder + "/bytes.log";
  }
  void TearDown() override {
    // The engine goes first, so that it no longer has its log in the folder being removed.
    engine.reset();
    std::string cmd = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void OpenLogged(const std::string& path, ControlSettings s) {
    s.logFile = Wide(path);
    OpenWith(s);
  }
  // A Write the other side gets and a Read of what it answers.
  void ExpectDataFlows() {
    LONG written = 0;
    ASSERT_EQ(engine->Write(4, 1000, u"ping", written), engine_error::kOk);
    EXPECT_EQ(pty.Receive(4), "ping");
    pty.Send("pong");
    std::u16string data;
    ASSERT_EQ(engine->Read(4, 2000, data), engine_error::kOk);
    EXPECT_EQ(data, u"pong");
  }
  // An error comes as an event, so the loop has to run before it can be seen. The list covers the
  // whole test: finding one error on a first and a second call means nothing was added in between.
  std::vector<PollLoop::Event> ErrorsAfterALoopTurn() {
    loop.RunFor(milliseconds(100));
    return loop.Events(EventKind::kError);
  }

  std::string folder, logPath;
};

TEST_F(ByteLogTest, AKnownExchangeIsLoggedByteForByteAndAppended) {
  OpenLogged(logPath, PtySettings());
  LONG written = 0;
  ASSERT_EQ(engine->Write(7, 1000, u"hello\r\n", written), engine_error::kOk);
  ASSERT_EQ(pty.Receive(7), "hello\r\n");
  // The length is given because the zero byte would otherwise end the text: 16 letters and the
  // bytes 00, 7f, ff and 7e make 20.
  pty.Send(std::string("ABCDEFGHIJKLMNOP\0\x7f\xff~", 20));
  loop.RunFor(milliseconds(50));  // all there, so that one read takes it as one chunk
  std::u16string data;
  ASSERT_EQ(engine->Read(20, 2000, data), engine_error::kOk);
  loop.RunFor(milliseconds(50));
  ASSERT_EQ(engine->Close(), engine_error::kOk);

  struct stat st {};
  ASSERT_EQ(stat(logPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is for the user only";

  // A log line holds up to 16 bytes, with the offset within the chunk in hex. The 20 bytes
  // received therefore take two lines, the second at offset 0010 with the last four. Bytes that
  // are not printable ASCII show as dots, while 7e shows as "~".
  const std::vector<std::string> expected{
      "TX 0000 68 65 6c 6c 6f 0d 0a                             |hello..|",
      "RX 0000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|",
      "RX 0010 00 7f ff 7e                                      |...~|",
  };
  // Splits every line into its time and the rest, then compares the rest with `expected` repeated
  // once per exchange, so two exchanges must give six lines and nothing else.
  auto check = [&](const std::string& log, std::size_t exchanges) {
    // Group 1 is the time, with six digits of fraction and an offset such as +02:00; group 2 is
    // what follows the space.
    const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d) (.*))");
    std::istringstream in(log);
    std::string text;
    std::vector<std::string> stamps, rest;
    while (std::getline(in, text)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(text, m, line)) << "not a log line: " << text;
      stamps.push_back(m[1]);
      rest.push_back(m[2]);
    }
    // getline also accepts a last line without a newline, so the ending is checked apart.
    ASSERT_TRUE(!log.empty() && log.back() == '\n');
    std::vector<std::string> all;
    for (std::size_t i = 0; i < exchanges; ++i)
      all.insert(all.end(), expected.begin(), expected.end());
    EXPECT_EQ(rest, all);
    // With the same offset throughout, times in this fixed-width form sort as text in the order
    // they happened.
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_LE(stamps[i - 1], stamps[i]);
    EXPECT_EQ(stamps[1], stamps[2]) << "the lines of one chunk share its time";
  };
  check(ReadFile(logPath), 1);

  // Opened again: appended, not replaced.
  OpenLogged(logPath, PtySettings());
  ASSERT_EQ(engine->Write(7, 1000, u"hello\r\n", written), engine_error::kOk);
  ASSERT_EQ(pty.Receive(7), "hello\r\n");
  pty.Send(std::string("ABCDEFGHIJKLMNOP\0\x7f\xff~", 20));
  // As above, all 20 bytes have to be waiting before the Read, or they could be logged as two
  // chunks and split into other lines.
  loop.RunFor(milliseconds(50));
  ASSERT_EQ(engine->Read(20, 2000, data), engine_error::kOk);
  ASSERT_EQ(engine->Close(), engine_error::kOk);
  check(ReadFile(logPath), 2);
  EXPECT_TRUE(loop.Events(EventKind::kError).empty());
}

// Places the log is not written to; each is reported once and the data goes on.
struct Refused {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Called from the test body, because the folder does not exist yet when the cases are listed. It
  // also creates the links or files the case needs.
  std::function<std::string(const std::string& folder)> make;  // returns the LogFile
  // A part of the error text that must appear, not the whole of it.
  const char16_t* says;
};

// GoogleTest picks this up by overload; without it, a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const Refused& c, std::ostream* os) {
  *os << "says " << testing::PrintToString(c.says);
}

// In `f`: the folders "real" (the user's only) and "shared" of mode `sharedMode`.
void MakeRealAndShared(const std::string& f, mode_t sharedMode) {
  EXPECT_EQ(mkdir((f + "/real").c_str(), 0700), 0);
  EXPECT_EQ(mkdir((f + "/shared").c_str(), 0700), 0);
  EXPECT_EQ(chmod((f + "/shared").c_str(), sharedMode), 0);  // not narrowed by the umask
}

class ByteLogRefused : public ByteLogTest, public testing::WithParamInterface<Refused> {};

TEST_P(ByteLogRefused, IsReportedAndTheDataGoesOn) {
  const std::string path = GetParam().make(folder);
  OpenLogged(path, PtySettings());
  // The port opens even though its log was refused.
  EXPECT_TRUE(engine->IsOpen());
  const auto errors = ErrorsAfterALoopTurn();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, engine_error::kLogOpenFailed);
  const std::u16string text = engine->TranslateErrorNo(errors[0].number);
  EXPECT_NE(text.find(GetParam().says), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.find(Wide(path)), std::u16string::npos) << Narrow(text);
  ExpectDataFlows();
  // Still the one error from opening: the data that has just passed added no other.
  EXPECT_EQ(ErrorsAfterALoopTurn().size(), 1u);
  EXPECT_EQ(ReadFile(folder + "/target"), "") << "nothing reached the link's target";
  // access() also fails when the case made no "real" folder, so the check fits every case.
  EXPECT_NE(access((folder + "/real/bytes.log").c_str(), F_OK), 0) << "nor the linked folder";
}

// Links among the folders that sit where only root and the user can write (here: in a folder
// of mode 0700) are followed, wherever they point.
struct TrustedLink {
  const char* name;
  std::function<std::string(const std::string& folder)> make;  // returns the LogFile
};

void PrintTo(const TrustedLink& c, std::ostream* os) {
  *os << c.name;
}

class ByteLogThroughTrustedLinks : public ByteLogTest,
                                   public testing::WithParamInterface<TrustedLink> {};

// Every case must lead to real/bytes.log, whatever path it was given.
TEST_P(ByteLogThroughTrustedLinks, AreFollowed) {
  ASSERT_EQ(mkdir((folder + "/real").c_str(), 0700), 0);
  OpenLogged(GetParam().make(folder), PtySettings());
  ExpectDataFlows();
  ASSERT_EQ(engine->Close(), engine_error::kOk);
  EXPECT_TRUE(loop.Events(EventKind::kError).empty());
  // "|ping|" is the text column of the logged Write, so finding it here shows that the log went to
  // the folder behind the links.
  EXPECT_NE(ReadFile(folder + "/real/bytes.log").find("|ping|"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ByteLogThroughTrustedLinks,
    testing::Values(TrustedLink{"Relative",
                                [](const std::string& f) {
                                  // A relative target is looked up from the link's own folder, not
                                  // from the working directory, so this leads to "real" beside it.
                                  EXPECT_EQ(symlink("real", (f + "/linkdir").c_str()), 0);
                                  return f + "/linkdir/bytes.log";
                                }},
                    TrustedLink{"AbsoluteThenParent",
                                [](const std::string& f) {
                                  EXPECT_EQ(mkdir((f + "/real/sub").c_str(), 0700), 0);
                                  EXPECT_EQ(symlink((f + "/real/sub").c_str(), (f + "/l").c_str()),
                                            0);
                                  // The link is followed before "..": "l" is real/sub, whose
                                  // parent is real, so the log is real/bytes.log. Shortening
                                  // "l/.." as mere text would put it directly in the test's folder
                                  // instead.
                                  return f + "/l/../bytes.log";
                                }},
                    TrustedLink{"TwoInARow",
                                [](const std::string& f) {
                                  EXPECT_EQ(symlink("real", (f + "/a").c_str()), 0);
                                  // "b" leads to "a", which leads to "real", so following a single
                                  // link is not enough.
                                  EXPECT_EQ(symlink("a", (f + "/b").c_str()), 0);
                                  return f + "/b/bytes.log";
                                }}),
    [](const testing::TestParamInfo<TrustedLink>& info) { return std::string(info.param.name); });

TEST_F(ByteLogTest, AnExistingLogReadableByOthersIsMadeTheUsersOnlyAndAppendedTo) {
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // engine opens it.
  std::ofstream(logPath) << "kept\n";
  ASSERT_EQ(chmod(logPath.c_str(), 0644), 0);
  OpenLogged(logPath, PtySettings());
  struct stat st {};
  ASSERT_EQ(stat(logPath.c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so these must be clear too.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ExpectDataFlows();
  ASSERT_EQ(engine->Close(), engine_error::kOk);
  // Searching backwards from position 0 can match only at the start, so this tells whether the old
  // line still comes first.
  EXPECT_EQ(ReadFile(logPath).rfind("kept\n", 0), 0u);
  EXPECT_TRUE(loop.Events(EventKind::kError).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, ByteLogRefused,
    testing::Values(
        Refused{"SymbolicLink",
                [](const std::string& f) {
                  // Creates an empty target, so the link leads to a regular file and is refused
                  // for being a link.
                  std::ofstream(f + "/target") << "";
                  EXPECT_EQ(symlink((f + "/target").c_str(), (f + "/link.log").c_str()), 0);
                  return f + "/link.log";
                },
                u"symbolic link"},
        Refused{"DanglingLink",
                [](const std::string& f) {
                  // The target is not created here, so the link has to be noticed without a file
                  // behind it.
                  EXPECT_EQ(symlink((f + "/target").c_str(), (f + "/link.log").c_str()), 0);
                  return f + "/link.log";
                },
                u"symbolic link"},
        // A link among the folders, in a folder anyone can write (as /tmp): it could be
        // swapped under the log.
        Refused{"LinkedFolderInAFolderOthersWrite",
                [](const std::string& f) {
                  // Mode 01777 has the sticky bit as /tmp does; a link in such a folder is refused
                  // all the same.
                  MakeRealAndShared(f, 01777);
                  EXPECT_EQ(symlink((f + "/real").c_str(), (f + "/shared/linkdir").c_str()), 0);
                  return f + "/shared/linkdir/bytes.log";
                },
                u"goes through the symbolic link"},
        // A good link that leads to a folder where a link others could swap sits.
        Refused{"LinkBehindATrustedLink",
                [](const std::string& f) {
                  MakeRealAndShared(f, 0777);
                  // Relative to "shared", so it leads to the "real" folder next to it. The path
                  // runs from "outer", in the user's own folder, to "shared", and only there meets
                  // "inner", the link to be refused.
                  EXPECT_EQ(symlink("../real", (f + "/shared/inner").c_str()), 0);
                  EXPECT_EQ(symlink("shared", (f + "/outer").c_str()), 0);
                  return f + "/outer/inner/bytes.log";
                },
                u"goes through the symbolic link \""},
        Refused{"Fifo",
                [](const std::string& f) {
                  // An ordinary open of a fifo for writing waits for a reader, and there is none
                  // here, so a log opened that way would hang the test.
                  EXPECT_EQ(mkfifo((f + "/fifo").c_str(), 0600), 0);
                  return f + "/fifo";
                },
                u"not a regular file"},
        Refused{"Folder", [](const std::string& f) { return f; }, u"is a folder"},
        Refused{"MissingFolder", [](const std::string& f) { return f + "/no/such.log"; },
                u"folder does not exist"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A log the system stops taking (here: over the file size limit) is reported once and every
// received byte still arrives.
TEST_F(ByteLogTest, ALogThatCannotBeWrittenIsReportedOnceAndTheDataArrives) {
  // The limit holds for the whole process, so the old one is kept to be put back.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with EFBIG instead, whose text "File too large" is looked for below.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // A line with 16 bytes of data takes 109 characters with its newline, so two fit into 300 and a
  // third would end at 327. Only the soft limit is lowered, which lets the process raise it again
  // without privileges.
  small.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  ControlSettings s = PtySettings();
  s.noOfBytes = 100;
  OpenLogged(logPath, s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  // At 16 bytes a line, 1000 bytes need at least 63 lines, far more than the limit leaves room
  // for.
  const std::string sent(1000, 'x');
  pty.Send(sent);
  loop.RunUntil([&] { return Narrow(loop.AllData()).size() >= sent.size(); });
  // Sent after the log has run into its limit, to show that later data still arrives and brings no
  // second report.
  pty.Send("more");
  loop.RunUntil([&] { return Narrow(loop.AllData()).size() >= sent.size() + 4; });
  loop.RunFor(milliseconds(100));
  engine->StopListen();
  // Put back before the ASSERT below, which leaves the test when it fails and would pass the small
  // limit on to the tests that follow.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(Narrow(loop.AllData()), sent + "more");
  const auto errors = loop.Events(EventKind::kError);
  ASSERT_EQ(errors.size(), 1u) << "reported once, not for every chunk";
  EXPECT_EQ(errors[0].number, engine_error::kLogWriteFailed);
  const std::u16string text = engine->TranslateErrorNo(errors[0].number);
  EXPECT_NE(text.find(u"File too large"), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.find(Wide(logPath)), std::u16string::npos) << Narrow(text);
  EXPECT_TRUE(engine->IsOpen());
  const std::string log = ReadFile(logPath);
  EXPECT_FALSE(log.empty());
  EXPECT_LE(log.size(), 300u);
  EXPECT_TRUE(log.empty() || log.back() == '\n') << "the line cut by the limit was taken back";
}

}  // namespace
