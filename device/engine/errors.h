// The control's error numbers. Every method returns one of these, 0 meaning success.
//
//   0  success
//   Use of the control
//   1  the device is already open          2  the device is not open
//   3  an argument of a call is out of range (negative count or timeout)
//   Settings (checked at Open, StartListen or the Read that uses them; nothing is half applied)
//  10  IOType not 1 (TCP client) or 3 (serial port)
//  11  Device empty or not a usable name   12  Baud not a positive integer
//  13  Data not 5..8                       14  Stop not 1 or 2
//  15  Parity not N, E, O, M, S            16  DTRDSR handshake asked for (Linux has none)
//  17  Delimiter, Prefix or Postfix with a broken \x escape
//  18  NoOfBytes not positive              19  Timeout negative
//  20  Host empty                          21  Service empty or not a port
//   Opening
//  30  device not found                    31  permission denied
//  32  device in use by another program    33  device is not a serial port
//  34  the port refused the settings       35  the device could not be opened (other reason)
//  40  host not found                      41  connection refused
//  42  no connection within Timeout        43  connection failed (other reason)
//   Transfer
//  50  nothing read by the deadline        51  not everything written by the deadline
//  52  the device was disconnected         53  read or write failed (other reason)
//
// The text of a number is the message of the last error of that number (what failed, the
// device or host, the system's reason, a hint); before one occurred, a general text.
#pragma once

#include <map>
#include <string>

#include "platform/win/types.h"

namespace engine_error {
inline constexpr LONG kOk = 0;
inline constexpr LONG kAlreadyOpen = 1;
inline constexpr LONG kNotOpen = 2;
inline constexpr LONG kBadArgument = 3;
inline constexpr LONG kBadIOType = 10;
inline constexpr LONG kBadDevice = 11;
inline constexpr LONG kBadBaud = 12;
inline constexpr LONG kBadData = 13;
inline constexpr LONG kBadStop = 14;
inline constexpr LONG kBadParity = 15;
inline constexpr LONG kDtrDsrUnsupported = 16;
inline constexpr LONG kBadEscape = 17;
inline constexpr LONG kBadNoOfBytes = 18;
inline constexpr LONG kBadTimeout = 19;
inline constexpr LONG kBadHost = 20;
inline constexpr LONG kBadService = 21;
inline constexpr LONG kDeviceNotFound = 30;
inline constexpr LONG kPermissionDenied = 31;
inline constexpr LONG kDeviceInUse = 32;
inline constexpr LONG kNotASerialPort = 33;
inline constexpr LONG kSettingsRejected = 34;
inline constexpr LONG kOpenFailed = 35;
inline constexpr LONG kHostNotFound = 40;
inline constexpr LONG kConnectionRefused = 41;
inline constexpr LONG kConnectTimeout = 42;
inline constexpr LONG kConnectFailed = 43;
inline constexpr LONG kReadTimeout = 50;
inline constexpr LONG kWriteTimeout = 51;
inline constexpr LONG kDisconnected = 52;
inline constexpr LONG kIoError = 53;
}  // namespace engine_error

// An error number with the message that says what happened this time.
struct EngineError {
  LONG number = engine_error::kOk;
  std::u16string message;  // empty: the general text of the number

  explicit operator bool() const { return number != engine_error::kOk; }
};

inline EngineError Ok() {
  return {};
}
EngineError MakeError(LONG number, std::u16string message);

// The general text of a number; "Unknown error number n" for one not in the table.
std::u16string GeneralErrorText(LONG number);

// Remembers the message of the last error of each number.
class ErrorLog {
 public:
  LONG Record(const EngineError& e);  // returns e.number
  std::u16string Text(LONG number) const;

 private:
  std::map<LONG, std::u16string> last_;
};

// Small helpers for composing messages.
std::u16string Widen(std::string_view ascii);  // ASCII or locale text (strerror) to wide
std::u16string SystemReason(int errnoValue);   // the system's text for errno
