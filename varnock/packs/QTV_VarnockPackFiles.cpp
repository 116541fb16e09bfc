// Pack members are looked up by file name: the pack writer puts every member
// at the root, and a configuration found in a member folder names its files
// the same way. The copy of a member is cut off at the reader's limit, so a
// hostile pack cannot make a reader unpack more than it could ever use.
#include "packs/QTV_VarnockPackFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/QTV_Lifetime.h"
#include "base/String_Functions.h"
#include "files/QTV_ChunkedRead.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_Zip.h"
#include "manager/QTV_IOPaths.h"

namespace {

// The index of the first readable file member named `fileName`, or -1.
long FindMember(QTV_ZipReader& reader, const std::string& fileName) {
  const auto& entries = reader.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.IsFolder() || !QTV_IsSafePackMemberName(entry.name.c_str())) continue;
    // Folders inside the pack and letter case do not count: "A/Rules.txt" answers to "rules.txt".
    // If two folders hold the same name, the first entry in archive order is taken.
    if (StrCmpNoCase(qtv_io::FileNamePart(entry.name).c_str(), fileName.c_str()) != 0) continue;
    return static_cast<long>(i);
  }
  return -1;
}

// False sends the callers on to treat the path as an ordinary file, or to give up. On success the
// folder part inside the pack is dropped, which suits FindMember.
bool SplitPackPath(const char* path, std::string& archive, std::string& fileName) {
  std::string entry;
  if (!path || !QTV_ZipAliasManager::Instance().SplitZipPath(path, archive, entry)) return false;
  fileName = qtv_io::FileNamePart(entry);
  return !fileName.empty();
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked for: if 4096 of 10000 go out, the loop comes round
    // again for the remaining 5904.
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool QTV_IsSafePackMemberName(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  if (strlen(name) > 1 && name[1] == ':') return false;  // a drive letter
  const char* part = name;
  while (true) {
    size_t length = strcspn(part, "/\\");
    // Only a part that is exactly two dots is refused: "a/../b" fails, while "a..b" and "..."
    // pass. Both separators are honoured, whichever the archive uses.
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (!part[length]) break;
    part += length + 1;
  }
  return true;
}

namespace {

// Extracts the member into a new temporary file; answers its descriptor
// (at the start) and path, or -1 with `why` telling what stood in the way.
int ExtractMember(const std::string& archive, const std::string& fileName, uint64_t limit, const char* extension,
                  std::string& copyPath, std::string& why) {
  QTV_ZipReader reader;
  if (!reader.Open(archive.c_str())) {
    why = "the pack " + archive + " cannot be read: " + reader.Error();
    return -1;
  }
  long index = FindMember(reader, fileName);
  if (index < 0) {
    why = "the file is missing";
    return -1;
  }
  if (!reader.CanReadEntry(static_cast<size_t>(index))) {
    why = reader.Error();
    return -1;
  }
  const uint64_t size = reader.Entries()[static_cast<size_t>(index)].uncompressedSize;
  // The size the archive declares is checked first, so an oversized member is turned down before a
  // temporary file is made.
  if (size > limit) {
    why = "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " it may";
    return -1;
  }
  int fd = -1;
  // Cleared so that an error left by an earlier call is not reported as the reason; if it is still
  // 0 afterwards, the text of EIO stands in.
  errno = 0;
  if (!QTV_CreateTempFile(extension, copyPath, &fd)) {
    why = std::string("no temporary copy of it can be made: ") + std::strerror(errno ? errno : EIO);
    return -1;
  }
  uint64_t written = 0;
  bool full = false, copied = true;
  bool ok = reader.ReadEntry(static_cast<size_t>(index), [&](const unsigned char* data, size_t size) {
    written += size;
    // The declared size may differ from what really unpacks, so the bytes are counted too. With a
    // limit of 1000 and blocks of 600, the second block brings the count to 1200 and is not
    // written.
    full = written > limit;
    copied = !full && WriteAll(fd, data, size);
    return copied;
  });
  // Writing left the position at the end of the copy; without the seek a reader would find
  // nothing.
  if (!ok || lseek(fd, 0, SEEK_SET) != 0) {
    // The limit is asked about first, because exceeding it also sets copied to false and would
    // otherwise pass for a write error.
    why = full ? "it unpacks to more than the " + std::to_string(limit) + " bytes it may hold"
          : !copied ? "no temporary copy of it can be made: " + std::string(std::strerror(errno ? errno : EIO))
                    : reader.Error();
    close(fd);
    unlink(copyPath.c_str());
    return -1;
  }
  return fd;
}

}  // namespace

FILE* QTV_VarnockOpenFile(const char* path, const char* mode, uint64_t limit, std::string* why) {
  std::string reason;
  // With a stand-by text to write to, the code below need not ask whether the caller wants the
  // reason.
  if (!why) why = &reason;
  why->clear();
  if (!path || !*path || !mode) {
    *why = "no file name";
    return nullptr;
  }
  std::string archive, fileName;
  if (!SplitPackPath(path, archive, fileName)) {
    errno = 0;
    FILE* file = QTV_fopen(path, mode);
    if (!file) *why = errno == ENOENT ? "the file is missing" : std::strerror(errno ? errno : EIO);
    return file;
  }
  std::string copyPath;
  int fd = ExtractMember(archive, fileName, limit, "tmp", copyPath, *why);
  if (fd < 0) return nullptr;
  // Only the 'b' of the mode matters for a pack member: the stream is on a copy and is opened for
  // reading whatever else was asked.
  FILE* file = fdopen(fd, strchr(mode, 'b') ? "rb" : "r");
  if (!file) {
    *why = std::strerror(errno ? errno : EIO);
    close(fd);
    unlink(copyPath.c_str());
    return nullptr;
  }
  QTV_RegisterTempFile(file, copyPath.c_str());
  return file;
}

bool QTV_VarnockExtractToTempFile(const char* path, uint64_t limit, const char* extension, std::string& copyPath) {
  copyPath.clear();
  std::string archive, fileName, why;
  if (!SplitPackPath(path, archive, fileName)) return false;
  int fd = ExtractMember(archive, fileName, limit, extension, copyPath, why);
  if (fd < 0) return false;
  // Only the descriptor is closed. The copy stays on disk under copyPath, and nothing here deletes
  // it; go by the return value, as copyPath can also hold a name after a failure.
  close(fd);
  return true;
}

bool QTV_VarnockFileSize(const char* path, uint64_t& size) {
  size = 0;
  std::string archive, fileName;
  if (!SplitPackPath(path, archive, fileName)) {
    struct stat info;
    // A folder or device is not a file here and gives false, with size left at 0.
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
  }
  QTV_ZipReader reader;
  if (!reader.Open(archive.c_str())) return false;
  long index = FindMember(reader, fileName);
  if (index < 0) return false;
  // This is the size the archive declares; nothing is unpacked to confirm it.
  size = reader.Entries()[static_cast<size_t>(index)].uncompressedSize;
  return true;
}

bool QTV_VarnockFileExists(const char* path, uint64_t limit) {
  uint64_t size = 0;
  // A file over the limit counts as absent: with a limit of 1000, 1000 bytes give true and 1001
  // give false.
  return QTV_VarnockFileSize(path, size) && size <= limit;
}
