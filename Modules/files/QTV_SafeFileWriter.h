// Writing a whole file so that it ends up either all new or as it was: the
// bytes go to a temporary file beside the target, which takes the target's
// name only after every write, the flush, fsync and the close succeeded. On
// any failure the temporary file is removed and the target stays untouched,
// so a full disk or a file-size limit never leaves a cut file behind. While
// the write is under way the temporary file is locked and listed for the
// termination signals (platform/QTV_Signals.h), which remove it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class QTV_SafeFileWriter {
 public:
  // Creates the temporary file beside `path` (a link is followed to the file
  // it names); File() is null when that failed, or when `path` names a file
  // that may not be written or something that is not a file, and Error()
  // says why.
  explicit QTV_SafeFileWriter(const char* path);
  // Without a successful Commit the temporary file is removed.
  ~QTV_SafeFileWriter();
  QTV_SafeFileWriter(const QTV_SafeFileWriter&) = delete;
  QTV_SafeFileWriter& operator=(const QTV_SafeFileWriter&) = delete;

  // The stream to write the new contents to; null after a failed start.
  FILE* File() const { return file_; }
  // Flushes, fsyncs and closes the temporary file, then renames it over the
  // target (keeping the target's permissions). False, with the target as it
  // was and the temporary file gone, when anything failed, a write error
  // met earlier on the stream included.
  bool Commit();
  // The first failure as "<what>: <system reason>"; empty while none.
  const std::string& Error() const { return error_; }
  // The temporary file's path (empty after a failed start).
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  void Fail(const char* what, int error);
  void Discard();
  // Leaves the list of writes under way and drops the temporary file's lock.
  void ReleaseLock();

  std::string target_;
  std::string temporary_;
  FILE* file_ = nullptr;
  int lockFd_ = -1;  // holds the temporary file's lock while the write is under way
  int slot_ = -1;    // the write's place in the list of writes under way
  std::string error_;
};

// Writes `size` bytes as the whole new contents of `path` through a
// QTV_SafeFileWriter. False (the old file intact) on failure; `error`, when
// given, gets the reason.
bool QTV_WriteWholeFileSafely(const char* path, const void* data, size_t size, std::string* error = nullptr);
