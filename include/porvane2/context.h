// One event loop for many Devices: one epoll descriptor for all of them, one descriptor per
// device (its own), their timers kept here. Run it with run() or run_for(), or watch fd() in a
// program's own loop (poll, GLib, Qt, Asio) and call process() when it is readable.
//
// Threads: a Context and its Devices belong to one thread at a time, the one that runs the
// Context and calls the Devices' members; the handlers of all of them run on it, inside
// process(), run(), run_for() and the Devices' calls that the Device's own rules name
// (device.h). Separate Contexts may live on separate threads.
//
// Lifetime: a Context outlives the Devices made with it. A handler may close or destroy another
// Device of the same Context (not its own Device).
//
// Descriptors the system does not give never throw: open() on a Device of the Context returns
// the error, and error_text says what ran out.
#pragma once

#include <chrono>
#include <memory>

namespace porvane2 {

class Device;

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Readable whenever one of the Context's Devices has work (-1 when the system gave no
  // descriptor: opening a Device says why). Once asked for, the Context keeps a timer descriptor
  // set for its timers, so that the descriptor also wakes when a block's time is up.
  int fd();
  // Runs the handlers of whatever is ready now; never waits.
  void process();
  // Waits for work and runs it until stop(), or until no Device listens or waits to reconnect.
  void run();
  // The same for at most `duration` (or until stop()).
  void run_for(std::chrono::milliseconds duration);
  // Makes run() or run_for() return after the handler running now (from inside a handler).
  void stop();

 private:
  friend class Device;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace porvane2
