// One pass of the 64 MiB stream through a pty pair, read by a plain poll-and-read loop or by
// the engine in listen mode hosted on a PollHost. Each pass checks that every byte arrived and
// returns its seconds.
#pragma once

#include <cstddef>
#include <string_view>

double PlainLoopPass(std::string_view stream);
double EngineListenPass(std::string_view stream, int noOfBytes);
