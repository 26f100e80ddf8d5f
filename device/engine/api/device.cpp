// porvane2::Device: the engine with its bytes passed through unchanged (each one a character of
// the wide texts, CP_LATIN1), hosted by a DescriptorLoop that takes listen blocks as bytes.
#include "porvane2/device.h"

#include <algorithm>
#include <climits>
#include <variant>

#include "device/engine/api/descriptor_loop.h"
#include "device/engine/api/engine_settings_from.h"
#include "device/engine/api/setting_names.h"
#include "device/engine/api/text_codec.h"
#include "device/engine/engine.h"
#include "device/engine/errors.h"
#include "platform/win/codepage.h"

namespace porvane2 {
namespace {

std::error_code Code(LONG number) {
  if (number == 0) return {};
  return {static_cast<int>(number), category()};
}

LONG Ms(Device::Timeout t) {
  return static_cast<LONG>(std::clamp<long long>(t.count(), -1, INT_MAX));
}

LONG Count(std::size_t n) {
  return static_cast<LONG>(std::min<std::size_t>(n, INT_MAX));
}

// Wide units of CP_LATIN1 text are the bytes themselves.
void Narrow(std::u16string_view wide, std::string& bytes) {
  bytes.resize(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) bytes[i] = static_cast<char>(wide[i]);
}

std::u16string Widen(std::span<const std::byte> bytes) {
  std::u16string wide(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) wide[i] = static_cast<char16_t>(bytes[i]);
  return wide;
}

std::optional<std::chrono::milliseconds> ConnectTimeout(const Settings& s) {
  if (const auto* tcp = std::get_if<TcpSettings>(&s.connection)) return tcp->connect_timeout;
  return std::nullopt;
}

}  // namespace

struct Device::Impl {
  Settings settings;
  DescriptorLoop loop;
  Engine engine{&loop, CP_LATIN1};
  TextCodec text;
  std::string codePageError;                      // why the last open refused the code page
  TimeoutOf refusedTimeout = TimeoutOf::kBlocks;  // the timeout the last error 19 was about
  DataHandler onData;
  ErrorHandler onError;
  CloseHandler onClose;

  Impl() {
    loop.onData = [this](std::string_view block) {
      if (onData) onData(std::as_bytes(std::span(block.data(), block.size())));
    };
    loop.onError = [this](LONG n) {
      if (onError) onError(Code(n));
    };
    loop.onClose = [this] {
      if (onClose) onClose();
    };
  }

  void Configure(std::optional<std::chrono::milliseconds> timeout) {
    engine.Configure(EngineSettingsFrom(settings, timeout));
  }
};

Device::Device() : impl_(std::make_unique<Impl>()) {
  impl_->Configure(impl_->settings.blocks.timeout);
}

Device::Device(const Settings& settings) : Device() {
  configure(settings);
}

Device::~Device() = default;
Device::Device(Device&&) noexcept = default;
Device& Device::operator=(Device&&) noexcept = default;

void Device::configure(const Settings& settings) {
  impl_->settings = settings;
  impl_->Configure(settings.blocks.timeout);
}

const Settings& Device::settings() const {
  return impl_->settings;
}

std::error_code Device::open() {
  Impl& m = *impl_;
  if (!m.text.Open(m.settings.code_page)) {
    m.codePageError = "The code page \"" + m.settings.code_page +
                      "\" is not known to iconv. Give a name such as ISO-8859-15, CP1252 or "
                      "UTF-8 (iconv --list shows them all), or leave it empty for the locale's.";
    return std::make_error_code(std::errc::invalid_argument);
  }
  m.Configure(ConnectTimeout(m.settings));
  const LONG rc = m.engine.Open();
  if (rc == ::engine_error::kBadTimeout) m.refusedTimeout = TimeoutOf::kConnecting;
  m.Configure(m.settings.blocks.timeout);
  return Code(rc);
}

void Device::close() {
  impl_->engine.Close();
}

bool Device::is_open() const {
  return impl_->engine.IsOpen();
}

std::size_t Device::read(std::span<std::byte> into, Timeout timeout, std::error_code& error) {
  std::u16string wide;
  error = Code(impl_->engine.Read(Count(into.size()), Ms(timeout), wide));
  for (std::size_t i = 0; i < wide.size(); ++i) into[i] = static_cast<std::byte>(wide[i]);
  return wide.size();
}

std::size_t Device::write(std::span<const std::byte> bytes, Timeout timeout,
                          std::error_code& error) {
  LONG written = 0;
  error = Code(impl_->engine.Write(Count(bytes.size()), Ms(timeout), Widen(bytes), written));
  return static_cast<std::size_t>(written);
}

std::string Device::read_text(std::size_t max_bytes, Timeout timeout, std::error_code& error) {
  std::u16string wide;
  error = Code(impl_->engine.Read(Count(max_bytes), Ms(timeout), wide));
  std::string bytes, utf8;
  Narrow(wide, bytes);
  impl_->text.Decode(bytes, utf8, false);
  return utf8;
}

std::size_t Device::write_text(std::string_view text, Timeout timeout, std::error_code& error) {
  const std::string bytes = impl_->text.Encode(text);
  return write(std::as_bytes(std::span(bytes.data(), bytes.size())), timeout, error);
}

std::error_code Device::start_listen() {
  const LONG rc = impl_->engine.StartListen();
  if (rc == ::engine_error::kBadTimeout) impl_->refusedTimeout = TimeoutOf::kBlocks;
  return Code(rc);
}
void Device::stop_listen() {
  impl_->engine.StopListen();
}
bool Device::listening() const {
  return impl_->engine.Listening();
}

void Device::on_data(DataHandler handler) {
  impl_->onData = std::move(handler);
}
void Device::on_error(ErrorHandler handler) {
  impl_->onError = std::move(handler);
}
void Device::on_close(CloseHandler handler) {
  impl_->onClose = std::move(handler);
}

int Device::fd() const {
  return impl_->loop.Fd();
}
void Device::process() {
  impl_->loop.Process();
}

std::string Device::error_text(std::error_code error) const {
  if (error == std::errc::invalid_argument && error.category() == std::generic_category() &&
      !impl_->codePageError.empty()) {
    return impl_->codePageError;
  }
  if (error.category() != category()) return error.message();
  const TimeoutOf timeout = impl_->refusedTimeout;
  return WideToAnsi(impl_->engine.TranslateErrorNo(
      error.value(), [timeout](Setting s) { return LibrarySettingName(s, timeout); }));
}

}  // namespace porvane2
