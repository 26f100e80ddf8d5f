// Bytes as hex dump lines: the offset, 16 bytes in hex, the printable ones as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Appends the lines for `bytes`, the first at `offset`; each line ends in '\n' and, when
// `prefix` is not empty, starts with it. A last line of fewer than 16 bytes is padded.
void AppendHexDump(std::string_view bytes, std::uint64_t offset, std::string_view prefix,
                   std::string& out);

}  // namespace cli
