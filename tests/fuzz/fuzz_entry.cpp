// libFuzzer's entry point for one target; PORVANE_FUZZ_FUNCTION names it (see CMakeLists.txt).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return PORVANE_FUZZ_FUNCTION(data, size);
}
