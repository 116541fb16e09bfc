// Memory allocation with retries: every own buffer comes from here.
#pragma once
#include <cstddef>
#include <cstdint>

// Size 0 gives null. On failure, asks the engine to give memory back and
// retries for up to 5 seconds before answering null. Never logs or throws.
// Blocks of 4 MiB and more are mapped from the system on 2 MiB boundaries.
// Their first touch takes small pages; one still in use a few seconds later
// (QTV_SetHugePageSettleSeconds) is advised for huge pages by the idle pass
// (QTV_TrimKeptMemory), which the system then merges its pages into in the
// background. Freed, they are kept for a few seconds (up to
// QTV_GetKeptMemoryLimit() bytes in all) and handed to the next one of about
// their size, whose pages then cost neither faults nor clearing.
void* QTV_Malloc(uint64_t size);
// QTV_Malloc for a block of zero bytes. A large block that is not a kept one
// is a fresh mapping, whose pages come zeroed from the system and are not
// written here, so memory that is never used costs no page.
void* QTV_Calloc(uint64_t size);
// New size 0 frees the old block and gives null. Otherwise allocates with the
// retries of QTV_Malloc and copies min(oldSize, newSize) bytes. When it cannot
// allocate it answers null and the old block stays valid, untouched and owned
// by the caller.
void* QTV_Realloc(void* oldBlock, uint32_t oldSize, uint32_t newSize);
void QTV_Free(void* block);

// Gives back the freed large blocks kept for more than a few seconds, and
// advises the large blocks in use for longer than the settle time for huge
// pages (the program's idle pass calls it).
void QTV_TrimKeptMemory();
// How long a large block stays in use before the idle pass advises it for
// huge pages (5 seconds by default); returns the previous time.
double QTV_SetHugePageSettleSeconds(double seconds);
// Gives back every kept block (also done before each retry of a failed allocation).
void QTV_ReleaseKeptMemory();
// The bytes of the kept blocks.
uint64_t QTV_GetKeptMemoryBytes();
// The most bytes kept at once: an eighth of the machine's memory, at least
// 512 MiB and at most 2 GiB.
uint64_t QTV_GetKeptMemoryLimit();

// The engine's hook that gives memory back (set by the engine at start-up);
// called before every retry and once more when the allocator gives up.
void QTV_SetMemoryReleaseHandler(void (*handler)());

// Length of the retry window in seconds (5 by default); returns the previous one.
double QTV_SetMemoryRetrySeconds(double seconds);
// Replaces the C library allocation under the retries (tests use it to make
// allocations fail); null restores malloc. Returns the previous function.
using QTV_RawAllocator = void* (*)(std::size_t size);
QTV_RawAllocator QTV_SetRawAllocator(QTV_RawAllocator allocator);

// Takes the pages of [data, data + bytes) into use ahead of the work that
// fills them, the values kept: every page that begins in the range is
// written once (a compare-exchange of its first byte from zero to zero,
// which the processor takes as a write), so the work takes no page fault
// there. A fresh page's first touch is then a write, not a read that maps
// the system's shared zero page for the first write to replace (a dearer
// fault). The page the range starts in, when it starts inside one, is left:
// the allocator's header or another block shares it. For storage made ahead
// of the work (in idle time, or before a single-threaded pass such as an
// inflate). More than 256 pages are taken a run of 256 at a time on the
// workers of the page-touch spread below; kCallingThread keeps them on the
// calling thread (a caller already on a worker).
enum class QTV_PageTouchThreads { kWorkers, kCallingThread };
void QTV_TouchPages(void* data, size_t bytes, QTV_PageTouchThreads threads = QTV_PageTouchThreads::kWorkers);

// How QTV_TouchPages spreads its runs: calls run(first, end, job) for runs
// [first, end) that together cover [0, count), on several threads, and
// returns when every one has ended. The thread cruncher (core) sets its own
// as the program starts; with none, the runs are taken on the calling
// thread. Returns the previous one.
using QTV_PageTouchSpread = void (*)(int32_t count, void (*run)(int32_t first, int32_t end, void* job), void* job);
QTV_PageTouchSpread QTV_SetPageTouchSpread(QTV_PageTouchSpread spread);
