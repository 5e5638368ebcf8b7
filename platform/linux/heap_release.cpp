#include "platform/linux/heap_release.hpp"

#include <malloc.h>

namespace tilewick {

void releaseLargeBlocksWhenFreed() {
  // A fixed threshold: glibc would otherwise raise it to the largest block
  // freed so far (up to 32 MB) and keep such blocks in the heap. Blocks up to
  // 16 MB (a screen-sized image) stay in the heap, where reuse is cheap, and a
  // free megabyte at its top goes back.
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void returnFreedMemory() { malloc_trim(0); }

}  // namespace tilewick
