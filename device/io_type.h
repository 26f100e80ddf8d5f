// The kinds of device the control reaches, as its IOType property numbers them: each kind's
// number, its label in the settings dialog and how a message names it, in the dialog's order.
#pragma once

inline constexpr int kIOTypeTcpClient = 1;
inline constexpr int kIOTypeNetworkSerial = 2;  // RFC 2217: a serial port behind a TCP server
inline constexpr int kIOTypeSerial = 3;

struct IOTypeKind {
  int number;
  const char* label;  // in the dialog's list
  const char* named;  // in a sentence
};
inline constexpr IOTypeKind kIOTypeKinds[] = {
    {kIOTypeSerial, "Serial port", "a serial port"},
    {kIOTypeTcpClient, "TCP client", "a TCP client"},
    {kIOTypeNetworkSerial, "Network serial port (RFC 2217)", "a network serial port (RFC 2217)"}};
