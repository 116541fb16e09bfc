// File access and zip packs.
//
// A read of "<folder>/Pack.zip/inner/name" that finds no plain file extracts
// the entry into a new file of the private temporary folder, opens that copy
// and records it with the temporary-file tracker, which deletes it when the
// handle is closed. Copies are created with O_EXCL under random names in a
// 0700 folder, so nothing else can be made to receive or read the data.
#include "files/QTV_FileHandling.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"
#include "files/QTV_PathResolver.h"
#include "files/QTV_Zip.h"
#include "base/String_Functions.h"

namespace {

// ---- Log lines of the file layer ----

void WriteToStandardError(const char* text) { fprintf(stderr, "%s\n", text); }

std::atomic<void (*)(const char*)> gLogHandler{&WriteToStandardError};

void LogLine(const std::string& text) { gLogHandler.load()(text.c_str()); }

// ---- Texts ----

bool EqualNoCase(const std::string& a, const std::string& b) { return StrCmpNoCase(a.c_str(), b.c_str()) == 0; }

// An entry name that stays inside the folder it is unpacked into: relative and
// without a ".." part (either separator counts).
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// ---- Temporary folder and files ----

// The private temporary folder of QTV_OS, opened and checked through its
// descriptor (a real folder of this user, closed to everyone else), so that the
// files made in it cannot be redirected. Answers the descriptor, or -1.
int OpenPrivateTempFolder(std::string& folder) {
  QTV_String path;
  if (!QTV_OS::GetTempFolder(path)) return -1;
  folder = path.GetData();
  std::string bare = folder;  // without the trailing '/', which would make open follow a link
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  int dirFd = open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return -1;
  struct stat st;
  if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(dirFd);
    return -1;
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return dirFd;
}

void RandomCapitals(char* out, int count) {
  unsigned char bytes[16];
  if (getrandom(bytes, static_cast<size_t>(count), 0) != count) {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(generator());
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<char>('A' + bytes[i] % 26);
}

// ---- Extraction ----

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OpenArchive(QTV_ZipReader& reader, const char* archivePath) {
  if (reader.Open(archivePath)) return true;
  std::string resolved;
  return QTV_ResolvePath(archivePath, resolved) && resolved != archivePath && reader.Open(resolved.c_str());
}

// Writes the entry to `destinationFd` when it is open, else to a file created at
// `destinationPath` (removed again when the entry cannot be written whole).
bool ExtractEntry(const char* archivePath, const char* entryName, const char* destinationPath, int destinationFd) {
  if (!archivePath || !entryName) return false;
  std::string wanted = entryName;
  if (!IsSafeEntryName(wanted)) {
    if (!wanted.empty()) LogLine("Refused zip entry name '" + wanted + "'.");
    return false;
  }
  QTV_ZipReader reader;
  if (!OpenArchive(reader, archivePath)) return false;

  const auto& entries = reader.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsFolder()) continue;
    if (!reader.CanReadEntry(i)) {
      LogLine("Can not read zip entry '" + entries[i].name + "'.");
      return false;
    }
    std::string native = entries[i].name;  // archives made on Windows may use '\'
    for (char& c : native)
      if (c == '\\') c = '/';
    if (!EqualNoCase(native, wanted)) continue;

    int fd = destinationFd;
    if (fd < 0) {
      if (!destinationPath || !*destinationPath ||
          (fd = open(destinationPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0) {
        LogLine("Can not create file '" + entries[i].name + "'.");
        return false;
      }
    }
    bool ok = reader.ReadEntry(i, [fd](const unsigned char* data, size_t size) { return WriteAll(fd, data, size); });
    if (!ok) LogLine("Can not read zip entry '" + entries[i].name + "'.");
    if (fd != destinationFd) {
      if (close(fd) != 0) ok = false;
      if (!ok) unlink(destinationPath);
    }
    return ok;
  }
  return false;
}

// Extracts the pack entry named by `path` into a new temporary copy. Answers the
// copy's descriptor (positioned at its start) and path, or -1.
int ExtractToTempCopy(const char* path, std::string& copyPath) {
  std::string archive, entry;
  if (!QTV_ZipAliasManager::Instance().SplitZipPath(path, archive, entry)) return -1;
  int fd = -1;
  if (!QTV_CreateTempFile("tmp", copyPath, &fd)) return -1;
  if (!ExtractEntry(archive.c_str(), entry.c_str(), nullptr, fd) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    unlink(copyPath.c_str());
    return -1;
  }
  return fd;
}

// The caller's mode for the C run time, with close-on-exec added ('e' before any ",ccs=").
std::string RuntimeMode(const char* mode) {
  std::string m(mode, strnlen(mode, 99));
  size_t comma = m.find(',');
  std::string flags = m.substr(0, comma);
  if (flags.find('e') == std::string::npos) m.insert(comma == std::string::npos ? m.size() : comma, "e");
  return m;
}

// fopen that, like the Windows run time, does not hand out reading handles on folders.
FILE* OpenPlain(const char* path, const std::string& mode) {
  FILE* f = fopen(path, mode.c_str());
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

// Built before main so that the alias map exists from the start.
[[maybe_unused]] QTV_ZipAliasManager& gZipAliasManager = QTV_ZipAliasManager::Instance();

}  // namespace

// ---- Zip alias manager ----

bool QTV_ZipAliasManager::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return StrCmpNoCase(a.c_str(), b.c_str()) < 0;
}

QTV_ZipAliasManager::QTV_ZipAliasManager() { extensions_["zip"] = "zip"; }

QTV_ZipAliasManager& QTV_ZipAliasManager::Instance() {
  static QTV_ZipAliasManager instance;
  return instance;
}

void QTV_ZipAliasManager::AddExtension(const char* extension) {
  if (!extension || !*extension) return;
  std::lock_guard<std::mutex> guard(lock_);
  extensions_[extension] = extension;
}

const char* QTV_ZipAliasManager::FindPackEnd(const char* path) const {
  if (!path) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [key, extension] : extensions_) {
    std::string marker = "." + extension + "/";
    if (const char* at = StrStrNoCase(path, marker.c_str())) return at + marker.size() - 1;
  }
  return nullptr;
}

int QTV_ZipAliasManager::ExtensionCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(extensions_.size());
}

bool QTV_ZipAliasManager::IsInsideZip(const char* path) const { return FindPackEnd(path) != nullptr; }

bool QTV_ZipAliasManager::SplitZipPath(const char* path, std::string& archivePath, std::string& entryName) const {
  archivePath.clear();
  entryName.clear();
  const char* slash = FindPackEnd(path);
  if (!slash) return false;
  archivePath.assign(path, static_cast<size_t>(slash - path));
  entryName = slash + 1;
  return true;
}

// ---- Free functions ----

FILE* QTV_fopen(const char* path, const char* mode) {
  if (!mode || !*mode) QTV_ThrowError("invalid ( blank ) mode in QTV_fopen()");
  if (!path || !*path) return nullptr;
  std::string runtimeMode = RuntimeMode(mode);
  if (FILE* f = OpenPlain(path, runtimeMode)) return f;
  if (mode[0] != 'r' && mode[0] != 'R') return nullptr;

  // Content made on Windows names its files without regard to case.
  std::string resolved;
  if (QTV_ResolvePath(path, resolved) && resolved != path)
    if (FILE* f = OpenPlain(resolved.c_str(), runtimeMode)) return f;

  std::string copyPath;
  int fd = ExtractToTempCopy(path, copyPath);
  if (fd < 0) return nullptr;
  runtimeMode[0] = 'r';  // "R" is a reading mode too
  FILE* f = fdopen(fd, runtimeMode.c_str());
  if (!f) {
    close(fd);
    unlink(copyPath.c_str());
    return nullptr;
  }
  QTV_RegisterTempFile(f, copyPath.c_str());
  return f;
}

int QTV_fclose(FILE* file) {
  if (!file) return EOF;
  // The copy goes first: once closed, the handle's address may be handed to
  // another open at once, whose copy must not be taken for this one.
  QTV_ForgetTempFile(file);
  return fclose(file);
}

int QTV_fprintf(FILE* file, const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  if (!file) return -1;
  QTV_String text;
  int count = text.Printf(QTV_String(format), QTV_PRINTF_ARGS);
  fprintf(file, "%s", text.GetData());
  return count;
}

bool QTV_DirectoryExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool QTV_PathExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

bool QTV_CreateFolder(const char* path, bool withParents) {
  if (!path || !*path) return false;
  const char* lastSlash = strrchr(path, '/');
  if (!lastSlash) return false;
  std::string folder(path, static_cast<size_t>(lastSlash - path));
  if (folder.empty()) return withParents;  // the root folder always exists
  if (!withParents) return mkdir(folder.c_str(), 0777) == 0;
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
    std::string part = folder.substr(0, at);
    if (!QTV_DirectoryExists(part.c_str()) && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return QTV_DirectoryExists(folder.c_str());
}

bool QTV_IsPathInsideZip(const char* path) { return QTV_ZipAliasManager::Instance().IsInsideZip(path); }

void QTV_AddZipExtension(const char* extension) { QTV_ZipAliasManager::Instance().AddExtension(extension); }

QTV_String QTV_ExtractZipPathToTempFile(const char* path) {
  std::string copyPath;
  int fd = path ? ExtractToTempCopy(path, copyPath) : -1;
  if (fd < 0) return QTV_String("");
  close(fd);
  return QTV_String(copyPath);
}

bool ExtractSingleFileFromZipFile(const char* archivePath, const char* entryName, const char* destinationPath) {
  return ExtractEntry(archivePath, entryName, destinationPath, -1);
}

bool QTV_CreateTempFile(const char* extension, std::string& path, int* fd) {
  if (!extension || strchr(extension, '/') || strlen(extension) > 32) return false;
  std::string folder;
  int dirFd = OpenPrivateTempFolder(folder);
  if (dirFd < 0) return false;
  int fileFd = -1;
  std::string name;
  for (int attempt = 0; attempt < 100 && fileFd < 0; ++attempt) {
    char letters[10];
    RandomCapitals(letters, 10);
    name = std::string(letters, 10) + "." + extension;
    fileFd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fileFd < 0 && errno != EEXIST) break;
  }
  close(dirFd);
  if (fileFd < 0) return false;
  path = folder + name;
  if (fd) *fd = fileFd;
  else close(fileFd);
  return true;
}

std::u16string QTV_UTF8ToWide(const char* text, int length) {
  std::u16string out;
  if (!text) return out;
  size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

void QTV_SetFileLogHandler(void (*handler)(const char* text)) {
  gLogHandler.store(handler ? handler : &WriteToStandardError);
}
