// Zip archive reader after the PKWARE APPNOTE layout: end-of-central-directory
// record, central directory headers, local headers; deflate through zlib's raw
// inflate (window bits -15). The central directory is authoritative for sizes
// and checksums, so entries written with a data descriptor read the same way.
#include "files/QTV_Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr size_t kEndOfDirectorySize = 22;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field, so the end record can start at most 22 + 65535 = 65557
// bytes before the end of the file.
constexpr size_t kMaxCommentSize = 0xFFFF;
// Upper bound of what the sink receives in one call, for stored and deflated entries alike.
constexpr size_t kPieceSize = 4096;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more would not
// fit a signed int once shifted by 24. The bytes 50 4b 05 06 give 0x06054b50 on a host of either
// byte order.
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

QTV_ZipReader::~QTV_ZipReader() { Close(); }

// Also the clean-up path of a failed Open, so it leaves error_ alone. With the entries gone and
// fd_ at -1, later entry calls end in "no such entry".
void QTV_ZipReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileSize_ = 0;
  directoryOffset_ = 0;
  entries_.clear();
}

// Answers false so that a caller can record the reason and give up in one statement.
bool QTV_ZipReader::Fail(const std::string& text) {
  error_ = text;
  return false;
}

bool QTV_ZipReader::ReadAt(uint64_t offset, void* buffer, size_t size) {
  // Compares against the room left instead of adding, since offset + size could wrap. With 100
  // bytes in the file, offset 90 and size 20 fail because 20 > 10.
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // pread may deliver less than asked, so the loop continues from where it stopped. A result of
    // 0 means the file has become shorter than the size taken at opening, and counts as failure.
    ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool QTV_ZipReader::Open(const char* path) {
  Close();
  error_.clear();
  if (!path || !*path) return Fail("no archive path");
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Fail(std::string("cannot open ") + path + ": " + strerror(errno));
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return Fail(std::string(path) + " is not a regular file");
  }
  fileSize_ = static_cast<uint64_t>(st.st_size);
  if (fileSize_ < kEndOfDirectorySize) {
    Close();
    return Fail("file too small for a zip archive");
  }

  // Pass 1: find the end record in the tail (it is followed only by its comment).
  size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize_, kEndOfDirectorySize + kMaxCommentSize));
  uint64_t tailOffset = fileSize_ - tailSize;
  std::vector<unsigned char> tail(tailSize);
  if (!ReadAt(tailOffset, tail.data(), tailSize)) {
    Close();
    return Fail("cannot read the archive's end");
  }
  const unsigned char* end = nullptr;
  uint64_t endOffset = 0;
  // Searches backwards so that the last fitting record wins. The test runs before the decrement,
  // which lets the unsigned index reach 0 and then stop; a 22-byte file tries only i = 0.
  for (size_t i = tailSize - kEndOfDirectorySize + 1; i-- > 0;) {
    const unsigned char* p = tail.data() + i;
    if (Get32(p) != kEndOfDirectorySignature) continue;
    // The signature bytes may also occur by chance inside a comment, so a candidate counts only if
    // its own comment fits in the tail. Bytes left over after the comment are accepted.
    if (i + kEndOfDirectorySize + Get16(p + 20) > tailSize) continue;  // comment would run past the end
    end = p;
    endOffset = tailOffset + i;
    break;
  }
  if (!end) {
    Close();
    return Fail("no end-of-central-directory record");
  }
  uint16_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
  uint16_t entriesOnDisk = Get16(end + 8), totalEntries = Get16(end + 10);
  uint32_t directorySize = Get32(end + 12), directoryOffset = Get32(end + 16);
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != totalEntries) {
    Close();
    return Fail("multi-part archives are not supported");
  }
  // All-ones values are the markers by which zip64 moves the real numbers into other records.
  if (totalEntries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    Close();
    return Fail("zip64 archives are not supported");
  }
  // The sum is taken in 64 bits so it cannot wrap. Passing this test also keeps the directory
  // buffer below the file's size, whatever the end record claims.
  if (static_cast<uint64_t>(directoryOffset) + directorySize > endOffset) {
    Close();
    return Fail("central directory lies outside the archive");
  }
  // LocateData uses this as the upper limit for local headers and entry data.
  directoryOffset_ = directoryOffset;

  // Pass 2: the central directory, one header per entry.
  std::vector<unsigned char> directory(directorySize);
  if (directorySize > 0 && !ReadAt(directoryOffset, directory.data(), directorySize)) {
    Close();
    return Fail("cannot read the central directory");
  }
  size_t at = 0;
  entries_.reserve(totalEntries);
  for (uint32_t n = 0; n < totalEntries; ++n) {
    // `at` never passes directorySize, so the subtraction cannot wrap, and the size test must come
    // first because it guards the signature read.
    if (directorySize - at < kDirectoryHeaderSize || Get32(&directory[at]) != kDirectoryHeaderSignature) {
      Close();
      return Fail("central directory header " + std::to_string(n) + " is broken");
    }
    const unsigned char* h = &directory[at];
    size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
    size_t recordSize = kDirectoryHeaderSize + nameLength + extraLength + commentLength;
    if (recordSize > directorySize - at) {
      Close();
      return Fail("central directory header " + std::to_string(n) + " runs past the directory");
    }
    Entry e;
    e.flags = Get16(h + 8);
    e.method = Get16(h + 10);
    e.crc32 = Get32(h + 16);
    e.compressedSize = Get32(h + 20);
    e.uncompressedSize = Get32(h + 24);
    e.localHeaderOffset = Get32(h + 42);
    e.name.assign(reinterpret_cast<const char*>(h + kDirectoryHeaderSize), nameLength);
    if (e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu || e.localHeaderOffset == 0xFFFFFFFFu) {
      Close();
      return Fail("zip64 entries are not supported");
    }
    entries_.push_back(std::move(e));
    at += recordSize;
  }
  return true;
}

// Problems of a single entry are found here and not in Open, so an encrypted or unsupported entry
// leaves the others readable. dataOffset is set only on success.
bool QTV_ZipReader::LocateData(size_t index, uint64_t& dataOffset) {
  if (fd_ < 0 || index >= entries_.size()) return Fail("no such entry");
  const Entry& e = entries_[index];
  if (e.flags & 1) return Fail("entry '" + e.name + "' is encrypted");
  if (e.method != 0 && e.method != 8) return Fail("entry '" + e.name + "' uses unsupported method " + std::to_string(e.method));
  if (e.method == 0 && e.compressedSize != e.uncompressedSize) return Fail("stored entry '" + e.name + "' has two sizes");
  unsigned char h[kLocalHeaderSize];
  if (static_cast<uint64_t>(e.localHeaderOffset) + kLocalHeaderSize > directoryOffset_ ||
      !ReadAt(e.localHeaderOffset, h, sizeof h) || Get32(h) != kLocalHeaderSignature)
    return Fail("local header of '" + e.name + "' is broken");
  // The name and extra lengths come from the local header, as its extra field may differ from the
  // directory's. A header at 100 with a 5-byte name and no extra field puts the data at 135.
  uint64_t offset = static_cast<uint64_t>(e.localHeaderOffset) + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
  if (offset > directoryOffset_ || e.compressedSize > directoryOffset_ - offset)
    return Fail("data of '" + e.name + "' runs past the archive");
  dataOffset = offset;
  return true;
}

bool QTV_ZipReader::CanReadEntry(size_t index) {
  uint64_t dataOffset = 0;
  return LocateData(index, dataOffset);
}

// The sink gets data before the total length and checksum are known, so its output counts only if
// this answers true. An empty entry never calls the sink.
bool QTV_ZipReader::ReadEntry(size_t index, const std::function<bool(const unsigned char*, size_t)>& sink) {
  uint64_t dataOffset = 0;
  if (!LocateData(index, dataOffset)) return false;
  const Entry& e = entries_[index];
  unsigned char in[16384];
  unsigned char out[kPieceSize];
  uint64_t remainingIn = e.compressedSize;
  uint64_t delivered = 0;
  uLong crc = crc32(0L, Z_NULL, 0);

  auto deliver = [&](const unsigned char* data, size_t size) {
    if (size == 0) return true;
    // Tested before the sink runs, so it never receives more than the directory's size, however
    // far the data would inflate.
    if (size > e.uncompressedSize - delivered) return Fail("entry '" + e.name + "' is longer than its directory says");
    crc = crc32(crc, data, static_cast<uInt>(size));
    delivered += size;
    return sink(data, size) || Fail("writing entry '" + e.name + "' stopped");
  };

  if (e.method == 0) {
    while (remainingIn > 0) {
      size_t piece = static_cast<size_t>(std::min<uint64_t>(remainingIn, kPieceSize));
      if (!ReadAt(dataOffset, out, piece)) return Fail("cannot read entry '" + e.name + "'");
      if (!deliver(out, piece)) return false;
      dataOffset += piece;
      remainingIn -= piece;
    }
  } else {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail("cannot start inflating");
    bool ok = true, finished = false;
    while (ok && !finished) {
      // Refilled only when zlib has used up the previous piece, because next_in still points into
      // this buffer.
      if (z.avail_in == 0 && remainingIn > 0) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(remainingIn, sizeof in));
        if (!ReadAt(dataOffset, in, piece)) {
          ok = Fail("cannot read entry '" + e.name + "'");
          break;
        }
        dataOffset += piece;
        remainingIn -= piece;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(piece);
      }
      z.next_out = out;
      z.avail_out = sizeof out;
      int rc = inflate(&z, Z_NO_FLUSH);
      size_t produced = sizeof out - z.avail_out;
      // Z_BUF_ERROR only means that this round made no progress; it is fatal once no input is left
      // either. Output may still be pending after the last input, so the loop goes on with
      // avail_in at 0.
      if (rc == Z_STREAM_END) finished = true;
      else if (rc == Z_BUF_ERROR && produced == 0 && z.avail_in == 0 && remainingIn == 0)
        ok = Fail("deflated data of '" + e.name + "' ends early");
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        ok = Fail("deflated data of '" + e.name + "' is broken");
      if (ok && !deliver(out, produced)) ok = false;
    }
    // Failures inside the loop set `ok` instead of returning, so that zlib's state is released
    // here on every path.
    inflateEnd(&z);
    if (!ok) return false;
  }
  // Surplus data was already refused in deliver, so a difference here can only be a shortage.
  if (delivered != e.uncompressedSize) return Fail("entry '" + e.name + "' is shorter than its directory says");
  if (static_cast<uint32_t>(crc) != e.crc32) return Fail("checksum of entry '" + e.name + "' does not match");
  return true;
}
