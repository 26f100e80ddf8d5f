/*
 * Types the blocks a device sends as keystrokes until a signal, a lost device or a lost keyboard
 * ends it. Run checks that typing is possible, opens the device and then serves the signal pipe,
 * the device and the typing timers in one poll loop. The device's data handler passes blocks to
 * Type, which decodes them and queues the keys. Handlers cannot leave the loop themselves: they
 * set status_, and the loop acts on it.
 */
#include "tools/cli/wedge_command.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/keys/typing_queue.h"
#include "porvane2/device.h"
#include "tools/cli/device_flags.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/messages.h"
#include "tools/cli/terminal_session.h"
#include "tools/cli/text_recoder.h"
#include "tools/cli/typed_text.h"
#include "tools/cli/typing_timers.h"

namespace cli {

const char kWedgeHelp[] =
    "Usage: porvane2 wedge TARGET [options]\n"
    "Types each block TARGET sends into the application that has the keyboard focus, as a\n"
    "keyboard wedge does: in an X session through the X server (XTest; a character the layout\n"
    "lacks is typed on a spare key lent for the moment), in a Wayland session or on the text\n"
    "console through a virtual keyboard on /dev/uinput (the keys follow the session's layout).\n"
    "Reconnects by default; Ctrl-C or SIGTERM end it with no key left pressed or lent.\n"
    "\n"
    "Typing:\n"
    "  --prefix TEXT         typed before each block (escapes as --delimiter's)\n"
    "  --postfix TEXT        typed after each block ('\\r' is Return)\n"
    "  --include-delimiter   type the delimiter as well (a \\r delimiter as Return)\n"
    "  --no-reconnect        end when the device goes, rather than waiting for it\n"
    "The blocks end at --delimiter (\\r here) or --block-timeout (500 here).\n"
    "PORVANE2_UINPUT names another uinput device than /dev/uinput.\n";

namespace {

struct WedgeOptions {
  DeviceFlags device;
  std::string prefix;
  std::string postfix;
  std::optional<Target> target;
};

WedgeOptions Parse(Arguments& args) {
  WedgeOptions o;
  // A wedge serves a scanner for hours: it waits for it to come back, and cuts at its CR.
  o.device.reconnect = true;
  // Set before the arguments are read, so the flags can override these defaults. A block then ends
  // at the delimiter or at the timeout.
  o.device.blocks.delimiter = "\r";
  o.device.blocks.timeout = std::chrono::milliseconds(500);
  bool includeDelimiter = false;
  while (!args.Done()) {
    if (o.device.Take(args)) continue;
    if (auto v = args.Value("--prefix")) {
      o.prefix = ParseEscapes("--prefix", *v);
    } else if (auto v = args.Value("--postfix")) {
      o.postfix = ParseEscapes("--postfix", *v);
    } else if (!args.AtFlag()) {
      // The first plain word is the target; a second one is refused rather than replacing it.
      if (o.target) throw UsageError("wedge takes one TARGET; \"" + args.Peek() + "\" is another.");
      o.target = ParseTarget(args.Take());
    } else if (const std::string flag = args.Take(); flag == "--include-delimiter") {
      includeDelimiter = true;
    } else if (flag == "--no-reconnect") {
      o.device.reconnect = false;
    } else {
      throw UsageError("wedge has no option " + flag + ". See porvane2 wedge --help.");
    }
  }
  if (!o.target) {
    throw UsageError("wedge needs a TARGET: a serial device, HOST:PORT or rfc2217://HOST:PORT.");
  }
  if (o.device.blocks.delimiter.empty()) {
    throw UsageError("wedge needs a --delimiter that is not empty (\\r when none is given).");
  }
  // Set after the loop, so the wedge's own switch decides, whatever the device flags left in this
  // field.
  o.device.blocks.include_delimiter = includeDelimiter;
  return o;
}

// The typing part's texts speak to the window's users too: here there is no switch to untick.
std::string ForThisProgram(std::string text) {
  const std::string windowsWay = ", or switch SendKeyStrokes off";
  // A text without this phrase is returned unchanged.
  if (const auto at = text.find(windowsWay); at != std::string::npos)
    text.erase(at, windowsWay.size());
  return text;
}

class Wedge {
 public:
  // Without a code page the recoder still runs, from UTF-8 to UTF-8, so that a character cut
  // between two blocks is joined and broken bytes become '?' before they reach TypedKeys.
  explicit Wedge(WedgeOptions options)
      : options_(std::move(options)),
        recoder_(options_.device.code_page.empty() ? "UTF-8" : options_.device.code_page, "UTF-8"),
        prefix_(TypedKeys(options_.prefix)),
        postfix_(TypedKeys(options_.postfix)) {
    // Settings only: the connection is made in Open, after Run has found that typing is possible.
    device_.configure(options_.device.SettingsFor(*options_.target));
  }

  int Run() {
    TerminalSession session;
    const char* path = std::getenv("PORVANE2_UINPUT");
    // A variable that is set but empty counts as unset and gives the default device.
    queue_ = std::make_unique<TypingQueue>(timers_, nullptr,
                                           path && *path ? path : UinputKeyboard::kDevice);
    std::string why;
    // Asked before the device is opened, so no data is taken in that could not be typed.
    if (!queue_->CanTypeElsewhere(why)) {
      Say("wedge: " + ForThisProgram(why));
      return kExitNoTyping;
    }
    // A status other than zero ends the program here, with the message already given by Open.
    if (int status = Open()) return status;
    for (;;) {
      // Built anew each round, so a descriptor that has changed is picked up; poll passes over a
      // negative one.
      pollfd fds[] = {{session.SignalFd(), POLLIN, 0}, {device_.fd(), POLLIN, 0}};
      // EINTR is let through, because a caught signal is dealt with by the check that follows.
      if (poll(fds, 2, timers_.Timeout()) < 0 && errno != EINTR) return kExitDeviceError;
      if (session.Interrupted()) return kExitInterrupted;
      if (fds[1].revents) device_.process();
      // Run every round, also when poll woke for the device, so steady input does not hold up the
      // typing.
      timers_.RunDue();
      // A device that went for good still has what it sent typed.
      if (status_ >= 0 && (status_ == kExitNoTyping || queue_->Pending() == 0)) return status_;
    }
  }

 private:
  int Open() {
    const std::string& name = options_.target->word;
    // The handlers are set before open, so they are in place for the first data and errors. Type
    // turns the block into keys of its own and keeps no view of the device's buffer.
    device_.on_data([this](std::span<const std::byte> block) {
      Type(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    });
    device_.on_error([this, name](std::error_code e) { SayDeviceError(name, device_, e); });
    // With reconnecting on, a close does not end the loop. A status set earlier, such as
    // kExitNoTyping, is not overwritten.
    device_.on_close([this] {
      if (!options_.device.reconnect && status_ < 0) status_ = kExitDeviceError;
    });
    device_.on_reconnect([name] { Say(name + ": open again"); });
    std::error_code e = device_.open();
    if (!e) e = device_.start_listen();
    if (e) {
      SayDeviceError(name, device_, e);
      return StatusFor(e);
    }
    return kExitOk;
  }

  void Type(std::string_view block) {
    // Prefix, block and postfix are queued as one string, so a refusal drops them together. With
    // the postfix "\r", the block "123" becomes four keys: 1, 2, 3 and Return.
    std::u32string keys = prefix_;
    keys += TypedKeys(recoder_.Recode(block));
    keys += postfix_;
    const bool queued =
        queue_->Queue(keys, [this](TypingQueue::Fault fault, const std::string& why) {
          if (fault == TypingQueue::Fault::kKeyboardGone) {
            Say("wedge: the virtual keyboard is gone; nothing more can be typed.");
            status_ = kExitNoTyping;
          } else {
            Say("wedge: " + why);
          }
        });
    // A refused block is reported and dropped; it is not tried again later.
    if (!queued) {
      Say("wedge: a block of " + std::to_string(keys.size()) +
          " characters was not typed: " + std::to_string(queue_->Pending()) +
          " still wait to be typed (the device sends faster than keys can be typed).");
    }
  }

  // Declared first, since the initializers of the recoder, prefix and postfix read it.
  WedgeOptions options_;
  TextRecoder recoder_;  // the device's text, a character cut between blocks kept
  const std::u32string prefix_;
  const std::u32string postfix_;
  // Handed to queue_, and therefore declared before it so as to outlive it.
  TypingTimers timers_;
  std::unique_ptr<TypingQueue> queue_;  // gives lent keys back as the program ends
  porvane2::Device device_;             // gone first: its handlers type
  // Negative while the loop is to go on. kExitNoTyping ends it at once, as waiting for the queue
  // would be pointless; after kExitDeviceError with 12 keys pending, it runs until those are
  // typed.
  int status_ = -1;                     // set when the loop is to end
};

}  // namespace

int RunWedge(Arguments& args) {
  // The Wedge is a temporary, destroyed before the caller gets the status, so the device and the
  // queue are gone by then.
  return Wedge(Parse(args)).Run();
}

}  // namespace cli
