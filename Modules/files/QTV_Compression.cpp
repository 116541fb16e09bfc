// zlib inflation and deflation for content files, data blocks and meshes.
#include "files/QTV_Compression.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "base/QTV_Memory.h"
#include "files/QTV_FileHandling.h"

namespace {

// The three limits below meet at fixed sizes: up to 83,886 compressed bytes the 16 MiB floor
// applies, and above 85,899,345 the 16 GiB ceiling does.
constexpr int64_t kMaxInflateRatio = 200;
constexpr int64_t kMinInflateCap = int64_t(16) << 20;
constexpr int64_t kMaxInflatedBytes = int64_t(16) << 30;
constexpr size_t kFileChunk = size_t(1) << 20;
constexpr size_t kRunChunk = 64 * 1024;  // stays below the allocator's mmap threshold

// Output of one inflation: either an open file or nothing yet (a target path
// that is created only when the first byte arrives).
struct Sink {
  FILE* file = nullptr;
  const char* lazyPath = nullptr;
  // Set only when Inflate itself created the file at lazyPath. A handle supplied by the caller
  // leaves it false, which is how QTV_DecompressFileToFile knows there is something of its own to
  // delete.
  bool opened = false;
};

// Reasons a file inflation stops.
enum class Stop { None, Plain, Damaged, TooLarge, WriteFailed, Unreadable, NoMemory };

// Pumps the source through zlib one chunk at a time. Both out parameters are set before the first
// return, so callers may read them after any result. The source handle is closed here, but
// sink.file stays open on every path and belongs to the caller.
Stop Inflate(const char* source, Sink& sink, int64_t& written, int64_t& cap) {
  written = 0;
  cap = kMaxInflatedBytes;
  if (!source || !*source) return Stop::Unreadable;
  FILE* in = QTV_fopen(source, "rb");
  if (!in) return Stop::Unreadable;
  struct stat info;
  cap = QTV_InflateCap(fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1);
  z_stream z{};
  // 15 is zlib's largest window, and adding 32 makes it detect zlib or gzip framing from the
  // header.
  if (inflateInit2(&z, 15 + 32) != Z_OK) {
    QTV_fclose(in);
    return Stop::NoMemory;
  }
  std::vector<unsigned char> input, output;
  try {
    input.resize(kFileChunk);
    output.resize(kFileChunk);
  } catch (const std::bad_alloc&) {
    inflateEnd(&z);
    QTV_fclose(in);
    return Stop::NoMemory;
  }
  Stop stop = Stop::None;
  bool streamEnded = false;  // at least one whole stream was inflated
  bool inStream = true;      // inside a stream (the first, or one after a member's end)
  bool done = false;
  while (!done) {
    const size_t got = std::fread(input.data(), 1, input.size(), in);
    if (got == 0) break;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 && !done) {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      const size_t produced = output.size() - z.avail_out;
      if (produced > 0) {
        // Tested before the write, so the output never grows past the cap, not even by part of a
        // chunk.
        if (written + static_cast<int64_t>(produced) > cap) {
          stop = Stop::TooLarge;
          done = true;
          break;
        }
        // Creation waits for the first inflated byte, so a plain source neither creates nor
        // truncates anything at the target path.
        if (!sink.file && sink.lazyPath) {
          sink.file = QTV_fopen(sink.lazyPath, "wb");
          sink.opened = sink.file != nullptr;
        }
        if (!sink.file || std::fwrite(output.data(), 1, produced, sink.file) != produced) {
          stop = Stop::WriteFailed;
          done = true;
          break;
        }
        written += static_cast<int64_t>(produced);
      }
      if (rc == Z_STREAM_END) {
        streamEnded = true;
        inStream = false;
        // The reset lets a further member start with its own header. It also sets total_in back to
        // 0, which the check after the loop relies on.
        if (inflateReset(&z) != Z_OK) done = true;
        // Zero padding after the last member ends the input.
        while (z.avail_in > 0 && *z.next_in == 0) {
          ++z.next_in;
          --z.avail_in;
        }
        if (z.avail_in > 0) inStream = true;
      } else if (rc == Z_OK || (rc == Z_BUF_ERROR && produced > 0)) {
        inStream = true;
      } else if (rc == Z_BUF_ERROR) {
        break;  // needs more input
      } else {
        // Damaged data, a dictionary, no memory. After a whole stream the
        // rest is trailing bytes that are no further member.
        if (!streamEnded) stop = written == 0 ? Stop::Plain : Stop::Damaged;
        // Cleared so that the check after the loop does not take trailing bytes for a member that
        // was cut off.
        inStream = false;
        done = true;
      }
    }
  }
  // No stream reached its end. With no output the source counts as plain, as an empty file does; a
  // first stream cut off after giving 3 MiB counts as damaged.
  if (stop == Stop::None && !streamEnded) stop = written == 0 ? Stop::Plain : Stop::Damaged;
  if (stop == Stop::None && inStream && z.total_in > 0 && written > 0) {
    // Input ended inside a member that followed a complete one: damaged.
    stop = Stop::Damaged;
  }
  inflateEnd(&z);
  QTV_fclose(in);
  // Buffered bytes may fail to reach the disk only now, so a full disk can first show up at this
  // flush.
  if (stop == Stop::None && sink.file && (std::fflush(sink.file) != 0 || std::ferror(sink.file)))
    stop = Stop::WriteFailed;
  return stop;
}

// Plain gives an empty text on purpose: callers can then tell a file that is simply not compressed
// from a real failure.
std::string Reason(Stop stop, const char* source, int64_t cap) {
  const std::string name = source ? source : "";
  switch (stop) {
    case Stop::None:
    case Stop::Plain:
      return "";
    case Stop::Damaged:
      return "The compressed file " + name + " is damaged";
    case Stop::TooLarge:
      return "The file " + name + " inflates to more than " + std::to_string(cap) +
             " bytes, more than a compressed file of its size holds";
    case Stop::WriteFailed:
      return "Cannot write the inflated copy of the file " + name + " (the disk may be full)";
    case Stop::Unreadable:
      return "Cannot open the file " + name;
    case Stop::NoMemory:
      return "Not enough memory to inflate the file " + name;
  }
  return "";
}

}  // namespace

int64_t QTV_InflateCap(int64_t compressedBytes) {
  // Comparing with the quotient first keeps the multiplication below from overflowing for huge
  // sizes.
  if (compressedBytes < 0 || compressedBytes > kMaxInflatedBytes / kMaxInflateRatio) return kMaxInflatedBytes;
  // For example 50,000 bytes give 10,000,000, which is raised to 16,777,216, while 1,000,000 bytes
  // give 200,000,000.
  return std::max(kMinInflateCap, compressedBytes * kMaxInflateRatio);
}

bool QTV_DecompressFileToFile(const char* source, const char* target) {
  if (!target || !*target) return false;
  Sink sink;
  sink.lazyPath = target;
  int64_t written = 0, cap = 0;
  const Stop stop = Inflate(source, sink, written, cap);
  // A complete stream that holds no bytes stops with None but never created the target, so it
  // counts as a failure too.
  bool ok = stop == Stop::None && written > 0;
  if (sink.file && QTV_fclose(sink.file) != 0) ok = false;
  // Once the first byte has arrived, a file that stood at the target is already overwritten, and a
  // later failure deletes it. A failure before that leaves it untouched.
  if (!ok && sink.opened) std::remove(target);
  return ok;
}

// The target is neither closed nor rewound, and after a failure it may hold part of the output. An
// empty stream answers false with an empty reason.
bool QTV_DecompressFileInto(const char* source, FILE* target, std::string* why) {
  Sink sink;
  sink.file = target;
  int64_t written = 0, cap = 0;
  const Stop stop = Inflate(source, sink, written, cap);
  if (why) *why = Reason(stop, source, cap);
  return stop == Stop::None && written > 0;
}

bool QTV_CompressBuffer(void** outBlock, int64_t* outSize, const void* data, int64_t size) {
  if (!outBlock || !outSize || size < 0 || (size > 0 && !data)) return false;
  *outBlock = nullptr;
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return false;
  // A block of this bound lets the single deflate call below finish the stream, so no output loop
  // is needed.
  const uLong bound = deflateBound(&z, static_cast<uLong>(size));
  unsigned char* block = static_cast<unsigned char*>(QTV_Malloc(bound > 0 ? bound : 1));
  if (!block) {
    deflateEnd(&z);
    return false;
  }
  z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = block;
  z.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&z, Z_FINISH);
  const int64_t produced = static_cast<int64_t>(z.total_out);
  deflateEnd(&z);
  // zlib's avail_in holds 32 bits. A size of 4 GiB plus 10 would hand over just 10 bytes, and the
  // comparison of total_in with the full size turns that into a failure.
  if (rc != Z_STREAM_END || static_cast<int64_t>(z.total_in) != size) {
    QTV_Free(block);
    return false;
  }
  *outBlock = block;
  *outSize = produced;
  return true;
}

// With outSize 0 the loop never runs and the answer is true without looking at the data.
bool QTV_DecompressBuffer(void* out, int64_t outSize, const void* compressed, int64_t compressedSize) {
  if (outSize < 0 || compressedSize <= 0 || !compressed || (outSize > 0 && !out)) return false;
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(compressed));
  z.avail_in = static_cast<uInt>(compressedSize);
  z.next_out = static_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(outSize);
  int rc = Z_OK;
  while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
  // Z_OK is accepted because the loop stops as soon as the output is full, which can be before the
  // end of the stream is seen.
  const bool exact = static_cast<int64_t>(z.total_out) == outSize && (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
  inflateEnd(&z);
  return exact;
}

namespace {

// The inflate of one run of `runBytes`, whose bytes `read(chunk, want)`
// delivers in order (answering how many it gave; fewer at the end of the file).
template <class Read>
QTV_InflateRun InflateRun(Read&& read, int64_t runBytes, unsigned char* out, int64_t outSize) {
  z_stream zs;
  memset(&zs, 0, sizeof(zs));
  // Both Unread answers come before the first read, so the caller's file position has not moved.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return QTV_InflateRun::Unread;
  unsigned char* chunk = static_cast<unsigned char*>(QTV_Malloc(kRunChunk));
  if (!chunk) {
    inflateEnd(&zs);
    return QTV_InflateRun::Unread;
  }
  // Output beyond the count lands here and fails the run.
  unsigned char surplus[64];
  // zlib refuses a null output pointer, and a run expected to give no bytes must still be followed
  // to its end.
  zs.next_out = outSize > 0 ? out : surplus;
  zs.avail_out = outSize > 0 ? static_cast<uInt>(outSize) : sizeof(surplus);
  int result = Z_OK;
  bool overflow = false;
  int64_t left = runBytes;
  // Reading goes on after the stream has ended or failed; only the inflating below is skipped.
  // That leaves the file just behind the run and keeps a damaged run apart from a truncated one.
  while (left > 0) {
    const size_t want = left < static_cast<int64_t>(kRunChunk) ? static_cast<size_t>(left) : kRunChunk;
    const size_t got = read(chunk, want);
    left -= static_cast<int64_t>(got);
    zs.next_in = chunk;
    zs.avail_in = static_cast<uInt>(got);
    while (result == Z_OK && !overflow && zs.avail_in > 0) {
      // The output is full but input remains. If 100 bytes are expected, a stream of exactly 100
      // just finishes here with total_out at 100, while one of 130 spills into surplus, passes 100
      // and sets overflow.
      if (zs.avail_out == 0) {
        zs.next_out = surplus;
        zs.avail_out = sizeof(surplus);
      }
      result = inflate(&zs, Z_NO_FLUSH);
      overflow = static_cast<int64_t>(zs.total_out) > outSize;
      if (result == Z_BUF_ERROR) {
        result = Z_OK;  // no progress without more input
        break;
      }
    }
    // A short read means the file ended or failed. Since want is never above left, left stays
    // positive and the answer becomes Truncated, whatever the stream gave so far.
    if (got < want) break;
  }
  // The stream must also take the whole run: bytes after its end are damage
  // (a size that runs over what follows the run).
  const bool exact = result == Z_STREAM_END && !overflow && static_cast<int64_t>(zs.total_out) == outSize &&
                     static_cast<int64_t>(zs.total_in) == runBytes;
  inflateEnd(&zs);
  QTV_Free(chunk);
  if (left > 0) return QTV_InflateRun::Truncated;
  return exact ? QTV_InflateRun::Exact : QTV_InflateRun::Wrong;
}

}  // namespace

// Starts at the current position of the file. A run of 200,000 bytes is read as three pieces of
// 65,536 and one of 3,392.
QTV_InflateRun QTV_InflateFileRun(FILE* file, int64_t runBytes, unsigned char* out, int64_t outSize) {
  return InflateRun([file](unsigned char* chunk, size_t want) { return fread(chunk, 1, want, file); }, runBytes, out,
                    outSize);
}

QTV_InflateRun QTV_InflateRunAt(int fd, int64_t offset, int64_t runBytes, unsigned char* out, int64_t outSize) {
  if (fd < 0 || offset < 0) return QTV_InflateRun::Unread;
  // Captured by reference, so the offset carries over from one chunk to the next.
  int64_t at = offset;
  return InflateRun(
      [fd, &at](unsigned char* chunk, size_t want) {
        size_t got = 0;
        // pread may give fewer bytes than asked for, and InflateRun takes a short answer as the
        // end of the file, so the chunk must be filled here.
        while (got < want) {
          const ssize_t n = pread(fd, chunk + got, want - got, static_cast<off_t>(at));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          got += static_cast<size_t>(n);
          at += n;
        }
        return got;
      },
      runBytes, out, outSize);
}

bool QTV_InflatedCopy::Make(const char* source) {
  // An earlier copy is deleted first, so the object owns at most one file at a time.
  Remove();
  why_.clear();
  // A file that cannot be read, or whose first bytes are no zlib or gzip
  // header, is no compressed file: it is read as it is, without a copy.
  FILE* probe = source && *source ? QTV_fopen(source, "rb") : nullptr;
  if (!probe) return false;
  unsigned char head[2] = {0, 0};
  const size_t got = std::fread(head, 1, 2, probe);
  QTV_fclose(probe);
  const bool gzip = got == 2 && head[0] == 0x1f && head[1] == 0x8b;
  // The header's 16 bits must be a multiple of 31: 0x78 0x9c is 30,876, or 31 times 996. A plain
  // file can pass by chance; if it then inflates to nothing, the reason stays empty as for any
  // plain file.
  const bool zlib = got == 2 && (head[0] & 0x0f) == 8 && ((head[0] << 8) | head[1]) % 31 == 0;
  if (!gzip && !zlib) return false;
  int fd = -1;
  std::string path;
  if (!QTV_CreateTempFile("tmp", path, &fd)) {
    why_ = "Cannot create a temporary file to inflate " + std::string(source ? source : "");
    return false;
  }
  path_ = path;  // from here on Remove() deletes it
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    // The descriptor is closed by hand only here; once fdopen succeeds, closing the stream closes
    // it.
    close(fd);
    why_ = "Cannot write into the temporary folder";
    Remove();
    return false;
  }
  std::string why;
  bool ok = QTV_DecompressFileInto(source, out, &why);
  // fclose stands first in the condition so that it runs even after a failed inflation.
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    why = "Cannot write the inflated copy of the file " + std::string(source) + " (the disk may be full)";
  }
  if (!ok) {
    why_ = why;
    Remove();
  }
  return ok;
}

// Harmless to repeat, since the path is cleared. The reason in why_ is kept, so Error() still
// answers after a failed Make.
void QTV_InflatedCopy::Remove() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}
