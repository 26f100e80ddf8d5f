// The Telnet stream parser, escaper and option negotiation on their own.
#include "device/engine/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using telnet::Command;
using Commands = std::vector<Command>;
using namespace telnet;

// Builds a string from byte values. A string literal would end at the first zero byte when turned
// into a std::string, and many streams here contain zeros. The cast keeps the low eight bits, so
// 0xff becomes the byte 255.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

struct ParseCase {
  const char* name;
  std::string stream;
  // Data and commands are compared separately, so a row says nothing about where in the data a
  // command stood.
  std::string data;
  Commands commands;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.stream.size() << " bytes in, " << c.data.size() << " data bytes out";
}

// IAC gives the bytes after it their meaning: doubled it is one data byte 255, while kWill or kSb
// without it is plain data. In BaudRateAnswer the four bytes after 101 are a big-endian number,
// 0x0001C200, which is 115200. A command without an option, such as kNop, is expected with option
// 0.
const ParseCase kParseCases[] = {
    {"PlainData", "hello\r\n", "hello\r\n", {}},
    {"DoubledIacIsOneDataByte",
     B({'a', kIac, kIac, 'b', kIac, kIac}),
     B({'a', 0xff, 'b', 0xff}),
     {}},
    {"NegotiationBetweenData",
     B({'x', kIac, kWill, kBinary, 'y', kIac, kDont, kEcho}),
     "xy",
     {{kWill, kBinary, {}}, {kDont, kEcho, {}}}},
    {"EveryVerb",
     B({kIac, kWill, 7, kIac, kWont, 8, kIac, kDo, 9, kIac, kDont, 10}),
     "",
     {{kWill, 7, {}}, {kWont, 8, {}}, {kDo, 9, {}}, {kDont, 10, {}}}},
    {"OtherCommandsAreCommands",
     B({'a', kIac, kNop, 'b', kIac, 249, 'c'}),
     "abc",
     {{kNop, 0, {}}, {249, 0, {}}}},
    {"BaudRateAnswer",
     B({kIac, kSb, kComPort, 101, 0, 1, 0xc2, 0, kIac, kSe, 'z'}),
     "z",
     {{kSb, kComPort, B({101, 0, 1, 0xc2, 0})}}},
    {"DoubledIacInsideASubnegotiation",
     B({kIac, kSb, kComPort, 101, kIac, kIac, 0, kIac, kSe}),
     "",
     {{kSb, kComPort, B({101, 0xff, 0})}}},
    {"DataBytesThatLookLikeCommandsStayData",
     B({kSb, kSe, kWill, 44}),
     B({kSb, kSe, kWill, 44}),
     {}},
    // A peer that forgets IAC SE: the next command ends the subnegotiation.
    {"CommandInsideASubnegotiationEndsIt",
     B({kIac, kSb, kComPort, 107, 0x30, kIac, kWill, kEcho, 'd'}),
     "d",
     {{kSb, kComPort, B({107, 0x30})}, {kWill, kEcho, {}}}},
    {"EmptySubnegotiation", B({kIac, kSb, kComPort, kIac, kSe}), "", {{kSb, kComPort, {}}}},
};

class TelnetParse : public testing::TestWithParam<ParseCase> {};

// Fed whole, at every single cut point, and byte by byte: the same data and commands.
TEST_P(TelnetParse, SplitsDataFromCommandsWhereverTheStreamIsCut) {
  const ParseCase& c = GetParam();
  // Each entry lists the sizes of the pieces for one run. A stream of 6 bytes gives 7 runs: whole,
  // cut after byte 1 to 5, and in single bytes.
  std::vector<std::vector<std::size_t>> feeds = {{c.stream.size()}};
  for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
    feeds.push_back({cut, c.stream.size() - cut});
  }
  // An empty stream would add an empty list here, and sizes[0] below needs at least one piece, so
  // each row needs a stream that is not empty.
  feeds.push_back(std::vector<std::size_t>(c.stream.size(), 1));
  for (const auto& sizes : feeds) {
    // New for each way of cutting but kept across its pieces, because a cut can fall between IAC
    // and its verb or inside a subnegotiation, and the parser has to remember where it was.
    Parser parser;
    std::string data;
    Commands commands;
    std::size_t at = 0;
    for (std::size_t size : sizes) {
      std::string piece = c.stream.substr(at, size);  // parsed in place
      at += size;
      // Input and output are the same buffer. That works because the data never outgrows the
      // input: commands vanish and a doubled IAC shrinks to one byte. Only the first n bytes are
      // data afterwards.
      const std::size_t n = parser.Feed(piece.data(), piece.size(), piece.data(), commands);
      ASSERT_LE(n, size);
      // Commands need no such step, since Feed adds them to the list shared by all pieces.
      data.append(piece, 0, n);
    }
    SCOPED_TRACE("first piece " + std::to_string(sizes[0]) + " bytes");
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(commands, c.commands);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TelnetStream, EveryByteValueSurvivesEscapeAndParse) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string wire;
  Escape(all, wire);
  // 256 values and one more byte, since only 0xff is doubled. It is the last value, so the wire
  // ends in 0xfe, 0xff, 0xff, as the next check shows.
  EXPECT_EQ(wire.size(), 257u);
  EXPECT_EQ(wire.substr(254), B({0xfe, kIac, kIac}));
  Parser parser;
  Commands commands;
  const std::size_t n = parser.Feed(wire.data(), wire.size(), wire.data(), commands);
  EXPECT_EQ(wire.substr(0, n), all);
  EXPECT_TRUE(commands.empty());
}

TEST(TelnetStream, BuildersEscapeThePayload) {
  EXPECT_EQ(Negotiation(kWill, kComPort), B({kIac, kWill, kComPort}));
  // The two 0xff bytes of the payload become four, while the IAC bytes that frame it stay single.
  // Doubling those would turn the frame into data.
  EXPECT_EQ(Subnegotiation(kComPort, B({1, 0, 0, 0xff, 0xff})),
            B({kIac, kSb, kComPort, 1, 0, 0, kIac, kIac, kIac, kIac, kIac, kSe}));
}

TEST(TelnetStream, AnOverlongSubnegotiationIsCutNotGrown) {
  std::string wire = B({kIac, kSb, kComPort});
  // Has to be longer than kMaxPayload for the cut to happen.
  wire += std::string(10000, 'x');
  wire += B({kIac, kSe}) + "after";
  Parser parser;
  Commands commands;
  const std::size_t n = parser.Feed(wire.data(), wire.size(), wire.data(), commands);
  // The bytes beyond the limit are swallowed, not passed on as data, and the parser still finds
  // the end of the subnegotiation and goes on with the data behind it.
  EXPECT_EQ(wire.substr(0, n), "after");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].payload, std::string(kMaxPayload, 'x'));
}

// What this side answers, by whether it had asked and whether it accepts the option.
struct OptionCase {
  const char* name;
  // Decides whether the received command is an answer to this side or a request from the peer,
  // which is what decides whether it needs a reply.
  bool askedBefore;  // we had sent WILL (for DO/DONT) or DO (for WILL/WONT) of option 0
  std::uint8_t received;
  std::uint8_t option;
  // The exact bytes sent back; empty means that nothing may be sent.
  std::string answer;
  Options::State after;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << "command " << int{c.received} << " for option " << int{c.option};
}

// With nothing asked before, DO and WILL are requests: they get an agreement for kBinary and a
// refusal for kEcho. After asking, the same DO is the peer's agreement, and replying to it could
// start an endless exchange. DONT for an option that is already off changes nothing, so it also
// stays without an answer.
const OptionCase kOptionCases[] = {
    {"DoOfAnAcceptedOptionIsTakenUp", false, kDo, kBinary, B({kIac, kWill, kBinary}),
     Options::State::kYes},
    {"WillOfAnAcceptedOptionIsTakenUp", false, kWill, kBinary, B({kIac, kDo, kBinary}),
     Options::State::kYes},
    {"DoOfAnotherOptionIsRefused", false, kDo, kEcho, B({kIac, kWont, kEcho}), Options::State::kNo},
    {"WillOfAnotherOptionIsRefused", false, kWill, kEcho, B({kIac, kDont, kEcho}),
     Options::State::kNo},
    {"AgreementToOurRequestNeedsNoAnswer", true, kDo, kBinary, "", Options::State::kYes},
    {"RefusalOfOurRequestNeedsNoAnswer", true, kDont, kBinary, "", Options::State::kNo},
    {"TheirRefusalOfOurRequestNeedsNoAnswer", true, kWont, kBinary, "", Options::State::kNo},
    {"DontOfAnOptionThatIsOffIsNotAnswered", false, kDont, kEcho, "", Options::State::kNo},
};

class TelnetOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(TelnetOptions, AnswersOnlyWhatChangesState) {
  const OptionCase& c = GetParam();
  // Binary is the option accepted in both directions, so kEcho serves as the one that is not.
  Options options({kBinary}, {kBinary});
  // DO and DONT speak of an option on this side, WILL and WONT of one on the peer's side. The two
  // are tracked apart, so this picks which state to ask and to check.
  const bool ours = c.received == kDo || c.received == kDont;
  std::string out;
  if (c.askedBefore) {
    ours ? options.AskOurs(c.option, out) : options.AskTheirs(c.option, out);
    // Asking for our own option sends WILL, asking for the peer's sends DO. Until the peer
    // replies, the state is kAsked and not yet kYes.
    EXPECT_EQ(out, B({kIac, ours ? kWill : kDo, c.option}));
    EXPECT_EQ(ours ? options.Ours(c.option) : options.Theirs(c.option), Options::State::kAsked);
    out.clear();
  }
  options.Take(c.received, c.option, out);
  EXPECT_EQ(out, c.answer);
  EXPECT_EQ(ours ? options.Ours(c.option) : options.Theirs(c.option), c.after);
  // The same request once more, now that the state holds: never an answer (no loop).
  out.clear();
  // Only rows that end in kYes repeat the command; for the others out simply stays empty.
  if (c.after == Options::State::kYes) options.Take(c.received, c.option, out);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetOptions, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TelnetOptionsSwitchedOff, AnOptionTurnedOffIsAcknowledged) {
  Options options({kBinary}, {kBinary});
  std::string out;
  options.Take(kDo, kBinary, out);
  // Removes the WILL that accepted the option, so that the comparison below sees only the answer
  // to DONT.
  out.clear();
  options.Take(kDont, kBinary, out);
  // Here DONT changes the state from on to off and so must be acknowledged, unlike the table's
  // DONT for an option that was off already.
  EXPECT_EQ(out, B({kIac, kWont, kBinary}));
  EXPECT_EQ(options.Ours(kBinary), Options::State::kNo);
}

}  // namespace
