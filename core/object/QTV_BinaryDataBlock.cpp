// Binary data blocks: zlib (RFC 1950) between "DATA_BEGIN" and "DATA_END",
// deflated in pieces (files/QTV_PieceDeflate) and inflated through the shared
// inflater of files/QTV_Compression. The reader
// also inflates gzip-framed runs (RFC 1952), detected from the header.
#include "object/QTV_BinaryDataBlock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "base/QTV_Errors.h"
#include "files/QTV_Compression.h"
#include "files/QTV_PieceDeflate.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

std::atomic<uint8_t> g_useBinaryData{0};
thread_local QTV_DataDamageScope* t_damageScope = nullptr;
thread_local QTV_KeptDataBlocks* t_keptBlocks = nullptr;
thread_local bool t_lendKeptBlocks = false;

// Deflate never expands more than about 1032 to 1; a raw size beyond that for
// its compressed size cannot come out of the stream and is not allocated.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 1024;
// The smallest new block whose pages are taken in before the inflate fills it.
constexpr int64_t kTouchAheadBytes = int64_t(2) << 20;

int64_t BytesLeftInFile(FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int64_t position = ftello(file);
  if (position < 0) return -1;
  return st.st_size > position ? st.st_size - position : 0;
}

// A size value: decimal digits in 0 .. 2^31 - 1, else -1.
int64_t ParseSize(const char* text) {
  char* end = nullptr;
  const long long v = strtoll(text, &end, 10);
  if (end == text || v < 0 || v > INT32_MAX) return -1;
  return v;
}

// Copies `size` bytes, in spans of 1 MiB on the worker threads when there
// are several: the target is most often a new array whose pages are faulted
// in by the copy.
void CopyBytes(unsigned char* to, const unsigned char* from, int64_t size) {
  constexpr int64_t kSpan = int64_t(1) << 20;
  if (size < 4 * kSpan) {
    if (size > 0) std::memcpy(to, from, static_cast<size_t>(size));
    return;
  }
  struct Job {
    unsigned char* to;
    const unsigned char* from;
    int64_t size;
  } job{to, from, size};
  QTV_ThreadCrunch(
      static_cast<int32_t>((size + kSpan - 1) / kSpan),
      [](TThreadCruncherChunk* chunk) -> int {
        const Job& job = *static_cast<const Job*>(chunk->data);
        const int64_t at = chunk->first * kSpan, end = std::min(chunk->end * kSpan, job.size);
        if (end > at) std::memcpy(job.to + at, job.from + at, static_cast<size_t>(end - at));
        return 0;
      },
      &job, "CopyDataBlock", 100);
}

// The lines of a block from its "{" up to its "DATA_BEGIN" (case matters),
// the file standing after its name line: the stored sizes, and whether one
// of them is bad (remembered, so that the block can still be passed over as
// a whole). False when the block gives no data: it ends first, or the file.
struct BlockHead {
  int64_t rawSize = -1;
  int64_t compressedSize = 0;
  bool badSize = false;
};

bool ReadBlockHead(FILE* file, bool allocate, int64_t expected, BlockHead& head) {
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  if (!QTV_SkipToBlockStart(file, line)) return false;
  head.rawSize = allocate ? -1 : expected;
  while (QTV_ReadTextBlockLine(file, line)) {
    QTV_SplitTextBlockLine(line, key, value);
    if (strcmp(key, "compressedDataSize") == 0) {
      head.compressedSize = ParseSize(value);
    } else if (strcmp(key, "rawDataSize") == 0) {
      const int64_t stored = ParseSize(value);
      if (stored < 0 || (!allocate && stored != expected)) head.badSize = true;
      else head.rawSize = stored;
    } else if (strcmp(key, "DATA_BEGIN") == 0) {
      return true;
    } else if (strcmp(key, "}") == 0) {
      return false;  // the block ended without data
    }
  }
  return false;
}

// Passes over `runBytes` of the compressed run, then the lines up to "DATA_END" and
// the block's "}", so that reading goes on after the block; answers false.
bool SkipBlockEnd(FILE* file, int64_t runBytes) {
  if (runBytes > 0) {
    const int64_t position = ftello(file);
    if (position >= 0) fseeko(file, position + runBytes, SEEK_SET);
  }
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  bool found = false;
  while (!found && QTV_ReadTextBlockLine(file, line)) {
    QTV_SplitTextBlockLine(line, key, value);
    found = strcmp(key, "DATA_END") == 0;
  }
  found = false;
  while (!found && QTV_ReadTextBlockLine(file, line)) found = strcmp(line, "}") == 0;
  return false;
}

// A kept block belongs to the file as it was when its check read it.
using FileIdentity = QTV_FileIdentity;

bool IdentifyDescriptor(int fd, FileIdentity& identity) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool IdentifyFile(FILE* file, FileIdentity& identity) { return file && IdentifyDescriptor(fileno(file), identity); }

}  // namespace

bool QTV_IdentifyPath(const char* path, QTV_FileIdentity& identity) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

struct QTV_KeptDataBlocks::Kept {
  struct Block {
    unsigned char* data = nullptr;
    int32_t size = 0;
    int64_t end = 0;  // where the file stands after the block
  };
  bool identified = false;
  FileIdentity file;
  std::unordered_map<int64_t, Block> blocks;  // by the position of the block's "{"

  // Takes the block of `from` at `start` that ends at `end`; false when the
  // file is another one than the blocks kept so far, or the place is taken.
  bool Insert(FILE* from, int64_t start, int64_t end, unsigned char* data, int32_t size) {
    FileIdentity identity;
    if (end < 0 || !IdentifyFile(from, identity)) return false;
    if (!identified) {
      file = identity;
      identified = true;
    } else if (!(file == identity)) {
      return false;
    }
    if (blocks.count(start)) return false;
    blocks[start] = {data, size, end};
    return true;
  }
};

QTV_KeptDataBlocks::QTV_KeptDataBlocks(int64_t budget) : budget_(budget) {
  if (t_keptBlocks) return;
  kept_ = new Kept();
  t_keptBlocks = this;
}

QTV_KeptDataBlocks::~QTV_KeptDataBlocks() {
  if (!kept_) return;
  for (auto& entry : kept_->blocks) QTV_Free(entry.second.data);
  delete kept_;
  t_keptBlocks = nullptr;
}

QTV_KeptDataBlocks::LendScope::LendScope() : saved_(t_lendKeptBlocks) { t_lendKeptBlocks = true; }

QTV_KeptDataBlocks::LendScope::~LendScope() { t_lendKeptBlocks = saved_; }

int64_t QTV_KeptDataBlocks::DefaultBudget() {
  constexpr int64_t kMost = int64_t(1) << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return std::min(kMost, static_cast<int64_t>(pages) * pageSize / 4);
}

bool QTV_KeepDataBlock(FILE* file, int64_t start, unsigned char* data, int32_t size) {
  QTV_KeptDataBlocks* scope = t_keptBlocks;
  if (!scope || !file || start < 0 || size < 0 || scope->bytes_ + size > scope->budget_) return false;
  if (!scope->kept_->Insert(file, start, ftello(file), data, size)) return false;
  scope->bytes_ += size;
  ++scope->keptCount_;
  return true;
}

bool QTV_KeptDataBlocks::Take(FILE* file, unsigned char** buffer, int32_t* size, bool allocate) {
  QTV_KeptDataBlocks* scope = t_keptBlocks;
  if (!scope || scope->kept_->blocks.empty()) return false;
  Kept& kept = *scope->kept_;
  FileIdentity identity;
  if (!IdentifyFile(file, identity) || !(identity == kept.file)) return false;
  const auto found = kept.blocks.find(ftello(file));
  if (found == kept.blocks.end()) return false;
  const Kept::Block block = found->second;
  const bool lend = t_lendKeptBlocks;
  auto release = [&] {
    if (lend) return;
    kept.blocks.erase(found);
    scope->bytes_ -= block.size;
  };
  // A block read into a buffer of a given size must be of that size; any
  // other answer is left to the read from the file. A lent block is read
  // from a copy of it.
  const bool fits = allocate || (block.size == *size && (*buffer || block.size == 0));
  unsigned char* copy = nullptr;
  if (fits && lend && allocate && block.size > 0)
    copy = static_cast<unsigned char*>(QTV_Malloc(static_cast<uint64_t>(block.size)));
  if (!fits || (lend && allocate && block.size > 0 && !copy) || fseeko(file, block.end, SEEK_SET) != 0) {
    release();
    if (!lend) QTV_Free(block.data);
    QTV_Free(copy);
    return false;
  }
  release();
  if (allocate) {
    if (copy) CopyBytes(copy, block.data, block.size);
    *buffer = lend ? copy : block.data;
    *size = block.size;
  } else {
    CopyBytes(*buffer, block.data, block.size);
    if (!lend) QTV_Free(block.data);
  }
  if (!lend) ++scope->takenCount_;
  return true;
}

struct QTV_DataBlockBatch::Block {
  unsigned char* data = nullptr;  // QTV_Malloc, owned until kept
  int32_t size = 0;
  int64_t start = 0;  // where the block's name line ends
  int64_t end = 0;    // where the file stands after the block
  int64_t runAt = 0;
  int64_t runBytes = 0;
  bool inflated = false;
  bool whole = false;
  bool held = false;  // its bytes count against the scope's budget
};

struct QTV_DataBlockBatch::Blocks {
  QTV_KeptDataBlocks* scope = nullptr;
  std::vector<Block> list;

  // Gives the bytes of the block back to the budget and frees it.
  void Drop(Block& block) {
    if (block.held && scope && t_keptBlocks == scope) scope->bytes_ -= block.size;
    block.held = false;
    QTV_Free(block.data);
    block.data = nullptr;
  }
};

QTV_DataBlockBatch::QTV_DataBlockBatch() : blocks_(new Blocks()) { blocks_->scope = t_keptBlocks; }

QTV_DataBlockBatch::~QTV_DataBlockBatch() {
  for (Block& block : blocks_->list) blocks_->Drop(block);
  delete blocks_;
}

int32_t QTV_DataBlockBatch::Count() const { return static_cast<int32_t>(blocks_->list.size()); }

bool QTV_DataBlockBatch::Add(FILE* file, int64_t start) {
  QTV_KeptDataBlocks* scope = blocks_->scope;
  if (!scope || scope != t_keptBlocks || !file || start < 0 || (file_ && file_ != file)) return false;
  if (fileno(file) < 0) return false;
  const int64_t here = ftello(file);
  if (here < 0) return false;
  auto readOnTheSpot = [&]() {
    fseeko(file, here, SEEK_SET);
    return false;
  };
  // Only a block the reader would go on to inflate: every refusal of its
  // lines is left to the reader itself.
  BlockHead head;
  if (!ReadBlockHead(file, true, -1, head)) return readOnTheSpot();
  const int64_t left = BytesLeftInFile(file);
  const int64_t raw = head.rawSize, packed = head.compressedSize;
  if (head.badSize || packed <= 0 || left < 0 || packed > left) return readOnTheSpot();
  if (raw < kSmallestBlock || raw > packed * kMaxInflateRatio + kInflateSlack) return readOnTheSpot();
  if (scope->bytes_ + raw > scope->budget_) return readOnTheSpot();
  const int64_t runAt = ftello(file);
  if (runAt < 0) return readOnTheSpot();
  auto* data = static_cast<unsigned char*>(QTV_Malloc(static_cast<uint64_t>(raw)));
  if (!data) return readOnTheSpot();
  // Past the run, "DATA_END" and the block's "}", as the reader leaves it.
  SkipBlockEnd(file, packed);
  Block block;
  block.data = data;
  block.size = static_cast<int32_t>(raw);
  block.start = start;
  block.end = ftello(file);
  block.runAt = runAt;
  block.runBytes = packed;
  block.held = true;
  scope->bytes_ += raw;
  blocks_->list.push_back(block);
  file_ = file;
  return true;
}

void QTV_DataBlockBatch::Inflate() {
  QTV_TRACE("QTV_DataBlockBatch::Inflate", 1);
  std::vector<Block>& list = blocks_->list;
  // The largest first, so that the last to end is a small one.
  std::vector<int32_t> order;
  for (int32_t i = 0; i < Count(); ++i)
    if (!list[static_cast<size_t>(i)].inflated) order.push_back(i);
  if (order.empty()) return;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return list[static_cast<size_t>(a)].size > list[static_cast<size_t>(b)].size;
  });
  const int fd = fileno(file_);
  QTV_ThreadCrunchDealt(static_cast<int32_t>(order.size()), 1, "InflateDataBlocks", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      Block& block = list[static_cast<size_t>(order[static_cast<size_t>(i)])];
      block.whole = block.data &&
                    QTV_InflateRunAt(fd, block.runAt, block.runBytes, block.data, block.size) == QTV_InflateRun::Exact;
    }
  });
  for (int32_t i : order) list[static_cast<size_t>(i)].inflated = true;
}

bool QTV_DataBlockBatch::Read(int32_t index, const unsigned char** data, int32_t* size) const {
  if (index < 0 || index >= Count()) return false;
  const Block& block = blocks_->list[static_cast<size_t>(index)];
  if (!block.inflated || !block.whole || !block.data) return false;
  if (data) *data = block.data;
  if (size) *size = block.size;
  return true;
}

bool QTV_DataBlockBatch::Keep(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  Block& block = blocks_->list[static_cast<size_t>(index)];
  QTV_KeptDataBlocks* scope = blocks_->scope;
  if (!block.inflated || !block.whole || !block.data || !block.held || !scope || scope != t_keptBlocks ||
      !scope->kept_->Insert(file_, block.start, block.end, block.data, block.size)) {
    blocks_->Drop(block);
    return false;
  }
  // The scope owns the block now, and its bytes stay counted there.
  block.data = nullptr;
  block.held = false;
  ++scope->keptCount_;
  return true;
}

bool QTV_GetUseBinaryData() { return g_useBinaryData.load(std::memory_order_relaxed) != 0; }
void QTV_SetUseBinaryData(bool use) { g_useBinaryData.store(use ? 1 : 0, std::memory_order_relaxed); }

namespace {

// A piece of raw bytes by its digest and size.
struct PieceKey {
  QTV_PieceDigest raw;
  int64_t rawSize = 0;
  bool operator==(const PieceKey&) const = default;
};
struct PieceKeyHash {
  size_t operator()(const PieceKey& key) const { return static_cast<size_t>(key.raw.low ^ (key.raw.high >> 7)); }
};
// Where the deflated bytes of a piece lie in the file written.
struct StoredPiece {
  int64_t offset = 0;
  int64_t packedSize = 0;
  uint32_t adler = 1;
  QTV_PieceDigest packed;
};
struct PieceRecord {
  FileIdentity file;
  std::unordered_map<PieceKey, StoredPiece, PieceKeyHash> pieces;
  std::string path;
};

// Smaller pieces are deflated anew: that costs less than the read.
constexpr int64_t kSmallestReusedPiece = 64 * 1024;

std::mutex g_pieceRecordMutex;
std::shared_ptr<const PieceRecord> g_pieceRecord;  // of the last save's file
thread_local QTV_ReusedDataBlocks* t_reusedBlocks = nullptr;

bool ReadAt(int fd, int64_t offset, unsigned char* to, int64_t size) {
  int64_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, to + got, static_cast<size_t>(size - got), static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

// After a large run the disk starts writing what the file holds so far,
// while the save goes on with the rest: the sync that ends the save then
// waits for less. Only a hint: nothing waits for it here.
constexpr int64_t kStartWritebackBytes = int64_t(4) << 20;

// Copies `size` bytes at `from` of the file `fromFd` to `to`, which stands
// at `toOffset`: inside the kernel where the file systems allow it, else
// through `buffer`. False when the bytes cannot be read or written.
bool CopyFileRun(int fromFd, int64_t from, FILE* to, int64_t toOffset, int64_t size, QTV_PieceBytes& buffer) {
  if (std::fflush(to) == 0) {
    const int out = fileno(to);
    loff_t in = from;
    int64_t done = 0;
    while (done < size) {
      const ssize_t n = copy_file_range(fromFd, &in, out, nullptr, static_cast<size_t>(size - done), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    // The stream goes on where the copy ended.
    if (done > 0 && fseeko(to, toOffset + done, SEEK_SET) != 0) return false;
    from += done;
    size -= done;
  }
  constexpr int64_t kChunk = int64_t(4) << 20;
  while (size > 0) {
    const int64_t chunk = std::min(size, kChunk);
    try {
      if (buffer.size() < static_cast<size_t>(chunk)) buffer.resize(static_cast<size_t>(chunk));
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!ReadAt(fromFd, from, buffer.data(), chunk) ||
        fwrite(buffer.data(), 1, static_cast<size_t>(chunk), to) != static_cast<size_t>(chunk))
      return false;
    from += chunk;
    size -= chunk;
  }
  return true;
}

void StartWriteback(FILE* file) {
  struct stat st;
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fflush(file) != 0) return;
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

struct QTV_ReusedDataBlocks::State {
  FILE* target = nullptr;
  std::shared_ptr<const PieceRecord> earlier;  // null when the earlier file cannot serve
  int earlierFd = -1;
  PieceRecord written;
  std::atomic<int32_t> reused{0};
  std::atomic<int32_t> deflated{0};

  // The place in the earlier file of the deflated bytes of the raw piece
  // `key`, once the bytes there were read and are those written; null when
  // it has none or they are not.
  const StoredPiece* Find(const PieceKey& key) const {
    if (!earlier || earlierFd < 0) return nullptr;
    const auto found = earlier->pieces.find(key);
    if (found == earlier->pieces.end()) return nullptr;
    const StoredPiece& stored = found->second;
    thread_local QTV_PieceBytes scratch;
    try {
      if (scratch.size() < static_cast<size_t>(stored.packedSize))
        scratch.resize(static_cast<size_t>(stored.packedSize));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (!ReadAt(earlierFd, stored.offset, scratch.data(), stored.packedSize) ||
        !(QTV_DigestBytes(scratch.data(), stored.packedSize) == stored.packed))
      return nullptr;
    return &stored;
  }
  // Whether the earlier file is still as it was when the scope opened it.
  bool EarlierUnchanged() const {
    FileIdentity identity;
    return earlier && IdentifyDescriptor(earlierFd, identity) && identity == earlier->file;
  }
};

QTV_ReusedDataBlocks::QTV_ReusedDataBlocks(FILE* target) {
  if (t_reusedBlocks || !target) return;
  state_ = new State();
  state_->target = target;
  std::shared_ptr<const PieceRecord> record;
  {
    std::lock_guard<std::mutex> lock(g_pieceRecordMutex);
    record = g_pieceRecord;
  }
  if (record && !record->pieces.empty()) {
    const int fd = open(record->path.c_str(), O_RDONLY | O_CLOEXEC);
    FileIdentity identity;
    if (IdentifyDescriptor(fd, identity) && identity == record->file) {
      state_->earlierFd = fd;
      state_->earlier = record;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  t_reusedBlocks = this;
}

QTV_ReusedDataBlocks::~QTV_ReusedDataBlocks() {
  if (!state_) return;
  // The earlier file may have been replaced by the new one: closing it then
  // gives its space back, which is done off the save's way.
  if (state_->earlierFd >= 0) {
    const int fd = state_->earlierFd;
    try {
      std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error&) {
      close(fd);
    }
  }
  delete state_;
  t_reusedBlocks = nullptr;
}

void QTV_ReusedDataBlocks::Committed(const char* path) {
  if (!state_ || !path || !*path) return;
  auto record = std::make_shared<PieceRecord>();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  const bool known = IdentifyDescriptor(fd, record->file);
  if (fd >= 0) close(fd);
  int64_t end = 0;
  for (const auto& entry : state_->written.pieces)
    end = std::max(end, entry.second.offset + entry.second.packedSize);
  std::lock_guard<std::mutex> lock(g_pieceRecordMutex);
  // A file that is not what was written (another one took the name) leaves
  // nothing to reuse.
  if (!known || record->file.size < end) {
    g_pieceRecord.reset();
    return;
  }
  record->path = path;
  record->pieces = std::move(state_->written.pieces);
  state_->written.pieces.clear();
  g_pieceRecord = std::move(record);
}

int32_t QTV_ReusedDataBlocks::ReusedPieces() const { return state_ ? state_->reused.load() : 0; }
int32_t QTV_ReusedDataBlocks::DeflatedPieces() const { return state_ ? state_->deflated.load() : 0; }

int32_t QTV_ReusedDataBlocks::RecordedPieces() {
  std::lock_guard<std::mutex> lock(g_pieceRecordMutex);
  return g_pieceRecord ? static_cast<int32_t>(g_pieceRecord->pieces.size()) : 0;
}

void QTV_ReusedDataBlocks::Forget() {
  std::lock_guard<std::mutex> lock(g_pieceRecordMutex);
  g_pieceRecord.reset();
}

void QTV_WriteBinaryDataBlock(FILE* file, const void* data, uint64_t rawSize, const char* name) {
  QTV_TRACE("QTV_WriteBinaryDataBlock", 1);
  // Both sizes are stored as signed 32-bit numbers; a larger payload would write a wrong size.
  if (rawSize > static_cast<uint64_t>(INT32_MAX))
    QTV_ThrowError("Data block %s is too large to be saved (%s bytes)", name ? name : "",
                   QTV_String::Format("%d", static_cast<long long>(rawSize)));
  TStartTextFileBlock block(name, "", file, true);
  QTV_ReusedDataBlocks::State* reuse =
      t_reusedBlocks && t_reusedBlocks->state_->target == file ? t_reusedBlocks->state_ : nullptr;
  // Pieces are noted by their place in the file: a stream without one is
  // written as outside the scope.
  if (reuse && ftello(file) < 0) reuse = nullptr;

  // Pass 1: every piece deflated, or found in the earlier file, on the
  // workers; the deflated ones are held in memory. A failure raises an
  // error: an empty run would be refused by the reader, so the file would
  // lose the data without a word.
  const auto* bytes = static_cast<const unsigned char*>(data);
  const int64_t size = static_cast<int64_t>(rawSize);
  const int32_t count = static_cast<int32_t>((size + kQTV_DeflatePieceBytes - 1) / kQTV_DeflatePieceBytes);
  struct Piece {
    QTV_DeflatedPiece deflated;
    PieceKey key;
    const StoredPiece* stored = nullptr;  // the bytes are copied from the earlier file
    QTV_PieceDigest packed;
    bool ok = false;
  };
  std::vector<Piece> pieces(static_cast<size_t>(count));
  QTV_ThreadCrunchDealt(count, 1, "DeflateDataBlock", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      Piece& piece = pieces[static_cast<size_t>(i)];
      const int64_t at = static_cast<int64_t>(i) * kQTV_DeflatePieceBytes;
      const int64_t length = std::min(kQTV_DeflatePieceBytes, size - at);
      piece.key.rawSize = length;
      if (reuse && length >= kSmallestReusedPiece) {
        piece.key.raw = QTV_DigestBytes(bytes + at, length);
        piece.stored = reuse->Find(piece.key);
        if (piece.stored) {
          piece.ok = true;
          piece.packed = piece.stored->packed;
          reuse->reused.fetch_add(1, std::memory_order_relaxed);
          continue;
        }
      }
      piece.ok = QTV_DeflatePiece(bytes + at, length, piece.deflated);
      if (reuse) {
        reuse->deflated.fetch_add(1, std::memory_order_relaxed);
        if (piece.ok && length >= kSmallestReusedPiece)
          piece.packed =
              QTV_DigestBytes(piece.deflated.bytes.data(), static_cast<int64_t>(piece.deflated.bytes.size()));
      }
    }
  });
  int64_t compressedSize = kQTV_PieceStreamHead + kQTV_PieceStreamTail;
  uint32_t adler = 1;
  for (const Piece& piece : pieces) {
    if (!piece.ok)
      QTV_ThrowError("Data block %s could not be compressed (%s bytes)", name ? name : "",
                     QTV_String::Format("%d", static_cast<long long>(rawSize)));
    compressedSize += piece.stored ? piece.stored->packedSize : static_cast<int64_t>(piece.deflated.bytes.size());
    adler = QTV_CombineAdler(adler, piece.stored ? piece.stored->adler : piece.deflated.adler, piece.key.rawSize);
  }
  if (compressedSize > static_cast<int64_t>(INT32_MAX))
    QTV_ThrowError("Data block %s is too large to be saved (%s bytes)", name ? name : "",
                   QTV_String::Format("%d", static_cast<long long>(rawSize)));

  // Pass 2: the sizes, then the raw run between the markers at column 0;
  // the pieces found in the earlier file are copied from there.
  QTV_WriteKeyInt(file, "rawDataSize", static_cast<int64_t>(rawSize));
  QTV_WriteKeyInt(file, "compressedDataSize", compressedSize);
  fputs("DATA_BEGIN\n", file);
  unsigned char head[kQTV_PieceStreamHead], tail[kQTV_PieceStreamTail];
  QTV_PieceStreamHead(head);
  QTV_PieceStreamTail(adler, tail);
  fwrite(head, 1, sizeof(head), file);
  const int64_t runStart = reuse ? ftello(file) : -1;
  if (reuse && runStart < 0)
    QTV_ThrowError("Data block %s cannot be written: the file position is unknown", name ? name : "");
  int64_t offset = runStart;
  bool copied = false, copyFailed = false;
  QTV_PieceBytes buffer;
  // Pieces that follow one another in the earlier file are copied as one run.
  int64_t runFrom = -1, runBytes = 0, runTo = 0;
  auto copyRun = [&]() {
    if (runBytes > 0 && !CopyFileRun(reuse->earlierFd, runFrom, file, runTo, runBytes, buffer)) copyFailed = true;
    runBytes = 0;
  };
  for (Piece& piece : pieces) {
    QTV_PieceBytes& packed = piece.deflated.bytes;
    const int64_t outSize = piece.stored ? piece.stored->packedSize : static_cast<int64_t>(packed.size());
    if (offset >= 0 && piece.key.rawSize >= kSmallestReusedPiece)
      reuse->written.pieces.try_emplace(
          piece.key,
          StoredPiece{offset, outSize, piece.stored ? piece.stored->adler : piece.deflated.adler, piece.packed});
    if (piece.stored) {
      copied = true;
      if (runBytes > 0 && runFrom + runBytes == piece.stored->offset) {
        runBytes += outSize;
      } else {
        copyRun();
        runFrom = piece.stored->offset;
        runBytes = outSize;
        runTo = offset;
      }
    } else {
      copyRun();
      if (outSize > 0) fwrite(packed.data(), 1, static_cast<size_t>(outSize), file);
    }
    if (reuse) offset += outSize;
    QTV_PieceBytes().swap(packed);
  }
  copyRun();
  fwrite(tail, 1, sizeof(tail), file);
  fputs("\nDATA_END\n", file);
  if (compressedSize >= kStartWritebackBytes) StartWriteback(file);
  // The pieces were checked when they were found; a file that changed since
  // (or could not be read again) fails the save instead of leaving bytes
  // that nothing checked, and is not copied from again.
  if (copied && (copyFailed || !reuse->EarlierUnchanged())) {
    QTV_ReusedDataBlocks::Forget();
    QTV_ThrowError("Data block %s could not be copied from the file of the last save", name ? name : "");
  }
}

bool QTV_ReadBinaryDataBlock(FILE* file, unsigned char** buffer, int32_t* size, bool allocate) {
  QTV_TRACE("QTV_ReadBinaryDataBlock", 1);
  if (!buffer || !size) return false;
  if (allocate) *buffer = nullptr;
  if (!file) return false;
  if (QTV_KeptDataBlocks::Take(file, buffer, size, allocate)) return true;

  // Passes 1 and 2: the block's "{" and its key lines up to "DATA_BEGIN".
  BlockHead head;
  if (!ReadBlockHead(file, allocate, *size, head)) return false;
  const int64_t rawSize = head.rawSize;
  const int64_t compressedSize = head.compressedSize;
  const bool badSize = head.badSize;

  // The compressed run must be in the file, and must be able to give the raw size.
  const int64_t left = BytesLeftInFile(file);
  if (compressedSize < 0 || (left >= 0 && compressedSize > left)) return SkipBlockEnd(file, 0);
  if (badSize || rawSize < 0 || rawSize > compressedSize * kMaxInflateRatio + kInflateSlack)
    return SkipBlockEnd(file, compressedSize);

  unsigned char* target = allocate ? nullptr : *buffer;
  if (allocate && rawSize > 0) {
    target = static_cast<unsigned char*>(QTV_Malloc(static_cast<uint64_t>(rawSize)));
    if (!target) return SkipBlockEnd(file, compressedSize);
    // The single-threaded inflate fills it: a large block's pages are taken
    // in on the workers first, so that the inflate does not stop at every
    // page it reaches for the first time.
    if (rawSize >= kTouchAheadBytes) QTV_TouchPages(target, static_cast<size_t>(rawSize));
  }
  if (!target && rawSize > 0) return SkipBlockEnd(file, compressedSize);
  auto fail = [&]() {
    if (allocate) {
      QTV_Free(target);
      *buffer = nullptr;
    }
    return false;
  };

  // Pass 3: the compressed run, inflated as it is read. An empty run gives
  // exactly nothing; any other must be one stream of exactly the raw size.
  const QTV_InflateRun run = compressedSize == 0 && rawSize == 0 ? QTV_InflateRun::Exact
                                                      : QTV_InflateFileRun(file, compressedSize, target, rawSize);
  if (run == QTV_InflateRun::Truncated) return fail();
  if (run == QTV_InflateRun::Unread) {
    SkipBlockEnd(file, compressedSize);
    return fail();
  }

  // Pass 4: past "DATA_END" and the block's "}".
  SkipBlockEnd(file, 0);
  if (run != QTV_InflateRun::Exact) return fail();
  if (allocate) {
    *buffer = target;
    *size = static_cast<int32_t>(rawSize);
  }
  return true;
}

bool QTV_ReadBinaryDataBlockOfSize(FILE* file, unsigned char* buffer, int32_t size) {
  if (size < 0) return false;
  unsigned char* target = buffer;
  int32_t expected = size;
  return QTV_ReadBinaryDataBlock(file, &target, &expected, false);
}

QTV_DataDamageScope::QTV_DataDamageScope() : outer_(t_damageScope) { t_damageScope = this; }
QTV_DataDamageScope::~QTV_DataDamageScope() { t_damageScope = outer_; }

void QTV_NoteDamagedData(const char* what) {
  QTV_DataDamageScope* scope = t_damageScope;
  if (!scope || !scope->first_.empty()) return;
  scope->first_ = what && *what ? what : "a data block cannot be read";
}
