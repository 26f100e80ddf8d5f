/*
 * Adds up the allocator's arena bytes in use and its mmapped bytes.
 */
#include "support/heap_in_use.h"

#include <malloc.h>

std::size_t HeapInUseBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
