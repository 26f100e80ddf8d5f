/*
 * Controls the modem lines, breaks and queues of an open device. Most calls first sort the
 * Connection by its dynamic type: a network serial port is served by its Rfc2217Client, a local
 * port by ioctl or tcflush, and a TCP connection is refused where it has nothing to act on. Local
 * line calls pass CheckSerialLines before they touch the descriptor. A failed system call comes
 * back as an EngineError with the action, the device and the reason from errno. Breaks and
 * draining sleep in the calling thread.
 */
#include "device/engine/api/serial_lines.h"

#include <errno.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "device/engine/api_errors.h"
#include "device/engine/rfc2217_client.h"
#include "device/engine/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;

// Majors of Unix98 pty masters (128-135) and slaves (136-143).
constexpr unsigned kFirstPtyMajor = 128, kLastPtyMajor = 143;

// "64" or "64-111".
bool InMinorRange(const std::string& range, unsigned minorNumber) {
  unsigned low = 0, high = 0;
  char dash = 0;
  std::istringstream in(range);
  if (!(in >> low)) return false;
  high = low;
  // A lone "64" has no dash to read, so high stays 64 and only that minor matches; "64-111" takes
  // in 70. A dash with no number after it matches nothing.
  if (in >> dash && (dash != '-' || !(in >> high))) return false;
  return minorNumber >= low && minorNumber <= high;
}

// The error number comes in as a value, taken before the strings built here can change errno.
EngineError LineFailed(const Connection& device, std::string_view what, int err) {
  return MakeError(api_error::kLineControlFailed, std::string(what) + " on " + device.Name() +
                                                      " failed (" + SystemReason(err) + ").");
}

EngineError Ioctl(const Connection& device, std::string_view what, unsigned long request,
                  const void* arg) {
  if (ioctl(device.Fd(), request, arg) == 0) return Ok();
  return LineFailed(device, what, errno);
}

}  // namespace

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  int ptyNumber = 0;
  // Only the master side of a Unix98 pair answers this request; a slave fails it and is looked up
  // in the driver table below.
  if (ioctl(fd, TIOCGPTN, &ptyNumber) == 0) return true;
  const unsigned majorNumber = major(st.st_rdev), minorNumber = minor(st.st_rdev);
  std::ifstream drivers("/proc/tty/drivers");
  // Without /proc, the major number alone has to decide.
  if (!drivers) return majorNumber >= kFirstPtyMajor && majorNumber <= kLastPtyMajor;
  // name, node, major, minors, type
  for (std::string line; std::getline(drivers, line);) {
    std::istringstream fields(line);
    std::string name, node, minors, type;
    unsigned driverMajor = 0;
    if (!(fields >> name >> node >> driverMajor >> minors >> type)) continue;
    // Drivers can share a major, as consoles and serial ports do with 4, so the minor must match
    // too. A slave with major 136 and minor 3 fits the line "pty_slave /dev/pts 136 0-1048575
    // pty:slave" and gives true.
    if (driverMajor == majorNumber && InMinorRange(minors, minorNumber)) {
      return type.starts_with("pty:");
    }
  }
  return false;
}

bool IsSerialPort(const Connection& device) {
  return dynamic_cast<const SerialPort*>(&device) != nullptr;
}

EngineError CheckSerialLines(const Connection& device, std::string_view what) {
  const std::string call(what);
  if (!IsSerialPort(device)) {
    const bool network = dynamic_cast<const Rfc2217Client*>(&device) != nullptr;
    return MakeError(api_error::kNoSerialLines,
                     call + " needs a serial port of this machine, and " + device.Name() +
                         (network ? " is a network serial port, whose server does not report "
                                    "its modem lines here (its DTR, RTS and break can be set)."
                                  : " is a TCP connection, which has no lines."));
  }
  // Comes after the type check, since the pseudo-terminal question is only asked of a device
  // opened as a serial port.
  if (IsPseudoTerminal(device.Fd())) {
    return MakeError(api_error::kPseudoTerminal,
                     call + " needs a serial port's lines, and " + device.Name() +
                         " is a pseudo-terminal, which has none (nor a break: the system would "
                         "take one silently). Use a serial port for this call.");
  }
  return Ok();
}

EngineError ReadModemLines(const Connection& device, int& bits) {
  bits = 0;
  if (EngineError e = CheckSerialLines(device, "Reading the modem lines")) return e;
  if (ioctl(device.Fd(), TIOCMGET, &bits) == 0) return Ok();
  return LineFailed(device, "Reading the modem lines", errno);
}

namespace {

Rfc2217Client* AsNetworkSerial(Connection& device) {
  return dynamic_cast<Rfc2217Client*>(&device);
}

EngineError NetworkLine(Rfc2217Client& port, std::string_view what, Rfc2217Client::Line line,
                        bool on) {
  if (port.SetLine(line, on)) return Ok();
  return LineFailed(port, what, errno);
}

}  // namespace

EngineError SetModemLine(Connection& device, int bit, bool on) {
  const bool dtr = bit == TIOCM_DTR;
  const std::string what = std::string("Setting ") + (dtr ? "DTR" : "RTS");
  // This must come before CheckSerialLines, which refuses network ports: their lines can be set,
  // though not read here.
  if (Rfc2217Client* port = AsNetworkSerial(device)) {
    return NetworkLine(*port, what, dtr ? Rfc2217Client::Line::kDtr : Rfc2217Client::Line::kRts,
                       on);
  }
  if (EngineError e = CheckSerialLines(device, what)) return e;
  // These requests change only the bit given, so setting DTR leaves RTS as it is; TIOCMSET would
  // overwrite both.
  return Ioctl(device, what, on ? TIOCMBIS : TIOCMBIC, &bit);
}

EngineError SendBreak(Connection& device, std::chrono::milliseconds duration) {
  if (Rfc2217Client* port = AsNetworkSerial(device)) {
    if (EngineError e = NetworkLine(*port, "Sending a break", Rfc2217Client::Line::kBreak, true)) {
      // If the break never started, there is nothing to wait for or to end.
      return e;
    }
    std::this_thread::sleep_for(duration);
    return NetworkLine(*port, "Ending a break", Rfc2217Client::Line::kBreak, false);
  }
  if (EngineError e = CheckSerialLines(device, "Sending a break")) return e;
  if (EngineError e = Ioctl(device, "Sending a break", TIOCSBRK, nullptr)) return e;
  std::this_thread::sleep_for(duration);
  // The break lasts until this call, so a failure here is reported under its own name.
  return Ioctl(device, "Ending a break", TIOCCBRK, nullptr);
}

EngineError FlushQueues(Connection& device, Queues which) {
  if (Rfc2217Client* port = AsNetworkSerial(device)) {
    // The arguments are input, then output: kInput gives true and false, kOutput false and true,
    // kBoth true twice.
    if (port->Purge(which != Queues::kOutput, which != Queues::kInput)) return Ok();
    return LineFailed(device, "Flushing", errno);
  }
  if (!IsSerialPort(device)) {
    // Nothing is done to the socket here; Device::flush goes on to drop the engine's unread bytes.
    // A request for both queues is refused as a whole.
    if (which == Queues::kInput) return Ok();
    return MakeError(api_error::kOutputNotFlushable,
                     "The output already handed to " + device.Name() +
                         " cannot be taken back: a TCP connection has no output queue to "
                         "flush. Flush the input only.");
  }
  const int queue = which == Queues::kInput    ? TCIFLUSH
                    : which == Queues::kOutput ? TCOFLUSH
                                               : TCIOFLUSH;
  if (tcflush(device.Fd(), queue) == 0) return Ok();
  return LineFailed(device, "Flushing", errno);
}

EngineError DrainOutput(const Connection& device, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const bool serial = IsSerialPort(device);
  bool askTransmitter = serial;  // until the driver says it cannot tell
  // The wait doubles each round up to 10 ms: 200, 400, 800 µs and so on. Short drains end promptly
  // and long ones cost little.
  std::chrono::microseconds pause(200);
  for (;;) {
    int queued = 0;
    // TIOCOUTQ is SIOCOUTQ for a socket: what is not acknowledged yet.
    if (ioctl(device.Fd(), TIOCOUTQ, &queued) != 0) return LineFailed(device, "Draining", errno);
    // Starts as "empty", so that for a device whose transmitter is not asked the queue alone
    // decides.
    unsigned lineStatus = TIOCSER_TEMT;
    // An empty queue is not enough on a serial port, as the last bytes may still be in the
    // transmitter. A driver that cannot answer is not asked again.
    if (queued == 0 && askTransmitter && ioctl(device.Fd(), TIOCSERGETLSR, &lineStatus) != 0) {
      askTransmitter = false;
      lineStatus = TIOCSER_TEMT;
    }
    if (queued == 0 && (lineStatus & TIOCSER_TEMT)) return Ok();
    // Tested after the queue, so that even a zero timeout gets one look and can succeed.
    if (Clock::now() >= deadline) {
      const std::string after = " after " + std::to_string(timeout.count()) + " ms. ";
      // With the queue empty, only the transmitter (the UART's, or a USB adapter's as it last
      // reported) has not said that the last bytes left.
      const std::string what =
          queued == 0 ? "The output queue of " + device.Name() +
                            " is empty, but its transmitter had not reported the last bytes "
                            "sent" +
                            after + "A handshake may hold them, or the adapter never reports it"
                      : std::to_string(queued) + " bytes of output were still waiting for " +
                            device.Name() + after +
                            "The device is not taking data (handshake or flow control holding "
                            "it?)";
      return MakeError(api_error::kDrainTimeout,
                       what + "; raise the timeout or check the handshake settings.");
    }
    // Never sleeps past the deadline: with 3 ms left and a pause of 6.4 ms it sleeps 3 ms, then
    // looks one last time. The inner max keeps the time from going negative.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, std::max<Clock::duration>(deadline - Clock::now(), {})));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}
