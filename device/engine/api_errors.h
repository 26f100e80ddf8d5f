// The errors of the library's own calls on an open device (modem lines, DTR and RTS, break,
// flush, drain), numbered after the engine's table (device/engine/errors.h) so that both share
// one error category and the engine's log of each number's last message.
#pragma once

#include <string>


// E(constant, number, general text)
#define PORVANE_API_ERRORS(E)                                                                  \
  E(kPseudoTerminal, 80,                                                                       \
    "The device is a pseudo-terminal: it has no modem lines and sends no break. Use a serial " \
    "port for this call.")                                                                     \
  E(kNoSerialLines, 81,                                                                        \
    "The device has no lines to use here: a TCP connection has none, and a network serial "    \
    "port's server does not report its modem lines (its DTR, RTS and break can be set).")      \
  E(kOutputNotFlushable, 82,                                                                   \
    "Output handed to a TCP connection cannot be taken back. Flush the input only.")           \
  E(kDrainTimeout, 83,                                                                         \
    "Not all output was sent before the timeout. Check the handshake, or raise the timeout.")  \
  E(kLineControlFailed, 84, "The serial port refused the call on its lines or queues.")

namespace api_error {
#define PORVANE_API_ERROR_NUMBER(constant, number, text) inline constexpr int constant = number;
PORVANE_API_ERRORS(PORVANE_API_ERROR_NUMBER)
#undef PORVANE_API_ERROR_NUMBER
}  // namespace api_error

// The general text of an error of the library's own; empty for another number.
std::string ApiErrorText(int number);
