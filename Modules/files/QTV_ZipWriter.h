// A small writer of zip archives, the counterpart of QTV_ZipReader: deflated
// entries streamed into a file (no zip64, no encryption, no folder entries).
// Entry names are UTF-8 and carry the UTF-8 flag; each entry is stamped with
// the local time at which it is begun. The archive is complete only once
// Close() has written the central directory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QTV_ZipWriter {
 public:
  QTV_ZipWriter() = default;
  // Abandons an archive that was not closed: its file stays incomplete.
  ~QTV_ZipWriter();
  QTV_ZipWriter(const QTV_ZipWriter&) = delete;
  QTV_ZipWriter& operator=(const QTV_ZipWriter&) = delete;

  // Creates (or empties) the archive file; false with Error() when it cannot.
  bool Open(const char* path);

  // Starts a deflated entry named `name`: a file name without folder part
  // ('/' or '\\' in it is refused). An entry still open is ended first.
  bool BeginEntry(const char* name);
  // Adds bytes to the open entry.
  bool Write(const void* data, size_t size);
  // Ends the open entry: its checksum and sizes go into its local header.
  bool EndEntry();

  // One entry named `name` with the whole content of the file at `path`,
  // streamed in pieces. False (with Error()) when the file cannot be read; a
  // file that cannot be opened adds no entry and leaves the archive usable.
  bool AddFile(const char* name, const char* path);

  // Writes the central directory and closes the file; true when every byte
  // of the archive reached the file.
  bool Close();
  // Closes the file without a central directory (after a failure).
  void Abandon();

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    std::string name;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t headerOffset = 0;
  };

  bool Fail(const std::string& text);
  bool PutBytes(const void* data, size_t size);
  bool Deflate(const unsigned char* data, size_t size, int flush);

  FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
  std::vector<Entry> entries_;
  bool entryOpen_ = false;
  bool failed_ = false;
  z_stream stream_{};
  bool streamReady_ = false;
  std::vector<unsigned char> out_;
};
