// The Telnet stream: data bytes with 0xFF (IAC) doubled, mixed with commands (IAC and a command
// byte), option negotiation (IAC WILL/WONT/DO/DONT and an option) and subnegotiation
// (IAC SB option payload IAC SE). Pure: no descriptors, no clocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kNop = 241;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// A subnegotiation payload longer than this is cut to it (the rest up to IAC SE is dropped):
// no option this side speaks has longer ones, and a peer cannot make the parser grow.
inline constexpr std::size_t kMaxPayload = 255;

struct Command {
  std::uint8_t verb = kNop;  // kWill..kDont, kSb, or another command byte (NOP, GA, ...)
  std::uint8_t option = 0;   // for kWill..kDont and kSb
  std::string payload;       // for kSb: the bytes after the option, IAC IAC undone

  bool operator==(const Command& o) const {
    return verb == o.verb && option == o.option && payload == o.payload;
  }
};

class Parser {
 public:
  // Splits `size` bytes of the stream into data and commands; a command or an IAC IAC may be
  // cut anywhere between calls. The data bytes go to `data`, which may be `raw` itself (there are
  // never more of them than bytes given); returns their number. Commands are appended.
  std::size_t Feed(const char* raw, std::size_t size, char* data, std::vector<Command>& commands);

 private:
  enum class State : std::uint8_t { kData, kIac, kOption, kSubOption, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  Command sub_;
};

// Appends `data` with each 0xFF doubled.
void Escape(std::string_view data, std::string& out);
// IAC verb option.
std::string Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, with 0xFF in the payload doubled.
std::string Subnegotiation(std::uint8_t option, std::string_view payload);

// Option negotiation as both sides of RFC 1143's loop-free method need it, reduced to what this
// side does: it asks for options (never asks to drop one) and answers every request, taking up
// only the options it was built to accept.
class Options {
 public:
  enum class State : std::uint8_t { kNo, kYes, kAsked };

  // `ours`: options this side will do when asked (DO); `theirs`: options it lets the peer do
  // (WILL).
  Options(std::vector<std::uint8_t> ours, std::vector<std::uint8_t> theirs);

  // Asks to do `option` ourselves (WILL) or for the peer to do it (DO); appends the request.
  void AskOurs(std::uint8_t option, std::string& out);
  void AskTheirs(std::uint8_t option, std::string& out);
  // Takes a received WILL, WONT, DO or DONT; appends the answer, if one is due.
  void Take(std::uint8_t verb, std::uint8_t option, std::string& out);

  State Ours(std::uint8_t option) const { return ours_[option]; }
  State Theirs(std::uint8_t option) const { return theirs_[option]; }

 private:
  std::vector<std::uint8_t> acceptOurs_, acceptTheirs_;
  State ours_[256] = {};
  State theirs_[256] = {};
};

}  // namespace telnet
