#include "device/engine/serial_port.h"

// termios2 (for any baud rate) lives in the kernel's headers, which clash with <termios.h>;
// this file uses only the former.
#include <asm/termbits.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "device/engine/device_name.h"
#include "device/engine/locale_text.h"
#include "device/engine/settings.h"

struct SerialPort::Saved {
  struct termios2 tio;
};

namespace {

struct StandardRate {
  unsigned rate;
  unsigned flag;
};

constexpr StandardRate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

void ApplySettings(const porvane2::SerialLine& s, struct termios2& t) {
  // Raw: no echo, no line editing, no translation of CR and LF, no signals.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 INPCK | IUCLC | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
  t.c_cflag |= CREAD | CLOCAL;
  // A break on the line is no data: dropped, rather than read as a NUL no one can tell from a
  // real one. Parity and framing are not checked (no INPCK): a byte with such an error comes as
  // the UART assembled it, never replaced or marked.
  t.c_iflag |= IGNBRK;
  static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.data_bits - 5];
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  switch (s.parity) {
    case porvane2::Parity::none:
      break;
    case porvane2::Parity::even:
      t.c_cflag |= PARENB;
      break;
    case porvane2::Parity::odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case porvane2::Parity::mark:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case porvane2::Parity::space:
      t.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (s.rts_cts) t.c_cflag |= CRTSCTS;
  if (s.xon_xoff) t.c_iflag |= IXON | IXOFF;
  unsigned flag = BOTHER;
  for (const StandardRate& r : kRates) {
    if (r.rate == s.baud) flag = r.flag;
  }
  t.c_cflag |= flag;  // input rate follows the output rate (CIBAUD zero)
  t.c_ispeed = t.c_ospeed = s.baud;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// Settings under which the line discipline echoes or rewrites what it receives.
bool IsTextTerminal(const struct termios2& t) {
  return (t.c_lflag & (ICANON | ECHO)) || (t.c_iflag & (ICRNL | INLCR | IGNCR));
}

bool IsPseudoTerminalSlave(const struct stat& st) {
  const unsigned m = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;  // Unix98 pty slaves
}

// The master side of a pseudo-terminal has no device behind it: what it sends goes to whatever
// program holds the other side. /dev/ptmx makes a new master at each open.
bool IsPtyMultiplexer(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
}

bool IsMasterNode(const struct stat& st) {
  const unsigned m = major(st.st_rdev);
  return IsPtyMultiplexer(st) ||
         (S_ISCHR(st.st_mode) && (m == 2 || (m >= 128 && m <= 135)));  // BSD-style and Unix98
}

// `st` is what fstat gave for `fd`.
bool IsPseudoTerminalMaster(int fd, const struct stat& st) {
  if (IsPseudoTerminalSlave(st)) return false;
  unsigned number = 0;
  if (ioctl(fd, TIOCGPTN, &number) == 0) return true;  // answered only by Unix98 masters
  return IsMasterNode(st);
}

// Why the node a vanished port's path leads to now is not one to open again in its place;
// empty when it may be. Its owner must be that of the port first opened or the user, so that a
// link swapped while waiting (in a folder others can write, say) cannot lead a program that runs
// as root into another user's terminal.
constexpr char kNoTerminal[] = "it is not a terminal";
constexpr char kMasterSide[] = "it is the master side of a pseudo-terminal";

std::string NotThePort(const struct stat& st, uid_t firstOwner) {
  if (!S_ISCHR(st.st_mode)) return kNoTerminal;
  if (IsMasterNode(st)) return kMasterSide;
  if (st.st_uid != firstOwner && st.st_uid != getuid()) {
    return "it belongs to user " + std::to_string(st.st_uid) +
           ", neither the owner of the port first opened (" + std::to_string(firstOwner) +
           ") nor you";
  }
  return {};
}

EngineError NotThePortError(const std::string& name, const char* real, const std::string& why) {
  return MakeError(engine_error::kNotThePort,
                   "Device " + name + " was not opened again: its path now leads to " +
                       LocaleText(real) + ", and " + why +
                       ". The control goes on waiting for the port itself; check where the "
                       "device's links point.");
}

EngineError PtyMasterError(const std::string& name) {
  return MakeError(engine_error::kNotASerialPort,
                   "Device " + name +
                       " is not a serial port: it is the master side of a pseudo-terminal, "
                       "with no device behind it. Give the terminal side, such as "
                       "/dev/pts/3, or a serial port. " +
                       ExistingPortsHint());
}

// A receiver samples each bit in its middle, so the two ends of a line may differ by about 4-5%
// over a frame; each end is allowed half of that.
constexpr double kRateTolerance = 0.02;

// The rate the line really runs at once the driver took `rate`. The 8250 family (ttyS) runs its
// base rate over a whole divisor, rounded to the nearest, and reads the asked rate back; other
// drivers read back what they set.
unsigned RateTheLineRuns(int fd, const struct stat& st, unsigned rate) {
  struct serial_struct serial {};
  if (major(st.st_rdev) != TTY_MAJOR || ioctl(fd, TIOCGSERIAL, &serial) != 0 ||
      serial.baud_base <= 0 || rate == 0) {
    return rate;
  }
  const unsigned base = static_cast<unsigned>(serial.baud_base);
  const unsigned divisor = std::max(1u, (base + rate / 2) / rate);
  return base / divisor;
}

void SetModemLine(int fd, int line, bool on) {
  // Pseudo-terminals and some adapters have no modem lines (ENOTTY, EINVAL): nothing to set.
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

EngineError OpenError(int err, const std::string& name) {
  const std::string reason = " (" + SystemReason(err) + ").";
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return MakeError(engine_error::kDeviceNotFound, "Serial port " + name + " was not found" +
                                                          reason + " " + ExistingPortsHint());
    case EACCES:
    case EPERM:
      return MakeError(engine_error::kPermissionDenied,
                       "No permission to open serial port " + name + reason +
                           " Add your user to the dialout group (sudo usermod -aG dialout "
                           "$USER) and log in again.");
    case EISDIR:
      return MakeError(engine_error::kNotASerialPort, "Device " + name +
                                                          " is not a serial port: it is a "
                                                          "directory. " +
                                                          ExistingPortsHint());
    case EBUSY:
      return MakeError(engine_error::kDeviceInUse, "Serial port " + name +
                                                       " is in use by another program" + reason +
                                                       " Close that program first.");
    default:
      return MakeError(engine_error::kOpenFailed,
                       "Serial port " + name + " could not be opened" + reason);
  }
}

}  // namespace

EngineError SerialPort::Open(std::string_view deviceName, const porvane2::SerialLine& settings,
                             std::unique_ptr<Connection>& port) {
  return OpenChecked(deviceName, settings, nullptr, port);
}

EngineError SerialPort::Reopen(std::string_view deviceName, const porvane2::SerialLine& settings,
                               uid_t firstOwner, std::unique_ptr<Connection>& port) {
  return OpenChecked(deviceName, settings, &firstOwner, port);
}

uid_t SerialPort::OwnerOf(const Connection& port) {
  if (const auto* serial = dynamic_cast<const SerialPort*>(&port)) return serial->owner_;
  struct stat st {};
  return fstat(port.Fd(), &st) == 0 ? st.st_uid : getuid();
}

namespace {

// A driver may take what it can do instead of what was asked (`asked`, set on `fd`, whose node
// is `st`): a changed frame format or a rate the driver refused (it keeps the previous one) or
// rounded too far would garble every byte, so it counts as refused.
EngineError CheckSettingsTaken(int fd, const struct stat& st, const struct termios2& asked,
                               const porvane2::SerialLine& settings, const std::string& name) {
  struct termios2 now {};
  if (ioctl(fd, TCGETS2, &now) != 0) return Ok();
  constexpr unsigned kFrame = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  if ((now.c_cflag & kFrame) != (asked.c_cflag & kFrame)) {
    return MakeError(
        engine_error::kSettingsRejected,
        "Serial port " + name + " does not support the data bits, stop bits or parity asked for.");
  }
  const unsigned runs = RateTheLineRuns(fd, st, now.c_ospeed);
  if (std::abs(static_cast<double>(runs) - settings.baud) > settings.baud * kRateTolerance) {
    return MakeError(engine_error::kSettingsRejected,
                     "Serial port " + name + " cannot run at " + std::to_string(settings.baud) +
                         " baud: it would run at " + std::to_string(runs) +
                         " baud, further off than the 2% a receiver allows. Choose a rate "
                         "the port can run, such as 9600 or 115200.");
  }
  return Ok();
}

}  // namespace

EngineError SerialPort::OpenChecked(std::string_view deviceName,
                                    const porvane2::SerialLine& settings, const uid_t* firstOwner,
                                    std::unique_ptr<Connection>& port) {
  std::string path;
  if (EngineError e = DevicePathFromName(deviceName, path)) return e;
  // Quoted, so that blanks around the name show.
  std::string name = QuotedLocaleText(deviceName);
  const std::string wpath = path;
  if (wpath != deviceName) name += " (" + wpath + ")";

  // Coming back, where the path leads now (symbolic links such as /dev/serial/by-id/... point
  // at the port itself) is checked before it is opened, so that what is refused is not even
  // opened, and again on what was opened, which the path may have been swapped to meanwhile.
  // A first open needs neither: the lock and the checks below hold for the node opened, and
  // /dev/ptmx, the one node refused, only makes a new pseudo-terminal when opened.
  char real[PATH_MAX];
  if (firstOwner) {
    if (!realpath(path.c_str(), real)) return OpenError(errno, name);
    struct stat target {};
    if (stat(real, &target) == 0) {
      const std::string why = NotThePort(target, *firstOwner);
      if (!why.empty()) return NotThePortError(name, real, why);
      if (IsPtyMultiplexer(target)) return PtyMasterError(name);
    }
  }

  std::unique_ptr<SerialPort> p(new SerialPort);
  p->name_ = name;
  p->fd_ = ::open(firstOwner ? real : path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (p->fd_ < 0) return OpenError(errno, name);
  const int fd = p->fd_;
  struct stat opened {};
  const bool known = fstat(fd, &opened) == 0;
  if (!known) opened = {};
  p->owner_ = known ? opened.st_uid : getuid();
  p->pty_ = IsPseudoTerminalSlave(opened);
  if (firstOwner) {
    std::string why = known ? NotThePort(opened, *firstOwner) : "it could not be checked";
    if (why.empty() && (!isatty(fd) || IsPseudoTerminalMaster(fd, opened))) {
      why = isatty(fd) ? kMasterSide : kNoTerminal;
    }
    if (!why.empty()) return NotThePortError(name, real, why);
  }
  // Before the lock: every open of /dev/ptmx shares its one node, so another program's lock
  // on it would be reported instead of what it is.
  if (IsMasterNode(opened)) return PtyMasterError(name);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      return MakeError(engine_error::kDeviceInUse,
                       "Serial port " + name +
                           " is in use by another program (it holds a lock on the port). Close "
                           "that program first.");
    }
    return OpenError(err, name);
  }
  struct termios2 old {};
  if (ioctl(fd, TCGETS2, &old) != 0) {
    const int err = errno;
    if (err == ENOTTY || err == EINVAL) {
      return MakeError(engine_error::kNotASerialPort,
                       "Device " + name + " is not a serial port. " + ExistingPortsHint());
    }
    return OpenError(err, name);
  }
  if (IsPseudoTerminalMaster(fd, opened)) return PtyMasterError(name);
  p->saved_ = std::make_unique<Saved>(Saved{old});

  // Raw mode at once: until then the port has whatever settings it was left with, and a device
  // that sends as it is opened (a scanner with a buffered scan) is echoed back and has its CR
  // made LF. What came in under a text terminal's settings is thrown away, as it is altered;
  // under raw settings (as this engine leaves a port) it is kept.
  struct termios2 t = old;
  ApplySettings(settings, t);
  const int err = ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
  if (err == 0 && IsTextTerminal(old)) ioctl(fd, TCFLSH, TCIFLUSH);
  ioctl(fd, TIOCEXCL);
  if (err != 0) {
    return MakeError(engine_error::kSettingsRejected,
                     "Serial port " + name + " refused the settings (" +
                         std::to_string(settings.baud) + " baud): " + SystemReason(err) +
                         ". Try a standard baud rate such as 9600 or 115200.");
  }
  // A pseudo-terminal has no wire and no modem lines: it always reads back 8 bits without parity
  // and the rate it was given, so there the read-back tells nothing, and the modem lines cannot
  // be set.
  if (!p->pty_) {
    if (EngineError e = CheckSettingsTaken(fd, opened, t, settings, name)) return e;
    SetModemLine(fd, TIOCM_DTR, settings.dtr);
    // Under RTS/CTS handshake RTS says "ready to receive": it belongs to the handshake, raised.
    SetModemLine(fd, TIOCM_RTS, settings.rts_cts || settings.rts);
  }
  port = std::move(p);
  return Ok();
}

SerialPort::~SerialPort() {
  if (fd_ < 0) return;
  if (saved_) {
    ioctl(fd_, TIOCNXCL);
    // A pseudo-terminal may have a shell or terminal program behind it: its settings go back. A
    // real port stays raw, as the driver keeps settings from one open to the next: put back,
    // a text terminal's would again echo and alter what a device sends at the next opening.
    if (pty_) ioctl(fd_, TCSETS2, &saved_->tio);
  }
  ::close(fd_);  // releases the lock
}

ssize_t SerialPort::Send(const char* bytes, std::size_t size) {
  return ::write(fd_, bytes, size);
}
