// Dialogs, file search and file utilities of the operating-system service
// object. The dialogs themselves are drawn by whoever fills the dialog slots
// of QTV_OS (the interface, or a test script); this file holds what the
// engine decides around them: the filters, the default names, the folder
// memory, the box frame and the interface-thread rule.
#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Random.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

constexpr size_t kBufferSize = QTV_String::kCapacity;  // caller buffers hold one text area

// Copies text into a caller buffer of kBufferSize characters; false (buffer
// untouched) when it does not fit, so that a cut path never stands for a real one.
bool CopyToBuffer(char* out, const char* text) {
  const size_t length = strlen(text);
  if (length >= kBufferSize) return false;
  memcpy(out, text, length + 1);
  return true;
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Runs `show` inside the frame every box has: progress paused, before-box
// hook, show, after-box hook, progress resumed (also on an exception).
template <typename Show>
bool RunInBoxFrame(Show show) {
  struct Closer {
    ~Closer() {
      if (auto hook = QTV_OS::GetAfterBoxHook()) hook();
      if (auto resume = QTV_OS::GetProgressResumeHandler()) resume();
    }
  };
  if (auto pause = QTV_OS::GetProgressPauseHandler()) pause();
  if (auto hook = QTV_OS::GetBeforeBoxHook()) hook();
  Closer closer;
  return show();
}

// The program's default folders for the user's files lie in the documents
// folder and are made when a dialog first starts in one, so that the dialog
// opens there rather than wherever the toolkit falls back to. Only folders
// below the documents folder are made: a stale folder from the settings file
// elsewhere is left to the dialog.
void MakeMissingStartFolder(const char* folder) {
  if (!folder || !*folder || folder[0] != '/') return;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return;
  QTV_String documents;
  QTV_OS::GetDocumentsFolder(documents);
  const std::string root = documents.GetData();
  const std::string path = folder;
  if (root.size() < 2 || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return;
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) return;
  std::filesystem::create_directories(path, error);
}

// The common path of the four file dialogs. Off the interface thread or
// without a dialog slot nothing is shown and outPath stays as it was.
bool RunFileDialog(char* outPath, char* folder, const QTV_FileDialogRequest& request, bool rememberFolder) {
  if (QTV_OS::IsOffInterfaceThread()) return false;
  QTV_OS::FileDialogHandler handler = QTV_OS::GetFileDialogHandler();
  if (!handler) return false;
  outPath[0] = 0;
  MakeMissingStartFolder(request.folder);
  QTV_String chosen;
  const bool ok = RunInBoxFrame([&] { return handler(request, chosen); });
  if (!ok || chosen.Length() == 0) return false;
  if (!CopyToBuffer(outPath, chosen.GetData())) return false;
  if (rememberFolder && folder) GetFolderFromPath(folder, outPath);
  return true;
}

// ---- File search ----

// One search: the sorted walk over a folder tree that stands in for the
// toolkit's traverser. Per folder, sub-folders first (depth first), then the
// folder's own files, each group in byte order of the names so that "the
// first match" is the same on every run and every file system.
struct FileSearch {
  std::string pattern;
  bool recursive = false;
  bool collectAll = false;
  std::vector<std::string> found;
  std::set<std::pair<dev_t, ino_t>> enteredFolders;  // guards against symbolic-link loops
  bool stopped = false;

  // folder ends with '/'.
  void Walk(const std::string& folder) {
    std::vector<std::string> folders, files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;  // a folder that cannot be opened is skipped
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      struct stat info;
      if (stat((folder + name).c_str(), &info) != 0) continue;  // dangling link
      if (S_ISDIR(info.st_mode)) {
        if (recursive) folders.emplace_back(name);
      } else if (S_ISREG(info.st_mode)) {
        files.emplace_back(name);
      }
    }
    closedir(dir);
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());

    for (const std::string& name : folders) {
      const std::string path = folder + name + '/';
      struct stat info;
      if (stat(path.c_str(), &info) != 0 || !enteredFolders.insert({info.st_dev, info.st_ino}).second) continue;
      Walk(path);
      if (stopped) return;
    }
    for (const std::string& name : files) {
      if (!QTV_OS::MatchWildcard(pattern.c_str(), name.c_str(), false)) continue;
      found.push_back(folder + name);
      if (!collectAll) {
        stopped = true;
        return;
      }
    }
  }

  // False when the folder cannot be opened.
  bool Run(const char* folderText) {
    std::string folder = TextOrEmpty(folderText);
    if (folder.empty()) return false;
    AddTrailingBackslashStd(folder);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    DIR* probe = opendir(folder.c_str());
    if (!probe) return false;
    closedir(probe);
    enteredFolders.insert({info.st_dev, info.st_ino});
    Walk(folder);
    return true;
  }
};

}  // namespace

// ---- Dialogs ----

bool QTV_OS::OpenFileDialog(char* outPath, char* folder, const char* wildcard, const char* defaultFileName,
                            bool rememberFolder) {
  QTV_TRACE("QTV_OS::OpenFileDialog", 1);
  QTV_FileDialogRequest request;
  request.message = "Open";
  request.folder = TextOrEmpty(folder);
  request.defaultFileName = TextOrEmpty(defaultFileName);
  request.defaultExtension = "";
  request.wildcard = TextOrEmpty(wildcard);
  request.style = QTV_FileDialogStyle::Open | QTV_FileDialogStyle::FileMustExist;
  return RunFileDialog(outPath, folder, request, rememberFolder);
}

bool QTV_OS::SaveFileDialog(char* outPath, char* folder, const char* wildcard, const char* defaultFileName,
                            bool rememberFolder, int filterIndex) {
  QTV_TRACE("QTV_OS::SaveFileDialog", 1);
  QTV_FileDialogRequest request;
  request.message = "Save";
  request.folder = TextOrEmpty(folder);
  request.defaultFileName = TextOrEmpty(defaultFileName);
  request.defaultExtension = "";
  request.wildcard = TextOrEmpty(wildcard);
  request.style = QTV_FileDialogStyle::Save | QTV_FileDialogStyle::OverwritePrompt;
  request.filterIndex = filterIndex;
  return RunFileDialog(outPath, folder, request, rememberFolder);
}

bool QTV_OS::OpenFileDialogForExtension(char* outPath, char* folder, const char* description, const char* extension,
                                        const char* defaultFileName, bool rememberFolder) {
  QTV_TRACE("QTV_OS::OpenFileDialogForExtension", 1);
  // The description is not part of the filter: the wildcard alone is.
  const bool hasExtension = extension && *extension;
  const QTV_String wildcard = hasExtension ? QTV_String::Format("*.%s", extension) : QTV_String("*.*");
  QTV_FileDialogRequest request;
  request.message = "Open";
  request.folder = TextOrEmpty(folder);
  request.defaultFileName = TextOrEmpty(defaultFileName);
  request.defaultExtension = TextOrEmpty(extension);
  request.wildcard = wildcard.GetData();
  request.style = QTV_FileDialogStyle::Open | QTV_FileDialogStyle::FileMustExist;
  return RunFileDialog(outPath, folder, request, rememberFolder);
}

bool QTV_OS::SaveFileDialogForExtension(char* outPath, char* folder, const char* description, const char* extension,
                                        const char* defaultFileName, bool rememberFolder) {
  QTV_TRACE("QTV_OS::SaveFileDialogForExtension", 1);
  char defaultName[kBufferSize] = "";
  if (defaultFileName) MakeDefaultSaveName(defaultName, defaultFileName, extension);
  const bool hasExtension = extension && *extension;
  const QTV_String wildcard = hasExtension ? QTV_String::Format("*.%s", extension) : QTV_String("*.*");
  QTV_FileDialogRequest request;
  request.message = "Save";
  request.folder = TextOrEmpty(folder);
  request.defaultFileName = defaultName;
  request.defaultExtension = TextOrEmpty(extension);
  request.wildcard = wildcard.GetData();
  request.style = QTV_FileDialogStyle::Save | QTV_FileDialogStyle::OverwritePrompt;
  if (!RunFileDialog(outPath, folder, request, rememberFolder)) return false;
  if (!hasExtension) return true;  // nothing to enforce
  // The answer always carries the requested extension. One it carries
  // already, in whatever letter case, stays as typed: the file written is the
  // file the user named (and was asked about replacing).
  const char* dot = std::strrchr(outPath, '.');
  const char* slash = std::strrchr(outPath, '/');
  const char* backslash = std::strrchr(outPath, '\\');
  if (dot && (!slash || dot > slash) && (!backslash || dot > backslash) && StrCmpNoCase(dot + 1, extension) == 0)
    return true;
  char path[kBufferSize];
  strcpy(path, outPath);
  RemoveFileExtension(path);
  const std::string withExtension = std::string(path) + "." + extension;
  if (!CopyToBuffer(outPath, withExtension.c_str())) {
    outPath[0] = 0;
    return false;
  }
  return true;
}

bool QTV_OS::ChooseFolder(char* outFolder, char* folder, const char* message, bool rememberFolder) {
  QTV_TRACE("QTV_OS::ChooseFolder", 1);
  // No box frame around this one, but the thread test stays: the toolkit's
  // windows may only be touched on the interface thread.
  if (IsOffInterfaceThread()) return false;
  FolderDialogHandler handler = GetFolderDialogHandler();
  if (!handler) return false;
  MakeMissingStartFolder(folder);
  QTV_String chosen;
  if (!handler(TextOrEmpty(message), TextOrEmpty(folder), chosen) || chosen.Length() == 0) return false;
  std::string result = chosen.GetData();
  AddTrailingBackslashStd(result);
  if (!CopyToBuffer(outFolder, result.c_str())) return false;
  if (rememberFolder && folder) strcpy(folder, outFolder);
  return true;
}

bool QTV_OS::ChooseColour(float outRgb[3], const float startRgb[3]) {
  QTV_TRACE("QTV_OS::ChooseColour", 1);
  if (IsOffInterfaceThread()) return false;
  ColourDialogHandler handler = GetColourDialogHandler();
  if (!handler) return false;
  unsigned char start[3], chosen[3];
  for (int c = 0; c < 3; ++c) {
    const float scaled = startRgb[c] * 255.0f;
    // Truncated toward zero, then clamped; a NaN reads as 0.
    const float bounded = std::isnan(scaled) ? 0.0f : std::clamp(std::trunc(scaled), 0.0f, 255.0f);
    start[c] = static_cast<unsigned char>(bounded);
  }
  if (!RunInBoxFrame([&] { return handler(start, chosen); })) return false;
  for (int c = 0; c < 3; ++c) outRgb[c] = static_cast<float>(chosen[c]) / 255.0f;
  return true;
}

void QTV_OS::MakeDefaultSaveName(char* out, const char* name, const char* extension) {
  const char* text = TextOrEmpty(name);
  if (!extension || !*extension || !*text) {
    if (!CopyToBuffer(out, text)) out[0] = 0;
    return;
  }
  char base[kBufferSize], own[kBufferSize];
  SplitFileExtension(text, base, own);
  if (StrCmpNoCase(own, extension) != 0) {
    const std::string renamed = std::string(base) + "." + extension;
    if (CopyToBuffer(out, renamed.c_str())) return;
  }
  if (!CopyToBuffer(out, text)) out[0] = 0;
}

bool QTV_OS::LocateMissingFile(char* path, const char* folder, bool* cancelled) {
  QTV_TRACE("QTV_OS::LocateMissingFile", 1);
  if (!path || !*path) return false;
  if (FileExists(path)) return true;

  char head[kBufferSize], fileName[kBufferSize];
  SplitPathAtLastChar(path, head, fileName);

  const std::string folderText = TextOrEmpty(folder);
  if (!folderText.empty()) {
    std::string candidate = folderText;
    AddTrailingBackslashStd(candidate);
    candidate += fileName;
    if (FileExists(candidate.c_str()) && CopyToBuffer(path, candidate.c_str())) return true;
  }

  static const char* const kQuestion = "The file '%s' cannot be found. Do you want to find it now?";
  if (cancelled) {
    const int answer = ConfirmYesNoCancel(kQuestion, fileName);
    if (answer == 1) return false;
    if (answer != 0) {
      *cancelled = true;
      return false;
    }
  } else if (!Confirm(kQuestion, fileName)) {
    return false;
  }

  // The dialog must not change the caller's folder: it works on a copy.
  char startFolder[kBufferSize];
  if (!CopyToBuffer(startFolder, folderText.c_str())) startFolder[0] = 0;
  if (!OpenFileDialogForExtension(path, startFolder, "", "", fileName, false)) return false;
  return FileExists(path);
}

// ---- File search ----

bool QTV_OS::MatchWildcard(const char* pattern, const char* text, bool caseSensitive) {
  // Greedy matching with one backtrack point: on a mismatch the last '*'
  // takes one more character. Gives the same answer as trying every suffix
  // after each '*', in linear time for ordinary patterns.
  const char* p = TextOrEmpty(pattern);
  const char* t = TextOrEmpty(text);
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  auto same = [caseSensitive](char a, char b) {
    if (caseSensitive) return a == b;
    return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b));
  };
  while (*t) {
    if (*p == '*') {
      starPattern = ++p;
      starText = t;
    } else if (*p && (*p == '?' || same(*p, *t))) {
      ++p;
      ++t;
    } else if (starPattern) {
      p = starPattern;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

bool QTV_OS::FindFile(const char* pattern, const char* folder, char* outPath, bool recursive) {
  QTV_TRACE("QTV_OS::FindFile", 1);
  outPath[0] = 0;
  FileSearch search;
  search.pattern = TextOrEmpty(pattern);
  search.recursive = recursive;
  search.collectAll = false;
  if (!search.Run(folder) || search.found.empty()) return false;
  return CopyToBuffer(outPath, search.found.front().c_str());
}

bool QTV_OS::FindFiles(const char* pattern, const char* folder, QTV_List<char*>& list, bool recursive) {
  QTV_TRACE("QTV_OS::FindFiles", 1);
  FileSearch search;
  search.pattern = TextOrEmpty(pattern);
  search.recursive = recursive;
  search.collectAll = true;
  if (!search.Run(folder) || search.found.empty()) return false;
  for (const std::string& path : search.found) {
    // Owned copies at full length (a pooled text would cut long paths).
    char* copy = static_cast<char*>(QTV_Malloc(path.size() + 1));
    if (!copy) break;  // out of memory: keep what was copied
    memcpy(copy, path.c_str(), path.size() + 1);
    list.push_back(copy);
  }
  return true;
}

// ---- File utilities ----

bool QTV_OS::FileExists(const char* path) {
  if (!path || !*path) return false;
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool QTV_OS::CopyFile(const char* destination, const char* source) {
  QTV_TRACE("QTV_OS::CopyFile", 1);
  if (!destination || !source || !*destination || !*source) return false;
  std::error_code error;
  return std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, error) &&
         !error;
}

bool QTV_OS::DeleteFile(const char* path, bool toRecycleBin) {
  QTV_TRACE("QTV_OS::DeleteFile", 1);
  if (!path || !*path) return false;
  if (!toRecycleBin) {
    struct stat info;
    if (lstat(path, &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return unlink(path) == 0;
  }
  // To the trash, without questions. When the file system has no trash the
  // file stays where it is and the answer is false.
  GFile* file = g_file_new_for_path(path);
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(file);
  return trashed != FALSE;
}

bool QTV_OS::MakeUniqueFileName(char* out, const char* folder, const char* extension) {
  QTV_TRACE("QTV_OS::MakeUniqueFileName", 1);
  std::string base = TextOrEmpty(folder);
  if (!base.empty()) AddTrailingBackslashStd(base);
  const std::string suffix = std::string(".") + TextOrEmpty(extension);
  // A name that cannot fit the buffer would be cut to the same text on every draw.
  if (base.size() + 10 + suffix.size() >= kBufferSize) {
    out[0] = 0;
    return false;
  }
  for (;;) {
    char letters[11];
    for (int i = 0; i < 10; ++i) letters[i] = static_cast<char>('A' + QTV_RandomInt(26));
    letters[10] = 0;
    const std::string name = base + letters + suffix;
    memcpy(out, name.c_str(), name.size() + 1);
    if (!FileExists(out)) return true;
  }
}

bool QTV_OS::MakeTempFileName(char* out, const char* extension) {
  char folder[kBufferSize];
  GetTempFolder(folder);
  return MakeUniqueFileName(out, folder, extension);
}
