/*
 * Keeps a running total for each thread, so counting needs no lock.
 */
#include "platform/win/text_passes.h"

namespace {
thread_local std::uint64_t passedUnits = 0;
}  // namespace

void CountTextPass(std::size_t units) {
  passedUnits += units;
}

std::uint64_t TextPassUnits() {
  return passedUnits;
}
