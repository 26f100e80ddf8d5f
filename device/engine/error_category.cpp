/*
 * Turns the engine's error numbers into a standard error category, so that a failure can travel as
 * a std::error_code and be tested against portable std::errc conditions. The assertions run at
 * compile time and tie each public errc value listed to the internal constant of the same meaning.
 * At run time a code made with EngineCategory calls back into the one Category object for its text
 * and its portable condition. That object holds no data, so the answers depend on the number
 * alone.
 */
#include "device/engine/api_errors.h"
#include "device/engine/errors.h"
#include "porvane2/error.h"

namespace porvane2 {
namespace {

// The public names carry the engine's numbers.
static_assert(static_cast<int>(errc::already_open) == engine_error::kAlreadyOpen);
// A number changed on one side only stops the build here. A new errc value is not checked until it
// gets a line of its own.
static_assert(static_cast<int>(errc::not_open) == engine_error::kNotOpen);
static_assert(static_cast<int>(errc::bad_argument) == engine_error::kBadArgument);
static_assert(static_cast<int>(errc::bad_io_type) == engine_error::kBadIOType);
static_assert(static_cast<int>(errc::bad_device) == engine_error::kBadDevice);
static_assert(static_cast<int>(errc::bad_baud) == engine_error::kBadBaud);
static_assert(static_cast<int>(errc::bad_data_bits) == engine_error::kBadData);
static_assert(static_cast<int>(errc::bad_stop_bits) == engine_error::kBadStop);
static_assert(static_cast<int>(errc::bad_parity) == engine_error::kBadParity);
static_assert(static_cast<int>(errc::dtr_dsr_unsupported) == engine_error::kDtrDsrUnsupported);
static_assert(static_cast<int>(errc::bad_escape) == engine_error::kBadEscape);
static_assert(static_cast<int>(errc::bad_block_size) == engine_error::kBadNoOfBytes);
static_assert(static_cast<int>(errc::bad_timeout) == engine_error::kBadTimeout);
static_assert(static_cast<int>(errc::bad_host) == engine_error::kBadHost);
static_assert(static_cast<int>(errc::bad_service) == engine_error::kBadService);
static_assert(static_cast<int>(errc::device_not_found) == engine_error::kDeviceNotFound);
static_assert(static_cast<int>(errc::permission_denied) == engine_error::kPermissionDenied);
static_assert(static_cast<int>(errc::device_in_use) == engine_error::kDeviceInUse);
static_assert(static_cast<int>(errc::not_a_serial_port) == engine_error::kNotASerialPort);
static_assert(static_cast<int>(errc::settings_rejected) == engine_error::kSettingsRejected);
static_assert(static_cast<int>(errc::open_failed) == engine_error::kOpenFailed);
static_assert(static_cast<int>(errc::host_not_found) == engine_error::kHostNotFound);
static_assert(static_cast<int>(errc::connection_refused) == engine_error::kConnectionRefused);
static_assert(static_cast<int>(errc::connect_timeout) == engine_error::kConnectTimeout);
static_assert(static_cast<int>(errc::connect_failed) == engine_error::kConnectFailed);
static_assert(static_cast<int>(errc::not_network_serial) == engine_error::kNoComPortOption);
static_assert(static_cast<int>(errc::network_serial_setup_timeout) == engine_error::kSetupTimeout);
static_assert(static_cast<int>(errc::read_timeout) == engine_error::kReadTimeout);
static_assert(static_cast<int>(errc::write_timeout) == engine_error::kWriteTimeout);
static_assert(static_cast<int>(errc::disconnected) == engine_error::kDisconnected);
static_assert(static_cast<int>(errc::io_error) == engine_error::kIoError);
static_assert(static_cast<int>(errc::log_open_failed) == engine_error::kLogOpenFailed);
static_assert(static_cast<int>(errc::log_write_failed) == engine_error::kLogWriteFailed);
// These five are checked against api_error, a separate set of constants from engine_error, though
// both share one number range in errc.
static_assert(static_cast<int>(errc::pseudo_terminal) == api_error::kPseudoTerminal);
static_assert(static_cast<int>(errc::no_serial_lines) == api_error::kNoSerialLines);
static_assert(static_cast<int>(errc::output_not_flushable) == api_error::kOutputNotFlushable);
static_assert(static_cast<int>(errc::drain_timeout) == api_error::kDrainTimeout);
static_assert(static_cast<int>(errc::line_control_failed) == api_error::kLineControlFailed);

// Standard categories compare by address, so two instances would make equal numbers compare
// unequal; the unnamed namespace leaves EngineCategory as the way to reach the single one.
class Category final : public std::error_category {
 public:
  // Streaming an error_code prints this name, a colon and the number, so a disconnect shows as
  // porvane2:52.
  const char* name() const noexcept override { return "porvane2"; }
  std::string message(int value) const override {
    // An empty text means the first lookup has none for this number, and the general table answers
    // instead. The result carries no device or system reason; Engine::ErrorText keeps those.
    std::string text = ApiErrorText(value);
    return text.empty() ? GeneralErrorText(value) : text;
  }

  // Consulted when a code is compared with a std::errc value: a read_timeout code equals
  // std::errc::timed_out through this mapping, while still differing from write_timeout as a code.
  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<errc>(value)) {
      case errc::already_open:
        return std::errc::already_connected;
      case errc::not_open:
        return std::errc::not_connected;
      // All refused settings and arguments fold into one condition; the errc value still tells
      // which kind it was.
      case errc::bad_argument:
      case errc::bad_io_type:
      case errc::bad_device:
      case errc::bad_baud:
      case errc::bad_data_bits:
      case errc::bad_stop_bits:
      case errc::bad_parity:
      case errc::bad_escape:
      case errc::bad_block_size:
      case errc::bad_timeout:
      case errc::bad_host:
      case errc::bad_service:
        return std::errc::invalid_argument;
      case errc::dtr_dsr_unsupported:
      case errc::pseudo_terminal:
      case errc::no_serial_lines:
      case errc::output_not_flushable:
        return std::errc::not_supported;
      case errc::not_network_serial:
        return std::errc::protocol_not_supported;
      case errc::device_not_found:
        return std::errc::no_such_file_or_directory;
      case errc::permission_denied:
        return std::errc::permission_denied;
      case errc::device_in_use:
        return std::errc::device_or_resource_busy;
      case errc::not_a_serial_port:
        return std::errc::inappropriate_io_control_operation;
      case errc::connection_refused:
        return std::errc::connection_refused;
      case errc::connect_timeout:
      case errc::network_serial_setup_timeout:
      case errc::read_timeout:
      case errc::write_timeout:
      case errc::drain_timeout:
        return std::errc::timed_out;
      // Covers every kind of connection, so an unplugged serial port also compares equal to
      // connection_reset.
      case errc::disconnected:
        return std::errc::connection_reset;
      case errc::io_error:
      case errc::log_open_failed:
      case errc::log_write_failed:
      case errc::line_control_failed:
        return std::errc::io_error;
      // Numbers without a portable counterpart here, such as settings_rejected, open_failed,
      // host_not_found and connect_failed, stay in this category and equal no std::errc value.
      default:
        return {value, *this};
    }
  }
};

}  // namespace
}  // namespace porvane2

const std::error_category& EngineCategory() noexcept {
  // Built on the first call, which the language makes thread-safe, so code running during static
  // initialization can use it too.
  static const porvane2::Category instance;
  return instance;
}
