/*
 * Hands out the engine's own category object, so codes from both sides compare equal.
 */
#include "device/engine/errors.h"
#include "porvane2/error.h"

namespace porvane2 {

const std::error_category& category() noexcept {
  return EngineCategory();
}

}  // namespace porvane2
