// Whether this build runs under the sanitizers (./test --sanitize builds with AddressSanitizer
// and UBSan together).
#pragma once

#include "device/engine/address_sanitizer.h"

inline constexpr bool kSanitized = kAddressSanitizer;
