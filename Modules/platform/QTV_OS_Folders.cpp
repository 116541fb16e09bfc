// QTV_OS: the program folder and its installation marker, the user's folders
// (XDG settings and documents folders, private temporary folders), the
// command-line argument list and the single-instance guard.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "files/QTV_PathResolver.h"
#include "base/QTV_Trace.h"

namespace {

struct FolderState {
  std::mutex lock;  // guards programName, tempFallbacks and heldGuards
  std::string programName = "Ternvale";
  QTV_String programFolder;
  std::atomic<bool> dataFolderFound{false};
  int argumentCount = 0;
  char** arguments = nullptr;
  std::map<std::string, std::string> tempFallbacks;  // base folder -> private folder made by mkdtemp
  // Guards this process holds, by their name's settings-folder path: the
  // locked descriptor and the lock file it was opened from (settings or fallback).
  struct HeldGuard {
    int fd = -1;
    std::string lockPath;
  };
  std::map<std::string, HeldGuard> heldGuards;
  // A guard's lock file was there, unlocked, when this process took it.
  bool guardLeftBehind = false;
};

FolderState& F() {
  static FolderState* state = new FolderState;
  return *state;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// An environment variable that holds an absolute path, else empty.
std::string AbsoluteEnv(const char* name) {
  const char* value = getenv(name);
  if (!value || value[0] != '/') return std::string();
  return value;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  if (passwd* pw = getpwuid(getuid())) {
    if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  }
  return "/tmp";
}

std::string ConfigBase() {
  std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() + "/.config";
  return WithSlash(base);
}

// Creates the folder and its missing parents (new folders private to the user).
bool CreateFolderWithParents(const std::string& path) {
  if (IsFolder(path)) return true;
  std::string partial;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos + 1);
    partial = path.substr(0, slash == std::string::npos ? path.size() : slash);
    if (!partial.empty() && !IsFolder(partial) && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    pos = slash;
  }
  return IsFolder(path);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
std::string DocumentsFromUserDirs() {
  std::string file = ConfigBase() + "user-dirs.dirs";
  FILE* f = fopen(file.c_str(), "re");
  if (!f) return std::string();
  std::string result;
  char line[1024];
  while (fgets(line, sizeof(line), f)) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    const char key[] = "XDG_DOCUMENTS_DIR=";
    if (strncmp(p, key, sizeof(key) - 1) != 0) continue;
    p += sizeof(key) - 1;
    if (*p != '"') continue;
    ++p;
    const char* end = strchr(p, '"');
    if (!end) continue;
    std::string value(p, end);
    if (value.rfind("$HOME", 0) == 0) {
      value = HomeFolder() + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    result = value;
  }
  fclose(f);
  return result;
}

// An explicit XDG_DOCUMENTS_DIR is taken as given (when it is missing, writing there fails and
// is reported); the entry of user-dirs.dirs is often stale and counts only when it exists.
std::string DocumentsFolder() {
  std::string folder = AbsoluteEnv("XDG_DOCUMENTS_DIR");
  if (!folder.empty()) return WithSlash(folder);
  folder = DocumentsFromUserDirs();
  if (IsFolder(folder)) return WithSlash(folder);
  return WithSlash(HomeFolder());
}

// A folder of ours only: a real folder (no link), owned by this user, closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// "<base>/Ternvale-<uid>/", made with mode 0700. When that name is taken by someone else (or is
// a link), a fresh folder from mkdtemp serves for the rest of the run.
bool PrivateFolderUnder(const std::string& base, std::string& out) {
  std::string root = base.empty() ? std::string("/tmp") : base;
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string folder = root + "/Ternvale-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(folder)) {
      out = folder + "/";
      return true;
    }
  }
  FolderState& f = F();
  std::lock_guard<std::mutex> lock(f.lock);
  auto known = f.tempFallbacks.find(root);
  if (known != f.tempFallbacks.end() && IsPrivateFolder(known->second)) {
    out = known->second + "/";
    return true;
  }
  std::string pattern = folder + "-XXXXXX";
  if (mkdtemp(pattern.data())) {
    f.tempFallbacks[root] = pattern;
    out = pattern + "/";
    return true;
  }
  out = root + "/";
  return false;
}

std::string TempBase() {
  std::string base = AbsoluteEnv("TMPDIR");
  return IsFolder(base) ? base : std::string("/tmp");
}

bool CopyToBuffer(char* buffer, const std::string& text) {
  if (!buffer) return false;
  size_t n = text.size() > QTV_String::kMaxLength ? QTV_String::kMaxLength : text.size();
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n == text.size();
}

char* DuplicateText(const char* text) {
  size_t n = strlen(text);
  char* copy = static_cast<char*>(QTV_Malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// ---- Program name and folder ----

void QTV_OS::SetProgramName(const char* name) {
  if (!name || !*name || strchr(name, '/')) return;
  std::lock_guard<std::mutex> lock(F().lock);
  F().programName = name;
}

QTV_String QTV_OS::GetProgramName() {
  std::lock_guard<std::mutex> lock(F().lock);
  return QTV_String(F().programName);
}

void QTV_OS::InitializeFolders(int argc, const char* const* argv) {
  FindDataFolder(F().programFolder);
  int count = 0;
  BuildArgumentList(argc, argv, count);
}

void QTV_OS::FindDataFolder(QTV_String& folder) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  exe[n > 0 ? n : 0] = 0;
  FindDataFolderFrom(exe, folder);
}

void QTV_OS::FindDataFolderFrom(const char* executablePath, QTV_String& folder) {
  QTV_CHECKPOINT();
  std::string path = executablePath ? executablePath : "";
  size_t slash = path.rfind('/');
  std::string programFolder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  folder.AssignStdString(programFolder);
  F().dataFolderFound = false;

  QTV_CHECKPOINT();
  // The marker's folder is spelt "Data" and "data" by the content: look it up without case.
  std::string anchor = programFolder + "Data/anchor.dat";
  std::string stored;
  bool exists = QTV_ResolvePath(anchor, stored) && IsFile(stored);
  if (exists) anchor = stored;
  QTV_LogLocation("Looking for anchor file", 0, 1);
  QTV_LogLocation(anchor.c_str(), exists ? 1 : 0, 1);
  QTV_LogLocation(exists ? "FileExists succeeded" : "FileExists failed", 0, 1);
  F().dataFolderFound = exists;
  QTV_CHECKPOINT();
  QTV_CHECKPOINT();
}

bool QTV_OS::WasDataFolderFound() { return F().dataFolderFound; }

const QTV_String& QTV_OS::GetProgramFolder() { return F().programFolder; }

QTV_String QTV_OS::GetDataFolder() {
  std::string folder = std::string(F().programFolder.GetData()) + "Data/";
  return QTV_String(QTV_ResolvePathOrKeep(folder));
}

bool QTV_OS::CheckInstallation() {
  if (WasDataFolderFound()) return true;
  ShowError(
      "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
      "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that you "
      "did not create a shortcut by accident )");
  return false;
}

// ---- User folders ----

bool QTV_OS::GetSettingsFolder(QTV_String& out, const QTV_String& subFolder) {
  std::string folder = ConfigBase();
  if (subFolder.Length() > 0) {
    folder += subFolder.GetData();
    folder = WithSlash(folder);
    CreateFolderWithParents(folder);
  }
  out.AssignStdString(folder);
  return true;
}

bool QTV_OS::GetProgramSettingsFolder(QTV_String& out) { return GetSettingsFolder(out, GetProgramName()); }

bool QTV_OS::GetDocumentsFolder(char* buffer) {
  CopyToBuffer(buffer, DocumentsFolder());
  return true;
}

bool QTV_OS::GetDocumentsFolder(QTV_String& out) {
  out.AssignStdString(DocumentsFolder());
  return true;
}

bool QTV_OS::GetTempFolder(char* buffer) {
  std::string folder;
  bool ok = PrivateFolderUnder(TempBase(), folder);
  CopyToBuffer(buffer, folder);
  return ok;
}

bool QTV_OS::GetTempFolder(QTV_String& out) {
  std::string folder;
  bool ok = PrivateFolderUnder(TempBase(), folder);
  out.AssignStdString(folder);
  return ok;
}

bool QTV_OS::GetLargeTempFolder(QTV_String& out) {
  std::string folder;
  if (IsFolder("/var/tmp") && PrivateFolderUnder("/var/tmp", folder)) {
    out.AssignStdString(folder);
    return true;
  }
  return GetTempFolder(out);
}

// ---- Arguments ----

char** QTV_OS::BuildArgumentList(int argc, const char* const* argv, int& count) {
  ReleaseArgumentList();
  FolderState& f = F();
  count = argv ? argc : 0;
  if (count <= 0) {
    count = 0;
    return nullptr;
  }
  char** list = static_cast<char**>(QTV_Malloc(sizeof(char*) * static_cast<uint64_t>(count)));
  if (!list) {
    count = 0;
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    const char* text = argv[i] ? argv[i] : "";
    char corrected[QTV_String::kCapacity];
    std::string resolved;
    // The program path is never touched; an argument naming an existing file (found without
    // regard to case) takes the names as stored.
    if (i >= 1 && QTV_ResolvePath(text, resolved) && IsFile(resolved) && CorrectFileNameCase(corrected, text)) {
      list[i] = DuplicateText(corrected);
    } else {
      list[i] = DuplicateText(text);
    }
  }
  f.arguments = list;
  f.argumentCount = count;
  return list;
}

int QTV_OS::GetArgumentCount() { return F().argumentCount; }

const char* QTV_OS::GetArgument(int index) {
  FolderState& f = F();
  if (index < 0 || index >= f.argumentCount || !f.arguments) return nullptr;
  return f.arguments[index] ? f.arguments[index] : "";
}

void QTV_OS::ReleaseArgumentList() {
  FolderState& f = F();
  if (f.arguments) {
    for (int i = 0; i < f.argumentCount; ++i) QTV_Free(f.arguments[i]);
    QTV_Free(f.arguments);
  }
  f.arguments = nullptr;
  f.argumentCount = 0;
}

bool QTV_OS::CorrectFileNameCase(char* out, const char* path) {
  if (!out || !path || !*path) return false;
  std::string resolved;
  if (!QTV_ResolvePath(path, resolved) || resolved.size() > QTV_String::kMaxLength) return false;
  CopyToBuffer(out, resolved);
  return true;
}

// ---- Single instance ----

namespace {

// The lock file for the guard, opened for locking; -1 when it cannot be had. An
// existing lock file in a folder we may not write is still opened (for reading).
int OpenGuardFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd;
}

// Whether the descriptor is still the file at `path`: the holder that ends
// removes its lock file while it holds the lock, so a copy that opened the
// file just before must not keep a lock on a file nobody else can find.
bool IsStillAtPath(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

enum class GuardLock { Taken, HeldElsewhere, NoFile };

// Opens and locks the guard file at `path`. The lock decides alone: a file
// left by a copy that ended (crashed, killed, or of another program that
// wrote a process id into it) holds no lock and is taken over.
GuardLock LockGuardFile(const std::string& path, int& fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = OpenGuardFile(path);
    if (fd < 0) return GuardLock::NoFile;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      fd = -1;
      return GuardLock::HeldElsewhere;
    }
    if (IsStillAtPath(fd, path)) return GuardLock::Taken;
    // Removed by its ending holder between our open and our lock: open it anew.
    close(fd);
    fd = -1;
  }
  return GuardLock::NoFile;
}

// A folder that only this user can enter, checked without changing it.
bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Where the guard's lock goes when the settings folder cannot hold it: the
// user's private runtime folder, else the private temporary folder. Empty when neither.
std::string GuardFallbackFolder() {
  const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsOwnPrivateFolder(runtime)) return WithSlash(runtime);
  std::string temp;
  if (PrivateFolderUnder(TempBase(), temp)) return temp;
  return std::string();
}

// The fallback lock's name carries the program's name, the user id and a hash of the
// settings folder, so that it guards exactly what the lock in that folder would.
std::string GuardFallbackName(const char* name, const std::string& settingsFolder) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : settingsFolder) hash = (hash ^ c) * 1099511628211ull;
  char text[32];
  snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return std::string(name) + "-" + std::to_string(geteuid()) + "-" + text + "_RUNNING";
}

}  // namespace

bool QTV_OS::AcquireSingleInstanceGuard(const char* name) {
  if (!name || !*name || strchr(name, '/')) return false;
  QTV_String folder;
  GetProgramSettingsFolder(folder);
  const std::string settingsFolder = folder.GetData();
  const std::string path = settingsFolder + name + "_RUNNING";
  FolderState& f = F();
  std::lock_guard<std::mutex> lock(f.lock);
  if (f.heldGuards.count(path)) return true;
  const std::string fallbackFolder = GuardFallbackFolder();
  const std::string fallback =
      fallbackFolder.empty() ? std::string() : fallbackFolder + GuardFallbackName(name, settingsFolder);
  int fd = -1;
  std::string lockPath = path;
  // A normal exit removes the lock file: one that is there and not held was
  // left by a copy that ended otherwise (a crash, a kill).
  struct stat before;
  bool existed = lstat(path.c_str(), &before) == 0;
  GuardLock result = LockGuardFile(path, fd);
  if (result == GuardLock::Taken && !fallback.empty()) {
    // A copy that started while the settings folder could not hold the lock holds the
    // fallback lock instead: it counts as well.
    const int other = open(fallback.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool otherHeld = other >= 0 && flock(other, LOCK_EX | LOCK_NB) != 0;
    if (other >= 0) close(other);
    if (otherHeld) {
      // The refused copy leaves no lock file of its own behind.
      unlink(path.c_str());
      close(fd);
      return false;
    }
  } else if (result == GuardLock::NoFile && !fallback.empty()) {
    // The settings folder cannot hold the lock (read-only, missing, not a folder): a
    // second copy finds itself in the same place, so both meet at the fallback lock.
    lockPath = fallback;
    existed = lstat(fallback.c_str(), &before) == 0;
    result = LockGuardFile(fallback, fd);
  }
  if (result == GuardLock::HeldElsewhere) return false;
  if (result == GuardLock::NoFile) return true;  // no place for a lock file at all: run rather than refuse
  if (existed) f.guardLeftBehind = true;
  // The descriptor stays open: the kernel drops the lock when the process ends,
  // and ReleaseSingleInstanceGuards removes the file on a normal exit.
  f.heldGuards[path] = {fd, lockPath};
  return true;
}

bool QTV_OS::AcquireRuntimeSingleInstanceGuard(const char* name) {
  if (!name || !*name || strchr(name, '/')) return false;
  const std::string folder = GuardFallbackFolder();
  if (folder.empty()) return true;  // no place for a lock file at all: run rather than refuse
  const std::string path = folder + name + "_RUNNING";
  FolderState& f = F();
  std::lock_guard<std::mutex> lock(f.lock);
  if (f.heldGuards.count(path)) return true;
  int fd = -1;
  const GuardLock result = LockGuardFile(path, fd);
  if (result == GuardLock::HeldElsewhere) return false;
  if (result == GuardLock::NoFile) return true;
  f.heldGuards[path] = {fd, path};
  return true;
}

bool QTV_OS::WasSingleInstanceGuardLeftBehind() {
  FolderState& f = F();
  std::lock_guard<std::mutex> lock(f.lock);
  return f.guardLeftBehind;
}

void QTV_OS::ReleaseSingleInstanceGuards() {
  FolderState& f = F();
  std::lock_guard<std::mutex> lock(f.lock);
  for (auto& [path, held] : f.heldGuards) {
    // Removed while still locked, so that the next copy never locks a file on its way out.
    if (IsStillAtPath(held.fd, held.lockPath)) unlink(held.lockPath.c_str());
    close(held.fd);
  }
  f.heldGuards.clear();
}
