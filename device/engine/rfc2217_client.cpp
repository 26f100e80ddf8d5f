/*
 * Turns a TCP connection to a Telnet server into a serial port connection. Connect opens the
 * socket and lets Setup::Run negotiate and confirm the settings on a client nobody else holds yet;
 * only when that succeeds is the client handed out. From then on Receive strips Telnet from what
 * arrives and Send adds it to what leaves. Both, like SetLine and Purge, share out_, the queue of
 * protocol bytes that must reach the socket before any further data. New bytes are only appended
 * to it and Flush alone takes them off its front, which keeps the stream in order.
 */
#include "device/engine/rfc2217_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "device/engine/tcp_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using telnet::kBinary;
using telnet::kComPort;

// COM-PORT-OPTION commands of the client; the server answers with the same number plus 100.
constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                       kSetControl = 5, kPurgeData = 12, kAnswerOffset = 100;
// SET-CONTROL values: outbound flow control (1..3, the class the server confirms), break, DTR,
// RTS.
constexpr std::uint8_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3, kBreakOn = 5,
                       kBreakOff = 6, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

// Data the server sends before the setup is done waits for the first Read or listen block; more
// than this fails the Open. A serial line gives that much only over many seconds.
constexpr std::size_t kMaxSetupData = 256 * 1024;
// Answers to the server's requests wait while it does not read them; at this many bytes reading
// stops until it takes them (each request read gives at most its own size in answers).
constexpr std::size_t kMaxAnswers = 64 * 1024;

std::string Number(unsigned long n) {
  return std::to_string(n);
}

std::string KiB(std::size_t bytes) {
  return Number(bytes / 1024) + " KiB";
}

// Rounds up, so 0.3 ms left gives 1 and poll does not spin with a zero timeout just before the
// deadline. A passed deadline gives 0, because poll takes a negative timeout as "wait for ever".
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out anew on each turn, so signals that interrupt poll cannot stretch
    // the wait past the deadline.
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, RemainingMs(deadline));
    // Also taken when poll reports only an error or a hang-up: true means "try the call now", not
    // that it will succeed.
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // the next read or write reports it
  }
}

// One setting made on the remote port.
struct Request {
  std::uint8_t command;
  // The bytes that follow the command number, kept as sent because Take compares the server's
  // answer with them byte for byte.
  std::string value;
  bool awaited;  // Open waits for the server to confirm it
  bool confirmed = false;
};

// Names a setting for messages. DTR and RTS share the flow control's command and would be misnamed
// by the default, but callers pass only awaited requests, which those two are not.
std::string What(std::uint8_t command) {
  switch (command) {
    case kSetBaudRate:
      return "baud rate";
    case kSetDataSize:
      return "data size";
    case kSetParity:
      return "parity";
    case kSetStopSize:
      return "stop size";
    default:
      return "flow control";
  }
}

std::string Shown(std::uint8_t command, std::string_view value) {
  // The value may come from the server and have any length; this guards the value[0] below.
  if (value.empty()) return "nothing";
  const auto byte = static_cast<std::uint8_t>(value[0]);
  switch (command) {
    case kSetBaudRate: {
      unsigned long baud = 0;
      // Most significant byte first: 00 00 25 80 gives 0x2580 = 9600. Without the cast a signed
      // char 0x80 would be sign-extended and overwrite the higher bits.
      for (char c : value) baud = baud << 8 | static_cast<std::uint8_t>(c);
      return Number(baud);
    }
    case kSetParity: {
      static const char* const kNames[] = {"none", "odd", "even", "mark", "space"};
      // A number outside the table is shown as it is, so an odd answer cannot index past the
      // names.
      return byte >= 1 && byte <= 5 ? kNames[byte - 1] : Number(byte);
    }
    case kSetStopSize:
      return byte == 3 ? "1.5" : Number(byte);
    case kSetControl: {
      static const char* const kNames[] = {"none", "XON/XOFF", "RTS/CTS"};
      return byte >= 1 && byte <= 3 ? kNames[byte - 1] : Number(byte);
    }
    default:
      return Number(byte);
  }
}

std::vector<Request> Requests(const porvane2::SerialLine& s) {
  // Four bytes, most significant first: 115200 is 0x0001C200 and goes out as 00 01 C2 00. The
  // brace list keeps the zero bytes, which a C string would end at.
  const std::string baud{static_cast<char>(s.baud >> 24), static_cast<char>(s.baud >> 16),
                         static_cast<char>(s.baud >> 8), static_cast<char>(s.baud)};
  // By porvane2::Parity: none even odd mark space.
  static constexpr std::uint8_t kParity[] = {1, 3, 2, 4, 5};
  // XON/XOFF would win if both were set; Connect refuses that combination before it gets here.
  const std::uint8_t flow = s.xon_xoff ? kFlowXonXoff : s.rts_cts ? kFlowHardware : kFlowNone;
  auto one = [](std::uint8_t b) { return std::string(1, static_cast<char>(b)); };
  // Sent in this order. Three entries use the same command, so Take must look at the value as well
  // to tell a flow control answer from one about DTR or RTS.
  return {
      {kSetBaudRate, baud, true},
      {kSetDataSize, one(static_cast<std::uint8_t>(s.data_bits)), true},
      {kSetParity, one(kParity[static_cast<int>(s.parity)]), true},
      {kSetStopSize, one(static_cast<std::uint8_t>(s.stop_bits)), true},
      {kSetControl, one(flow), true},
      {kSetControl, one(s.dtr ? kDtrOn : kDtrOff), false},
      {kSetControl, one(s.rts ? kRtsOn : kRtsOff), false},
  };
}

// What a server said before it closed, for the message: its printable start.
std::string Said(const std::string& early) {
  // Line ends become blanks, other unprintable bytes are dropped and at most 80 characters are
  // kept: "Port busy\r\n" becomes "Port busy" once the trailing blanks are cut.
  std::string text;
  for (char c : early) {
    if (text.size() >= 80) break;
    if (c == '\r' || c == '\n') c = ' ';
    if (c >= 0x20 && c < 0x7f) text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "" : " (it said \"" + text + "\")";
}

}  // namespace

// The negotiation and the settings, in order, against the deadline.
class Rfc2217Client::Setup {
 public:
  // Keeps a reference to the client, which must outlive this object. `ms` serves only the
  // messages; the waiting goes by `deadline`.
  Setup(Rfc2217Client& c, const porvane2::SerialLine& s, Clock::time_point deadline, int ms)
      : c_(c), requests_(Requests(s)), deadline_(deadline), ms_(ms) {}

  EngineError Run(std::string& early) {
    // These requests are only queued in out_; the first turn of the loop sends them.
    c_.options_.AskOurs(kBinary, c_.out_);
    c_.options_.AskTheirs(kBinary, c_.out_);
    c_.options_.AskOurs(kComPort, c_.out_);
    std::vector<char> buffer(4096);
    for (;;) {
      // Sending comes before waiting: the server may be holding back until it has our answers to
      // its last requests, and both sides would then wait for each other.
      if (EngineError e = SendPending()) return e;
      if (EngineError e = Refused()) return e;
      // The settings go out once, as soon as the server accepts the COM-PORT-OPTION; binary mode
      // may still be open then, and Done checks it.
      if (!requested_ && c_.options_.Ours(kComPort) == telnet::Options::State::kYes) {
        for (const Request& r : requests_) {
          c_.out_ += telnet::Subnegotiation(kComPort, std::string(1, r.command) + r.value);
        }
        // From here on Take counts answers as confirmations. The new turn sends the queued
        // requests before anything is read.
        requested_ = true;
        continue;
      }
      if (Done()) return Ok();
      // Tested after Done, so a setup that is complete succeeds whatever the amount. As it is
      // tested before the read, `early` can pass the bound by one buffer at most.
      if (early.size() > kMaxSetupData) return TooMuchData();
      // A server that never pauses keeps the socket readable: the deadline counts on every turn.
      if (Clock::now() >= deadline_ || !WaitFor(c_.fd_, POLLIN, deadline_)) return TimedOut();
      const ssize_t n = ::read(c_.fd_, buffer.data(), buffer.size());
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        // An orderly end has no errno, so the message quotes the server's own words instead, such
        // as a notice that the port is busy.
        const int err = n == 0 ? 0 : errno;
        return MakeError(engine_error::kConnectFailed,
                         "The server at " + c_.name_ +
                             " closed the connection during the "
                             "network serial port setup" +
                             (err ? " (" + SystemReason(err) + ")" : Said(early)) +
                             ". Check that the port is free and the server is set up for it.");
      }
      std::vector<telnet::Command> commands;
      // The parser works in place: it moves the data bytes to the front of the buffer and returns
      // their count, while the commands go to the list. Its state lives in the client, so a
      // command split between two reads, or between setup and later use, is still recognised.
      early.append(buffer.data(), c_.parser_.Feed(buffer.data(), static_cast<std::size_t>(n),
                                                  buffer.data(), commands));
      for (const telnet::Command& cmd : commands) {
        heardTelnet_ = true;
        if (EngineError e = Take(cmd)) return e;
      }
    }
  }

 private:
  // Returns only once out_ is empty, the connection has failed or the deadline has passed.
  EngineError SendPending() {
    for (;;) {
      const int sent = c_.Flush();
      if (sent > 0) return Ok();
      if (sent < 0) {
        return MakeError(engine_error::kConnectFailed,
                         "The network serial port setup with " + c_.name_ + " failed (" +
                             SystemReason(errno) + "). Check the server.");
      }
      if (Clock::now() >= deadline_ || !WaitFor(c_.fd_, POLLOUT, deadline_)) {
        return MakeError(engine_error::kSetupTimeout,
                         "The server at " + c_.name_ +
                             " did not read what was sent to it during the network serial port "
                             "setup within " +
                             Number(ms_) +
                             " ms: it sends but takes nothing. Check the server, or raise "
                             "Timeout if it is slow.");
      }
    }
  }

  EngineError TooMuchData() const {
    return MakeError(engine_error::kNoComPortOption,
                     "The server at " + c_.name_ + " sent more than " + KiB(kMaxSetupData) +
                         " of data before it had confirmed the network serial port settings: "
                         "it looks like a plain TCP server that streams. Use the TCP client "
                         "(IOType 1) for it, or check the server's port.");
  }

  // Only an explicit refusal counts here; an option not answered yet is left to the deadline.
  // Suppress-go-ahead is not looked at, so a server may refuse it and still be used.
  EngineError Refused() const {
    const telnet::Options& o = c_.options_;
    if (o.Ours(kComPort) == telnet::Options::State::kNo) {
      return MakeError(engine_error::kNoComPortOption,
                       "The server at " + c_.name_ +
                           " refused the network serial port option (RFC 2217 COM-PORT-OPTION): "
                           "it is a plain TCP or Telnet server. Use the TCP client (IOType 1) "
                           "for it, or switch RFC 2217 on in the server.");
    }
    if (o.Ours(kBinary) == telnet::Options::State::kNo ||
        o.Theirs(kBinary) == telnet::Options::State::kNo) {
      return MakeError(engine_error::kNoComPortOption,
                       "The server at " + c_.name_ +
                           " refused Telnet binary mode, so bytes could be changed on the way. "
                           "Switch binary mode on in the server, or use the TCP client (IOType "
                           "1).");
    }
    return Ok();
  }

  bool Done() const {
    if (!requested_) return false;
    const telnet::Options& o = c_.options_;
    if (o.Ours(kBinary) != telnet::Options::State::kYes ||
        o.Theirs(kBinary) != telnet::Options::State::kYes) {
      return false;
    }
    for (const Request& r : requests_) {
      if (r.awaited && !r.confirmed) return false;
    }
    return true;
  }

  EngineError Take(const telnet::Command& cmd) {
    // The negotiation verbs WILL, WONT, DO and DONT have the highest codes, 251 to 254, just above
    // SB at 250.
    if (cmd.verb >= telnet::kWill) {
      c_.options_.Take(cmd.verb, cmd.option, c_.out_);
      return Ok();
    }
    if (cmd.verb != telnet::kSb || cmd.option != kComPort || cmd.payload.empty() || !requested_) {
      return Ok();  // notifications and anything else
    }
    const auto answer = static_cast<std::uint8_t>(cmd.payload[0]);
    const std::string_view value = std::string_view(cmd.payload).substr(1);
    for (Request& r : requests_) {
      // The answer to command 1 is 101. Confirmed entries are passed over, so a repeated answer
      // changes nothing, even if its value differs.
      if (!r.awaited || r.confirmed || answer != r.command + kAnswerOffset) continue;
      // SET-CONTROL answers of other classes (DTR, RTS, ...) are not the flow control's.
      if (r.command == kSetControl && (value.size() != 1 || value[0] < 1 || value[0] > 3)) continue;
      if (value != r.value) {
        return MakeError(engine_error::kSettingsRejected,
                         "The server at " + c_.name_ + " set the remote port's " + What(r.command) +
                             " to " + Shown(r.command, value) + " instead of " +
                             Shown(r.command, r.value) + ". Choose a value that port supports.");
      }
      r.confirmed = true;
      break;
    }
    return Ok();
  }

  // Picks the message by how far the server came: no Telnet at all, Telnet without the option, or
  // the option with settings left unconfirmed.
  EngineError TimedOut() const {
    const std::string within = " within " + Number(ms_) + " ms";
    if (!heardTelnet_) {
      return MakeError(engine_error::kSetupTimeout,
                       "The server at " + c_.name_ + " did not answer the Telnet negotiation" +
                           within +
                           ": it looks like a plain TCP server. Use the TCP client (IOType 1) "
                           "for it, or raise Timeout if the server is slow.");
    }
    if (!requested_) {
      return MakeError(engine_error::kSetupTimeout,
                       "The server at " + c_.name_ +
                           " answered Telnet but not the network serial port option (RFC 2217)" +
                           within +
                           ". Switch RFC 2217 on in the server, use the TCP client (IOType 1), "
                           "or raise Timeout.");
    }
    std::string missing;
    for (const Request& r : requests_) {
      if (!r.awaited || r.confirmed) continue;
      missing += (missing.empty() ? "" : ", ") + What(r.command);
    }
    // With the settings requested and all awaited ones confirmed, binary mode is the only
    // condition of Done that can still be unmet.
    if (missing.empty()) missing = "binary mode";
    return MakeError(engine_error::kSetupTimeout,
                     "The server at " + c_.name_ + " did not confirm the remote port's " + missing +
                         within + ". Check the server's port, or raise Timeout.");
  }

  Rfc2217Client& c_;
  std::vector<Request> requests_;
  Clock::time_point deadline_;
  int ms_;
  bool requested_ = false, heardTelnet_ = false;
};

Rfc2217Client::Rfc2217Client(std::unique_ptr<Connection> tcp)
    : tcp_(std::move(tcp)),
      options_({telnet::kBinary, telnet::kSuppressGoAhead, telnet::kComPort},
               {telnet::kBinary, telnet::kSuppressGoAhead}) {
  // The same descriptor tcp_ uses: this class polls and reads it directly, while writing goes
  // through tcp_.
  fd_ = tcp_->Fd();
  name_ = tcp_->Name();
}

EngineError Rfc2217Client::Connect(std::string_view host, std::string_view service,
                                   const porvane2::SerialLine& serial, int timeoutMs,
                                   std::unique_ptr<Connection>& connection, std::string& early) {
  if (serial.xon_xoff && serial.rts_cts) {
    return MakeError(engine_error::kSettingsRejected,
                     "A network serial port takes one kind of flow control: XON/XOFF or "
                     "RTS/CTS, not both. Switch one of them off.");
  }
  const Clock::time_point start = Clock::now();
  std::unique_ptr<Connection> tcp;
  if (EngineError e = TcpClient::Connect(host, service, timeoutMs, tcp)) return e;
  const int setupMs = timeoutMs < 0 ? kUnlimitedSetupMs : timeoutMs;
  // A given timeout covers connect and setup together: of 3000 ms, a connect that took 1200 leaves
  // 1800. Without one, the setup's own limit starts after the connect.
  const Clock::time_point deadline =
      (timeoutMs < 0 ? Clock::now() : start) + std::chrono::milliseconds(setupMs);
  std::unique_ptr<Rfc2217Client> c(new Rfc2217Client(std::move(tcp)));
  c->answerTimeoutMs_ = setupMs;
  // Collected apart, so that a failed Open leaves the caller's `early` and `connection` untouched.
  std::string got;
  if (EngineError e = Setup(*c, serial, deadline, setupMs).Run(got)) return e;
  early += got;
  connection = std::move(c);
  return Ok();
}

int Rfc2217Client::Flush() {
  while (!out_.empty()) {
    const ssize_t n = tcp_->Send(out_.data(), out_.size());
    if (n > 0) {
      // After a short send only the part that went out is removed; the rest stays first in line.
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    // Nothing was reported as an error, so errno may be stale; callers that read it after -1 need
    // a value.
    if (n == 0) errno = EIO;
    return -1;
  }
  return 1;
}

bool Rfc2217Client::SetLine(Line line, bool on) {
  // Rows follow the order of Line and columns are off, on; a change to the enum must be made here
  // too.
  static constexpr std::uint8_t kValues[][2] = {
      {kDtrOff, kDtrOn}, {kRtsOff, kRtsOn}, {kBreakOff, kBreakOn}};
  return Ask(kSetControl, kValues[static_cast<int>(line)][on ? 1 : 0]);
}

bool Rfc2217Client::Purge(bool input, bool output) {
  // 1: the server's receive buffer (the port's input), 2: its transmit buffer, 3: both.
  return Ask(kPurgeData, static_cast<std::uint8_t>((input ? 1 : 0) | (output ? 2 : 0)));
}

bool Rfc2217Client::Ask(std::uint8_t command, std::uint8_t value) {
  out_ += telnet::Subnegotiation(kComPort,
                                 std::string{static_cast<char>(command), static_cast<char>(value)});
  // A full socket (0) counts as success: the command stays in out_, and Send passes no data before
  // it.
  return Flush() >= 0;
}

void Rfc2217Client::Answer(const std::vector<telnet::Command>& commands) {
  for (const telnet::Command& cmd : commands) {
    if (cmd.verb >= telnet::kWill) options_.Take(cmd.verb, cmd.option, out_);
  }
}

bool Rfc2217Client::DrainAnswers() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs_);
  for (;;) {
    if (Flush() < 0) return false;
    // Going down to half, 32 KiB, leaves Receive room for a sizeable read; stopping just under the
    // bound would have it read a few bytes at a time.
    if (out_.size() <= kMaxAnswers / 2) return true;
    if (Clock::now() >= deadline || !WaitFor(fd_, POLLOUT, deadline)) break;
  }
  failure_ = MakeError(
      engine_error::kWriteTimeout,
      "The server at " + name_ + " did not read the answers to its own Telnet requests within " +
          Number(static_cast<unsigned long>(answerTimeoutMs_)) + " ms (" + KiB(kMaxAnswers) +
          " of them waited): it sends requests but takes nothing, so the "
          "device was closed. Check the server, then " PORVANE_REOPEN_ADVICE);
  // Set last, since building the message may itself change errno.
  errno = ETIMEDOUT;
  return false;
}

EngineError Rfc2217Client::Failure() const {
  return failure_;
}

ssize_t Rfc2217Client::Receive(char* bytes, std::size_t size) {
  // Once the server failed to take its answers, each later call fails the same way without
  // touching the socket.
  if (failure_) {
    errno = ETIMEDOUT;
    return -1;
  }
  if (out_.size() >= kMaxAnswers && !DrainAnswers()) return -1;
  // Limits the read to the room left for answers: with 60 KiB waiting, at most 4 KiB is read. The
  // check above keeps the difference above zero; a read of size 0 would return 0 and look like the
  // end of the connection.
  const ssize_t n = ::read(fd_, bytes, std::min(size, kMaxAnswers - out_.size()));
  if (n <= 0) return n;
  commands_.clear();
  const std::size_t data = parser_.Feed(bytes, static_cast<std::size_t>(n), bytes, commands_);
  if (!commands_.empty()) {
    Answer(commands_);
    if (!out_.empty()) Flush();  // the rest goes with the next Send; a failure shows in a read
  }
  if (data > 0) return static_cast<ssize_t>(data);
  // Only Telnet commands came in. Returning 0 would mean the server had closed, so this reports
  // "nothing yet".
  errno = EAGAIN;
  return -1;
}

ssize_t Rfc2217Client::Send(const char* bytes, std::size_t size) {
  // Queued bytes may include the second half of a cut IAC pair; data sent before it would be
  // misread as a Telnet command.
  if (!out_.empty()) {
    const int flushed = Flush();
    if (flushed < 0) return -1;
    if (flushed == 0) {
      errno = EAGAIN;
      return -1;
    }
  }
  // Data without 0xFF needs no escaping and goes out uncopied.
  if (!std::memchr(bytes, telnet::kIac, size)) return tcp_->Send(bytes, size);
  constexpr std::size_t kPiece = 64 * 1024;
  // Escaping can double the size, so the copy stays within 128 KiB; the caller gets a short count
  // and sends the rest later.
  const std::string_view data(bytes, std::min(size, kPiece));
  escaped_.clear();
  telnet::Escape(data, escaped_);
  const ssize_t n = tcp_->Send(escaped_.data(), escaped_.size());
  if (n <= 0) return n;
  // How many data bytes went out: a pair cut after its first IAC counts, its second waits.
  std::size_t taken = 0, raw = 0;
  const auto sent = static_cast<std::size_t>(n);
  // Example: A FF B is escaped to A FF FF B and the socket takes 2 bytes. A brings raw to 1, FF to
  // 3, which is past 2, so one IAC is queued and 2 is returned; the caller goes on with B.
  while (taken < data.size() && raw < sent) {
    const bool iac = static_cast<std::uint8_t>(data[taken]) == telnet::kIac;
    raw += iac ? 2 : 1;
    ++taken;
    if (raw > sent) out_ += static_cast<char>(telnet::kIac);
  }
  return static_cast<ssize_t>(taken);
}
