/*
 * Connects one or more devices with standard input and output in a single poll loop. Parse fills
 * the options, the Monitor constructor configures a device, a printer and perhaps a recoder per
 * target, and Run opens them and then waits for signals, input and the library's context. Received
 * blocks are formatted into the shared buffer out_, which the loop writes out after processing the
 * context. Input goes the other way, through Forward to the targets that are open.
 */
#include "tools/cli/monitor_command.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "porvane2/context.h"
#include "porvane2/device.h"
#include "tools/cli/device_flags.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/messages.h"
#include "tools/cli/output.h"
#include "tools/cli/received_printer.h"
#include "tools/cli/terminal_session.h"
#include "tools/cli/text_recoder.h"

namespace cli {

const char kMonitorHelp[] =
    "Usage: porvane2 monitor TARGET... [options]\n"
    "Shows what the targets send; sends them what is typed. TARGET is a serial device\n"
    "(/dev/ttyUSB0, a /dev/serial/by-id name), HOST:PORT for TCP or rfc2217://HOST:PORT.\n"
    "On a terminal each typed line is sent with --line-end; otherwise standard input and output\n"
    "pass bytes unchanged. With several targets each line starts with its target's name, and\n"
    "input goes to all of them.\n"
    "\n"
    "Output:\n"
    "  --hex                 a hex dump with offsets and a text column\n"
    "  --timestamps          local time (ISO 8601, microseconds) at each line, or each block\n"
    "                        with --hex\n"
    "  --line-end cr|lf|crlf what ends a typed line on a terminal (cr)\n";

namespace {

struct MonitorOptions {
  DeviceFlags device;
  PrintOptions print;
  std::string lineEnd = "\r";
  std::vector<Target> targets;
};

std::string ParseLineEnd(const std::string& value) {
  if (value == "cr") return "\r";
  if (value == "lf") return "\n";
  if (value == "crlf") return "\r\n";
  throw UsageError("--line-end \"" + value + "\" is not a line end. Give cr, lf or crlf.");
}

// The order of the attempts matters: flags with values first, then words that are no flags as
// targets, and only then the plain switches. AtFlag does not count "-" alone as a flag, so it
// reaches ParseTarget.
MonitorOptions Parse(Arguments& args) {
  MonitorOptions o;
  while (!args.Done()) {
    if (o.device.Take(args)) continue;
    if (auto v = args.Value("--line-end")) {
      o.lineEnd = ParseLineEnd(*v);
      continue;
    }
    if (!args.AtFlag()) {
      o.targets.push_back(ParseTarget(args.Take()));
      continue;
    }
    const std::string flag = args.Take();
    if (flag == "--hex") {
      o.print.hex = true;
    } else if (flag == "--timestamps") {
      o.print.timestamps = true;
    } else {
      throw UsageError("monitor has no option " + flag + ". See porvane2 monitor --help.");
    }
  }
  if (o.targets.empty()) {
    throw UsageError("monitor needs a TARGET: a serial device, HOST:PORT or rfc2217://HOST:PORT.");
  }
  return o;
}

// Held by unique_ptr, so its address stays the same while the vector grows; the device's handlers
// keep references to it.
struct Monitored {
  explicit Monitored(porvane2::Context& context) : device(context) {}

  Target target;
  porvane2::Device device;
  std::unique_ptr<ReceivedPrinter> printer;
  std::unique_ptr<TextRecoder> recoder;  // text in a code page, shown on a terminal
  bool failed = false;                   // closed after an error, not waiting to reconnect
};

class Monitor {
 public:
  explicit Monitor(MonitorOptions options)
      : options_(std::move(options)), typing_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    // Names in front of the lines are needed only to tell targets apart, so a single target is
    // shown without one.
    const bool several = options_.targets.size() > 1;
    // Recoding is for people reading text: a hex dump or a pipe gets the device's own bytes.
    const bool recode = typing_ && !options_.device.code_page.empty() && !options_.print.hex;
    for (Target& t : options_.targets) {
      auto m = std::make_unique<Monitored>(context_);
      m->device.configure(options_.device.SettingsFor(t));
      m->printer = std::make_unique<ReceivedPrinter>(options_.print, several ? t.word + ": " : "");
      if (recode) m->recoder = std::make_unique<TextRecoder>(options_.device.code_page);
      // Moved last, since the settings and the printer's prefix above still read t.
      m->target = std::move(t);
      targets_.push_back(std::move(m));
    }
  }

  int Run() {
    TerminalSession session;  // first: Ctrl-C while connecting ends it as well
    for (auto& m : targets_) {
      // kExitOk is 0, so any other status ends the run at the first target that does not open.
      if (int status = Open(*m)) return status;
      if (session.Interrupted()) return kExitInterrupted;
    }
    bool input = true;
    for (;;) {
      // poll skips a negative descriptor and reports nothing for it, which is how standard input
      // drops out after its end while the devices go on.
      pollfd fds[] = {{session.SignalFd(), POLLIN, 0},
                      {input ? STDIN_FILENO : -1, POLLIN, 0},
                      {context_.fd(), POLLIN, 0}};
      // An interrupted poll is no failure: it goes on to the signal check below, with the revents
      // still zero.
      if (poll(fds, std::size(fds), -1) < 0 && errno != EINTR) return kExitDeviceError;
      if (session.Interrupted()) return Flush() ? kExitInterrupted : kExitOutputError;
      if (fds[2].revents) context_.process();
      // Runs on each pass, before the failure check, so that the last data of a failed device is
      // still shown.
      if (!Flush()) return kExitOutputError;
      if (AllFailed()) return kExitDeviceError;
      if (input && fds[1].revents) {
        // The end of input ends the program only on a terminal. With input from a file or pipe the
        // loop goes on showing replies.
        input = Forward();
        if (!input && typing_) return kExitOk;  // Ctrl-D
      }
    }
  }

 private:
  int Open(Monitored& m) {
    m.device.on_data([this, &m](std::span<const std::byte> block) {
      std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
      std::string text;
      // bytes is a view, so text has to own the recoded result until Append is done with it.
      if (m.recoder) bytes = text = m.recoder->Recode(bytes);
      m.printer->Append(bytes, std::chrono::system_clock::now(), out_, midLine_);
    });
    m.device.on_error([this, &m](std::error_code e) {
      // Puts out what was received before the error, so that the message follows it.
      Flush();
      SayDeviceError(m.target.word, m.device, e);
    });
    // With --reconnect a closed target does not count as failed, so AllFailed stays false and the
    // loop keeps waiting.
    m.device.on_close([this, &m] { m.failed = !options_.device.reconnect; });
    m.device.on_reconnect([&m] { Say(m.target.word + ": open again"); });
    // The handlers are set before this, so nothing that happens from opening on goes unnoticed.
    std::error_code e = m.device.open();
    if (!e) e = m.device.start_listen();
    if (e) {
      SayDeviceError(m.target.word, m.device, e);
      return StatusFor(e);
    }
    return kExitOk;
  }

  bool Flush() { return out_.empty() || WriteAll(STDOUT_FILENO, out_); }

  bool AllFailed() const {
    for (const auto& m : targets_) {
      if (!m->failed) return false;
    }
    return true;
  }

  // Sends what standard input has to every open target; false at its end.
  bool Forward() {
    char buffer[65536];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted or not yet ready read counts as no input this time; other errors are treated
    // as the end of input.
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    std::string_view bytes(buffer, static_cast<std::size_t>(n));
    std::string line;
    if (typing_) {  // the terminal hands over whole lines
      // The terminal's newline gives way to --line-end: "AT\n" is sent as "AT\r" by default.
      // Ctrl-D in the middle of a line hands it over without a newline, and the line end is added
      // all the same.
      line.assign(bytes.substr(0, bytes.size() - (bytes.back() == '\n' ? 1 : 0)));
      line += options_.lineEnd;
    }
    for (auto& m : targets_) {
      // Input typed while a target is closed is not kept for it.
      if (!m->device.is_open()) continue;
      std::error_code e;
      if (typing_) {
        m->device.write_text(line, std::chrono::milliseconds(2000), e);
      } else {
        m->device.write(std::as_bytes(std::span(bytes.data(), bytes.size())),
                        std::chrono::milliseconds(2000), e);
      }
      // A failed write is reported and the remaining targets still get the input.
      if (e) SayDeviceError(m->target.word, m->device, e);
    }
    return true;
  }

  MonitorOptions options_;
  const bool typing_;          // standard input and output on a terminal
  porvane2::Context context_;  // one loop for all targets; outlives their Devices
  std::vector<std::unique_ptr<Monitored>> targets_;
  std::string out_;
  // Handed by reference to the printers of all targets, which share it as they share out_.
  ReceivedPrinter* midLine_ = nullptr;
};

}  // namespace

int RunMonitor(Arguments& args) {
  // The whole command line is parsed before a Monitor exists, so a usage error comes before any
  // device is opened.
  return Monitor(Parse(args)).Run();
}

}  // namespace cli
