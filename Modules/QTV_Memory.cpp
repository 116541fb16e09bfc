// Placeholder implementation; replaced by the retrying allocator.
#include "QTV_Memory.h"
#include <cstdlib>
#include <cstring>
// Wraps malloc and free, and resizes by allocating a new block, copying the smaller of the two
// sizes and freeing the old block.
static void (*g_release)() = nullptr;
void QTV_SetMemoryReleaseHandler(void (*h)()) { g_release = h; }
void* QTV_Malloc(uint64_t size) { return size ? malloc(size) : nullptr; }
void* QTV_Realloc(void* old, uint32_t oldSize, uint32_t newSize) {
  void* p = newSize ? malloc(newSize) : nullptr;
  // Leaves the old block with the caller, for a new size of 0 as well.
  if (!p) return nullptr;
  if (old) { memcpy(p, old, oldSize < newSize ? oldSize : newSize); free(old); }
  return p;
}
void QTV_Free(void* p) { free(p); }
