// The kinds of device the engine reaches, as the IOType setting numbers them.
#pragma once

inline constexpr int kIOTypeTcpClient = 1;
inline constexpr int kIOTypeNetworkSerial = 2;  // RFC 2217: a serial port behind a TCP server
inline constexpr int kIOTypeSerial = 3;
