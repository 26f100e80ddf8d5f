// The engine's error numbers, as the values of std::error_code in the porvane2 category
// (porvane2::errc names the same numbers); the empty code is success. The control's calls
// return the numbers themselves, 0 meaning success.
//
// The text of a number is the message of the last error of that number (what failed, the
// device or host, the system's reason, a hint); before one occurred, the general text of the
// table below.
#pragma once

#include <map>
#include <string>
#include <system_error>

#include "device/engine/message.h"

// What to do once the device was lost (52, 53): the control has closed it, and a program may
// enable its open command only after its own close, so the advice names both steps.
#define PORVANE_REOPEN_ADVICE "close the device and open it again."

// E(constant, number, general text)
#define PORVANE_ENGINE_ERRORS(E)                                                                   \
  E(kOk, 0, "No error.")                                                                           \
  /* Use of the control */                                                                         \
  E(kAlreadyOpen, 1, "The device is already open. Close it before opening it again.")              \
  E(kNotOpen, 2, "The device is not open. Open it first.")                                         \
  E(kBadArgument, 3, "A byte count or timeout given to the call is negative.")                     \
  /* Settings: checked at Open, StartListen or the Read that uses them; nothing half applied */    \
  E(kBadIOType, 10,                                                                                \
    "The I/O type is not supported. Choose 1 (TCP client), 2 (network serial port) or 3 "          \
    "(serial port).")                                                                              \
  E(kBadDevice, 11,                                                                                \
    "The device name is not usable. Give a name such as COM1, ttyUSB0 or a path such as "          \
    "/dev/ttyUSB0.")                                                                               \
  E(kBadBaud, 12, "The baud rate is not a positive whole number such as 9600.")                    \
  E(kBadData, 13, "The number of data bits must be 5, 6, 7 or 8.")                                 \
  E(kBadStop, 14, "The number of stop bits must be 1 or 2.")                                       \
  E(kBadParity, 15, "The parity must be N, E, O, M or S.")                                         \
  E(kDtrDsrUnsupported, 16,                                                                        \
    "DTR/DSR handshake is not available on Linux. Switch it off and use RTS/CTS or XON/XOFF.")     \
  E(kBadEscape, 17,                                                                                \
    "A delimiter, prefix or postfix contains \\x that is not followed by two hex digits. Write "   \
    "a byte as \\x0d, for example.")                                                               \
  E(kBadNoOfBytes, 18, "The number of bytes per block must be at least 1.")                        \
  E(kBadTimeout, 19, "The timeout must not be negative.")                                          \
  E(kBadHost, 20, "No host is set. Enter a host name or address.")                                 \
  E(kBadService, 21, "The service is not a port number (1 to 65535) or service name.")             \
  /* Opening */                                                                                    \
  E(kDeviceNotFound, 30, "The device was not found. Check the device name.")                       \
  E(kPermissionDenied, 31,                                                                         \
    "Permission to open the device was denied. Add your user to the dialout group and log in "     \
    "again.")                                                                                      \
  E(kDeviceInUse, 32, "The device is in use by another program. Close that program first.")        \
  E(kNotASerialPort, 33, "The device is not a serial port. Check the device name.")                \
  E(kSettingsRejected, 34,                                                                         \
    "The serial port refused the settings. Try another baud rate or format.")                      \
  E(kOpenFailed, 35, "The device could not be opened.")                                            \
  E(kNotThePort, 36,                                                                               \
    "The device's path led to something other than the port first opened (a terminal of "          \
    "another user, or no terminal), so it was not opened again. Check where its links point.")     \
  E(kHostNotFound, 40, "The host was not found. Check the host name.")                             \
  E(kConnectionRefused, 41,                                                                        \
    "The host refused the connection. Check that the service is running and the port is right.")   \
  E(kConnectTimeout, 42,                                                                           \
    "No connection to the host within the timeout. Check the host, or raise the timeout.")         \
  E(kConnectFailed, 43, "The connection to the host failed.")                                      \
  E(kNoComPortOption, 44,                                                                          \
    "The server is a plain TCP or Telnet server without the network serial port option (RFC "      \
    "2217). Use the TCP client for it.")                                                           \
  E(kSetupTimeout, 45,                                                                             \
    "The server did not answer the network serial port setup within the timeout. Check that it "   \
    "speaks RFC 2217, or raise the timeout.")                                                      \
  /* Transfer */                                                                                   \
  E(kReadTimeout, 50, "Nothing was received before the timeout.")                                  \
  E(kWriteTimeout, 51, "Not all data could be sent before the timeout.")                           \
  E(kDisconnected, 52,                                                                             \
    "The device was disconnected. Check the cable or the connection, then " PORVANE_REOPEN_ADVICE) \
  E(kIoError, 53, "Reading from or writing to the device failed.")                                 \
  /* Key strokes */                                                                                \
  E(kKeysUnavailable, 60,                                                                          \
    "Key strokes cannot be typed here. Run the program in an X session, or switch "                \
    "SendKeyStrokes off.")                                                                         \
  E(kKeysDropped, 61,                                                                              \
    "Received data was not typed: too many keys were waiting to be typed. Close open message "     \
    "boxes so that typing goes on, or slow the device down.")                                      \
  E(kKeysNotTyped, 62,                                                                             \
    "Some received characters were not typed: the keyboard layout has no key for them. Use a "     \
    "layout that has them, or have the device send other characters.")                             \
  /* Byte log (LogFile): reported through OnError while the data goes on */                        \
  E(kLogOpenFailed, 70,                                                                            \
    "The byte log file could not be opened; the data goes on without a log. Check LogFile: it "    \
    "must name a regular file of your own, not a symbolic link.")                                  \
  E(kLogWriteFailed, 71,                                                                           \
    "The byte log file could not be written; the data goes on. Free space on its disk or "         \
    "choose another LogFile.")

namespace engine_error {
#define PORVANE_ERROR_NUMBER(constant, number, text) inline constexpr int constant = number;
PORVANE_ENGINE_ERRORS(PORVANE_ERROR_NUMBER)
#undef PORVANE_ERROR_NUMBER
}  // namespace engine_error

// An error number with the message that says what happened this time.
struct EngineError {
  int number = engine_error::kOk;
  Message message;                   // empty: the general text of the number
  Setting setting = Setting::kNone;  // the setting whose value was refused

  explicit operator bool() const { return number != engine_error::kOk; }
};

inline EngineError Ok() {
  return {};
}
EngineError MakeError(int number, Message message);
// A setting's value refused: the error says which setting it was.
EngineError SettingError(int number, Setting setting, Message message);

// A call given a negative byte count or timeout.
EngineError NegativeArgument(std::string_view call, long long count, long long timeoutMs);

// The porvane2 category, the engine's own: porvane2::category() in the library, and the
// control's copy of the engine, which exports no library name.
const std::error_category& EngineCategory() noexcept;

// The code of a number in the porvane2 category; 0 gives the empty code (success).
std::error_code ErrorCode(int number);
// The number of a code of that category, 0 for success; a failure of another category counts
// as an I/O error, never as success.
int ErrorNumber(std::error_code error);

// The general text of a number; "Unknown error number n" for one not in the table.
std::string GeneralErrorText(int number);

// Remembers the message of the last error of each number.
class ErrorLog {
 public:
  int Record(const EngineError& e);  // returns e.number
  // The message with the settings named by `names`.
  std::string Text(int number, const SettingNames& names) const;
  // The setting the last error of the number refused; kNone for another kind of error.
  Setting SettingOf(int number) const;

 private:
  std::map<int, EngineError> last_;
};

// Small helpers for composing messages.
std::string SystemReason(int errnoValue);  // the system's text for errno (strerror)
