// One device (serial port or TCP client) for any Linux program: open, synchronous read and
// write with timeouts, and listening that hands received blocks to callbacks.
//
// Threads: a Device has no threads of its own. It and its callbacks belong to one thread at a
// time, the one that calls its members; callbacks run only inside process(), close(),
// start_listen() and stop_listen(), never inside read or write (what happens during those is
// handed over by the next process()). Separate Devices may live on separate threads.
//
// Event loops: fd() is a descriptor that becomes readable whenever the device has work (bytes
// arrived, a block's time is up, an event is waiting). Watch it for reading in any loop
// (poll, GLib, Qt, Asio) and call process() when it is readable; process() never blocks.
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

class Device {
 public:
  using Timeout = std::chrono::milliseconds;
  using DataHandler = std::function<void(std::span<const std::byte> block)>;
  using ErrorHandler = std::function<void(std::error_code error)>;
  using CloseHandler = std::function<void()>;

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

  std::error_code open();
  void close();  // closing a closed device is no error; calls on_close when it was open
  bool is_open() const;

  // Reads up to into.size() bytes within `timeout` (zero: only what is there); ends early at
  // the blocks' delimiter when one is set. read_timeout when nothing came.
  std::size_t read(std::span<std::byte> into, Timeout timeout, std::error_code& error);
  // Sends all of `bytes` unless `timeout` passes first; returns how many were sent.
  std::size_t write(std::span<const std::byte> bytes, Timeout timeout, std::error_code& error);

  // Text in UTF-8, converted from and to the settings' code page. A character cut short at the
  // end of a read_text is kept for the next one; bytes that are no character become U+FFFD
  // (read bytes for data that must arrive exactly).
  std::string read_text(std::size_t max_bytes, Timeout timeout, std::error_code& error);
  std::size_t write_text(std::string_view text, Timeout timeout, std::error_code& error);

  // Listening: each block goes to on_data; a device that fails while open is closed, its last
  // partial block delivered, then on_error and on_close. Handlers may call back in (close,
  // stop_listen, read) and replace themselves or each other (the one running ends first), but
  // must not destroy the Device. A block size above INT_MAX is refused with bad_block_size.
  std::error_code start_listen();
  void stop_listen();  // delivers the partial block first
  bool listening() const;
  void on_data(DataHandler handler);
  void on_error(ErrorHandler handler);
  void on_close(CloseHandler handler);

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
