// Pack-file entries. A pack is outside input: every name and size is checked
// before it is used, and a bad entry ends the unpacking with a reason.
#include "files/QTV_PackedFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/QTV_FileHandling.h"

bool QTV_FilePtr::OpenRead(const char* path) {
  Close();
  file_ = QTV_fopen(path, "rb");
  return file_ != nullptr;
}

void QTV_FilePtr::Close() {
  if (file_) QTV_fclose(file_);
  file_ = nullptr;
}

namespace {

bool Fail(QTV_String* error, const char* format, QTV_PRINTF_PARAMS) {
  if (error) *error = QTV_String::Format(format, QTV_PRINTF_ARGS);
  return false;
}

// Anything at the path counts, dangling links included, so that a new entry
// is never written through a link.
bool PathTaken(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The name stays inside the folder it is unpacked to: not absolute and
// without ".." components ('/' and '\' both count as separators).
bool NameStaysInFolder(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*p == 0) return true;
      component = p + 1;
    }
  }
}

// Bytes between the current position and the end of the file; -1 when unknown.
int64_t BytesLeft(FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const off_t position = ftello(file);
  if (position < 0) return -1;
  return static_cast<int64_t>(st.st_size) - position;
}

}  // namespace

bool QTV_ExtractNextPackedFile(QTV_FilePtr* pack, const char* prefix, char* name, char* path, QTV_String* error,
                               int* writeError) {
  name[0] = 0;
  path[0] = 0;
  if (error) *error = "";
  if (writeError) *writeError = 0;
  const auto failedWrite = [writeError](int number) {
    if (writeError) *writeError = number ? number : EIO;
  };
  FILE* in = pack ? pack->GetFile() : nullptr;
  if (!in) return Fail(error, "No pack file is open");
  const int first = getc(in);
  if (first == EOF) return false;  // the end of the pack
  ungetc(first, in);

  // The name.
  char nameBytes[kPackedFileNameSize];
  const size_t nameRead = fread(nameBytes, 1, sizeof(nameBytes), in);
  if (nameRead < sizeof(nameBytes))
    return Fail(error, "Pack entry name cut short: %d of %d bytes", static_cast<int>(nameRead), kPackedFileNameSize);
  if (!memchr(nameBytes, 0, sizeof(nameBytes))) return Fail(error, "Pack entry name without an end");
  strcpy(name, nameBytes);
  if (!NameStaysInFolder(name)) return Fail(error, "Pack entry name \"%s\" leaves the folder", name);

  // The size, checked against what the pack still holds.
  unsigned char sizeBytes[4];
  if (fread(sizeBytes, 1, 4, in) < 4) return Fail(error, "Pack entry \"%s\" has no size", name);
  const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(sizeBytes[0]) | static_cast<uint32_t>(sizeBytes[1]) << 8 |
                                            static_cast<uint32_t>(sizeBytes[2]) << 16 |
                                            static_cast<uint32_t>(sizeBytes[3]) << 24);
  if (size < 0) return Fail(error, "Pack entry \"%s\" has a negative size %d", name, size);
  const int64_t left = BytesLeft(in);
  if (left >= 0 && size > left)
    return Fail(error, "Pack entry \"%s\" claims %d bytes but the pack holds %d more", name, size,
                static_cast<long long>(left));

  // The first free numbered path.
  const size_t prefixLength = strlen(prefix);
  if (prefixLength + strlen(name) + 11 >= static_cast<size_t>(QTV_String::kCapacity))
    return Fail(error, "Pack entry \"%s\" gives a path that is too long", name);
  // The file is created exclusively ("x"): a name that appears between the
  // look and the open, or a link planted there, moves on to the next number.
  FILE* out = nullptr;
  for (int number = 0;; ++number) {
    snprintf(path, QTV_String::kCapacity, "%s%d%s", prefix, number, name);
    if (!PathTaken(path)) {
      out = QTV_fopen(path, "wbx");
      if (out) break;
      if (errno != EEXIST) {
        failedWrite(errno);
        return Fail(error, "Cannot create %s", path);
      }
    }
    if (number == 0x7fffffff) return Fail(error, "No free name for pack entry \"%s\"", name);
  }
  char buffer[65536];
  int64_t copied = 0;
  while (copied < size) {
    const int64_t want = size - copied < static_cast<int64_t>(sizeof(buffer)) ? size - copied : sizeof(buffer);
    const size_t got = fread(buffer, 1, static_cast<size_t>(want), in);
    if (got > 0 && fwrite(buffer, 1, got, out) != got) {
      failedWrite(errno);
      QTV_fclose(out);
      remove(path);  // made by this call: a cut copy is no use to anyone
      return Fail(error, "Cannot write %s", path);
    }
    copied += static_cast<int64_t>(got);
    if (static_cast<int64_t>(got) < want) break;
  }
  const bool closed = QTV_fclose(out) == 0;
  const int closeError = errno;
  if (copied < size)
    return Fail(error, "Pack entry \"%s\" ends after %d of %d bytes", name, static_cast<long long>(copied), size);
  if (!closed) {
    failedWrite(closeError);
    remove(path);
    return Fail(error, "Cannot write %s", path);
  }
  return true;
}
