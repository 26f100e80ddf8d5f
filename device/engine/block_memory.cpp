#include "device/engine/block_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace block_memory {
namespace {

constexpr std::size_t kRegionBytes = std::size_t(2) << 20;  // a huge page
static_assert(kRoomBytes % kCacheLine == 0);

// A region's first cache line describes it; its rooms follow.
struct alignas(kCacheLine) Region {
  Region* prev = nullptr;  // among the regions with a free room
  Region* next = nullptr;
  void* freed = nullptr;  // rooms given back, each pointing to the next
  std::size_t fresh = 0;  // rooms never handed out start here
  std::size_t inUse = 0;
};
constexpr std::size_t kRoomsPerRegion = (kRegionBytes - sizeof(Region)) / kRoomBytes;

char* RoomAt(Region* r, std::size_t i) {
  return reinterpret_cast<char*>(r) + sizeof(Region) + i * kRoomBytes;
}

class Rooms {
 public:
  void* Take() {
    const std::lock_guard lock(mutex_);
    Region* r = withRoom_;
    if (!r && !(r = NewRegion())) return nullptr;
    void* room;
    if (r->freed) {
      room = r->freed;
      r->freed = *static_cast<void**>(room);
    } else {
      room = RoomAt(r, r->fresh++);
    }
    ++r->inUse;
    ++inUse_;
    if (!r->freed && r->fresh == kRoomsPerRegion) Unlist(r);
    return room;
  }

  void Give(void* room) {
    const std::lock_guard lock(mutex_);
    auto* r =
        reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(room) & ~(kRegionBytes - 1));
    *static_cast<void**>(room) = r->freed;
    r->freed = room;
    --r->inUse;
    --inUse_;
    if (!Listed(r)) List(r);
    // An empty region goes back, unless it is the only one with room.
    if (r->inUse == 0 && (r->prev || r->next)) {
      Unlist(r);
      munmap(r, kRegionBytes);
      --regions_;
    }
  }

  std::size_t Regions() {
    const std::lock_guard lock(mutex_);
    return regions_;
  }
  std::size_t InUse() {
    const std::lock_guard lock(mutex_);
    return inUse_;
  }

 private:
  // A region on a boundary of its size, so that a room's region is its address rounded down.
  Region* NewRegion() {
    void* got = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(got);
    const std::uintptr_t begin = (at + kRegionBytes - 1) & ~(kRegionBytes - 1);
    if (begin > at) munmap(got, begin - at);
    if (const std::uintptr_t end = begin + kRegionBytes; end < at + 2 * kRegionBytes) {
      munmap(reinterpret_cast<void*>(end), at + 2 * kRegionBytes - end);
    }
    madvise(reinterpret_cast<void*>(begin), kRegionBytes, MADV_HUGEPAGE);  // a hint only
    auto* r = new (reinterpret_cast<void*>(begin)) Region;
    ++regions_;
    List(r);
    return r;
  }

  bool Listed(const Region* r) const { return r->prev || r->next || withRoom_ == r; }

  void List(Region* r) {
    r->prev = nullptr;
    r->next = withRoom_;
    if (withRoom_) withRoom_->prev = r;
    withRoom_ = r;
  }

  void Unlist(Region* r) {
    if (r->prev) r->prev->next = r->next;
    if (r->next) r->next->prev = r->prev;
    if (withRoom_ == r) withRoom_ = r->next;
    r->prev = r->next = nullptr;
  }

  std::mutex mutex_;
  Region* withRoom_ = nullptr;
  std::size_t regions_ = 0;
  std::size_t inUse_ = 0;
};

// Never destroyed: a block may be freed by a static's destructor at exit.
Rooms& TheRooms() {
  static Rooms* rooms = new Rooms;
  return *rooms;
}

bool InRoom(std::size_t bytes) {
  return kRoomsUsed && bytes >= kSmallestInRoom && bytes <= kRoomBytes;
}

}  // namespace

void* Allocate(std::size_t bytes) noexcept {
  if (InRoom(bytes)) return TheRooms().Take();
  return ::operator new(bytes, std::nothrow);
}

void Free(void* at, std::size_t bytes) noexcept {
  if (!at) return;
  if (InRoom(bytes)) {
    TheRooms().Give(at);
  } else {
    ::operator delete(at);
  }
}

std::size_t RegionsHeld() noexcept {
  return TheRooms().Regions();
}

std::size_t RoomsInUse() noexcept {
  return TheRooms().InUse();
}

}  // namespace block_memory
