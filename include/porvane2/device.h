// One device (serial port, TCP client or network serial port) for any Linux program: open,
// synchronous read and write with timeouts, listening that hands received blocks to callbacks,
// and a serial port's modem lines, break and queues.
//
// Threads: a Device and its callbacks belong to one thread at a time, the one that calls its
// members; callbacks run only inside process(), close(), start_listen() and stop_listen(),
// never inside read or write (what happens during those is handed over by the next process()).
// Separate Devices may live on separate threads. No callback ever runs on a thread of the
// Device's own; it starts one only where waiting must not hold the caller up:
// - looking up a host name (not an address) for a TCP client or network serial port runs on a
//   thread of its own, which open() (or a network serial port's reconnect try, inside
//   process()) waits for within the connect timeout; a lookup still waiting for its name server
//   then is left to end by itself (at most 8 at once: beyond that a name fails at once with
//   host_not_found);
// - with a log_file set, a thread of the log's own writes its lines.
//
// Event loops: fd() is a descriptor that becomes readable whenever the device has work (bytes
// arrived, a block's time is up, an event is waiting). Watch it for reading in any loop
// (poll, GLib, Qt, Asio) and call process() when it is readable. process() does not block, but
// for one case: with auto_reconnect, each try to reopen a network serial port connects and sets
// the port up as open() does, within the connect timeout (a TCP client's tries and a serial
// port's do not wait).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "porvane2/error.h"
#include "porvane2/settings.h"

namespace porvane2 {

// The serial port's input lines, as the device at the other end drives them.
struct ModemLines {
  bool cts = false;  // clear to send
  bool dsr = false;  // data set ready
  bool ri = false;   // ring indicator
  bool dcd = false;  // data carrier detect

  bool operator==(const ModemLines&) const = default;
};

class Device {
 public:
  using Timeout = std::chrono::milliseconds;
  using DataHandler = std::function<void(std::span<const std::byte> block)>;
  using ErrorHandler = std::function<void(std::error_code error)>;
  using CloseHandler = std::function<void()>;
  using ReconnectHandler = std::function<void()>;
  enum class Queue { input, output, both };

  Device();
  explicit Device(const Settings& settings);
  ~Device();  // closes without calling the handlers
  // A moved-from Device is closed and holds no device: is_open() and listening() are false,
  // fd() is -1 and settings() are the defaults; open, start_listen, read, write, read_text and
  // write_text fail with errc::not_open (error_text says why) and the other calls do nothing.
  // Assigning a Device to it makes it usable again.
  Device(Device&&) noexcept;
  Device& operator=(Device&&) noexcept;

  // The connection settings apply at the next open, the block settings from the next block on.
  void configure(const Settings& settings);
  const Settings& settings() const;

  [[nodiscard]] std::error_code open();
  void close();  // closing a closed device is no error; calls on_close when it was open
  bool is_open() const;

  // Reads up to into.size() bytes within `timeout` (zero: only what is there); ends early at
  // the blocks' delimiter when one is set. read_timeout when nothing came.
  std::size_t read(std::span<std::byte> into, Timeout timeout, std::error_code& error);
  // Sends all of `bytes` unless `timeout` passes first; returns how many were sent.
  std::size_t write(std::span<const std::byte> bytes, Timeout timeout, std::error_code& error);
  // Reads whatever has come, up to into.size() bytes: returns as soon as there is at least one
  // byte, waiting up to `timeout` for it (zero: only what is there); the delimiter plays no
  // part. read_timeout when nothing came.
  std::size_t read_some(std::span<std::byte> into, Timeout timeout, std::error_code& error);

  // Text in UTF-8, converted from and to the settings' code page. A character cut short at the
  // end of a read_text is kept for the next one; bytes that are no character become U+FFFD
  // (read bytes for data that must arrive exactly).
  std::string read_text(std::size_t max_bytes, Timeout timeout, std::error_code& error);
  std::size_t write_text(std::string_view text, Timeout timeout, std::error_code& error);

  // Listening: each block goes to on_data; a device that fails while open is closed, its last
  // partial block delivered, then on_error and on_close. Handlers may call back in (close,
  // stop_listen, read) and replace themselves or each other (the one running ends first), but
  // must not destroy the Device. A block size above INT_MAX is refused with bad_block_size.
  [[nodiscard]] std::error_code start_listen();
  void stop_listen();  // delivers the partial block first
  bool listening() const;
  void on_data(DataHandler handler);
  void on_error(ErrorHandler handler);
  void on_close(CloseHandler handler);
  // After auto_reconnect opened the device again (and listening went on if it was on).
  void on_reconnect(ReconnectHandler handler);

  // A serial port's lines while it is open. A pseudo-terminal gives pseudo_terminal (it has no
  // lines, and the system would take a break on it silently), a TCP connection
  // no_serial_lines. A network serial port's server is asked to set DTR, RTS and break (RFC
  // 2217 SET-CONTROL, its answer not waited for); its modem lines give no_serial_lines. DTR and
  // RTS set here hold until the device closes or reconnects; opening sets them as the settings
  // say.
  [[nodiscard]] std::error_code modem_lines(ModemLines& lines) const;
  [[nodiscard]] std::error_code set_dtr(bool on);
  [[nodiscard]] std::error_code set_rts(bool on);
  // Holds the line in break (space) for `duration`, blocking meanwhile.
  [[nodiscard]] std::error_code send_break(std::chrono::milliseconds duration);

  // Drops what is waiting. Input: what was received and not yet read (a listen block being cut
  // keeps its bytes); on a serial port or pty the system's input queue, on a TCP connection or
  // network serial port what is readable at the call. Output: on a serial port what was written
  // and has not gone out yet (a pty hands output to the other side as it is written, so there
  // is little to drop). A network serial port's server is asked to drop what it holds of the
  // port's input or output too (RFC 2217 PURGE-DATA). A TCP connection's output cannot be
  // taken back: output and both give output_not_flushable there and drop nothing.
  [[nodiscard]] std::error_code flush(Queue which);
  // Waits until what was written has left: a serial port's output queue and transmitter are
  // empty (a pty's output is with the other side once written); on a TCP connection or network
  // serial port, until the server's system has acknowledged every byte. drain_timeout when
  // `timeout` passes first.
  [[nodiscard]] std::error_code drain(Timeout timeout);

  // The open device's descriptor (-1 when closed or waiting to reconnect), for calls this
  // class does not offer (ioctl). Reading from or writing to it bypasses the blocks and the
  // log; closing it is the Device's job. A network serial port's is the TCP connection's.
  int native_handle() const;

  int fd() const;
  void process();

  // What went wrong the last time `error` happened, with the device, the system's reason and
  // a hint; the general text before that.
  std::string error_text(std::error_code error) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace porvane2
