#include "device/engine/errors.h"

#include <cstring>

#include "platform/win/codepage.h"

namespace {

struct Entry {
  LONG number;
  const char* text;
};

// General texts, used until an error of that number happened with its own details.
constexpr Entry kTable[] = {
    {engine_error::kOk, "No error."},
    {engine_error::kAlreadyOpen, "The device is already open. Close it before opening it again."},
    {engine_error::kNotOpen, "The device is not open. Open it first."},
    {engine_error::kBadArgument, "A byte count or timeout given to the call is negative."},
    {engine_error::kBadIOType,
     "The I/O type is not supported. Choose 1 (TCP client) or 3 (serial port)."},
    {engine_error::kBadDevice,
     "The device name is not usable. Give a name such as COM1, ttyUSB0 "
     "or a path such as /dev/ttyUSB0."},
    {engine_error::kBadBaud, "The baud rate is not a positive whole number such as 9600."},
    {engine_error::kBadData, "The number of data bits must be 5, 6, 7 or 8."},
    {engine_error::kBadStop, "The number of stop bits must be 1 or 2."},
    {engine_error::kBadParity, "The parity must be N, E, O, M or S."},
    {engine_error::kDtrDsrUnsupported,
     "DTR/DSR handshake is not available on Linux. Switch it off and use RTS/CTS or XON/XOFF."},
    {engine_error::kBadEscape,
     "A delimiter, prefix or postfix contains \\x that is not followed "
     "by two hex digits. Write a byte as \\x0d, for example."},
    {engine_error::kBadNoOfBytes, "The number of bytes per block must be at least 1."},
    {engine_error::kBadTimeout, "The timeout must not be negative."},
    {engine_error::kBadHost, "No host is set. Enter a host name or address."},
    {engine_error::kBadService, "The service is not a port number (1 to 65535) or service name."},
    {engine_error::kDeviceNotFound, "The device was not found. Check the device name."},
    {engine_error::kPermissionDenied,
     "Permission to open the device was denied. Add your user to "
     "the dialout group and log in again."},
    {engine_error::kDeviceInUse,
     "The device is in use by another program. Close that program first."},
    {engine_error::kNotASerialPort, "The device is not a serial port. Check the device name."},
    {engine_error::kSettingsRejected,
     "The serial port refused the settings. Try another baud rate or format."},
    {engine_error::kOpenFailed, "The device could not be opened."},
    {engine_error::kHostNotFound, "The host was not found. Check the host name."},
    {engine_error::kConnectionRefused,
     "The host refused the connection. Check that the service is running and the port is right."},
    {engine_error::kConnectTimeout,
     "No connection to the host within the timeout. Check the host, or raise the timeout."},
    {engine_error::kConnectFailed, "The connection to the host failed."},
    {engine_error::kReadTimeout, "Nothing was received before the timeout."},
    {engine_error::kWriteTimeout, "Not all data could be sent before the timeout."},
    {engine_error::kDisconnected,
     "The device was disconnected. Check the cable or the "
     "connection, then open the device again."},
    {engine_error::kIoError, "Reading from or writing to the device failed."},
};

}  // namespace

EngineError MakeError(LONG number, std::u16string message) {
  return EngineError{number, std::move(message)};
}

std::u16string GeneralErrorText(LONG number) {
  for (const Entry& e : kTable) {
    if (e.number == number) return Widen(e.text);
  }
  return Widen("Unknown error number " + std::to_string(number));
}

LONG ErrorLog::Record(const EngineError& e) {
  if (e.number != engine_error::kOk && !e.message.empty()) last_[e.number] = e.message;
  return e.number;
}

std::u16string ErrorLog::Text(LONG number) const {
  auto it = last_.find(number);
  if (it != last_.end()) return it->second;
  return GeneralErrorText(number);
}

std::u16string Widen(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::u16string(text.begin(), text.end());
  return AnsiToWide(text);
}

std::u16string SystemReason(int errnoValue) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const char* text = strerror_r(errnoValue, buf, sizeof buf);
  return Widen(text);
}
