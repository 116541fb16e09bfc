// Advice on how a block from the memory service (QTV_Memory.h) will be used.
#pragma once
#include <cstdint>

// The block will be written in a few places only (a morph's deltas, most of
// which stay zero): its pages are taken one small page at a time, now and
// after it has settled, rather than as huge pages, each of which the system
// clears whole (2 MiB) on its first touch. Freed, such a block goes back to
// the system at once instead of being kept for the next large allocation
// (which would clear all of it). Blocks of the C library are left as they
// are.
void QTV_AdviseSparseUse(void* block, uint64_t size);

// A zero-filled block of `size` bytes advised for sparse use (as
// QTV_Calloc then QTV_AdviseSparseUse), from a new mapping of the system
// rather than a kept block: a kept block would be cleared whole, while a new
// one costs only the pages that are written. Null when memory runs out.
void* QTV_CallocSparse(uint64_t size);
