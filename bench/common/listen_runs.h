// One pass of the 64 MiB stream through a pty pair or a loopback TCP connection, read by a plain
// poll-and-read loop, by the engine in listen mode hosted on a PollHost, or by a porvane2::Device
// listening on its own descriptor. Each pass checks that every byte arrived and returns its
// seconds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

double PlainLoopPass(std::string_view stream);
// With `logFile`, the engine keeps its byte log there; the file is removed after the pass.
double EngineListenPass(std::string_view stream, int noOfBytes, const std::string& logFile = {});
double DeviceListenPass(std::string_view stream, std::size_t blockBytes);
double PlainTcpLoopPass(std::string_view stream);
double EngineTcpListenPass(std::string_view stream, int noOfBytes);
double DeviceTcpListenPass(std::string_view stream, std::size_t blockBytes);
