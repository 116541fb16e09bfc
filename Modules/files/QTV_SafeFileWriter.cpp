// Whole-file writes through a temporary file and a rename; see QTV_SafeFileWriter.h.
#include "files/QTV_SafeFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/QTV_Signals.h"

namespace {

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

}  // namespace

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
  // Created exclusively under a fresh name beside the target, so that the
  // rename stays within one file system and nothing else is written through.
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target_ + ".new-";
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + random() % 26);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail("cannot create a temporary file beside it", errno);
      return;
    }
    // The lock marks the file as a write under way until it is renamed or
    // removed (a start removes only unlocked ones); it lives on a descriptor
    // of its own, which the stream's close leaves open.
    lockFd_ = dup(fd);
    if (lockFd_ >= 0) flock(lockFd_, LOCK_EX | LOCK_NB);
    file_ = fdopen(fd, "w");
    if (!file_) {
      const int error = errno;
      close(fd);
      unlink(name.c_str());
      ReleaseLock();
      Fail("cannot create a temporary file beside it", error);
      return;
    }
    temporary_ = name;
    // A termination signal removes it too.
    slot_ = QTV_RegisterWriteInProgress(temporary_.c_str());
    return;
  }
  Fail("cannot create a temporary file beside it", EEXIST);
}

QTV_SafeFileWriter::~QTV_SafeFileWriter() { Discard(); }

void QTV_SafeFileWriter::Fail(const char* what, int error) {
  if (!error_.empty()) return;
  error_ = std::string(what) + ": " + std::strerror(error);
}

void QTV_SafeFileWriter::Discard() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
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
}

bool QTV_SafeFileWriter::Commit() {
  if (!file_) {
    if (error_.empty()) Fail("the file was already written", EINVAL);
    Discard();
    return false;
  }
  const int fd = fileno(file_);
  // A stream error stays set after a failed write: any write that went wrong counts.
  const bool hadError = ferror(file_) != 0;
  if (hadError) Fail("a write failed", errno ? errno : EIO);
  if (!hadError && fflush(file_) != 0) Fail("a write failed", errno);
  if (error_.empty() && fsync(fd) != 0) Fail("the data could not be stored", errno);
  // The new file takes over the permissions of the one it replaces.
  struct stat old;
  if (error_.empty() && stat(target_.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  const int closed = fclose(file_);
  file_ = nullptr;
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
