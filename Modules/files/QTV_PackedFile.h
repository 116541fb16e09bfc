// Pack files: entries of a 256-byte zero-terminated name, a 32-bit
// little-endian byte count and the data, one after another up to the end of
// the file, with no header. The interface graphics pack is read this way.
#pragma once

#include <cstdio>

#include "base/QTV_String.h"

// Owns one open file and closes it when it goes away.
class QTV_FilePtr {
 public:
  QTV_FilePtr() = default;
  ~QTV_FilePtr() { Close(); }
  QTV_FilePtr(const QTV_FilePtr&) = delete;
  QTV_FilePtr& operator=(const QTV_FilePtr&) = delete;

  // Opens path for reading ("rb") with QTV_fopen, closing any file held before.
  bool OpenRead(const char* path);
  void Close();
  FILE* GetFile() const { return file_; }

 private:
  FILE* file_ = nullptr;
};

constexpr int kPackedFileNameSize = 256;

// Writes the pack's next entry to the first free path "<prefix><n><name>"
// (n = 0, 1, 2, ...). name must hold 256 characters and path 1000; both are
// emptied first. Answers false at the end of the pack and for a bad entry: a
// short name, a name without a zero byte, a name that is absolute or holds a
// ".." component, a size that is negative or larger than what the pack still
// holds, a path that cannot be created, or a failed copy. For a bad entry,
// error (when given) says what was wrong; at a clean end it stays empty.
// writeError (when given) gets the system's error number when the entry's
// file could not be created or written (a full disk, a file-size limit), 0
// otherwise: then the pack is not to blame.
bool QTV_ExtractNextPackedFile(QTV_FilePtr* pack, const char* prefix, char* name, char* path,
                               QTV_String* error = nullptr, int* writeError = nullptr);
