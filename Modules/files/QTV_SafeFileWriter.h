// Writing a whole file so that it ends up either all new or as it was: the
// bytes go to a temporary file beside the target, which takes the target's
// name only after every write, the flush, fsync and the close succeeded. On
// any failure the temporary file is removed and the target stays untouched,
// so a full disk or a file-size limit never leaves a cut file behind.
//
// The temporary file is "<target>.~ternvale-" and ten letters or digits (the
// write's token). Before it is created the write is entered in the record of
// writes under way, the file "<program>_WRITING" in the program's settings
// folder; the entry goes once the file is renamed or removed. While the
// write is under way the file is locked and listed for the termination
// signals (platform/QTV_Signals.h), which remove it. A process that ended
// otherwise (killed outright, a power cut) leaves the file and its entry: the
// next start removes the files its record names (QTV_RemoveLeftoverWrites),
// and nothing else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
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
  // Writes out what the stream holds; false when any write so far failed,
  // Error() then "a write failed: <system reason>" (the first failure's).
  bool Flush();
  // Gives the write up for a failure met outside the stream (a picture the
  // toolkit wrote to a scratch file): the temporary file is removed, and
  // Error() says "a write failed" with the system's reason when `error` is one.
  void Abandon(int error);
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
  // Leaves the lists of writes under way and drops the temporary file's lock.
  void ReleaseLock();
  // The stream's functions (the cookie is the writer).
  static ssize_t WriteOut(void* cookie, const char* data, size_t size);
  static int SeekIn(void* cookie, off64_t* position, int whence);

  std::string target_;
  std::string temporary_;
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's
  int fd_ = -1;      // the temporary file, written by the stream
  int lockFd_ = -1;  // holds the temporary file's lock while the write is under way
  int slot_ = -1;    // the write's place in the signal handlers' list
  int writeError_ = 0;  // the first failed write's errno
  std::string entry_;  // the write's line in the record; empty when it has none
  std::string error_;
};

// Writes `size` bytes as the whole new contents of `path` through a
// QTV_SafeFileWriter. False (the old file intact) on failure; `error`, when
// given, gets the reason.
bool QTV_WriteWholeFileSafely(const char* path, const void* data, size_t size, std::string* error = nullptr);

// Whether the file name (or path) is that of a whole-file write's temporary
// file: the mark and a token at its end, after a name.
bool QTV_IsWriteTemporaryName(const char* name);
// The record of writes under way of this program ("<settings folder><program>_WRITING").
std::string QTV_WriteRecordPath();
// The start's clean-up: removes the temporary files the record names whose
// write no process finishes any more (regular files of this user, beside the
// file the write was for, whose lock can be taken) and the record's entries
// whose file is gone. Answers how many files were removed.
int QTV_RemoveLeftoverWrites();
