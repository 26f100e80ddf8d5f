// What memory is fetched into the cache by.
#pragma once

#include <cstddef>

inline constexpr std::size_t kCacheLine = 64;
