/*
 * Splits a Telnet byte stream into data and commands, builds the bytes for the other direction,
 * and keeps track of which options are on. Parser holds its state between calls, so a stream may
 * arrive in pieces of any size. It only reports commands; the caller hands WILL, WONT, DO and DONT
 * to Options::Take, which appends the reply to an output string. Sending that string is also up to
 * the caller.
 */
#include "device/engine/telnet.h"

#include <algorithm>
#include <cstring>

namespace telnet {

// A state machine that takes runs of plain data in one step and the rest byte by byte. For
// example, 'A' FF FF 'B' FF FD 01 gives the data 'A' FF 'B', returns 3 and appends one command, DO
// with option 1.
std::size_t Parser::Feed(const char* raw, std::size_t size, char* data,
                         std::vector<Command>& commands) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(raw);
  std::size_t i = 0, out = 0;  // out <= i throughout, so `data` may be `raw`
  while (i < size) {
    switch (state_) {
      case State::kData: {
        const void* iac = std::memchr(in + i, kIac, size - i);
        const std::size_t end =
            iac ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(iac) - in) : size;
        // Once a command has been taken out, later data moves down: in 'A' FF FB 01 'B' the 'B'
        // goes from index 4 to index 1. Source and target may overlap, hence memmove; nothing is
        // copied while the data is already in place.
        if (data + out != raw + i) std::memmove(data + out, raw + i, end - i);
        out += end - i;
        i = end;
        if (iac) {
          state_ = State::kIac;
          ++i;
        }
        break;
      }
      case State::kIac: {
        const std::uint8_t b = in[i++];
        if (b == kIac) {
          data[out++] = static_cast<char>(kIac);
          state_ = State::kData;
        } else if (b >= kWill) {
          // 255 was handled above, so b is 251 to 254 here. It is kept in a member because the
          // option byte may come with the next call.
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSubOption;
        } else {
          commands.push_back({b, 0, {}});
          state_ = State::kData;
        }
        break;
      }
      case State::kOption:
        commands.push_back({verb_, in[i++], {}});
        state_ = State::kData;
        break;
      case State::kSubOption:
        sub_ = {kSb, in[i++], {}};
        state_ = State::kSub;
        break;
      case State::kSub: {
        const std::uint8_t b = in[i++];
        if (b == kIac) {
          state_ = State::kSubIac;
        } else if (sub_.payload.size() < kMaxPayload) {
          sub_.payload += static_cast<char>(b);
        }
        break;
      }
      case State::kSubIac: {
        // The byte is not consumed yet, since the last branch below leaves it for State::kIac.
        const std::uint8_t b = in[i];
        if (b == kIac) {
          if (sub_.payload.size() < kMaxPayload) sub_.payload += static_cast<char>(kIac);
          state_ = State::kSub;
          ++i;
        } else if (b == kSe) {
          commands.push_back(std::move(sub_));
          state_ = State::kData;
          ++i;
        } else {
          // Another command inside a subnegotiation ends it; the byte is read again as the one
          // after an IAC.
          commands.push_back(std::move(sub_));
          // FF FA 2C 01 FF FD 03 thus gives the subnegotiation of option 44 with payload 01, then
          // DO with option 3.
          state_ = State::kIac;
        }
        break;
      }
    }
  }
  return out;
}

void Escape(std::string_view data, std::string& out) {
  out.reserve(out.size() + data.size());
  for (;;) {
    const std::size_t at = data.find(static_cast<char>(kIac));
    if (at == std::string_view::npos) {
      out.append(data);
      return;
    }
    // The piece includes the 0xFF it ends with, and the next line adds the second one.
    out.append(data.substr(0, at + 1));
    out += static_cast<char>(kIac);
    data.remove_prefix(at + 1);
  }
}

std::string Negotiation(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string Subnegotiation(std::uint8_t option, std::string_view payload) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  Escape(payload, out);
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSe);
  return out;
}

Options::Options(std::vector<std::uint8_t> ours, std::vector<std::uint8_t> theirs)
    : acceptOurs_(std::move(ours)), acceptTheirs_(std::move(theirs)) {}

void Options::AskOurs(std::uint8_t option, std::string& out) {
  // Asking again while a request is open or the option is on sends nothing.
  if (ours_[option] != State::kNo) return;
  ours_[option] = State::kAsked;
  out += Negotiation(kWill, option);
}

void Options::AskTheirs(std::uint8_t option, std::string& out) {
  if (theirs_[option] != State::kNo) return;
  theirs_[option] = State::kAsked;
  out += Negotiation(kDo, option);
}

// Each option has one state per direction, and a reply is sent only when a request changes that
// state or is refused. A WILL for an unlisted option is answered DONT and stays at kNo, so a
// repeated WILL is refused again.
void Options::Take(std::uint8_t verb, std::uint8_t option, std::string& out) {
  const bool ours = verb == kDo || verb == kDont;  // DO and DONT are about what we do
  const bool enable = verb == kWill || verb == kDo;
  State& state = ours ? ours_[option] : theirs_[option];
  const std::vector<std::uint8_t>& accept = ours ? acceptOurs_ : acceptTheirs_;
  const std::uint8_t yes = ours ? kWill : kDo, no = ours ? kWont : kDont;
  if (enable) {
    if (state == State::kYes) return;  // already so: answering again would loop
    if (state == State::kAsked) {      // the answer to our request
      state = State::kYes;
      return;
    }
    if (std::find(accept.begin(), accept.end(), option) != accept.end()) {
      state = State::kYes;
      out += Negotiation(yes, option);
    } else {
      out += Negotiation(no, option);
    }
    return;
  }
  if (state == State::kNo) return;
  // Read before the state is overwritten: only an option that was on has its end confirmed, with
  // WONT or DONT.
  const bool wasOn = state == State::kYes;
  state = State::kNo;  // a refusal of our request needs no answer
  if (wasOn) out += Negotiation(no, option);
}

}  // namespace telnet
