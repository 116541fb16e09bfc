// Zip archive writer after the PKWARE APPNOTE layout: a local header per entry
// (its checksum and sizes filled in once the entry's data is written, by
// seeking back), the deflated data through zlib's raw deflate (window bits
// -15), then the central directory and its end record.
#include "files/QTV_ZipWriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Streams entries into a zip file in one forward pass: Open creates the file, BeginEntry writes a
// provisional local header, Write checksums and deflates data, EndEntry patches that header, and
// Close turns the collected entries_ into the central directory. AddFile drives the middle three
// steps for a file on disk. One zlib stream and one output buffer serve all entries in turn, so a
// single entry can be open at a time. Errors reported through Fail set failed_, which blocks
// further entries and makes Close abandon the archive; only Open clears it.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr uint16_t kVersion = 20;           // 2.0: deflate
constexpr uint16_t kUtf8NameFlag = 0x0800;  // general-purpose bit 11
constexpr uint16_t kDeflated = 8;
constexpr uint64_t kLimit = 0xFFFFFFFFull;  // no zip64: sizes and offsets fit 32 bits
constexpr size_t kPieceSize = 1 << 16;

// Zip fields are little-endian, so the low byte goes first whatever the host's byte order: 0x0800
// becomes 00 08. Bits above the low 16 are dropped, so callers check ranges beforehand.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// MS-DOS time and date of the local time now (two-second steps, years from 1980).
void DosTimeNow(uint16_t& time, uint16_t& date) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The year field counts from 1980 and cannot be negative, so an earlier clock is replaced by 1
  // January 1980, 00:00.
  if (local.tm_year < 80) local = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  // Hours sit from bit 11, minutes from bit 5 and halved seconds below: 13:45:30 gives 26624 +
  // 1440 + 15 = 28079.
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // tm_year counts from 1900 and tm_mon from 0: 15 March 2024 gives (44 << 9) + (3 << 5) + 15 =
  // 22639.
  date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace

QTV_ZipWriter::~QTV_ZipWriter() { Abandon(); }

// Keeps the first message, since later failures are usually consequences of it, and returns false
// so that callers can report and leave in one statement.
bool QTV_ZipWriter::Fail(const std::string& text) {
  if (error_.empty()) error_ = text;
  failed_ = true;
  return false;
}

bool QTV_ZipWriter::Open(const char* path) {
  // An archive still open is dropped without a central directory before the state is reset for the
  // new one.
  Abandon();
  error_.clear();
  failed_ = false;
  entries_.clear();
  if (!path || !*path) return Fail("no archive path");
  file_ = std::fopen(path, "wb");
  if (!file_) return Fail(std::string("cannot create ") + path + ": " + std::strerror(errno));
  path_ = path;
  return true;
}

bool QTV_ZipWriter::PutBytes(const void* data, size_t size) {
  if (size && std::fwrite(data, 1, size, file_) != size)
    return Fail("cannot write " + path_ + ": " + std::strerror(errno));
  return true;
}

bool QTV_ZipWriter::BeginEntry(const char* name) {
  if (!file_ || failed_) return Fail("the archive is not open");
  // Ending the previous entry first returns the file position to the end of its data, where the
  // new header must start.
  if (entryOpen_ && !EndEntry()) return false;
  if (!name || !*name) return Fail("an entry without a name");
  if (std::strpbrk(name, "/\\")) return Fail(std::string("the entry name ") + name + " has a folder part");
  // The header stores the name length in 16 bits.
  if (std::strlen(name) > 0xFFFF) return Fail("an entry name longer than 65535 bytes");

  Entry entry;
  entry.name = name;
  DosTimeNow(entry.time, entry.date);
  // The offset is kept for two later uses: EndEntry seeks back to it and the central directory
  // points to it.
  const off_t offset = ftello(file_);
  if (offset < 0 || static_cast<uint64_t>(offset) > kLimit) return Fail(path_ + " is too large for a zip archive");
  entry.headerOffset = static_cast<uint64_t>(offset);

  // Checksum and sizes are written as zero here and filled in by EndEntry.
  std::string header;
  Put32(header, kLocalHeaderSignature);
  Put16(header, kVersion);
  Put16(header, kUtf8NameFlag);
  Put16(header, kDeflated);
  Put16(header, entry.time);
  Put16(header, entry.date);
  Put32(header, 0);
  Put32(header, 0);
  Put32(header, 0);
  Put16(header, static_cast<uint32_t>(entry.name.size()));
  Put16(header, 0);
  header += entry.name;
  if (!PutBytes(header.data(), header.size())) return false;

  // The deflate state is allocated once per archive and reset for each later entry, which keeps
  // its settings. streamReady_ records that deflateEnd is owed.
  if (!streamReady_) {
    stream_ = z_stream{};
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return Fail("zlib cannot start a deflate stream");
    streamReady_ = true;
  } else if (deflateReset(&stream_) != Z_OK) {
    return Fail("zlib cannot restart its deflate stream");
  }
  out_.resize(kPieceSize);
  // The entry is listed only after its header is written and the stream is ready; from here
  // entries_.back() is the open entry.
  entries_.push_back(entry);
  entryOpen_ = true;
  return true;
}

// Feeds one input piece to zlib and writes out everything it yields, adding to the entry's
// compressed size. Z_NO_FLUSH may leave data buffered inside zlib; EndEntry's Z_FINISH call drains
// it.
bool QTV_ZipWriter::Deflate(const unsigned char* data, size_t size, int flush) {
  Entry& entry = entries_.back();
  stream_.next_in = const_cast<unsigned char*>(data);
  stream_.avail_in = static_cast<uInt>(size);
  for (;;) {
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    const int result = deflate(&stream_, flush);
    // Z_BUF_ERROR is not a failure here: it only says that no progress was possible, as when a
    // full buffer forced one more round with nothing left to do.
    if (result == Z_STREAM_ERROR) return Fail("zlib failed while deflating " + entry.name);
    const size_t produced = out_.size() - stream_.avail_out;
    if (!PutBytes(out_.data(), produced)) return false;
    entry.compressedSize += produced;
    // Finishing ends only at Z_STREAM_END. Otherwise the input must be used up and the output
    // buffer not full, because a full buffer may mean that more output is pending.
    if (flush == Z_FINISH ? result == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) break;
  }
  return true;
}

bool QTV_ZipWriter::Write(const void* data, size_t size) {
  if (!entryOpen_ || failed_) return Fail("no entry is open");
  const auto* bytes = static_cast<const unsigned char*>(data);
  Entry& entry = entries_.back();
  // zlib counts in 32 bits: long buffers go in pieces.
  while (size > 0) {
    const size_t piece = size < (1u << 30) ? size : (1u << 30);
    // The checksum covers the uncompressed bytes and runs on from piece to piece, starting at the
    // entry's zero.
    entry.crc = static_cast<uint32_t>(crc32(entry.crc, bytes, static_cast<uInt>(piece)));
    entry.size += piece;
    if (entry.size > kLimit) return Fail("the entry " + entry.name + " is larger than 4 GiB");
    if (!Deflate(bytes, piece, Z_NO_FLUSH)) return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

bool QTV_ZipWriter::EndEntry() {
  if (!entryOpen_ || failed_) return Fail("no entry is open");
  // Cleared before the work, so a failed ending is not attempted again.
  entryOpen_ = false;
  // Needed even for an entry without data, since a deflate stream must still carry its end marker.
  if (!Deflate(nullptr, 0, Z_FINISH)) return false;
  Entry& entry = entries_.back();
  if (entry.compressedSize > kLimit) return Fail("the entry " + entry.name + " is larger than 4 GiB");

  std::string sizes;
  Put32(sizes, entry.crc);
  Put32(sizes, static_cast<uint32_t>(entry.compressedSize));
  Put32(sizes, static_cast<uint32_t>(entry.size));
  const off_t end = ftello(file_);
  // Checksum and sizes start 14 bytes into the header, after the signature (4) and five 16-bit
  // fields (10). The last seek returns to the end, so that the next header does not overwrite this
  // entry's data.
  if (end < 0 || fseeko(file_, static_cast<off_t>(entry.headerOffset + 14), SEEK_SET) != 0 ||
      !PutBytes(sizes.data(), sizes.size()) || fseeko(file_, end, SEEK_SET) != 0)
    return Fail("cannot complete the entry " + entry.name + " in " + path_);
  return true;
}

bool QTV_ZipWriter::AddFile(const char* name, const char* path) {
  if (!file_ || failed_) return Fail("the archive is not open");
  // A file that cannot be opened adds nothing: the archive stays usable.
  FILE* in = path ? std::fopen(path, "rb") : nullptr;
  if (!in) {
    // error_ is set directly, because Fail would set failed_ and end the whole archive.
    error_ = std::string("cannot open ") + (path ? path : "(no path)") + ": " + std::strerror(errno);
    return false;
  }
  bool ok = BeginEntry(name);
  std::vector<unsigned char> buffer(kPieceSize);
  while (ok) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    if (got > 0) ok = Write(buffer.data(), got);
    // A short read means end of file or an error, and ferror tells which. A file of exactly 65536
    // bytes takes a second read that returns 0.
    if (got < buffer.size()) {
      if (std::ferror(in)) ok = Fail(std::string("cannot read ") + path);
      break;
    }
  }
  std::fclose(in);
  // After a failure the entry is left unfinished; failed_ is already set, so Close will abandon
  // the archive.
  return ok && EndEntry();
}

bool QTV_ZipWriter::Close() {
  if (!file_) return Fail("the archive is not open");
  // The result can be ignored because a failure also sets failed_, tested next.
  if (entryOpen_ && !failed_) EndEntry();
  if (failed_) {
    Abandon();
    return false;
  }
  const off_t start = ftello(file_);
  // The end record holds the directory offset in 32 bits and the entry count in 16.
  if (start < 0 || static_cast<uint64_t>(start) > kLimit || entries_.size() > 0xFFFF) {
    Fail(path_ + " is too large for a zip archive");
    Abandon();
    return false;
  }
  std::string directory;
  for (const Entry& e : entries_) {
    Put32(directory, kDirectoryHeaderSignature);
    Put16(directory, kVersion);  // made by: MS-DOS attributes, version 2.0
    Put16(directory, kVersion);
    Put16(directory, kUtf8NameFlag);
    Put16(directory, kDeflated);
    Put16(directory, e.time);
    Put16(directory, e.date);
    Put32(directory, e.crc);
    Put32(directory, static_cast<uint32_t>(e.compressedSize));
    Put32(directory, static_cast<uint32_t>(e.size));
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(e.headerOffset));
    directory += e.name;
  }
  const uint64_t directoryEnd = static_cast<uint64_t>(start) + directory.size();
  if (directoryEnd > kLimit) {
    Fail(path_ + " is too large for a zip archive");
    Abandon();
    return false;
  }
  // The end record follows the directory directly: two disk numbers, the entry count for this disk
  // and in total, directory size, directory offset and an empty comment.
  Put32(directory, kEndOfDirectorySignature);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, static_cast<uint32_t>(entries_.size()));
  Put16(directory, static_cast<uint32_t>(entries_.size()));
  Put32(directory, static_cast<uint32_t>(directoryEnd - static_cast<uint64_t>(start)));
  Put32(directory, static_cast<uint32_t>(start));
  Put16(directory, 0);
  bool ok = PutBytes(directory.data(), directory.size());
  FILE* file = file_;
  // Cleared before closing so that the destructor's Abandon cannot close the file twice. PutBytes
  // writes through file_ and so has to come earlier.
  file_ = nullptr;
  // Writes are buffered, so a full disk may show up only in the flush or the close; both results
  // count, and the file is closed even if the flush fails.
  if (std::fflush(file) != 0) ok = Fail("cannot write " + path_ + ": " + std::strerror(errno));
  if (std::fclose(file) != 0) ok = Fail("cannot close " + path_ + ": " + std::strerror(errno));
  if (streamReady_) deflateEnd(&stream_);
  streamReady_ = false;
  return ok;
}

// Releases only what is held, so repeated calls do nothing more. failed_ and error_ are kept for
// the caller to read, and the partial file stays on disk.
void QTV_ZipWriter::Abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  entryOpen_ = false;
  if (streamReady_) deflateEnd(&stream_);
  streamReady_ = false;
}
