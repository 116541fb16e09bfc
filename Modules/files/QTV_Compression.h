// The one zlib inflater and deflater of the program: compressed content files
// (zlib or gzip framing, told apart by their first bytes, never by the file
// extension), the data blocks of project files, and compressed meshes.
//
// File inflation is capped: a compressed file may inflate to 200 times its
// size, at least 16 MiB and at most 16 GiB. Only runs of the same few bytes
// come near deflate's own limit of about 1032 to 1, which is what a file made
// to fill the disk is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The most bytes a compressed file of `compressedBytes` may inflate to
// (negative: size unknown, the absolute cap).
int64_t QTV_InflateCap(int64_t compressedBytes);

// Inflates the zlib or gzip file `source` (gzip members may follow one
// another) into `target` in 1 MiB chunks. True when the whole stream was
// inflated and at least one byte written. A source that is not compressed
// creates no target. Past the cap, on a damaged stream or on a short write
// (a full disk) the answer is false and the target is deleted.
bool QTV_DecompressFileToFile(const char* source, const char* target);
// The same into an open file; `why` (may be null) gets the reason of a failure.
bool QTV_DecompressFileInto(const char* source, FILE* target, std::string* why = nullptr);

// Compresses `size` bytes with level 1 and the zlib framing into a new
// QTV_Malloc block (the caller frees it with QTV_Free). False with *outBlock
// null when it cannot.
bool QTV_CompressBuffer(void** outBlock, int64_t* outSize, const void* data, int64_t size);
// Inflates zlib or gzip data into `out`; true when exactly `outSize` bytes
// were produced (bytes beyond them are not read).
bool QTV_DecompressBuffer(void* out, int64_t outSize, const void* compressed, int64_t compressedSize);

// What became of a compressed run read from an open file.
enum class QTV_InflateRun {
  Exact,      // read whole; the stream ended after exactly the expected count
  Wrong,      // read whole; the stream is damaged, ends early, goes on, or gives another count
  Truncated,  // the file ended inside the run
  Unread,     // no memory to start: nothing was read
};
// Inflates the next `runBytes` of `file`, a zlib or gzip stream, into `out`
// as they are read (no copy of the run is held), and reads the whole run
// whatever the stream holds. Output beyond `outSize` fails the run.
QTV_InflateRun QTV_InflateFileRun(FILE* file, int64_t runBytes, unsigned char* out, int64_t outSize);
// The same for the run of `runBytes` at `offset` of the open file `fd`, read
// with positioned reads: the file's own position is left alone, so runs of
// one file may be inflated on several threads at once.
QTV_InflateRun QTV_InflateRunAt(int fd, int64_t offset, int64_t runBytes, unsigned char* out, int64_t outSize);

// A plain copy of a compressed content file, made in the private temporary
// folder (a new file, created exclusively, extension "tmp") and deleted when
// the copy object goes, whichever way its owner leaves.
class QTV_InflatedCopy {
 public:
  QTV_InflatedCopy() = default;
  ~QTV_InflatedCopy() { Remove(); }
  QTV_InflatedCopy(const QTV_InflatedCopy&) = delete;
  QTV_InflatedCopy& operator=(const QTV_InflatedCopy&) = delete;

  // Inflates `source` into a new temporary copy; false (no copy left) when
  // the source is not compressed, cannot be read, or passes the cap. `why`
  // then holds the reason, naming the file (empty for a plain file).
  bool Make(const char* source);
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return why_; }
  bool Exists() const { return !path_.empty(); }
  void Remove();

 private:
  std::string path_;
  std::string why_;
};
