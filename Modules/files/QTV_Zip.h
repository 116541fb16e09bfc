// A small reader of zip archives: the central directory, stored and deflated
// entries (no zip64, no encryption). Every offset and size read from the
// archive is checked against the file before it is used, so a broken archive
// gives a clean failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTV_ZipReader {
 public:
  struct Entry {
    std::string name;           // as stored: '/' separators, no conversion
    uint16_t method = 0;        // 0 stored, 8 deflated
    uint16_t flags = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
    bool IsFolder() const { return !name.empty() && name.back() == '/'; }
  };

  QTV_ZipReader() = default;
  ~QTV_ZipReader();
  QTV_ZipReader(const QTV_ZipReader&) = delete;
  QTV_ZipReader& operator=(const QTV_ZipReader&) = delete;

  // Opens the archive and reads its central directory; false (with Error()) when
  // the file is missing or is not a readable zip archive.
  bool Open(const char* path);
  void Close();

  const std::vector<Entry>& Entries() const { return entries_; }
  const std::string& Error() const { return error_; }

  // Checks that entry `index` can be read: its local header is sound, its data lies
  // inside the archive and its method is supported. Reads no entry data.
  bool CanReadEntry(size_t index);

  // Streams the uncompressed data of entry `index` to `sink` in pieces of at most
  // 4096 bytes; the sink answers false to stop. True when the whole entry was
  // delivered and its size and checksum matched the directory.
  bool ReadEntry(size_t index, const std::function<bool(const unsigned char*, size_t)>& sink);

 private:
  bool ReadAt(uint64_t offset, void* buffer, size_t size);
  bool Fail(const std::string& text);
  bool LocateData(size_t index, uint64_t& dataOffset);

  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint64_t directoryOffset_ = 0;  // entry data must end before the central directory
  std::vector<Entry> entries_;
  std::string error_;
};
