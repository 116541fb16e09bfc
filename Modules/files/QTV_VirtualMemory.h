// The paging store: large memory blocks that are not needed for a while are
// handed over by id, written to a temporary paging file by a background
// thread ("QTV_VirtualMemory_ThreadFunc"), freed, and read back on demand.
// Freed room in a paging file is reused best-fit by later blocks.
//
// Paging files lie in the paging folder (unless set, the user's private
// temporary folder under $TMPDIR that QTV_OS::GetTempFolder gives), named ten
// random capital letters, ".", the owning process's id and ".tmp", each
// starting with the 256-byte header "QTV-VIRTUAL-MEMORY-FILE" and locked
// (flock) while the store has it open; shutdown deletes them.
// Initialisation removes the paging files in the folder that a process which no
// longer runs left behind. A block whose write fails (disk full) stays in
// memory; the failure is reported once for each episode, until a write that
// needs as much new room in a paging file succeeds again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the thread and opens the first paging file. Answers false when no
// paging file could be created (blocks then stay in memory). Does nothing
// when already initialised.
bool QTV_VirtualMemory_Initialize();
// Takes over `*data` (from QTV_Malloc) and sets it to null; `*id` gets the
// block's id. `sourceFile` is kept as given: a text of static storage, the
// caller's __FILE__. Size 0 or null data stores nothing: `*id` is 0 and `*data` stays.
// Unless write-through is on, the block is queued for the thread, and queueing
// ends a suspension.
void QTV_VirtualMemory_Store(void** data, uint64_t size, uint32_t* id, const char* sourceFile, int32_t sourceLine);
// Hands the block back (owned by the caller again) with its size; sets `*id`
// to 0 and answers true. An id that is not stored raises
// "Cannot find the virtual memory item with ID = %d".
bool QTV_VirtualMemory_Retrieve(void** data, uint64_t* size, uint32_t* id);
// Discards a block; id 0 or an id that is not stored does nothing.
void QTV_VirtualMemory_Free(uint32_t id);
// Writes every queued block now (ends any suspension).
void QTV_VirtualMemory_Flush();
// Stops the thread writing until resumed; with `writeThrough`, stores write at
// once. Without write-through, the next store ends the suspension.
void QTV_VirtualMemory_Suspend(bool writeThrough);
void QTV_VirtualMemory_Resume();
// Stops the thread, closes and deletes the paging files, forgets all records.
void QTV_VirtualMemory_Shutdown();
// Discards every record, shuts down and initialises again.
void QTV_VirtualMemory_Reset();
// Resets when no block is stored.
void QTV_VirtualMemory_ResetWhenEmpty();

// Suspends paging for the lifetime of a scope (without write-through, a store
// inside the scope ends the suspension early).
class QTV_VirtualMemoryPause {
 public:
  explicit QTV_VirtualMemoryPause(bool writeThrough) { QTV_VirtualMemory_Suspend(writeThrough); }
  ~QTV_VirtualMemoryPause() { QTV_VirtualMemory_Resume(); }
  QTV_VirtualMemoryPause(const QTV_VirtualMemoryPause&) = delete;
  QTV_VirtualMemoryPause& operator=(const QTV_VirtualMemoryPause&) = delete;
};

// ---- Set-up (takes effect for paging files opened afterwards) ----
// The folder of new paging files, ending with '/'; null or empty restores the default.
void QTV_VirtualMemory_SetFolder(const char* folder);
// Bytes of a paging file before a new one is started (default 1 GiB).
void QTV_VirtualMemory_SetFileLimit(uint64_t bytes);
// Where a failed write is reported; null restores the default (an error box on
// the interface thread, a warning line elsewhere).
using QTV_VirtualMemory_ErrorReporter = void (*)(const char* text);
void QTV_VirtualMemory_SetErrorReporter(QTV_VirtualMemory_ErrorReporter reporter);
// The positioned write used for paging files (pwrite semantics); null restores pwrite.
using QTV_VirtualMemory_WriteFunction = long (*)(int fd, const void* data, unsigned long size, long long offset);
void QTV_VirtualMemory_SetWriteFunction(QTV_VirtualMemory_WriteFunction write);

// ---- State, for tests and diagnostics ----
struct QTV_VirtualMemory_Info {
  bool initialized = false;
  bool suspended = false;
  uint32_t storedBlocks = 0;   // ids now stored
  uint32_t queuedBlocks = 0;   // waiting for the thread
  uint32_t inMemoryBlocks = 0; // stored blocks whose bytes are still in memory
  uint32_t freeSlots = 0;      // records waiting for reuse
  uint32_t nextId = 0;
  uint64_t reservedBytes = 0;  // of the current paging file
  uint32_t failedWrites = 0;   // since initialisation
};
QTV_VirtualMemory_Info QTV_VirtualMemory_GetInfo();
// The bytes the store keeps in memory for each stored block beside the block
// itself (its record), for callers that count what their stored data costs.
uint64_t QTV_VirtualMemory_RecordBytes();
// Whether the store is running (without walking its blocks as GetInfo does).
bool QTV_VirtualMemory_IsInitialized();
// Paths of the paging files of the run, oldest first.
std::vector<std::string> QTV_VirtualMemory_FilePaths();
// The paging file path of a stored block's slot, empty while it has none.
std::string QTV_VirtualMemory_SlotFile(uint32_t id);
