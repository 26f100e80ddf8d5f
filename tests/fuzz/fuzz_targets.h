// Entry points of the fuzz targets. Each takes any bytes, checks the properties its part
// promises and aborts with a message when one does not hold. The libFuzzer programs call them
// (fuzz_entry.cpp) and test_fuzz_regress replays the committed corpora through them.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzFormText(const std::uint8_t* data, std::size_t size);
int FuzzPropertyBag(const std::uint8_t* data, std::size_t size);
int FuzzEscapes(const std::uint8_t* data, std::size_t size);
int FuzzCodepage(const std::uint8_t* data, std::size_t size);
int FuzzBlockFramer(const std::uint8_t* data, std::size_t size);
int FuzzTelnet(const std::uint8_t* data, std::size_t size);
