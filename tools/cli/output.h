// Standard output, written whole; a failed write (a closed pipe, a full disk) is remembered.
#pragma once

#include <string>

namespace cli {

// Writes all of `bytes` to `fd` and empties it; false when the descriptor refused.
bool WriteAll(int fd, std::string& bytes);

}  // namespace cli
