// Binary data blocks: a run of bytes compressed as one zlib stream and written
// raw between the marker lines "DATA_BEGIN" and "DATA_END" inside a text block.
// Files holding them are opened in binary mode ("wb" / "rb").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes one block named `name` at the current text block depth. A payload of
// more than 2^31 - 1 bytes raises an error instead of writing a wrong size.
// The payload is deflated in pieces of 1 MiB on the worker threads, joined
// into one zlib stream (files/QTV_PieceDeflate.h); inside a reuse scope for
// `file` the pieces whose bytes the file of the last save holds are copied
// from there instead.
void QTV_WriteBinaryDataBlock(FILE* file, const void* data, uint64_t rawSize, const char* name);

// A save that writes again only what changed since the last save. The
// process remembers, for the file that the last save with a scope wrote,
// where each deflated piece of its blocks lies and a digest of the piece's
// raw bytes and of its deflated bytes. A block written to `target` inside the
// scope looks each piece of 64 KiB or more up by the digest of its raw bytes
// and copies the deflated bytes from that file, as long as the file is the
// one written (same device, inode, size and time of change) and the bytes
// read give the digest noted; every other piece is deflated anew. Data that
// changed has another digest, so its old bytes are never taken. Once the new
// file has its name (Committed), its pieces replace the record; a save that
// fails leaves the record of the old file, which it did not touch. A scope
// opened while another is open on the thread leaves the outer one in charge.
class QTV_ReusedDataBlocks {
 public:
  explicit QTV_ReusedDataBlocks(FILE* target);
  ~QTV_ReusedDataBlocks();
  QTV_ReusedDataBlocks(const QTV_ReusedDataBlocks&) = delete;
  QTV_ReusedDataBlocks& operator=(const QTV_ReusedDataBlocks&) = delete;

  // The file written is complete and is now named `path`.
  void Committed(const char* path);
  // Pieces copied from the earlier file, and pieces deflated anew, so far.
  int32_t ReusedPieces() const;
  int32_t DeflatedPieces() const;

  // How many pieces the record holds (0 without one).
  static int32_t RecordedPieces();
  // Drops the record, as a new process starts without one.
  static void Forget();

 private:
  struct State;
  friend void QTV_WriteBinaryDataBlock(FILE*, const void*, uint64_t, const char*);
  State* state_ = nullptr;
};

// Reads the block whose name line has just been read. With allocate, *buffer and
// *size receive a new buffer (QTV_Malloc; the caller frees it) of the block's raw
// size; without, the block's raw size must equal *size and the bytes go to *buffer.
// Answers true when the run is one stream that ends after exactly the raw size
// (a stream that gives more, or fewer, bytes fails). On failure no buffer is left
// behind (*buffer is null with allocate). Sizes that are negative, larger than
// 2^31 - 1, larger than the rest of the file or than the compressed data can hold
// are failures.
bool QTV_ReadBinaryDataBlock(FILE* file, unsigned char** buffer, int32_t* size, bool allocate);
bool QTV_ReadBinaryDataBlockOfSize(FILE* file, unsigned char* buffer, int32_t size);

// Which file a path names, with its size and time of change: a
// file written, replaced or grown since answers another.
struct QTV_FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = -1;
  int64_t changed = 0;  // nanoseconds
  bool operator==(const QTV_FileIdentity&) const = default;
};
// False when the path names no regular file.
bool QTV_IdentifyPath(const char* path, QTV_FileIdentity& identity);

// Inflated blocks kept for a read of the same file that follows: a loader
// that checks a whole file before it reads it for real hands each block its
// check read whole (QTV_KeepDataBlock) to the scope open on its thread, and
// the read for real of the block at that position takes the kept bytes
// instead of inflating the run again, as long as the file is the same one,
// unchanged. Blocks beyond the scope's budget of bytes are not kept and are
// read from the file again. A scope opened while another is open on the
// thread leaves the outer one in charge. What is not taken is freed with it.
class QTV_KeptDataBlocks {
 public:
  explicit QTV_KeptDataBlocks(int64_t budget = DefaultBudget());
  ~QTV_KeptDataBlocks();
  QTV_KeptDataBlocks(const QTV_KeptDataBlocks&) = delete;
  QTV_KeptDataBlocks& operator=(const QTV_KeptDataBlocks&) = delete;

  // A quarter of the physical memory, at most 1 GiB.
  static int64_t DefaultBudget();
  // How many blocks were kept, and how many of them a read took (a block
  // lent counts when it is taken at last).
  int32_t KeptCount() const { return keptCount_; }
  int32_t TakenCount() const { return takenCount_; }

  // While it lasts, a read on this thread that takes a kept block gets a
  // copy of it, and the block stays kept for a later read of the same file
  // (a checking read of a file before the read for real).
  class LendScope {
   public:
    LendScope();
    ~LendScope();
    LendScope(const LendScope&) = delete;
    LendScope& operator=(const LendScope&) = delete;

   private:
    bool saved_;
  };

 private:
  struct Kept;
  friend class QTV_DataBlockBatch;
  friend bool QTV_KeepDataBlock(FILE*, int64_t, unsigned char*, int32_t);
  friend bool QTV_ReadBinaryDataBlock(FILE*, unsigned char**, int32_t*, bool);
  // The read of the block at the file's position from the open scope, as
  // QTV_ReadBinaryDataBlock would answer it; false when nothing was taken
  // (the file is then where it was).
  static bool Take(FILE* file, unsigned char** buffer, int32_t* size, bool allocate);
  int64_t budget_ = 0;
  int64_t bytes_ = 0;
  int32_t keptCount_ = 0;
  int32_t takenCount_ = 0;
  Kept* kept_ = nullptr;
};
// Hands `data` (QTV_Malloc, `size` bytes), just read whole by
// QTV_ReadBinaryDataBlock from the block whose name line ends at `start`, to
// the scope open on this thread; the file stands right after the block.
// True when the scope took it; otherwise the caller still owns it.
bool QTV_KeepDataBlock(FILE* file, int64_t start, unsigned char* data, int32_t size);

// The large binary data blocks of one file inflated side by side on the
// worker threads, for a walk over the whole file that checks every block and
// keeps it for the read that follows. The walk (on one thread) hands each
// block to Add, which reads the block's lines as QTV_ReadBinaryDataBlock does
// and steps over its run without inflating it; Inflate then inflates every
// run taken, each into a block of its own, and Keep hands a block on to the
// kept-blocks scope open on the thread. Blocks are taken only while that
// scope's budget holds them (the batch holds its bytes against it from Add
// on), so the batch costs no more memory than keeping the blocks does.
// What is not handed on is freed with the batch.
class QTV_DataBlockBatch {
 public:
  QTV_DataBlockBatch();
  ~QTV_DataBlockBatch();
  QTV_DataBlockBatch(const QTV_DataBlockBatch&) = delete;
  QTV_DataBlockBatch& operator=(const QTV_DataBlockBatch&) = delete;

  // The smallest raw size taken: smaller blocks are read on the spot.
  static constexpr int32_t kSmallestBlock = 256 * 1024;

  // At the block whose name line ends at `start`, where the file stands:
  // true when the block is taken (its index is Count() - 1) and the file then
  // stands right after the block. False, with the file where it was, when the
  // block is one to read on the spot: small, beyond the budget, without a
  // kept-blocks scope, or one whose lines the reader refuses.
  bool Add(FILE* file, int64_t start);
  int32_t Count() const;
  // Inflates every block taken and not yet inflated; a block whose run is
  // not one stream of exactly its raw size is then a failed one.
  void Inflate();
  // After Inflate: whether block `index` was read whole, and its bytes.
  bool Read(int32_t index, const unsigned char** data, int32_t* size) const;
  // Hands block `index` (read whole) to the kept-blocks scope; false when
  // the scope does not take it (the block is then freed).
  bool Keep(int32_t index);

 private:
  struct Block;
  struct Blocks;
  Blocks* blocks_;
  FILE* file_ = nullptr;
};

// The process-wide use-binary-data switch that savers consult to choose between a
// binary data block and a text-encoded block; the input/output manager sets it while
// it writes a project and its GetUseBinaryData answers it. 0 at start.
bool QTV_GetUseBinaryData();
void QTV_SetUseBinaryData(bool use);

// Data that a reader met and could not use while a whole file is read: the
// reader goes on in its own lenient way and names what it lost here ("the
// pixels of the map 'skin' cannot be read"); the loader of the file, which
// holds the scope, then refuses the file. Scopes nest per thread; outside
// every scope a note is dropped.
class QTV_DataDamageScope {
 public:
  QTV_DataDamageScope();
  ~QTV_DataDamageScope();
  QTV_DataDamageScope(const QTV_DataDamageScope&) = delete;
  QTV_DataDamageScope& operator=(const QTV_DataDamageScope&) = delete;
  bool Damaged() const { return !first_.empty(); }
  // The first note of the scope, empty when none came.
  const std::string& First() const { return first_; }

 private:
  friend void QTV_NoteDamagedData(const char* what);
  QTV_DataDamageScope* outer_ = nullptr;
  std::string first_;
};
void QTV_NoteDamagedData(const char* what);
