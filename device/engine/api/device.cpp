// porvane2::Device: the engine, which moves bytes, hosted by a DeviceHost that hands its listen
// blocks on as they are, on its Context's loop or one of its own.
#include "porvane2/device.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "device/engine/api/context_impl.h"
#include "device/engine/api/descriptor_loop.h"
#include "device/engine/api/device_host.h"
#include "device/engine/api/serial_lines.h"
#include "device/engine/api/setting_names.h"
#include "device/engine/api/text_codec.h"
#include "device/engine/engine.h"
#include "device/engine/errors.h"

namespace porvane2 {
namespace {

// A negative timeout stays the value given, so that the refusal names it.
std::chrono::milliseconds Ms(Device::Timeout t) {
  // Clamping keeps the count within an int, the range every timeout is cut to here: 3,000,000,000
  // ms becomes 2,147,483,647, while -5 stays -5.
  return std::chrono::milliseconds(std::clamp<long long>(t.count(), INT_MIN, INT_MAX));
}

std::size_t Count(std::size_t n) {
  // A larger request is shortened, not refused: 3,000,000,000 bytes are asked for as
  // 2,147,483,647, and the caller sees the smaller count in the result.
  return std::min<std::size_t>(n, INT_MAX);
}

// Why the code page cannot be used; empty when it can.
std::string CodePageRefusal(const std::string& name, TextCodec& text) {
  // iconv takes its names as C strings, which end at the first NUL, so "UTF-8", a NUL and more
  // text could pass for plain UTF-8. This test has to come before Open.
  if (name.find('\0') != std::string::npos) {
    return "The code page name contains a NUL character. Give a name such as ISO-8859-15, CP1252 "
           "or UTF-8, or leave it empty for the locale's.";
  }
  // The check is also the opening: this is the codec that read_text and write_text use afterwards,
  // so a code page set by configure() takes effect at the next open().
  if (text.Open(name)) return {};
  return "The code page \"" + name +
         "\" is not known to iconv. Give a name such as ISO-8859-15, CP1252 or UTF-8 (iconv "
         "--list shows them all), or leave it empty for the locale's.";
}

// The engine counts a block's bytes in an int.
std::string BlockSizeRefusal(const BlockSettings& blocks) {
  // This must look at the caller's own value, since EngineSettingsFrom cuts it to INT_MAX:
  // 2,147,483,648 is refused here and would otherwise quietly become 2,147,483,647. Zero passes
  // and is left to the engine.
  if (blocks.max_bytes <= static_cast<std::size_t>(INT_MAX)) return {};
  return "blocks.max_bytes " + std::to_string(blocks.max_bytes) +
         " is more than a block can hold. Give 1 to " + std::to_string(INT_MAX) + ".";
}

constexpr const char* kMovedFrom =
    "This Device was moved from: it holds no device. Use the Device it was moved to, or assign "
    "a new Device to this one.";

}  // namespace

// The order of the first members matters. The host keeps a reference to the loop and the engine a
// pointer to the host, so each is built after what it uses and destroyed before it; the host's
// destructor still calls the loop. With a Context only a reference to its loop is held, so the
// Context must outlive the Device.
struct Device::Impl {
  Settings settings;
  std::unique_ptr<DescriptorLoop> ownLoop;  // without a Context
  DeviceHost loop;
  Engine engine{&loop};
  TextCodec text;
  // An error found here before the engine was asked, and what it says.
  std::error_code ownError;
  std::string ownText;
  std::shared_ptr<const ErrorHandler> onError;
  std::shared_ptr<const CloseHandler> onClose;
  std::shared_ptr<const ReconnectHandler> onReconnect;
  TimeoutOf refusedTimeout = TimeoutOf::kBlocks;  // the timeout the last error 19 was about

  Impl(DescriptorLoop* shared, const Settings& s)
      : settings(s),
        ownLoop(shared ? nullptr : std::make_unique<DescriptorLoop>()),
        loop(shared ? *shared : *ownLoop) {
    engine.Configure(settings);
    // The lambdas look up the handler at each event, so on_error and its like can replace one
    // without touching the host. They must be in place before the engine reports anything, because
    // the host calls them unchecked and an empty std::function throws. They capture this, which
    // stays valid when a Device is moved, as only the pointer to the Impl moves.
    loop.onError = [this](std::error_code e) { CallHandler(onError, e); };
    loop.onClose = [this] { CallHandler(onClose); };
    loop.onReconnect = [this] { CallHandler(onReconnect); };
  }

  // Records an error the engine never saw, with its text, for error_text to find. Only the latest
  // refusal is kept.
  std::error_code Refuse(std::error_code e, std::string text) {
    ownError = e;
    ownText = std::move(text);
    return e;
  }
  // The engine's outcome; an error of its own of the same code has the engine's text now.
  std::error_code FromEngine(std::error_code e) {
    // Without this, a block size refused here and later one refused by the engine with the same
    // code would both be explained by the old text. An engine error with another code leaves the
    // stored text alone.
    if (e == ownError) ownError.clear();
    return e;
  }

  // Takes an outcome made outside the engine, success included, through the engine's own record,
  // so that error_text finds its wording there.
  std::error_code Report(const EngineError& e) { return FromEngine(engine.RecordError(e)); }

  // The open device for a call named `what`, or not_open.
  Connection* Opened(std::string_view what, std::error_code& error) {
    // The name starts the message, as in "Flushing needs an open device. Open it first." When a
    // device is open, `error` is left as it was.
    Connection* device = engine.OpenDevice();
    if (!device) {
      error = Report(MakeError(engine_error::kNotOpen,
                               std::string(what) + " needs an open device. Open it first."));
    }
    return device;
  }

  std::error_code SetLine(int bit, bool on) {
    std::error_code error;
    // Any bit other than DTR is named RTS in the message, so callers pass one of these two.
    Connection* device = Opened(bit == TIOCM_DTR ? "Setting DTR" : "Setting RTS", error);
    if (!device) return error;
    return Report(SetModemLine(*device, bit, on));
  }

  // The bytes go from the read buffer straight to `into`.
  std::size_t ReadInto(std::span<std::byte> into, Timeout timeout, bool some,
                       std::error_code& error) {
    std::size_t got = 0;
    // Pieces are laid end to end: one of 3 bytes and then one of 5 land at offsets 0 and 3, and
    // got ends at 8. The copy has no limit of its own; it relies on the count given to ReadBytes,
    // which is never more than into.size().
    const std::function<void(std::string_view)> take = [&into, &got](std::string_view piece) {
      std::memcpy(into.data() + got, piece.data(), piece.size());
      got += piece.size();
    };
    error = engine.ReadBytes(Count(into.size()), Ms(timeout), some, take);
    // The count is returned beside the error, so bytes that arrived before a failure are still
    // reported.
    return got;
  }
};

Device::Device() : Device(Settings{}) {}

// The null loop makes Impl create one of its own.
Device::Device(const Settings& settings) : impl_(std::make_unique<Impl>(nullptr, settings)) {}

Device::Device(Context& context) : Device(context, Settings{}) {}

Device::Device(Context& context, const Settings& settings)
    : impl_(std::make_unique<Impl>(&context.impl_->loop, settings)) {}

// Defaulted here and not in the class, because unique_ptr can only destroy Impl where its
// definition is known.
Device::~Device() = default;
// The source is left with a null impl_, the state that every method below tests for before using
// it.
Device::Device(Device&&) noexcept = default;
Device& Device::operator=(Device&&) noexcept = default;

void Device::configure(const Settings& settings) {
  if (!impl_) return;
  // A copy is kept beside the engine's, since open() reads the code page from it and
  // start_listen() the block size.
  impl_->settings = settings;
  impl_->engine.Configure(settings);
}

const Settings& Device::settings() const {
  // The result is a reference, so the moved-from case needs an object that outlives the call.
  static const Settings kNone;
  return impl_ ? impl_->settings : kNone;
}

std::error_code Device::open() {
  if (!impl_) return errc::not_open;
  Impl& m = *impl_;
  // The checks run before the engine is asked, so a bad code page leaves no device opened.
  if (std::string why = CodePageRefusal(m.settings.code_page, m.text); !why.empty()) {
    return m.Refuse(std::make_error_code(std::errc::invalid_argument), std::move(why));
  }
  // The loop never throws when the system gives it no descriptors, so this is where the caller
  // learns of it, with the reason.
  if (EngineError e = m.loop.Loop().Ready()) return m.Report(e);
  const std::error_code error = m.engine.Open();
  // The engine has a single Timeout for connecting and for blocks. Noting which one was refused
  // lets error_text name the right setting.
  if (error == errc::bad_timeout) m.refusedTimeout = TimeoutOf::kConnecting;
  return m.FromEngine(error);
}

void Device::close() {
  if (impl_) impl_->engine.Close();
}

bool Device::is_open() const {
  return impl_ && impl_->engine.IsOpen();
}

std::size_t Device::read(std::span<std::byte> into, Timeout timeout, std::error_code& error) {
  if (!impl_) {
    error = errc::not_open;
    return 0;
  }
  return impl_->ReadInto(into, timeout, false, error);
}

std::size_t Device::write(std::span<const std::byte> bytes, Timeout timeout,
                          std::error_code& error) {
  if (!impl_) {
    error = errc::not_open;
    return 0;
  }
  std::size_t written = 0;
  error = impl_->engine.WriteBytes(
      Count(bytes.size()), Ms(timeout),
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), written);
  return written;
}

std::size_t Device::read_some(std::span<std::byte> into, Timeout timeout, std::error_code& error) {
  if (!impl_) {
    error = errc::not_open;
    return 0;
  }
  return impl_->ReadInto(into, timeout, true, error);
}

std::string Device::read_text(std::size_t max_bytes, Timeout timeout, std::error_code& error) {
  if (!impl_) {
    error = errc::not_open;
    return {};
  }
  // max_bytes limits the raw bytes, not the text returned: the single byte 0xE9 in ISO-8859-15
  // becomes two bytes of UTF-8.
  std::string bytes, utf8;
  const std::function<void(std::string_view)> take = [&bytes](std::string_view piece) {
    bytes.append(piece);
  };
  error = impl_->engine.ReadBytes(Count(max_bytes), Ms(timeout), false, take);
  // Decoding happens whatever the error, so text received before a failure is still returned.
  impl_->text.Decode(bytes, utf8, false);
  return utf8;
}

std::size_t Device::write_text(std::string_view text, Timeout timeout, std::error_code& error) {
  if (!impl_) {
    error = errc::not_open;
    return 0;
  }
  // The count returned is of encoded bytes: "é" is two bytes in UTF-8, but one in ISO-8859-15, and
  // then gives 1.
  const std::string bytes = impl_->text.Encode(text);
  return write(std::as_bytes(std::span(bytes.data(), bytes.size())), timeout, error);
}

std::error_code Device::start_listen() {
  if (!impl_) return errc::not_open;
  Impl& m = *impl_;
  if (std::string why = BlockSizeRefusal(m.settings.blocks); !why.empty()) {
    return m.Refuse(errc::bad_block_size, std::move(why));
  }
  const std::error_code error = m.engine.StartListen();
  if (error == errc::bad_timeout) m.refusedTimeout = TimeoutOf::kBlocks;
  return m.FromEngine(error);
}
void Device::stop_listen() {
  if (impl_) impl_->engine.StopListen();
}
bool Device::listening() const {
  return impl_ && impl_->engine.Listening();
}

void Device::on_data(DataHandler handler) {
  // Data handlers go straight to the host, which skips an empty one, so passing an empty handler
  // turns delivery off.
  if (impl_) impl_->loop.onData = std::make_shared<const DataHandler>(std::move(handler));
}
void Device::on_error(ErrorHandler handler) {
  if (impl_) impl_->onError = std::make_shared<const ErrorHandler>(std::move(handler));
}
void Device::on_close(CloseHandler handler) {
  if (impl_) impl_->onClose = std::make_shared<const CloseHandler>(std::move(handler));
}

void Device::on_reconnect(ReconnectHandler handler) {
  if (impl_) impl_->onReconnect = std::make_shared<const ReconnectHandler>(std::move(handler));
}

std::error_code Device::modem_lines(ModemLines& lines) const {
  // Cleared first, so that after any failure all lines read as off and no earlier state remains.
  lines = {};
  if (!impl_) return errc::not_open;
  std::error_code error;
  const Connection* device = impl_->Opened("Reading the modem lines", error);
  if (!device) return error;
  int bits = 0;
  if (EngineError e = ReadModemLines(*device, bits)) return impl_->Report(e);
  lines = {.cts = (bits & TIOCM_CTS) != 0,
           .dsr = (bits & TIOCM_DSR) != 0,
           .ri = (bits & TIOCM_RI) != 0,
           .dcd = (bits & TIOCM_CD) != 0};
  return {};
}

std::error_code Device::set_dtr(bool on) {
  if (!impl_) return errc::not_open;
  return impl_->SetLine(TIOCM_DTR, on);
}

std::error_code Device::set_rts(bool on) {
  if (!impl_) return errc::not_open;
  return impl_->SetLine(TIOCM_RTS, on);
}

std::error_code Device::send_break(std::chrono::milliseconds duration) {
  if (!impl_) return errc::not_open;
  std::error_code error;
  Connection* device = impl_->Opened("Sending a break", error);
  if (!device) return error;
  // Tested after the open check, so a closed device gives not_open even for a negative duration,
  // and before the line is touched.
  if (duration.count() < 0) {
    return impl_->Report(MakeError(engine_error::kBadArgument,
                                   "A break cannot last a negative time. Give its duration."));
  }
  // The calling thread sleeps for the whole duration; from a handler this also holds up the other
  // devices on the loop.
  return impl_->Report(SendBreak(*device, duration));
}

std::error_code Device::flush(Queue which) {
  if (!impl_) return errc::not_open;
  std::error_code error;
  Connection* device = impl_->Opened("Flushing", error);
  if (!device) return error;
  // The entries must stand in the order of Queue's values, which index them.
  static constexpr Queues kQueues[] = {Queues::kInput, Queues::kOutput, Queues::kBoth};
  const auto queue = static_cast<std::size_t>(which);
  // A value cast from outside the enum, such as 3, is refused; a negative one becomes a huge
  // size_t and is refused too.
  if (queue >= std::size(kQueues)) {
    return impl_->Report(MakeError(engine_error::kBadArgument,
                                   "Flush was given no queue it knows. Give Queue::input, "
                                   "Queue::output or Queue::both."));
  }
  if (EngineError e = FlushQueues(*device, kQueues[queue])) {
    return impl_->Report(e);
  }
  // The system's queue is emptied first, then what the engine had already read. The argument is
  // true for a device that is not a local serial port, where no tcflush has emptied the
  // descriptor.
  if (which != Queue::output) impl_->engine.DropUnread(!IsSerialPort(*device));
  return {};
}

std::error_code Device::drain(Timeout timeout) {
  if (!impl_) return errc::not_open;
  std::error_code error;
  const Connection* device = impl_->Opened("Draining", error);
  if (!device) return error;
  // A negative timeout counts as zero: the output is looked at once, with no waiting.
  return impl_->Report(DrainOutput(*device, std::max(timeout, Timeout::zero())));
}

int Device::native_handle() const {
  if (!impl_) return -1;
  const Connection* device = impl_->engine.OpenDevice();
  return device ? device->Fd() : -1;
}

int Device::fd() const {
  return impl_ ? impl_->loop.Loop().Fd() : -1;
}
void Device::process() {
  // This runs the whole loop, so with a shared Context the handlers of its other devices may run
  // too.
  if (impl_) impl_->loop.Loop().Process();
}

std::string Device::error_text(std::error_code error) const {
  if (!impl_) return error == errc::not_open ? kMovedFrom : error.message();
  // The first test matters: with no refusal stored ownError is empty and would equal a success
  // code, giving stale text.
  if (error && error == impl_->ownError) return impl_->ownText;
  if (error.category() != category()) return error.message();
  const TimeoutOf timeout = impl_->refusedTimeout;
  // The engine writes the message but asks the lambda for each setting's name, so it speaks of
  // this library's settings.
  return impl_->engine.ErrorText(error,
                                 [timeout](Setting s) { return LibrarySettingName(s, timeout); });
}

}  // namespace porvane2
