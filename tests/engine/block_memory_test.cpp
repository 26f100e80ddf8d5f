/*
 * Checks the block allocator by filling what it hands out with marks, reading them back and
 * comparing its counters with those taken when the test began. Sizes from kSmallestInRoom to
 * kRoomBytes are served from rooms grouped in regions, other sizes from the heap without moving
 * the room count. The counters are not reset between tests, so each test gives back what it took.
 * The last test reaches the allocator through BlockBytes instead of calling it.
 */
#include "device/engine/block_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Free() takes the size as well as the address, so both are kept, with the value every byte should
// still hold.
struct Held {
  void* at;
  std::size_t bytes;
  unsigned char mark;
};

// Fills each allocation with its own mark, then checks none was overwritten by another.
void ExpectIntact(const std::vector<Held>& held) {
  for (const Held& h : held) {
    const auto* p = static_cast<const unsigned char*>(h.at);
    for (std::size_t k = 0; k < h.bytes; ++k) {
      ASSERT_EQ(p[k], h.mark) << "an allocation of " << h.bytes << " bytes was overwritten";
    }
  }
}

TEST(BlockMemory, RoomsAreLineAlignedApartAndGoBackToTheSystem) {
  if (!block_memory::kRoomsUsed) GTEST_SKIP() << "built with the address sanitizer";
  const std::size_t regionsBefore = block_memory::RegionsHeld();
  const std::size_t roomsBefore = block_memory::RoomsInUse();
  std::vector<Held> held;
  // Three regions' worth, in the sizes a block's string asks for.
  const std::size_t sizes[] = {block_memory::kSmallestInRoom, 4097, block_memory::kRoomBytes};
  for (int i = 0; i < 1500; ++i) {
    const std::size_t bytes = sizes[i % 3];
    void* p = block_memory::Allocate(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kCacheLine, 0u);
    // The mark wraps, so allocation 256 has mark 0 again, but allocations made one after another
    // still differ.
    const auto mark = static_cast<unsigned char>(i);
    std::memset(p, mark, bytes);
    held.push_back({p, bytes, mark});
  }
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore + 1500);
  // An upper bound, because regions held from before may have had rooms to spare.
  EXPECT_LE(block_memory::RegionsHeld(), regionsBefore + 3);
  ExpectIntact(held);

  // Every other one back, then taken again: the same rooms are used, nothing overlaps.
  for (std::size_t i = 0; i < held.size(); i += 2) block_memory::Free(held[i].at, held[i].bytes);
  // The new rooms get the old marks, so one check covers the 750 allocations left alone and the
  // 750 taken again.
  for (std::size_t i = 0; i < held.size(); i += 2) {
    held[i].at = block_memory::Allocate(held[i].bytes);
    std::memset(held[i].at, held[i].mark, held[i].bytes);
  }
  EXPECT_LE(block_memory::RegionsHeld(), regionsBefore + 3);
  ExpectIntact(held);

  for (const Held& h : held) block_memory::Free(h.at, h.bytes);
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);
  // Empty regions went back but for one kept.
  EXPECT_LE(block_memory::RegionsHeld(), std::max<std::size_t>(regionsBefore, 1));
}

TEST(BlockMemory, SizesOutsideARoomComeFromTheHeap) {
  const std::size_t roomsBefore = block_memory::RoomsInUse();
  std::vector<Held> held;
  // The sizes next to the limits, one byte below the smallest room size and one above the largest,
  // show where rooms stop being used.
  const std::size_t sizes[] = {
      0, 1, 16, block_memory::kSmallestInRoom - 1, block_memory::kRoomBytes + 1, 1 << 20};
  unsigned char mark = 1;
  for (std::size_t bytes : sizes) {
    void* p = block_memory::Allocate(bytes);
    // Holds for a size of 0 too, which still needs a pointer that can be freed.
    ASSERT_NE(p, nullptr) << bytes;
    std::memset(p, mark, bytes);
    held.push_back({p, bytes, mark++});
  }
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);
  ExpectIntact(held);
  for (const Held& h : held) block_memory::Free(h.at, h.bytes);
  block_memory::Free(nullptr, 4097);  // as delete does with null
}

TEST(BlockMemory, ThreadsTakeAndGiveRoomsAtOnce) {
  const std::size_t roomsBefore = block_memory::RoomsInUse();
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock.
  std::vector<int> faults(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &faults] {
      std::vector<Held> mine;
      for (int round = 0; round < 200; ++round) {
        // Each thread holds 50 rooms and frees them before its next round, so up to 200 are out at
        // once and can pass between threads.
        for (int k = 0; k < 50; ++k) {
          void* p = block_memory::Allocate(4097);
          // The marks run from 0 to 199 and fit a byte, so no two rooms held at once share one,
          // and a room given to two threads shows.
          const auto mark = static_cast<unsigned char>(t * 50 + k);
          std::memset(p, mark, 4097);
          mine.push_back({p, 4097, mark});
        }
        for (const Held& h : mine) {
          const auto* p = static_cast<const unsigned char*>(h.at);
          // Offsets 0 and 4096 are the first and last of the 4097 bytes, where an overlap with a
          // neighbour would show.
          if (p[0] != h.mark || p[4096] != h.mark) ++faults[t];
          block_memory::Free(h.at, h.bytes);
        }
        mine.clear();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(faults, std::vector<int>(4, 0));
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);
}

TEST(BlockMemory, ABlocksStringMovesFromItsRoomAsItGrows) {
  const std::size_t roomsBefore = block_memory::RoomsInUse();
  {
    BlockBytes block;
    block.reserve(4096);
    if (block_memory::kRoomsUsed) {
      EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore + 1);
    }
    std::string expected;
    // Growing past kRoomBytes moves the contents to the heap and gives the room back; the
    // comparison below shows that no character was lost on the way.
    for (int i = 0; i < 10000; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      block.push_back(c);
      expected.push_back(c);
    }
    EXPECT_EQ(std::string_view(block), expected);
    EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);  // 10000 bytes are past a room
    BlockBytes copy(std::string_view(expected).substr(0, 3000));
    if (block_memory::kRoomsUsed) {
      EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore + 1);
    }
    BlockBytes moved = std::move(copy);
    // The temporary takes a room of its own and returns it at the end of this statement.
    EXPECT_EQ(moved, BlockBytes(std::string_view(expected).substr(0, 3000)));
  }
  // The strings ended with the scope above, so their rooms must be back by now.
  EXPECT_EQ(block_memory::RoomsInUse(), roomsBefore);
}

}  // namespace
