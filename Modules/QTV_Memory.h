// Memory allocation with retries: every own buffer comes from here.
#pragma once
#include <cstddef>
#include <cstdint>

// Size 0 gives null. On failure, asks the engine to give memory back and
// retries for up to 5 seconds before answering null.
void* QTV_Malloc(uint64_t size);
// Keeps the old block and its data when it cannot grow (answers null then).
void* QTV_Realloc(void* oldBlock, uint32_t oldSize, uint32_t newSize);
void QTV_Free(void* block);

// The engine's hook that gives memory back (set by the engine at start-up).
void QTV_SetMemoryReleaseHandler(void (*handler)());
