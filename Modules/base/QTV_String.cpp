// Pooled fixed-capacity strings, the block pool and the typed formatter.
#include "base/QTV_String.h"

#include <locale.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QTV_Memory.h"
#include "base/QTV_StringPool.h"

namespace {

const char kTag[16] = "QTVSTRINGHEADER";
constexpr int kGuardSize = 10;
constexpr int kTextOffset = 10;
constexpr int kTrailingGuardOffset = 1010;

// Last resort when not even one text block can be had: strings cannot exist
// without one, and reporting an error would itself need strings.
[[noreturn]] void OutOfTextBlocks() {
  static const char kMessage[] = "Out of memory: no block left for a text\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
  (void)ignored;
  _exit(3);
}

unsigned char* AllocateBlock() {
  return static_cast<unsigned char*>(QTV_Malloc(QTV_String::kBlockSize));
}

inline int BoundedLength(const char* text, int limit) {
  return static_cast<int>(strnlen(text, static_cast<size_t>(limit)));
}

const unsigned char kGuard[kGuardSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// A new string's text area: the n characters of source, then zeros to the
// end of the area, as in a cleared block; nothing is written twice.
inline void FillTextArea(char* area, const char* source, size_t n) {
  memcpy(area, source, n);
  memset(area + n, 0, static_cast<size_t>(QTV_String::kCapacity) - n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pool

// A thread's cache of free blocks. Its thread takes and gives blocks there
// without the lock. The pool, under its lock, reads the count for its own
// counts and may take back every block and the whole window of a cache of
// another thread (Reclaim) when its stack runs low: an idle thread must not
// keep blocks that the others need. The count, the window and a generation
// that every change bumps share one atomic word, so that the owner's take or
// give and a reclaim each happen whole, one after the other, and a reclaim
// that read the blocks of a state the owner has since left is refused.
struct QTV_String_Pool::ThreadCache {
  static constexpr int32_t kSlots = 32;
  // A lease moves at most this many blocks from the stack, and never more
  // than half of those above the reserve, so that other threads find some
  // there too.
  static constexpr int32_t kRefill = 16;
  enum State : int32_t { kDetached = 0, kAttached = 1, kRetired = 2 };

  // The word: count in bits 0-15 (blocks held, blocks[0 .. count)), window
  // in bits 16-31 (slots leased from the pool's capacity; count <= window),
  // generation above.
  static constexpr uint64_t Pack(int32_t count, int32_t window, uint64_t generation) {
    return static_cast<uint64_t>(count) | (static_cast<uint64_t>(window) << 16) | (generation << 32);
  }
  static int32_t CountOf(uint64_t word) { return static_cast<int32_t>(word & 0xffff); }
  static int32_t WindowOf(uint64_t word) { return static_cast<int32_t>((word >> 16) & 0xffff); }
  static uint64_t Next(uint64_t word) { return (word >> 32) + 1; }

  std::atomic<unsigned char*> blocks[kSlots];
  std::atomic<uint64_t> word;
  uint64_t seen;  // the word at the pool's last look for idle caches (under the lock)
  int32_t state;
  ThreadCache* next;
  ThreadCache* prev;
};

namespace {

constinit thread_local QTV_String_Pool::ThreadCache t_blockCache{};

// While the stack holds this many free blocks beyond those owed, a take
// served by a cache can never leave the pool with only one free block, the
// point at which it grows; below it, every take goes through the lock.
constexpr int32_t kStackReserve = 2;

// What takes and gives read without the lock, on a cache line of its own,
// apart from what changes under the lock; written under it, and rarely.
struct alignas(64) LockFreeState {
  const QTV_String_Pool* cachingPool = nullptr;  // the pool whose threads cache blocks
  std::atomic<bool> takesFromCaches{false};      // the stack holds its reserve
};
LockFreeState g_lockFree;

}  // namespace

// Gives the thread's cache back to the process pool when the thread ends.
// Strings made or dropped later in the thread's end use the pool directly.
struct QTV_StringPoolCacheRetirer {
  ~QTV_StringPoolCacheRetirer() { QTV_String_Pool::GetInstance()->DetachCache(t_blockCache); }
};

QTV_String_Pool* QTV_String_Pool::GetInstance() {
  // Never destroyed: global strings give their blocks back at exit.
  static QTV_String_Pool* const pool = new QTV_String_Pool(true);
  if (!pool) OutOfTextBlocks();  // error reports need strings themselves
  // The intact pool passes the check at once; anything else gets its report.
  if (!pool->IsIntact()) QTV_ValidateGarbageCollectionItem(pool, "QTV_String_Pool::GetInstance");
  return pool;
}

QTV_String_Pool::QTV_String_Pool() : QTV_String_Pool(false) {}

QTV_String_Pool::QTV_String_Pool(bool threadCaches) : threadCaches_(threadCaches) {
  if (threadCaches) g_lockFree.cachingPool = this;
  freeStack_ = static_cast<unsigned char**>(QTV_Malloc(sizeof(unsigned char*) * kInitialCapacity));
  if (!freeStack_) OutOfTextBlocks();
  capacity_ = kInitialCapacity;
  growthStep_ = kGrowthStep;
  top_ = -1;
  for (int32_t i = 0; i < kInitialCapacity; ++i) {
    unsigned char* block = AllocateBlock();
    if (!block) break;
    freeStack_[++top_] = block;
  }
}

QTV_String_Pool::~QTV_String_Pool() {
  for (int32_t i = 0; i <= top_; ++i) QTV_Free(freeStack_[i]);
  QTV_Free(freeStack_);
}

// Runs locked, when a take left at most one free block. The old stack is
// released together with the blocks still on it; free blocks in other
// threads' caches are owed back, so that the pool then holds exactly the new
// step of fresh blocks, on a stack with one more step of slots. When memory
// is short the pool keeps what it has.
void QTV_String_Pool::Grow() {
  const int32_t newCapacity = capacity_ + growthStep_;
  unsigned char** newStack =
      static_cast<unsigned char**>(QTV_Malloc(sizeof(unsigned char*) * static_cast<uint64_t>(newCapacity)));
  if (!newStack) return;
  int32_t filled = 0;
  for (; filled < growthStep_; ++filled) {
    unsigned char* block = AllocateBlock();
    if (!block) break;
    newStack[filled] = block;
  }
  if (filled == 0) {
    QTV_Free(newStack);
    return;
  }
  for (int32_t i = 0; i <= top_; ++i) QTV_Free(freeStack_[i]);
  QTV_Free(freeStack_);
  owed_ = CachedBlocks();
  freeStack_ = newStack;
  capacity_ = newCapacity;
  top_ = filled - 1;
}

// The free blocks in the live threads' caches. Locked.
int32_t QTV_String_Pool::CachedBlocks() const {
  int32_t total = 0;
  for (const ThreadCache* cache = caches_; cache; cache = cache->next)
    total += ThreadCache::CountOf(cache->word.load(std::memory_order_relaxed));
  return total;
}

// Locked: takes back the blocks and the window of every cache but `own`
// (which may be null) that has not changed since the last look, and notes
// the state of the others. An owner finds its cache empty and comes to the
// lock for a new lease, as after any other empty cache. The blocks go onto
// the stack (or pay what is owed) as if given back: the counts stay.
void QTV_String_Pool::ReclaimIdle(const ThreadCache* own) {
  for (ThreadCache* cache = caches_; cache; cache = cache->next) {
    if (cache == own) continue;
    uint64_t word = cache->word.load(std::memory_order_acquire);
    const bool idle = word == cache->seen;
    cache->seen = word;
    if (!idle) continue;
    unsigned char* taken[ThreadCache::kSlots];
    for (;;) {
      const int32_t count = ThreadCache::CountOf(word);
      if (count == 0 && ThreadCache::WindowOf(word) == 0) break;
      for (int32_t i = 0; i < count; ++i) taken[i] = cache->blocks[i].load(std::memory_order_relaxed);
      // Refused when the owner took or gave meanwhile: read again.
      if (!cache->word.compare_exchange_weak(word, ThreadCache::Pack(0, 0, ThreadCache::Next(word)),
                                             std::memory_order_acq_rel, std::memory_order_acquire))
        continue;
      leased_ -= ThreadCache::WindowOf(word);
      cache->seen = ThreadCache::Pack(0, 0, ThreadCache::Next(word));
      for (int32_t i = 0; i < count; ++i) Shelve(taken[i]);
      break;
    }
  }
}

// The calling thread's cache, attached to the pool on first use; null once
// the thread is ending and its cache went back.
QTV_String_Pool::ThreadCache* QTV_String_Pool::AttachCache() {
  ThreadCache& cache = t_blockCache;
  if (cache.state == ThreadCache::kRetired) return nullptr;
  if (cache.state == ThreadCache::kDetached) {
    // The first use in this thread registers the retirer's destructor.
    static thread_local QTV_StringPoolCacheRetirer retirer;
    (void)&retirer;
    Lock();
    cache.prev = nullptr;
    cache.next = caches_;
    if (caches_) caches_->prev = &cache;
    caches_ = &cache;
    cache.state = ThreadCache::kAttached;
    Unlock();
  }
  return &cache;
}

void QTV_String_Pool::DetachCache(ThreadCache& cache) {
  if (cache.state != ThreadCache::kAttached) return;
  Lock();
  ReturnCache(cache);
  if (cache.prev) cache.prev->next = cache.next;
  else caches_ = cache.next;
  if (cache.next) cache.next->prev = cache.prev;
  cache.next = cache.prev = nullptr;
  cache.state = ThreadCache::kRetired;
  PublishTakesFromCaches();
  Unlock();
}

// Locked: the cache's blocks go back on the stack (the most recent on top)
// and its window is released.
void QTV_String_Pool::ReturnCache(ThreadCache& cache) {
  // Only this thread and, under the lock we hold, reclaims change the word.
  const uint64_t word = cache.word.load(std::memory_order_relaxed);
  const int32_t count = ThreadCache::CountOf(word);
  cache.word.store(ThreadCache::Pack(0, 0, ThreadCache::Next(word)), std::memory_order_relaxed);
  leased_ -= ThreadCache::WindowOf(word);
  for (int32_t i = 0; i < count; ++i) Shelve(cache.blocks[i].load(std::memory_order_relaxed));
}

// Locked, with the cache empty: leases it some blocks from the stack and the
// empty slots that go with them, keeping stacked blocks plus leased slots
// within the capacity, so that no cache ever holds a block that the stack
// would have had to free.
void QTV_String_Pool::LeaseCache(ThreadCache& cache) {
  const int32_t stacked = top_ + 1;
  const int32_t spare = stacked - owed_ - kStackReserve;
  const int32_t take = spare > 0 ? std::min(ThreadCache::kRefill, (spare + 1) / 2) : 0;
  const int32_t room = std::max(0, capacity_ - stacked - leased_);
  const int32_t window = take + std::min(room, ThreadCache::kSlots - take);
  for (int32_t i = 0; i < take; ++i) {
    const int32_t from = top_ - take + 1 + i;
    cache.blocks[i].store(freeStack_[from], std::memory_order_relaxed);
    freeStack_[from] = nullptr;
  }
  top_ -= take;
  leased_ += window;
  const uint64_t word = cache.word.load(std::memory_order_relaxed);
  cache.word.store(ThreadCache::Pack(take, window, ThreadCache::Next(word)), std::memory_order_release);
}

// Locked: a block that no string holds any more. It pays what is owed, or
// goes on the stack while the pool's free blocks stay within its capacity,
// or is freed.
void QTV_String_Pool::Shelve(unsigned char* block) {
  if (owed_ > 0) {
    --owed_;
    QTV_Free(block);
    return;
  }
  const int32_t stacked = top_ + 1;
  // The caches hold at most their leases; only when those could fill the
  // capacity are their blocks counted.
  const bool fits =
      stacked + leased_ < capacity_ || (stacked < capacity_ && stacked + CachedBlocks() < capacity_);
  if (fits) {
    freeStack_[++top_] = block;
  } else {
    QTV_Free(block);
  }
}

unsigned char* QTV_String_Pool::TakeBlock() {
  if (this == g_lockFree.cachingPool && g_lockFree.takesFromCaches.load(std::memory_order_relaxed)) {
    ThreadCache& cache = t_blockCache;
    uint64_t word = cache.word.load(std::memory_order_relaxed);
    const int32_t count = ThreadCache::CountOf(word);
    if (count > 0) {
      unsigned char* block = cache.blocks[count - 1].load(std::memory_order_relaxed);
      // Refused only when the pool reclaimed the cache meanwhile: it is empty now.
      if (cache.word.compare_exchange_strong(
              word, ThreadCache::Pack(count - 1, ThreadCache::WindowOf(word), ThreadCache::Next(word)),
              std::memory_order_relaxed))
        return block;
    }
  }
  return TakeBlockLocked();
}

unsigned char* QTV_String_Pool::TakeBlockLocked() {
  ThreadCache* cache = threadCaches_ ? AttachCache() : nullptr;
  unsigned char* block = nullptr;
  Lock();
  if (cache) ReturnCache(*cache);
  // The stack is running low: the caches of threads that took and gave
  // nothing since the last such take (idle threads keep their blocks) come
  // back to it first.
  if (caches_ && top_ + 1 - owed_ < kStackReserve + ThreadCache::kRefill) ReclaimIdle(cache);
  bool took = false;
  if (top_ >= 0) {
    block = freeStack_[top_];
    freeStack_[top_] = nullptr;
    --top_;
    took = true;
  } else if (caches_ && CachedBlocks() > owed_) {
    // Every free block sits in another thread's cache: this one is made on
    // top of them, and one of them is owed back.
    ++owed_;
    took = true;
  }
  // The pool grows when the stack is down to its last block. Blocks in
  // other threads' caches count as free but cannot serve this thread: a
  // growth owes them back (Grow), so the counts stay exact. (The blocks owed
  // are in those caches, not on the stack: they do not make it grow again.)
  if (took && top_ + 1 <= 1) Grow();
  if (cache) LeaseCache(*cache);
  PublishTakesFromCaches();
  Unlock();
  if (!block) block = AllocateBlock();  // the pool could not grow earlier
  if (!block) OutOfTextBlocks();
  return block;
}

void QTV_String_Pool::GiveBack(unsigned char* block) {
  if (!block) return;
  if (this == g_lockFree.cachingPool) {
    ThreadCache& cache = t_blockCache;
    uint64_t word = cache.word.load(std::memory_order_relaxed);
    const int32_t count = ThreadCache::CountOf(word);
    if (count < ThreadCache::WindowOf(word)) {
      cache.blocks[count].store(block, std::memory_order_relaxed);
      // Released with the block, for a reclaim that reads it; refused only
      // when the pool reclaimed the cache meanwhile (its window is gone).
      if (cache.word.compare_exchange_strong(
              word, ThreadCache::Pack(count + 1, ThreadCache::WindowOf(word), ThreadCache::Next(word)),
              std::memory_order_release, std::memory_order_relaxed))
        return;
    }
  }
  GiveBackLocked(block);
}

void QTV_String_Pool::GiveBackLocked(unsigned char* block) {
  ThreadCache* cache = threadCaches_ ? AttachCache() : nullptr;
  Lock();
  if (cache) ReturnCache(*cache);
  Shelve(block);
  if (cache) LeaseCache(*cache);
  PublishTakesFromCaches();
  Unlock();
}

// Locked, after the stack changed: whether takes may be served by the caches.
void QTV_String_Pool::PublishTakesFromCaches() {
  if (!threadCaches_) return;
  const bool allowed = top_ + 1 - owed_ >= kStackReserve;
  if (g_lockFree.takesFromCaches.load(std::memory_order_relaxed) != allowed)
    g_lockFree.takesFromCaches.store(allowed, std::memory_order_relaxed);
}

int32_t QTV_String_Pool::Capacity() const {
  auto* self = const_cast<QTV_String_Pool*>(this);
  self->Lock();
  int32_t value = capacity_;
  self->Unlock();
  return value;
}

int32_t QTV_String_Pool::CachingThreads() const {
  auto* self = const_cast<QTV_String_Pool*>(this);
  self->Lock();
  int32_t count = 0;
  for (const ThreadCache* cache = caches_; cache; cache = cache->next) ++count;
  self->Unlock();
  return count;
}

int32_t QTV_String_Pool::CachedFreeBlocks() const {
  auto* self = const_cast<QTV_String_Pool*>(this);
  self->Lock();
  const int32_t cached = CachedBlocks();
  self->Unlock();
  return cached;
}

int32_t QTV_String_Pool::Top() const {
  auto* self = const_cast<QTV_String_Pool*>(this);
  self->Lock();
  const int32_t free = top_ + 1 + CachedBlocks() - owed_;
  self->Unlock();
  return std::max(free, 0) - 1;
}

// ---------------------------------------------------------------------------
// Strings

QTV_PrintfArg::QTV_PrintfArg(const QTV_String& s) : kind(Text), text(s.GetData()) {}

// The block's contents are left as they were: every constructor writes the
// whole text area itself (FillTextArea).
void QTV_String::AcquireBuffer() {
  self_ = this;
  selfAgain_ = this;
  block_ = QTV_String_Pool::GetInstance()->TakeBlock();
  leadingGuard_ = block_;
  text_ = reinterpret_cast<char*>(block_ + kTextOffset);
  trailingGuard_ = block_ + kTrailingGuardOffset;
  memcpy(leadingGuard_, kGuard, kGuardSize);
  memcpy(trailingGuard_, kGuard, kGuardSize);
}

QTV_String::QTV_String() {
  AcquireBuffer();
  memcpy(tag_, kTag, sizeof(tag_));
  FillTextArea(text_, "", 0);
}

QTV_String::QTV_String(const char* text) {
  AcquireBuffer();
  memcpy(tag_, kTag, sizeof(tag_));
  const int n = text ? BoundedLength(text, kCapacity) : kCapacity;
  if (n >= kCapacity) {
    FillTextArea(text_, "ERROR", 5);
  } else {
    FillTextArea(text_, text, static_cast<size_t>(n));
  }
}

QTV_String::QTV_String(const QTV_String& other) {
  AcquireBuffer();
  memcpy(tag_, kTag, sizeof(tag_));
  FillTextArea(text_, other.text_, static_cast<size_t>(BoundedLength(other.text_, kMaxLength)));
}

QTV_String::~QTV_String() {
  if (block_) QTV_String_Pool::GetInstance()->GiveBack(block_);
  block_ = nullptr;
}

void QTV_String::CopyText(const QTV_String& other) {
  if (!IsValid()) return;
  const int n = BoundedLength(other.text_, kMaxLength);
  memmove(text_, other.text_, static_cast<size_t>(n));
  text_[n] = 0;
}

QTV_String& QTV_String::operator=(const QTV_String& other) {
  if (this != &other) {
    const int n = BoundedLength(other.text_, kMaxLength);
    memmove(text_, other.text_, static_cast<size_t>(n));
    text_[n] = 0;
  }
  return *this;
}

void QTV_String::AssignStdString(const std::string& s) {
  if (!IsValid()) return;
  size_t n = strnlen(s.c_str(), s.size());
  if (n > static_cast<size_t>(kMaxLength)) n = kMaxLength;
  memmove(text_, s.data(), n);
  text_[n] = 0;
}

void QTV_String::AssignN(const QTV_String& other, int n) {
  if (n <= 0) return;
  if (n > kMaxLength) n = kMaxLength;
  if (this == &other) return;  // copying a text onto itself changes nothing
  strncpy(text_, other.text_, static_cast<size_t>(n));
  text_[kMaxLength] = 0;
}

void QTV_String::Append(const QTV_String& other) {
  const int length = BoundedLength(text_, kMaxLength);
  const int n = BoundedLength(other.text_, kMaxLength - length);
  memmove(text_ + length, other.text_, static_cast<size_t>(n));
  text_[length + n] = 0;
}

int QTV_String::Length() const { return BoundedLength(text_, kMaxLength); }

int QTV_String::Compare(const QTV_String& other) const {
  const int c = strncmp(text_, other.text_, kCapacity);  // bytes compare as unsigned
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

const char* QTV_String::FindNoCase(const QTV_String& other) const { return StrStrNoCase(text_, other.text_); }

bool QTV_String::IsValid() const { return memcmp(tag_, kTag, sizeof(tag_)) == 0; }

// Reads the tag through the kernel, which answers an error instead of a fault
// when the address is not readable.
bool QTV_String::IsValidSafe() const {
  char copy[sizeof(kTag)];
  struct iovec local = {copy, sizeof(copy)};
  struct iovec remote = {const_cast<char*>(reinterpret_cast<const char*>(this)), sizeof(copy)};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (got == static_cast<ssize_t>(sizeof(copy))) return memcmp(copy, kTag, sizeof(copy)) == 0;
  if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
    // No cross-memory reads here: at least make sure the pages are mapped.
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uintptr_t first = reinterpret_cast<uintptr_t>(this) & ~static_cast<uintptr_t>(pageSize - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(this) + sizeof(copy) - 1) & ~static_cast<uintptr_t>(pageSize - 1);
    unsigned char residency[2];
    if (mincore(reinterpret_cast<void*>(first), last - first + 1, residency) != 0) return false;
    return IsValid();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Plain character-buffer helpers

int StrLength(const char* text) { return text ? static_cast<int>(strlen(text)) : 0; }

const char* StrStr(const char* text, const char* part) { return strstr(text, part); }

namespace {
inline unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

// Letters compare without case in the ASCII range, whatever the locale.
const char* StrStrNoCase(const char* text, const char* part) {
  if (!text || !part || !*text || !*part) return nullptr;
  const unsigned char first = AsciiLower(static_cast<unsigned char>(*part));
  for (const char* t = text; *t; ++t) {
    if (AsciiLower(static_cast<unsigned char>(*t)) != first) continue;
    const char* a = t;
    const char* b = part;
    while (*a && *b && AsciiLower(static_cast<unsigned char>(*a)) == AsciiLower(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (!*b) return t;
    if (!*a) return nullptr;  // the rest of the text is shorter than the part
  }
  return nullptr;
}

void CopyStringText(char* dst, const QTV_String& s) {
  const int n = s.Length();
  memmove(dst, s.GetData(), static_cast<size_t>(n));
  dst[n] = 0;
}

void CopyStringTextN(char* dst, const QTV_String& s, int n) {
  if (n > QTV_String::kMaxLength) n = QTV_String::kMaxLength;
  if (n < 0) n = 0;
  strncpy(dst, s.GetData(), static_cast<size_t>(n));
  dst[n] = 0;
}

// The destination holds 1000 characters like a string's text area; the
// result is cut at 999.
void AppendStringText(char* dst, const QTV_String& s) {
  const int length = BoundedLength(dst, QTV_String::kMaxLength);
  const int n = BoundedLength(s.GetData(), QTV_String::kMaxLength - length);
  memmove(dst + length, s.GetData(), static_cast<size_t>(n));
  dst[length + n] = 0;
}

// ---------------------------------------------------------------------------
// Formatter

QTV_PrintfArgList QTV_BuildArgList(QTV_PRINTF_PARAMS_NODEFAULT) {
  const QTV_PrintfArg all[20] = {QTV_PRINTF_ARGS};
  QTV_PrintfArgList list;
  int count = 0;
  while (count < 20 && all[count].kind != QTV_PrintfArg::None) ++count;
  list.assign(all, all + count);
  return list;
}

namespace {
// The text that takes the place of a text argument that cannot be used, or null.
const char* TextArgumentError(const char* text) {
  if (!text) return "NULL_STRING";
  if (BoundedLength(text, QTV_String::kCapacity) >= QTV_String::kCapacity) return "ERROR_STRING_TOO_LONG";
  return nullptr;
}
}  // namespace

bool QTV_CheckTextArgument(const char* text, QTV_String& error) {
  const char* problem = TextArgumentError(text);
  if (problem) error = problem;
  return problem == nullptr;
}

namespace {

// Output under construction: a 1000-character area that never overflows.
struct FormatOutput {
  char text[QTV_String::kCapacity];
  int length = 0;

  FormatOutput() { text[0] = 0; }
  int Room() const { return QTV_String::kMaxLength - length; }
  void Append(const char* s, int n) {
    if (n > Room()) n = Room();
    if (n <= 0) return;
    memcpy(text + length, s, static_cast<size_t>(n));
    length += n;
    text[length] = 0;
  }
  void Append(const char* s) { Append(s, static_cast<int>(strlen(s))); }
};

// One conversion of a piece, checked and taken apart.
struct Conversion {
  char flags[8] = {};   // each of "-+ #0'" at most once
  int width = -1;       // -1: none
  int precision = -2;   // -2: none; -1: "." without digits
  char lengthModifier[3] = {};  // as written: "", "h", "hh", "l", "ll", "L", "j", "z", "t", "q"
  char conversion = 0;
  int tail = 0;         // index in the piece where the plain text starts
};

constexpr int kMaxFieldNumber = QTV_String::kCapacity;  // wider fields are cut anyway

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ReadFieldNumber(const char* piece, int& i, int end) {
  int value = 0;
  while (i < end && IsDigit(piece[i])) {
    if (value <= kMaxFieldNumber) value = value * 10 + (piece[i] - '0');
    ++i;
  }
  return value > kMaxFieldNumber ? kMaxFieldNumber : value;
}

// Only conversions from this list reach the C library. "%n" (writes through
// a pointer), "*" fields (need a second value), positional and wide forms are
// refused.
bool ParseConversion(const char* piece, int end, Conversion& c) {
  int i = 1;  // after the "%"
  int flagCount = 0;
  while (i < end && strchr("-+ #0'", piece[i]) && piece[i] != 0) {
    if (!strchr(c.flags, piece[i])) c.flags[flagCount++] = piece[i];
    ++i;
  }
  if (i < end && IsDigit(piece[i])) c.width = ReadFieldNumber(piece, i, end);
  if (i < end && piece[i] == '.') {
    ++i;
    c.precision = (i < end && IsDigit(piece[i])) ? ReadFieldNumber(piece, i, end) : -1;
  }
  int modifierLength = 0;
  while (i < end && modifierLength < 2 && strchr("hlLjztq", piece[i]) && piece[i] != 0) {
    c.lengthModifier[modifierLength++] = piece[i];
    ++i;
  }
  if (i >= end) return false;
  c.conversion = piece[i];
  c.tail = i + 1;
  switch (c.conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
    case 'c': case 's':
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      break;
    default:
      return false;  // "%n", "%p", "%%", "*", "$", ... and unknown letters
  }
  if ((c.conversion == 'c' || c.conversion == 's') && c.lengthModifier[0]) return false;  // wide forms
  return true;
}

// Builds the format for one value: flags, width, precision, our own length
// modifier and the conversion.
void BuildFormat(const Conversion& c, const char* modifier, char conversion, char* out) {
  int n = 0;
  out[n++] = '%';
  for (const char* f = c.flags; *f; ++f) out[n++] = *f;
  if (c.width >= 0) n += snprintf(out + n, 8, "%d", c.width);
  if (c.precision == -1) {
    out[n++] = '.';
  } else if (c.precision >= 0) {
    out[n++] = '.';
    n += snprintf(out + n, 8, "%d", c.precision);
  }
  for (const char* m = modifier; *m; ++m) out[n++] = *m;
  out[n++] = conversion;
  out[n] = 0;
}

int64_t ClampToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2233720368547748e18) return INT64_MAX;
  if (v <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// A "C" locale for numbers, whatever locale the interface has set.
locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Switches the thread to the "C" locale on first need, back at the end.
class NumberLocaleScope {
 public:
  NumberLocaleScope() = default;
  NumberLocaleScope(const NumberLocaleScope&) = delete;
  NumberLocaleScope& operator=(const NumberLocaleScope&) = delete;
  void Enter() {
    if (entered_) return;
    entered_ = true;
    if (NumberLocale()) previous_ = uselocale(NumberLocale());
  }
  ~NumberLocaleScope() {
    if (previous_) uselocale(previous_);
  }

 private:
  bool entered_ = false;
  locale_t previous_ = static_cast<locale_t>(0);
};

bool IsPlain(const Conversion& c) { return !c.flags[0] && c.width < 0; }

// The common conversions without flags or width skip the C library; the
// results are the same.
int FormatPlainValue(FormatOutput& out, const Conversion& c, const QTV_PrintfArg& arg) {
  char digits[512];
  std::to_chars_result r{};
  const bool wideOrNone = !c.lengthModifier[0] || !strcmp(c.lengthModifier, "l") || !strcmp(c.lengthModifier, "ll");
  if ((c.conversion == 'd' || c.conversion == 'i') && c.precision == -2 && wideOrNone && arg.kind == QTV_PrintfArg::Int) {
    r = std::to_chars(digits, digits + sizeof(digits), arg.intValue);
  } else if (c.conversion == 'u' && c.precision == -2 && wideOrNone && arg.kind == QTV_PrintfArg::Unsigned) {
    r = std::to_chars(digits, digits + sizeof(digits), arg.unsignedValue);
  } else if (c.conversion == 'f' && arg.kind == QTV_PrintfArg::Real && std::isfinite(arg.realValue) &&
             c.precision >= -2 && c.precision <= 60 && !c.lengthModifier[0]) {
    const int precision = c.precision == -2 ? 6 : (c.precision == -1 ? 0 : c.precision);
    r = std::to_chars(digits, digits + sizeof(digits), arg.realValue, std::chars_format::fixed, precision);
  } else {
    return -1;
  }
  if (r.ec != std::errc()) return -1;
  const int produced = static_cast<int>(r.ptr - digits);
  out.Append(digits, produced);
  return produced;
}

// Formats one value with a checked conversion into the output; answers the
// number of characters the conversion produced, or -1 when the C library
// refused it.
int FormatValue(FormatOutput& out, const Conversion& c, const QTV_PrintfArg& arg, NumberLocaleScope& numbers) {
  if (IsPlain(c)) {
    const int produced = FormatPlainValue(out, c, arg);
    if (produced >= 0) return produced;
  }
  numbers.Enter();
  char format[48];
  char* dst = out.text + out.length;
  const size_t room = static_cast<size_t>(out.Room()) + 1;
  int produced = -1;
  switch (c.conversion) {
    case 'd': case 'i': {
      int64_t v = 0;
      switch (arg.kind) {
        case QTV_PrintfArg::Int: v = arg.intValue; break;
        case QTV_PrintfArg::Unsigned: v = static_cast<int64_t>(arg.unsignedValue); break;
        case QTV_PrintfArg::Real: v = ClampToInt64(arg.realValue); break;
        case QTV_PrintfArg::Char: v = arg.character; break;
      }
      if (!strcmp(c.lengthModifier, "hh")) v = static_cast<signed char>(v);
      else if (!strcmp(c.lengthModifier, "h")) v = static_cast<short>(v);
      BuildFormat(c, "ll", c.conversion, format);
      produced = snprintf(dst, room, format, static_cast<long long>(v));
      break;
    }
    case 'o': case 'u': case 'x': case 'X': {
      uint64_t v = 0;
      switch (arg.kind) {
        case QTV_PrintfArg::Int: v = static_cast<uint64_t>(arg.intValue); break;
        case QTV_PrintfArg::Unsigned: v = arg.unsignedValue; break;
        case QTV_PrintfArg::Real: v = static_cast<uint64_t>(ClampToInt64(arg.realValue)); break;
        case QTV_PrintfArg::Char:
          // A character travels as an int with its sign: without a long
          // modifier the conversion reads that int's 32 bits as unsigned.
          if (!c.lengthModifier[0] || !strcmp(c.lengthModifier, "h") || !strcmp(c.lengthModifier, "hh"))
            v = static_cast<unsigned int>(static_cast<int>(arg.character));
          else
            v = static_cast<uint64_t>(static_cast<int64_t>(arg.character));
          break;
      }
      if (!strcmp(c.lengthModifier, "hh")) v = static_cast<unsigned char>(v);
      else if (!strcmp(c.lengthModifier, "h")) v = static_cast<unsigned short>(v);
      BuildFormat(c, "ll", c.conversion, format);
      produced = snprintf(dst, room, format, static_cast<unsigned long long>(v));
      break;
    }
    case 'c': {
      int v = 0;
      switch (arg.kind) {
        case QTV_PrintfArg::Int: v = static_cast<int>(arg.intValue); break;
        case QTV_PrintfArg::Unsigned: v = static_cast<int>(arg.unsignedValue); break;
        case QTV_PrintfArg::Real: v = static_cast<int>(ClampToInt64(arg.realValue)); break;
        case QTV_PrintfArg::Char: v = arg.character; break;
      }
      BuildFormat(c, "", 'c', format);
      produced = snprintf(dst, room, format, v);
      break;
    }
    default: {  // floating-point conversions
      double v = 0.0;
      switch (arg.kind) {
        case QTV_PrintfArg::Int: v = static_cast<double>(arg.intValue); break;
        case QTV_PrintfArg::Unsigned: v = static_cast<double>(arg.unsignedValue); break;
        case QTV_PrintfArg::Real: v = arg.realValue; break;
        case QTV_PrintfArg::Char: v = arg.character; break;
      }
      BuildFormat(c, "", c.conversion, format);
      produced = snprintf(dst, room, format, v);
      break;
    }
  }
  if (produced < 0) {
    dst[0] = 0;
    return -1;
  }
  out.length += produced < static_cast<int>(room) ? produced : static_cast<int>(room) - 1;
  return produced;
}

}  // namespace

int QTV_String::FormatArgs(QTV_String& out, const QTV_String& format, const QTV_PrintfArgList& args) {
  if (args.empty()) {
    out = format;
    return 0;
  }
  NumberLocaleScope numbers;
  // The output is built aside, so that a format or a text argument may be
  // the output string itself.
  FormatOutput result;
  const char* f = format.GetData();
  const int formatLength = format.Length();
  size_t next = 0;
  int count = 0;
  int p = 0;
  while (p < formatLength) {
    if (f[p] != '%' || p == formatLength - 1) {
      // Plain text up to the next "%" (a "%" in the last position is plain).
      int end = p + 1;
      while (end < formatLength && f[end] != '%') ++end;
      if (end == formatLength - 1) ++end;
      result.Append(f + p, end - p);
      p = end;
      continue;
    }
    // The piece: the "%" and everything up to the next "%" or the end.
    int end = p + 1;
    while (end < formatLength && f[end] != '%') ++end;
    const char* piece = f + p;
    const int pieceLength = end - p;
    p = end;

    if (next >= args.size() || args[next].kind < QTV_PrintfArg::Int || args[next].kind > QTV_PrintfArg::Text) {
      ++next;
      result.Append("FMT_ERROR");
      continue;
    }
    const QTV_PrintfArg& arg = args[next++];
    Conversion c;
    if (!ParseConversion(piece, pieceLength, c)) {
      result.Append("FMT_ERROR");
      continue;
    }
    const bool textConversion = c.conversion == 's';
    if (textConversion != (arg.kind == QTV_PrintfArg::Text)) {
      result.Append("[FMT_ERROR]");  // a number never goes to "%s", a text never to a number
      continue;
    }
    const char* tail = piece + c.tail;
    const int tailLength = pieceLength - c.tail;
    if (textConversion) {
      const char* error = TextArgumentError(arg.text);
      const char* value = error ? error : arg.text;
      if (IsPlain(c) && c.precision == -2) {
        const int produced = static_cast<int>(strlen(value));
        result.Append(value, produced);
        result.Append(tail, tailLength);
        if (!error) count += produced + tailLength;
        continue;
      }
      char textFormat[48];
      BuildFormat(c, "", 's', textFormat);
      const size_t room = static_cast<size_t>(result.Room()) + 1;
      const int produced = snprintf(result.text + result.length, room, textFormat, value);
      if (produced < 0) {
        result.text[result.length] = 0;
        result.Append("FMT_ERROR");
        continue;
      }
      result.length += produced < static_cast<int>(room) ? produced : static_cast<int>(room) - 1;
      result.Append(tail, tailLength);
      if (!error) count += produced + tailLength;
      continue;
    }
    const int produced = FormatValue(result, c, arg, numbers);
    if (produced < 0) {
      result.Append("FMT_ERROR");
      continue;
    }
    result.Append(tail, tailLength);
    count += produced + tailLength;
  }
  memcpy(out.text_, result.text, static_cast<size_t>(result.length) + 1);
  return count;
}

int QTV_String::Printf(const QTV_String& format, QTV_PRINTF_PARAMS_NODEFAULT) {
  return FormatArgs(*this, format, QTV_BuildArgList(QTV_PRINTF_ARGS));
}

QTV_String QTV_String::Format(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_String out;
  out.Printf(QTV_String(format), QTV_PRINTF_ARGS);
  return out;
}

int QTV_sprintf(char* buffer, QTV_String format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_String out;
  const int result = out.Printf(format, QTV_PRINTF_ARGS);
  CopyStringText(buffer, out);
  return result;
}
