/*
 * Sends one payload to a device and, on request, reads until an expected text has come back. Parse
 * turns the arguments into SendOptions; RunSend opens the device, discards old input, writes and
 * drains; WaitFor then collects the reply and prints it. Unusable arguments are thrown as
 * UsageError before the device is opened, while device failures become a message and an exit
 * status.
 */
#include "tools/cli/send_command.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <span>

#include "porvane2/device.h"
#include "tools/cli/device_flags.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/messages.h"
#include "tools/cli/output.h"

namespace cli {

const char kSendHelp[] =
    "Usage: porvane2 send TARGET (TEXT | --hex HEX | --file FILE) [options]\n"
    "Sends to TARGET and, with --wait-for, waits for a reply; what came is written to standard\n"
    "output unchanged. TEXT takes the escapes \\r \\n \\t \\0 \\\\ \\xHH.\n"
    "\n"
    "  --hex HEX             the bytes as hex digits (blanks and colons between them allowed)\n"
    "  --file FILE           the bytes of FILE (- for standard input)\n"
    "  --wait-for TEXT       succeed once TEXT (escapes as above) has come back\n"
    "  --timeout MS          how long to wait for it (1000); status 3 when it did not come\n";

namespace {

using std::chrono::milliseconds;

struct SendOptions {
  DeviceFlags device;
  std::optional<Target> target;
  // Optional, so that an empty payload, such as an empty file, still differs from none given.
  std::optional<std::string> bytes;
  std::string waitFor;
  std::string waitForAsGiven;  // for the message
  milliseconds timeout{1000};
};

// Separators are dropped before the digits are paired, so "4 15:4" gives the bytes 41 54. An odd
// number of digits, or none at all, is refused.
std::string ParseHex(const std::string& value) {
  std::string out, digits;
  for (char c : value) {
    if (c == ' ' || c == ':' || c == '\t') continue;
    // The cast matters: isxdigit is undefined for a negative char other than EOF.
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      throw UsageError("--hex \"" + value + "\" has a character that is no hex digit: '" +
                       std::string(1, c) + "'. Give pairs of digits such as 41 54 0d.");
    }
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) {
    throw UsageError("--hex \"" + value +
                     "\" is not whole bytes. Give pairs of hex digits such as 41 54 0d.");
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    // stoi cannot throw here, as each pair was checked to be hex digits above.
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  if (path == "-") {
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("--file \"" + path + "\" cannot be read. Check the name and rights.");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetBytes(SendOptions& o, std::string bytes) {
  // TEXT, --hex and --file all end up here, so a second payload is refused even when the first was
  // empty.
  if (o.bytes) throw UsageError("send takes one of TEXT, --hex and --file, not two.");
  o.bytes = std::move(bytes);
}

SendOptions Parse(Arguments& args) {
  SendOptions o;
  while (!args.Done()) {
    // The order of these tests matters: AtFlag is asked after the known options had their turn, so
    // a flag that reaches it is unknown. Of the plain words the first is the target and the next
    // the text.
    if (o.device.Take(args)) continue;
    if (auto v = args.Value("--hex")) {
      SetBytes(o, ParseHex(*v));
    } else if (auto v = args.Value("--file")) {
      SetBytes(o, ReadFile(*v));
    } else if (auto v = args.Value("--wait-for")) {
      o.waitFor = ParseEscapes("--wait-for", *v);
      o.waitForAsGiven = *v;
      if (o.waitFor.empty()) throw UsageError("--wait-for is empty. Give the text to wait for.");
    } else if (auto v = args.Value("--timeout")) {
      o.timeout = milliseconds(ParseNumber("--timeout", *v, 0, INT_MAX));
    } else if (args.AtFlag()) {
      throw UsageError("send has no option " + args.Peek() + ". See porvane2 send --help.");
    } else if (!o.target) {
      o.target = ParseTarget(args.Take());
    } else {
      SetBytes(o, ParseEscapes("TEXT", args.Take()));
    }
  }
  if (!o.target) throw UsageError("send needs a TARGET and what to send.");
  if (!o.bytes) throw UsageError("send needs what to send: TEXT, --hex HEX or --file FILE.");
  return o;
}

// Reads until `expected` has come or the time is up; what came goes to standard output.
int WaitFor(porvane2::Device& device, const std::string& word, const SendOptions& o) {
  // One deadline covers the whole wait, so bytes that trickle in do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + o.timeout;
  std::string got, out;
  std::array<std::byte, 4096> buffer;
  // All that came so far is searched again after each read, so a match split over two reads is
  // found: "O" and then "K" satisfy "OK".
  while (got.find(o.waitFor) == std::string::npos) {
    // Rounded up, so a remainder of 0.3 ms still gives a read of 1 ms instead of counting as run
    // out.
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= milliseconds::zero()) {
      // WriteAll empties what it is given, so it gets a copy.
      out = got;
      WriteAll(STDOUT_FILENO, out);
      Say(word + ": \"" + o.waitForAsGiven + "\" did not come within --timeout " +
          std::to_string(o.timeout.count()) + " ms.");
      return kExitNoMatch;
    }
    std::error_code e;
    const std::size_t n = device.read_some(buffer, left, e);
    // Appended before the error is looked at, so bytes delivered along with an error are still
    // printed.
    got.append(reinterpret_cast<const char*>(buffer.data()), n);
    // A read timeout is no failure here: the loop goes round and the deadline check above decides.
    if (e && e != porvane2::errc::read_timeout) {
      out = got;
      WriteAll(STDOUT_FILENO, out);
      SayDeviceError(word, device, e);
      return kExitDeviceError;
    }
  }
  out = got;
  // A match whose output could not be written still ends with a failure status.
  return WriteAll(STDOUT_FILENO, out) ? kExitOk : kExitOutputError;
}

}  // namespace

int RunSend(Arguments& args) {
  const SendOptions o = Parse(args);
  porvane2::Device device(o.device.SettingsFor(*o.target));
  const std::string& word = o.target->word;
  if (std::error_code e = device.open()) {
    SayDeviceError(word, device, e);
    return StatusFor(e);
  }
  // A reply is to what is sent now, not what came before.
  std::error_code e = device.flush(porvane2::Device::Queue::input);
  // These two results of the flush do not stop the sending. Any other error stays in e, and the
  // checks below then skip the write and the drain.
  if (e == porvane2::errc::pseudo_terminal || e == porvane2::errc::no_serial_lines) e.clear();
  // The same --timeout bounds the write, the drain and the wait for a reply separately, so
  // together they may take longer than it.
  if (!e) device.write(std::as_bytes(std::span(o.bytes->data(), o.bytes->size())), o.timeout, e);
  if (!e) e = device.drain(o.timeout);
  if (e) {
    SayDeviceError(word, device, e);
    return kExitDeviceError;
  }
  return o.waitFor.empty() ? kExitOk : WaitFor(device, word, o);
}

}  // namespace cli
