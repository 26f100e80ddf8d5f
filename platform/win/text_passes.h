// A tally, per thread, of the text that conversions and string copies have gone over: each
// pass adds the units it read (bytes, or UTF-16 units for wide text). Tests and benchmarks read
// it to count how many times a received block is copied on its way to where it is shown.
#pragma once

#include <cstddef>
#include <cstdint>

void CountTextPass(std::size_t units);
// Units counted on this thread so far.
std::uint64_t TextPassUnits();
