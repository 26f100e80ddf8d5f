// The Telnet stream parser. Any bytes, fed whole or cut anywhere, give the same data and
// commands, never more data than bytes; and a stream built from data, negotiation,
// subnegotiation and other commands gives back exactly those, cut wherever the input says; and
// the answers to any stream's requests are no longer than the stream.
#include <string>
#include <vector>

#include "byte_reader.h"
#include "device/engine/telnet.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

using telnet::Command;

struct Parsed {
  std::string data;
  std::vector<Command> commands;
};

// Feeds `wire` in pieces whose sizes come from `cuts` (in place, as the connection does).
Parsed Feed(std::string_view wire, ByteReader* cuts) {
  telnet::Parser parser;
  Parsed out;
  while (!wire.empty()) {
    const std::size_t size =
        cuts ? std::min<std::size_t>(wire.size(), 1 + cuts->Byte() % 16) : wire.size();
    std::string piece(wire.substr(0, size));
    wire.remove_prefix(size);
    const std::size_t n = parser.Feed(piece.data(), piece.size(), piece.data(), out.commands);
    FUZZ_CHECK(n <= size, "no more data than bytes fed");
    out.data.append(piece, 0, n);
  }
  return out;
}

void CheckAnyBytes(ByteReader& in) {
  const std::string_view wire = in.Bytes(4096);
  const Parsed whole = Feed(wire, nullptr);
  const Parsed cut = Feed(wire, &in);
  FUZZ_CHECK(whole.data == cut.data, "the data does not depend on where the stream is cut");
  FUZZ_CHECK(whole.commands == cut.commands, "the commands do not depend on the cuts");
  for (const Command& c : whole.commands) {
    FUZZ_CHECK(c.payload.size() <= telnet::kMaxPayload, "a payload stays within its limit");
  }
  // The network serial client bounds its waiting answers by the bytes it reads: no stream may
  // ask for more answer bytes than it has.
  telnet::Options options({telnet::kBinary, telnet::kSuppressGoAhead, telnet::kComPort},
                          {telnet::kBinary, telnet::kSuppressGoAhead});
  std::string answers;
  for (const Command& c : whole.commands) {
    if (c.verb >= telnet::kWill) options.Take(c.verb, c.option, answers);
  }
  FUZZ_CHECK(answers.size() <= wire.size(), "no more answer bytes than bytes of requests");
}

void CheckBuiltStream(ByteReader& in) {
  std::string wire;
  Parsed expected;
  for (int items = in.Byte(); items > 0 && !in.Empty(); --items) {
    const std::uint8_t kind = in.Byte();
    switch (kind % 4) {
      case 0: {
        const std::string_view data = in.Bytes(in.Byte() % 64);
        telnet::Escape(data, wire);
        expected.data += data;
        break;
      }
      case 1: {
        const std::uint8_t verb = telnet::kWill + (kind >> 2) % 4, option = in.Byte();
        wire += telnet::Negotiation(verb, option);
        expected.commands.push_back({verb, option, {}});
        break;
      }
      case 2: {
        const std::uint8_t option = in.Byte();
        const std::string_view payload = in.Bytes(in.Byte());
        wire += telnet::Subnegotiation(option, payload);
        expected.commands.push_back({telnet::kSb, option, std::string(payload)});
        break;
      }
      case 3: {  // NOP .. GA: the commands without an option
        const std::uint8_t verb = telnet::kNop + (kind >> 2) % 9;
        wire += {static_cast<char>(telnet::kIac), static_cast<char>(verb)};
        expected.commands.push_back({verb, 0, {}});
        break;
      }
    }
  }
  const Parsed got = Feed(wire, &in);
  FUZZ_CHECK(got.data == expected.data, "the data put in comes out");
  FUZZ_CHECK(got.commands == expected.commands, "the commands put in come out, in order");
}

}  // namespace

int FuzzTelnet(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  if (in.Byte() & 1) {
    CheckBuiltStream(in);
  } else {
    CheckAnyBytes(in);
  }
  return 0;
}
