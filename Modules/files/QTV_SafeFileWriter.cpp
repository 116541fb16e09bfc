// Whole-file writes through a temporary file and a rename, the record of the
// writes under way and the start's clean-up of what an ended process left;
// see QTV_SafeFileWriter.h.
#include "files/QTV_SafeFileWriter.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/QTV_OS.h"
#include "platform/QTV_Signals.h"

namespace {

// ---- The temporary file's name ----

// "<target>.~ternvale-" and the token: the one rule that makes, records and
// recognises a temporary file.
constexpr const char kTemporaryMark[] = ".~ternvale-";
constexpr size_t kMarkLength = sizeof(kTemporaryMark) - 1;
constexpr size_t kTokenLength = 10;
constexpr const char kTokenLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

bool IsToken(const char* text, size_t length) {
  if (length != kTokenLength) return false;
  for (size_t i = 0; i < length; ++i)
    if (!std::strchr(kTokenLetters, text[i]) || !text[i]) return false;
  return true;
}

std::string NewToken() {
  static std::mutex lock;
  static std::mt19937 random{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  std::string token;
  for (size_t i = 0; i < kTokenLength; ++i) token += kTokenLetters[random() % (sizeof(kTokenLetters) - 1)];
  return token;
}

std::string TemporaryNameFor(const std::string& target, const std::string& token) {
  return target + kTemporaryMark + token;
}

// ---- The record of writes under way ----
//
// One line per write: its token, a blank and the target's path, whose
// backslashes and line breaks are escaped ("\\", "\n"). A write appends its
// line before it creates its temporary file and takes the line out once the
// file is renamed or removed; the file is locked (flock) for every change
// and for the start's clean-up. A line cut short by a process that died in
// the middle of a change is no entry: only a whole line whose file bears the
// mark and the token beside its target is ever acted on.

std::string EscapedPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// False for a text that no EscapedPath gives.
bool UnescapedPath(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      path += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\') path += '\\';
    else if (text[i] == 'n') path += '\n';
    else return false;
  }
  return !path.empty();
}

// A relative target is recorded from the root: a later start runs elsewhere.
std::string EntryLine(const std::string& token, const std::string& target) {
  std::string path = target;
  if (path.empty() || path[0] != '/') {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof(folder))) path = std::string(folder) + "/" + path;
  }
  return token + " " + EscapedPath(path) + "\n";
}

// The record opened and locked; -1 when there is none (or, with `create`,
// none can be made: the settings folder is missing or not writable). A
// record that was removed or replaced while this waited for its lock is
// opened again.
int OpenLockedRecord(const std::string& path, bool create) {
  if (path.empty()) return -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    int locked;
    do locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat opened, named;
    if (locked == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lstat(path.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
      return fd;
    close(fd);
    if (locked != 0) return -1;
  }
  return -1;
}

std::string ReadRecord(int fd) {
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, block, sizeof(block), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
    at += got;
  }
  return text;
}

bool WriteAt(int fd, const std::string& text, off_t at) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = pwrite(fd, text.data() + done, text.size() - done, at + static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Replaces the locked record's contents; an empty record is removed.
void RewriteRecord(int fd, const std::string& path, const std::string& text) {
  if (text.empty()) {
    unlink(path.c_str());
    return;
  }
  if (WriteAt(fd, text, 0)) ftruncate(fd, static_cast<off_t>(text.size()));
}

// Appends the write's line to the locked record; false (the record as it
// was) when it could not be written.
bool AppendEntry(int fd, const std::string& entry, off_t& sizeBefore) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  sizeBefore = info.st_size;
  std::string line = entry;
  // After a line cut short the new one starts on a line of its own.
  char last = '\n';
  if (sizeBefore > 0 && pread(fd, &last, 1, sizeBefore - 1) == 1 && last != '\n') line.insert(0, 1, '\n');
  if (WriteAt(fd, line, sizeBefore)) return true;
  ftruncate(fd, sizeBefore);
  return false;
}

void ClearEntry(const std::string& line) {
  const std::string path = QTV_WriteRecordPath();
  const int fd = OpenLockedRecord(path, false);
  if (fd < 0) return;
  std::string text = ReadRecord(fd);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    if (text.compare(at, end + 1 - at, line) == 0) {
      text.erase(at, line.size());
      RewriteRecord(fd, path, text);
      break;
    }
    at = end + 1;
  }
  close(fd);
}

// What the start does with one entry's file.
enum class Leftover { Removed, Gone, Kept };

Leftover RemoveLeftover(const std::string& temporary) {
  struct stat info;
  if (lstat(temporary.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? Leftover::Gone : Leftover::Kept;
  // Something else under the name is no file of a write: left alone, and the
  // entry goes.
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return Leftover::Gone;
  const int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Leftover::Kept;
  // A writer that is still at work holds the lock; the file is removed while
  // this holds it, so no writer can take it up meanwhile.
  Leftover result = Leftover::Kept;
  struct stat opened;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
      opened.st_dev == info.st_dev && unlink(temporary.c_str()) == 0)
    result = Leftover::Removed;
  close(fd);
  return result;
}

// ---- The writer's stream ----

// The file a path names, through any links; the path itself when it names
// nothing yet or cannot be resolved.
std::string ResolvedTarget(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t kStreamBuffer = size_t(1) << 16;

}  // namespace

std::string QTV_WriteRecordPath() {
  // The settings folder is not made here: without it no record is kept.
  QTV_String base;
  QTV_OS::GetSettingsFolder(base, QTV_String(""));
  const std::string program = QTV_OS::GetProgramName().GetData();
  std::string folder = base.GetData();
  if (program.empty() || folder.empty()) return std::string();
  if (folder.back() != '/') folder += '/';
  return folder + program + "/" + program + "_WRITING";
}

bool QTV_IsWriteTemporaryName(const char* name) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  if (length < 1 + kMarkLength + kTokenLength) return false;
  const char* mark = name + length - kTokenLength - kMarkLength;
  return std::memcmp(mark, kTemporaryMark, kMarkLength) == 0 && IsToken(mark + kMarkLength, kTokenLength) &&
         mark[-1] != '/';
}

int QTV_RemoveLeftoverWrites() {
  const std::string path = QTV_WriteRecordPath();
  const int fd = OpenLockedRecord(path, false);
  if (fd < 0) return 0;
  const std::string text = ReadRecord(fd);
  std::string kept;
  int removed = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // cut short: no entry
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t blank = line.find(' ');
    std::string target;
    if (blank == std::string::npos || !IsToken(line.data(), blank) || !UnescapedPath(line.substr(blank + 1), target))
      continue;
    const std::string temporary = TemporaryNameFor(target, line.substr(0, blank));
    switch (RemoveLeftover(temporary)) {
      case Leftover::Removed: ++removed; break;
      case Leftover::Gone: break;
      case Leftover::Kept: kept += line + "\n"; break;
    }
  }
  if (kept != text) RewriteRecord(fd, path, kept);
  close(fd);
  return removed;
}

QTV_SafeFileWriter::QTV_SafeFileWriter(const char* path) {
  if (!path || !*path) {
    Fail("no file name", EINVAL);
    return;
  }
  target_ = ResolvedTarget(path);
  // The rename would get past the file's own protection: a file that could
  // not be opened for writing in place is not replaced either.
  struct stat info;
  if (stat(target_.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Fail("it is not a file", S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
      return;
    }
    if (access(target_.c_str(), W_OK) != 0) {
      Fail("it may not be written", errno);
      return;
    }
  }
  // The record stays locked until the file exists with its lock taken, so
  // that a start's clean-up never meets the file of a write under way
  // unlocked. Without a record the write goes ahead all the same: its file
  // is then removed only by the writer and the signal handlers.
  const std::string recordPath = QTV_WriteRecordPath();
  const int record = OpenLockedRecord(recordPath, true);
  // Created exclusively under a fresh name beside the target, so that the
  // rename stays within one file system and nothing else is written through.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string token = NewToken();
    const std::string name = TemporaryNameFor(target_, token);
    off_t recordSize = 0;
    entry_ = EntryLine(token, target_);
    if (record < 0 || !AppendEntry(record, entry_, recordSize)) entry_.clear();
    fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error = errno;
      if (!entry_.empty()) ftruncate(record, recordSize);
      entry_.clear();
      if (error != EEXIST) break;
      continue;
    }
    // The lock marks the file as a write under way until it is renamed or
    // removed; it lives on a descriptor of its own, which outlasts fd_.
    lockFd_ = dup(fd_);
    if (lockFd_ >= 0) flock(lockFd_, LOCK_EX | LOCK_NB);
    temporary_ = name;
  }
  if (record >= 0) close(record);
  if (fd_ < 0) {
    Fail("cannot create a temporary file beside it", error);
    return;
  }
  // A termination signal removes it too.
  slot_ = QTV_RegisterWriteInProgress(temporary_.c_str());
  // The stream's writes go through WriteOut, which keeps the first failure's
  // reason: errno is long overwritten by the time the stream is checked.
  const cookie_io_functions_t io{nullptr, &QTV_SafeFileWriter::WriteOut, &QTV_SafeFileWriter::SeekIn, nullptr};
  file_ = fopencookie(this, "w", io);
  if (!file_) {
    const int failure = errno;
    Discard();
    Fail("cannot create a temporary file beside it", failure);
    return;
  }
  buffer_.reset(new char[kStreamBuffer]);
  setvbuf(file_, buffer_.get(), _IOFBF, kStreamBuffer);
}

QTV_SafeFileWriter::~QTV_SafeFileWriter() { Discard(); }

ssize_t QTV_SafeFileWriter::WriteOut(void* cookie, const char* data, size_t size) {
  auto* writer = static_cast<QTV_SafeFileWriter*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(writer->fd_, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (writer->writeError_ == 0) writer->writeError_ = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  // Short of `size` the stream counts the write as failed.
  return static_cast<ssize_t>(done);
}

int QTV_SafeFileWriter::SeekIn(void* cookie, off64_t* position, int whence) {
  const off64_t at = lseek64(static_cast<QTV_SafeFileWriter*>(cookie)->fd_, *position, whence);
  if (at < 0) return -1;
  *position = at;
  return 0;
}

void QTV_SafeFileWriter::Fail(const char* what, int error) {
  if (!error_.empty()) return;
  error_ = std::string(what) + ": " + std::strerror(error);
}

void QTV_SafeFileWriter::Discard() {
  if (file_) {
    // What the stream still holds goes nowhere: the file is removed.
    __fpurge(file_);
    fclose(file_);
    file_ = nullptr;
  }
  buffer_.reset();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  ReleaseLock();
}

void QTV_SafeFileWriter::ReleaseLock() {
  QTV_UnregisterWriteInProgress(slot_);
  slot_ = -1;
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  // The file is renamed or removed by now: its entry goes last.
  if (!entry_.empty()) ClearEntry(entry_);
  entry_.clear();
}

bool QTV_SafeFileWriter::Flush() {
  if (!file_) {
    if (error_.empty()) Fail("the file was already written", EINVAL);
    return false;
  }
  // A stream error stays set after a failed write: any write that went wrong counts.
  if (fflush(file_) == 0 && !ferror(file_)) return true;
  Fail("a write failed", writeError_ ? writeError_ : EIO);
  return false;
}

void QTV_SafeFileWriter::Abandon(int error) {
  if (error_.empty()) error_ = error ? std::string("a write failed: ") + std::strerror(error) : "a write failed";
  Discard();
}

bool QTV_SafeFileWriter::Commit() {
  if (!Flush()) {
    Discard();
    return false;
  }
  if (fsync(fd_) != 0) Fail("the data could not be stored", errno);
  // The new file takes over the permissions of the one it replaces.
  struct stat old;
  if (error_.empty() && stat(target_.c_str(), &old) == 0) fchmod(fd_, old.st_mode & 07777);
  fclose(file_);
  file_ = nullptr;
  buffer_.reset();
  const int closed = close(fd_);
  fd_ = -1;
  if (error_.empty() && closed != 0) Fail("the file could not be closed", errno);
  if (error_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
    Fail("the new file could not replace the old one", errno);
  if (!error_.empty()) {
    Discard();
    return false;
  }
  temporary_.clear();
  ReleaseLock();
  // The rename itself reaches the disk with the folder.
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

bool QTV_WriteWholeFileSafely(const char* path, const void* data, size_t size, std::string* error) {
  QTV_SafeFileWriter writer(path);
  bool ok = writer.File() != nullptr;
  if (ok && size > 0 && fwrite(data, 1, size, writer.File()) != size) ok = false;
  ok = writer.Commit() && ok;
  if (error) *error = writer.Error();
  return ok;
}
