// The engine's errors as std::error_code values in a category of their own ("porvane2"). The
// message of a code is its general text; Device::error_text gives the details of the last one.
// Each code also compares equal to the nearest std::errc where there is one (read_timeout ==
// std::errc::timed_out).
#pragma once

#include <string>
#include <system_error>

namespace porvane2 {

enum class errc {
  already_open = 1,
  not_open = 2,
  bad_argument = 3,
  bad_io_type = 10,
  bad_device = 11,
  bad_baud = 12,
  bad_data_bits = 13,
  bad_stop_bits = 14,
  bad_parity = 15,
  dtr_dsr_unsupported = 16,
  bad_escape = 17,
  bad_block_size = 18,
  bad_timeout = 19,
  bad_host = 20,
  bad_service = 21,
  device_not_found = 30,
  permission_denied = 31,
  device_in_use = 32,
  not_a_serial_port = 33,
  settings_rejected = 34,
  open_failed = 35,
  host_not_found = 40,
  connection_refused = 41,
  connect_timeout = 42,
  connect_failed = 43,
  not_network_serial = 44,  // the server does not speak RFC 2217
  network_serial_setup_timeout = 45,
  read_timeout = 50,
  write_timeout = 51,
  disconnected = 52,
  io_error = 53,
  log_open_failed = 70,  // reported through on_error; the data goes on
  log_write_failed = 71,
  // Calls on an open device's lines and queues
  pseudo_terminal = 80,       // the device is a pseudo-terminal: no modem lines, no break
  no_serial_lines = 81,       // a TCP connection, or a network serial port's modem lines
  output_not_flushable = 82,  // a TCP connection's
  drain_timeout = 83,
  line_control_failed = 84,
};

const std::error_category& category() noexcept;

inline std::error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), category()};
}

}  // namespace porvane2

template <>
struct std::is_error_code_enum<porvane2::errc> : std::true_type {};
