// The paging store.
//
// Locks, always taken in this order: the store lock (maps, queue, flags), a
// record's own lock (held while its block is written or read back), the file
// lock (positioning, reading and writing of paging files, opening new ones).
// The paging thread sleeps on a condition variable while nothing is queued or
// paging is suspended.
#include "files/QTV_VirtualMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "base/QTV_Errors.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"

namespace {

constexpr char kHeaderText[] = "QTV-VIRTUAL-MEMORY-FILE";
constexpr uint64_t kHeaderSize = 256;
constexpr uint64_t kDefaultFileLimit = 1073741824ull;
constexpr uint64_t kLowMemoryBytes = 512ull * 1024 * 1024;
constexpr char kNotInitialized[] = "Virtual Memory Manager has not been initialized!";
constexpr char kOutOfSpace[] =
    "You have run out temporary file space. Please free some space on your main hard drive and try again.";

struct QTV_VirtualMemory_File {
  int fd = -1;
  std::string path;
  uint64_t end = kHeaderSize;  // where the next new slot goes
};

}  // namespace

// One stored block; its lock guards it while the block is written or read.
class TQTV_VirtualMemory_Node : public ThreadLocker {
 public:
  bool WriteToFile();

  void* data = nullptr;
  uint64_t size = 0;
  const char* sourceFile = "";  // of static storage (the caller's __FILE__)
  int32_t sourceLine = 0;
  uint32_t id = 0;
  uint64_t slotCapacity = 0;
  uint64_t filePosition = 0;
  QTV_VirtualMemory_File* file = nullptr;
  bool takenBack = false;
};

namespace {

struct Store {
  std::mutex lock;               // the store lock
  std::condition_variable wake;  // the paging thread waits on it
  std::mutex fileLock;

  bool initialized = false;
  bool running = false;
  bool threadEnded = true;
  uint32_t threadId = 0;
  bool suspended = false;
  bool writing = false;  // the thread has taken a block from the queue and writes it outside the lock
  bool writeThrough = false;

  std::map<uint32_t, TQTV_VirtualMemory_Node*> ids;
  std::map<uint64_t, std::vector<TQTV_VirtualMemory_Node*>> freeSlots;
  std::deque<TQTV_VirtualMemory_Node*> queue;
  uint32_t nextId = 1;

  std::list<std::unique_ptr<QTV_VirtualMemory_File>> files;
  QTV_VirtualMemory_File* current = nullptr;
  uint64_t reserved = 0;

  std::string folder;  // empty: the default
  uint64_t fileLimit = kDefaultFileLimit;
  std::atomic<QTV_VirtualMemory_ErrorReporter> reporter{nullptr};
  std::atomic<QTV_VirtualMemory_WriteFunction> writeFunction{nullptr};
  std::atomic<uint32_t> failedWrites{0};
  // One report for each episode of a full disk: the first failed write
  // reports, later ones stay quiet until a write needing as much new room as
  // the smallest failed one succeeds. Writes into reused slots take no new
  // room and so say nothing about free space. Guarded by the file lock.
  bool reportPending = true;
  uint64_t smallestFailedWrite = 0;  // in the episode; 0 outside one
};

Store& S() {
  static Store* store = new Store;  // lives until the process ends
  return *store;
}

void Report(const char* text) {
  if (QTV_VirtualMemory_ErrorReporter reporter = S().reporter.load()) {
    reporter(text);
    return;
  }
  if (QTV_OS::IsOffInterfaceThread())
    QTV_OS::PrintWarning("%s", text);
  else
    QTV_OS::ShowError("%s", text);
}

[[noreturn]] void EndNotInitialized() {
  std::fprintf(stderr, "%s\n", kNotInitialized);
  QTV_OS::ShowMessage(kNotInitialized);
  QTV_OS::Exit(QTV_kErrorExitCode);
}

// Writes all of `size` bytes at `offset`; answers false on any failure.
bool WriteAll(int fd, const void* data, uint64_t size, uint64_t offset) {
  QTV_VirtualMemory_WriteFunction write = S().writeFunction.load();
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const uint64_t part = std::min<uint64_t>(size, 1u << 30);
    const long n = write ? write(fd, bytes, static_cast<unsigned long>(part), static_cast<long long>(offset))
                         : static_cast<long>(pwrite(fd, bytes, part, static_cast<off_t>(offset)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, uint64_t size, uint64_t offset) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const uint64_t part = std::min<uint64_t>(size, 1u << 30);
    const ssize_t n = pread(fd, bytes, part, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

std::string PagingFolder() {
  Store& s = S();
  std::string folder = s.folder;
  if (folder.empty()) {
    // The user's private temporary folder (under TMPDIR), where the
    // program's other temporary files go.
    QTV_String temporary;
    QTV_OS::GetTempFolder(temporary);
    folder = temporary.GetData();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The owning process of a paging file named "<ten capital letters>.<pid>.tmp";
// 0 for any other name.
pid_t PagingFileOwner(const char* name) {
  for (int i = 0; i < 10; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return 0;
  if (name[10] != '.') return 0;
  const char* digits = name + 11;
  const char* end = digits;
  long long pid = 0;
  while (*end >= '0' && *end <= '9' && end - digits < 10) pid = pid * 10 + (*end++ - '0');
  if (end == digits || std::strcmp(end, ".tmp") != 0 || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Removes one paging file left by an ended process, when it is one for sure: a
// regular file of this user, beginning with the paging header and locked by no
// one (a running store holds a lock on each of its files, which also covers an
// owner that this process cannot see by its id).
void RemoveAbandonedFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  char header[sizeof(kHeaderText) - 1];
  const bool ours = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
                    flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    pread(fd, header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header)) &&
                    std::memcmp(header, kHeaderText, sizeof(header)) == 0;
  struct stat named;
  // Still the same file under that name when it goes.
  if (ours && lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    unlink(path.c_str());
  close(fd);
}

// Paging files of runs that ended without shutting the store down (an error
// end, a crash, a kill) stay behind; each start removes those of its folder
// whose owning process no longer runs. Files of running processes, of other
// users and of any other name stay.
void RemoveAbandonedFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const pid_t owner = PagingFileOwner(entry->d_name);
    if (owner == 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // running (EPERM: someone else's, running)
    RemoveAbandonedFile(folder + entry->d_name);
  }
  closedir(dir);
}

// Starts a paging file and makes it current. Under the store lock. The file
// is created exclusively and private to the user, so that nothing planted in
// a shared folder under the same name is written through. Its name carries
// this process's id and the store keeps it locked, so that a later start can
// tell when its owner has gone.
bool OpenNewFile() {
  Store& s = S();
  std::lock_guard<std::mutex> fileGuard(s.fileLock);
  const std::string folder = PagingFolder();
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name;
    for (int i = 0; i < 10; ++i) name += static_cast<char>('A' + random() % 26);
    const std::string path = folder + name + "." + std::to_string(getpid()) + ".tmp";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    flock(fd, LOCK_EX | LOCK_NB);
    char header[kHeaderSize] = {};
    std::memcpy(header, kHeaderText, sizeof(kHeaderText) - 1);
    if (!WriteAll(fd, header, kHeaderSize, 0)) {
      close(fd);
      unlink(path.c_str());
      return false;
    }
    auto file = std::make_unique<QTV_VirtualMemory_File>();
    file->fd = fd;
    file->path = path;
    s.current = file.get();
    s.files.push_back(std::move(file));
    s.reserved = kHeaderSize;
    return true;
  }
  return false;
}

bool Unqueue(TQTV_VirtualMemory_Node* node) {
  Store& s = S();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (*it == node) {
      s.queue.erase(it);
      return true;
    }
  }
  return false;
}

void AddFreeSlot(TQTV_VirtualMemory_Node* node) { S().freeSlots[node->slotCapacity].push_back(node); }

void ResumeLocked() {
  Store& s = S();
  if (!s.suspended) return;
  s.suspended = false;
  s.writeThrough = false;
  s.wake.notify_all();
}

void SuspendLocked(bool writeThrough) {
  Store& s = S();
  s.writeThrough = writeThrough;
  s.suspended = true;
}

// Writes every queued block on the calling thread. Under the store lock.
void FlushLocked() {
  Store& s = S();
  while (!s.queue.empty()) {
    TQTV_VirtualMemory_Node* node = s.queue.front();
    s.queue.pop_front();
    node->Lock();
    if (!node->takenBack) node->WriteToFile();
    node->Unlock();
  }
}

int ThreadFunc(void*) {
  Store& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  // The running flag was set by Initialize: a shutdown that comes before this
  // thread gets going must still end it.
  while (s.running) {
    s.wake.wait(lock, [&s] { return !s.running || (!s.suspended && !s.queue.empty()); });
    if (!s.running) break;
    TQTV_VirtualMemory_Node* node = s.queue.front();
    s.queue.pop_front();
    s.writing = true;
    node->Lock();
    lock.unlock();
    if (!node->takenBack) node->WriteToFile();
    node->Unlock();
    lock.lock();
    s.writing = false;
    s.wake.notify_all();
  }
  s.threadEnded = true;
  s.wake.notify_all();
  return 0;
}

// Available physical memory, read at most every 100 ms.
bool MemoryIsLow() {
  static std::atomic<int64_t> lastCheck{0};
  static std::atomic<bool> low{false};
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (now - lastCheck.load(std::memory_order_relaxed) >= 100) {
    lastCheck.store(now, std::memory_order_relaxed);
    const uint64_t available = QTV_OS::GetAvailablePhysicalMemory();
    low.store(available != 0 && available < kLowMemoryBytes, std::memory_order_relaxed);
  }
  return low.load(std::memory_order_relaxed);
}

void DeleteAllRecordsLocked() {
  Store& s = S();
  std::vector<TQTV_VirtualMemory_Node*> all;
  for (auto& entry : s.ids) all.push_back(entry.second);
  for (auto& entry : s.freeSlots)
    for (TQTV_VirtualMemory_Node* node : entry.second) all.push_back(node);
  s.ids.clear();
  s.freeSlots.clear();
  s.queue.clear();
  for (TQTV_VirtualMemory_Node* node : all) {
    if (node->data) QTV_Free(node->data);
    delete node;
  }
}

}  // namespace

bool TQTV_VirtualMemory_Node::WriteToFile() {
  if (!data) return true;
  Store& s = S();
  bool ok = false;
  const bool newRoom = slotCapacity == 0;
  {
    std::lock_guard<std::mutex> fileGuard(s.fileLock);
    if (file && file->fd >= 0) {
      const uint64_t position = slotCapacity ? filePosition : file->end;
      ok = WriteAll(file->fd, data, size, position);
      if (ok && slotCapacity == 0) {
        filePosition = position;
        slotCapacity = size;
        file->end = position + size;
      }
    }
  }
  if (!ok) {
    // The block stays in memory and can be taken back as it is.
    s.failedWrites.fetch_add(1);
    bool report = false;
    {
      std::lock_guard<std::mutex> fileGuard(s.fileLock);
      report = s.reportPending;
      s.reportPending = false;
      if (s.smallestFailedWrite == 0 || size < s.smallestFailedWrite) s.smallestFailedWrite = size;
    }
    if (report) Report(kOutOfSpace);
    return false;
  }
  if (newRoom) {
    std::lock_guard<std::mutex> fileGuard(s.fileLock);
    if (size >= s.smallestFailedWrite) {
      s.reportPending = true;
      s.smallestFailedWrite = 0;
    }
  }
  QTV_Free(data);
  data = nullptr;
  return true;
}

bool QTV_VirtualMemory_Initialize() {
  QTV_TRACE("QTV_VirtualMemory_Initialize", 1);
  Store& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  if (s.initialized) return s.current != nullptr;
  SuspendLocked(false);
  s.nextId = 1;
  s.ids.clear();
  s.freeSlots.clear();
  s.queue.clear();
  s.failedWrites = 0;
  s.reportPending = true;
  s.smallestFailedWrite = 0;
  s.threadEnded = false;
  s.running = true;
  RemoveAbandonedFiles(PagingFolder());
  if (!QTV_LaunchThread(&s.threadId, &ThreadFunc, nullptr, QTV_THREAD_PRIORITY_NORMAL,
                        "QTV_VirtualMemory_ThreadFunc")) {
    s.running = false;
    s.threadEnded = true;
    s.threadId = 0;
  }
  const bool opened = OpenNewFile();
  s.initialized = true;
  ResumeLocked();
  return opened;
}

void QTV_VirtualMemory_Store(void** data, uint64_t size, uint32_t* id, const char* sourceFile, int32_t sourceLine) {
  Store& s = S();
  if (MemoryIsLow()) QTV_VirtualMemory_Flush();
  std::unique_lock<std::mutex> lock(s.lock);
  if (id) *id = 0;
  if (!s.initialized) {
    lock.unlock();
    EndNotInitialized();
  }
  if (size == 0 || !data || !*data || !id) return;

  TQTV_VirtualMemory_Node* node = nullptr;
  auto slot = s.freeSlots.lower_bound(size);
  if (slot != s.freeSlots.end()) {
    node = slot->second.back();
    slot->second.pop_back();
    if (slot->second.empty()) s.freeSlots.erase(slot);
  } else {
    if (!s.current || s.reserved + size >= s.fileLimit) OpenNewFile();
    s.reserved += size;
    node = new TQTV_VirtualMemory_Node;
    node->id = s.nextId++;
    node->file = s.current;
  }

  node->Lock();
  node->sourceFile = sourceFile ? sourceFile : "";
  node->sourceLine = sourceLine;
  node->data = *data;
  node->size = size;
  *data = nullptr;
  s.ids[node->id] = node;
  *id = node->id;
  node->takenBack = false;

  if (s.writeThrough) {
    node->WriteToFile();
    node->Unlock();
    return;
  }
  // A store that queues a block ends a suspension made without write-through:
  // the thread writes the block (and any queued before it) from now on.
  s.queue.push_back(node);
  node->Unlock();
  ResumeLocked();
  s.wake.notify_all();
}

bool QTV_VirtualMemory_Retrieve(void** data, uint64_t* size, uint32_t* id) {
  Store& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!s.initialized) {
    lock.unlock();
    EndNotInitialized();
  }
  const uint32_t wanted = id ? *id : 0;
  auto found = s.ids.find(wanted);
  if (found == s.ids.end() || !data || !size) {
    lock.unlock();
    QTV_ThrowError("Cannot find the virtual memory item with ID = %d", static_cast<int>(wanted));
  }
  TQTV_VirtualMemory_Node* node = found->second;
  ThreadLockerGuard nodeGuard(node);
  const bool wasQueued = Unqueue(node);
  node->takenBack = true;

  void* block = node->data;
  if (!block) {
    block = QTV_Malloc(node->size);
    bool read = false;
    if (block) {
      std::lock_guard<std::mutex> fileGuard(s.fileLock);
      read = node->file && node->file->fd >= 0 && ReadAll(node->file->fd, block, node->size, node->filePosition);
    }
    if (!read) {
      // The block stays stored, so that nothing of it is lost.
      if (block) QTV_Free(block);
      node->takenBack = false;
      if (wasQueued) s.queue.push_back(node);
      lock.unlock();
      QTV_ThrowError(block ? "Cannot read back the virtual memory item with ID = %d"
                           : "Not enough memory to read back the virtual memory item with ID = %d",
                     static_cast<int>(wanted));
    }
  }
  *data = block;
  *size = node->size;
  node->data = nullptr;
  node->size = 0;
  AddFreeSlot(node);
  s.ids.erase(found);
  *id = 0;
  return true;
}

void QTV_VirtualMemory_Free(uint32_t id) {
  if (id == 0) return;
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  auto found = s.ids.find(id);
  if (found == s.ids.end()) return;
  TQTV_VirtualMemory_Node* node = found->second;
  ThreadLockerGuard nodeGuard(node);
  Unqueue(node);
  node->takenBack = true;
  if (node->data) QTV_Free(node->data);
  node->data = nullptr;
  node->size = 0;
  AddFreeSlot(node);
  s.ids.erase(found);
}

void QTV_VirtualMemory_Flush() {
  Store& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  if (!s.initialized) return;
  SuspendLocked(false);
  // A block the thread already took is on its way to the file: the flush
  // answers only once it is there (or its write failed and was reported).
  s.wake.wait(lock, [&s] { return !s.writing; });
  FlushLocked();
  ResumeLocked();
}

void QTV_VirtualMemory_Suspend(bool writeThrough) {
  std::lock_guard<std::mutex> lock(S().lock);
  SuspendLocked(writeThrough);
}

void QTV_VirtualMemory_Resume() {
  std::lock_guard<std::mutex> lock(S().lock);
  ResumeLocked();
}

void QTV_VirtualMemory_Shutdown() {
  Store& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  ResumeLocked();
  s.running = false;
  s.wake.notify_all();
  const uint32_t threadId = s.threadId;
  if (threadId != 0 && threadId != QTV_CurrentThreadId()) {
    s.wake.wait(lock, [&s] { return s.threadEnded; });
    lock.unlock();
    QTV_WaitForThread(threadId);
    lock.lock();
  }
  s.threadId = 0;
  {
    std::lock_guard<std::mutex> fileGuard(s.fileLock);
    for (auto& file : s.files) {
      if (file->fd >= 0) close(file->fd);
      unlink(file->path.c_str());
    }
    s.files.clear();
    s.current = nullptr;
    s.reserved = 0;
  }
  DeleteAllRecordsLocked();
  s.initialized = false;
}

// The records are deleted by the shutdown, once the paging thread, which may
// be writing one of them, has ended.
void QTV_VirtualMemory_Reset() {
  QTV_VirtualMemory_Shutdown();
  QTV_VirtualMemory_Initialize();
}

void QTV_VirtualMemory_ResetWhenEmpty() {
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(S().lock);
    empty = S().ids.empty();
  }
  if (empty) QTV_VirtualMemory_Reset();
}

void QTV_VirtualMemory_SetFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(S().lock);
  S().folder = folder ? folder : "";
}

void QTV_VirtualMemory_SetFileLimit(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(S().lock);
  S().fileLimit = bytes ? bytes : kDefaultFileLimit;
}

void QTV_VirtualMemory_SetErrorReporter(QTV_VirtualMemory_ErrorReporter reporter) { S().reporter = reporter; }

void QTV_VirtualMemory_SetWriteFunction(QTV_VirtualMemory_WriteFunction write) { S().writeFunction = write; }

uint64_t QTV_VirtualMemory_RecordBytes() {
  // The record, its entry in the id map, and the allocator's bytes around each.
  constexpr uint64_t kAllocationBytes = 16;
  constexpr uint64_t kMapEntryBytes = 48;
  return sizeof(TQTV_VirtualMemory_Node) + kMapEntryBytes + 2 * kAllocationBytes;
}

bool QTV_VirtualMemory_IsInitialized() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.initialized;
}

QTV_VirtualMemory_Info QTV_VirtualMemory_GetInfo() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  QTV_VirtualMemory_Info info;
  info.initialized = s.initialized;
  info.suspended = s.suspended;
  info.storedBlocks = static_cast<uint32_t>(s.ids.size());
  info.queuedBlocks = static_cast<uint32_t>(s.queue.size());
  for (auto& entry : s.ids) {
    ThreadLockerGuard nodeGuard(entry.second);
    if (entry.second->data) ++info.inMemoryBlocks;
  }
  for (auto& entry : s.freeSlots) info.freeSlots += static_cast<uint32_t>(entry.second.size());
  info.nextId = s.nextId;
  info.reservedBytes = s.reserved;
  info.failedWrites = s.failedWrites.load();
  return info;
}

std::vector<std::string> QTV_VirtualMemory_FilePaths() {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  std::lock_guard<std::mutex> fileGuard(s.fileLock);
  std::vector<std::string> paths;
  for (auto& file : s.files) paths.push_back(file->path);
  return paths;
}

std::string QTV_VirtualMemory_SlotFile(uint32_t id) {
  Store& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  auto found = s.ids.find(id);
  if (found == s.ids.end()) return std::string();
  ThreadLockerGuard nodeGuard(found->second);
  return found->second->slotCapacity && found->second->file ? found->second->file->path : std::string();
}
