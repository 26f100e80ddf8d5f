// Memory for the bytes of received blocks. With many devices streaming, every read touches its
// device's block buffer; scattered over the heap, each is a cache miss and a TLB miss, and a
// 4 KiB buffer spans two pages. Rooms of up to kRoomBytes are instead carved side by side, each
// on a cache line of its own, from 2 MiB regions that the kernel may back with huge pages, so
// that a thousand buffers share a few TLB entries. A region goes back to the system once none
// of its rooms is used, but for one kept for the next. Thread-safe. Other sizes, and every size
// in a build with the address sanitizer (which watches only its own heap), come from new.
#pragma once

#include <cstddef>
#include <new>
#include <string>

#include "device/engine/address_sanitizer.h"
#include "device/engine/cache_line.h"

namespace block_memory {

// Rooms are not used under the address sanitizer, which watches only its own heap.
inline constexpr bool kRoomsUsed = !kAddressSanitizer;

// A room holds a block of 4096 bytes with a string's terminator, in whole cache lines.
inline constexpr std::size_t kRoomBytes = 4096 + kCacheLine;
// Smaller requests are not worth a room.
inline constexpr std::size_t kSmallestInRoom = 1024;

// Memory for `bytes` (a room when it fits one); null when the system has none.
void* Allocate(std::size_t bytes) noexcept;
// Gives back what Allocate gave for the same `bytes`.
void Free(void* at, std::size_t bytes) noexcept;
// Regions held from the system, and rooms in use in them.
std::size_t RegionsHeld() noexcept;
std::size_t RoomsInUse() noexcept;

}  // namespace block_memory

template <class T>
struct BlockAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  using value_type = T;

  BlockAllocator() noexcept = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (void* p = block_memory::Allocate(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t n) noexcept { block_memory::Free(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
};

// A block's bytes, kept in a room.
using BlockBytes = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;
