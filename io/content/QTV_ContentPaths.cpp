// Runtime-relative content paths and the lookup of referenced files.
#include "content/QTV_ContentPaths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "files/QTV_SafeFileNames.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the first "<sep>Runtime<sep>" without case, or npos.
size_t FindRuntimeMarker(const std::string& path) {
  for (size_t i = 0; i + 9 <= path.size(); ++i)
    if (IsSeparator(path[i]) && IsSeparator(path[i + 8]) && StrNCmpNoCase(path.c_str() + i + 1, "runtime", 7) == 0)
      return i;
  return std::string::npos;
}

// Index of the first "<sep>Runtime<sep>" or "<sep>data<sep>" without case, or npos.
size_t FindLibraryMarker(const std::string& path) {
  for (size_t i = 0; i + 6 <= path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    if (i + 9 <= path.size() && IsSeparator(path[i + 8]) && StrNCmpNoCase(path.c_str() + i + 1, "runtime", 7) == 0)
      return i;
    if (IsSeparator(path[i + 5]) && StrNCmpNoCase(path.c_str() + i + 1, "data", 4) == 0) return i;
  }
  return std::string::npos;
}

// The reference cleaned (quotes gone, trimmed, '\\' and a ":runtime:" path's
// ':' made '/'); `absolute` tells a drive or absolute path.
std::string CleanedReference(const std::string& reference, bool& absolute) {
  std::string text;
  for (char c : reference)
    if (c != '"') text += c;
  const size_t first = text.find_first_not_of(" \t\n");
  absolute = false;
  if (first == std::string::npos) return "";
  text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
  const bool colonPath = ContainsNoCase(text.c_str(), ":runtime:");
  for (char& c : text)
    if (c == '\\' || (colonPath && c == ':')) c = '/';
  const bool drive = text.size() >= 2 && text[1] == ':' && isalpha(static_cast<unsigned char>(text[0]));
  absolute = drive || text[0] == '/';
  return text;
}

// No part may climb; a ':' left over names a stream or drive, not a file here.
bool IsPlainRelative(const std::string& text) {
  if (text.empty()) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return text.find(':') == std::string::npos;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Whether `candidate` exists as a file whose real path lies inside `root`.
bool InsideRoot(const std::string& candidate, const std::string& root) {
  if (!IsFile(candidate)) return false;
  const std::string real = RealPath(candidate);
  std::string realRoot = RealPath(root);
  if (real.empty() || realRoot.empty()) return false;
  realRoot = WithSlash(realRoot);
  return real.compare(0, realRoot.size(), realRoot) == 0;
}

bool IsLibraryFolderName(const std::string& name) {
  return StrCmpNoCase(name.c_str(), "runtime") == 0 || StrCmpNoCase(name.c_str(), "data") == 0;
}

// The folders a figure content library holds at its top, any case: its
// "data" and "Runtime" folders and those its presets, scenes and scripts
// are filed in.
bool IsLibraryTopFolderName(const std::string& name) {
  static const char* const kNames[] = {"data",          "Runtime",        "People",         "Props",
                                       "Environments",  "Animals",        "Vehicles",       "Figures",
                                       "Poses",         "Scenes",         "Scene Subsets",  "Scripts",
                                       "Presets",       "Light Presets",  "Camera Presets", "Render Presets",
                                       "Render Settings", "Shader Presets"};
  for (const char* known : kNames)
    if (StrCmpNoCase(name.c_str(), known) == 0) return true;
  return false;
}

// Whether `candidate` may be taken from the library of `referringFolder`:
// inside its root, and, where the referring folder lies in one of the
// library's other top folders ("People" and the like), inside the referring
// folder or inside one of its "data" or "Runtime" folders (not elsewhere in
// the folder that holds them).
bool InsideLibrary(const std::string& candidate, const std::string& referringFolder) {
  bool whole = true;
  const std::string root = QTV_ContentLibraryRoot(referringFolder, &whole);
  if (!InsideRoot(candidate, root)) return false;
  if (whole || InsideRoot(candidate, referringFolder)) return true;
  const std::string real = RealPath(candidate);
  const std::string realRoot = WithSlash(RealPath(root));
  for (size_t start = realRoot.size(), end; (end = real.find('/', start)) != std::string::npos; start = end + 1)
    if (IsLibraryFolderName(real.substr(start, end - start))) return true;
  return false;
}

// `relative` under `folder` with each part matched without case when no
// entry has exactly its name (content written on systems that ignore case).
std::string MatchWithoutCase(const std::string& folder, const std::string& relative) {
  namespace fs = std::filesystem;
  std::string at = WithSlash(folder);
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::string next = at + part;
    struct stat st;
    if (stat(next.c_str(), &st) != 0) {
      std::error_code ec;
      bool matched = false;
      for (const auto& entry : fs::directory_iterator(at, ec)) {
        const std::string name = entry.path().filename().string();
        if (StrCmpNoCase(name.c_str(), part.c_str()) == 0) {
          next = at + name;
          matched = true;
          break;
        }
      }
      if (!matched) return "";
    }
    at = end < relative.size() ? next + "/" : next;
  }
  return at;
}

}  // namespace

bool MakeFileNameRuntimeRelative(std::string& path, char separator) {
  QTV_TRACE("MakeFileNameRuntimeRelative", 1);
  const size_t at = FindRuntimeMarker(path);
  if (at == std::string::npos) return false;
  std::string rest = path.substr(at);
  for (char& c : rest)
    if (IsSeparator(c)) c = separator;
  path = rest;
  return true;
}

bool MakeFileNameRuntimeRelative(char* path, char separator) {
  if (!path) return false;
  std::string text(path, strnlen(path, QTV_String::kMaxLength));
  if (!MakeFileNameRuntimeRelative(text, separator)) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);  // never longer than it was
  return true;
}

std::string QTV_ContentLibraryRoot(const std::string& folder, bool* whole) {
  namespace fs = std::filesystem;
  if (whole) *whole = true;
  if (folder.empty()) return "";
  const std::string start = WithSlash(folder);
  // The nearest "data" or "Runtime" part of the folder's own path: the folder
  // lies in that library's tree.
  for (size_t end = start.size() - 1; end > 0;) {
    const size_t cut = start.find_last_of('/', end - 1);
    if (cut == std::string::npos) break;
    if (cut > 0 && IsLibraryFolderName(start.substr(cut + 1, end - cut - 1))) return start.substr(0, cut + 1);
    end = cut;
  }
  // The nearest ancestor that holds such a folder beside the folder's line,
  // where that line goes down through one of the library's top folders (the
  // usual layout: presets in "People", their files in "data"). An ancestor
  // that merely holds a folder of that name, as a home folder may, is no
  // library of the folder's: the folder is then its own root.
  std::string at = start;
  while (at != "/") {
    const size_t cut = at.find_last_of('/', at.size() - 2);
    if (cut == std::string::npos) break;
    const std::string below = at.substr(cut + 1, at.size() - cut - 2);
    at = at.substr(0, cut + 1);
    if (at == "/") break;
    if (!IsLibraryTopFolderName(below)) continue;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(at, ec))
      if (IsLibraryFolderName(entry.path().filename().string()) && entry.is_directory(ec)) {
        if (whole) *whole = false;
        return at;
      }
  }
  return start;
}

std::vector<std::string> QTV_ContentReferenceForms(const std::string& reference) {
  std::vector<std::string> forms;
  if (reference.size() >= static_cast<size_t>(QTV_String::kCapacity)) return forms;
  bool absolute = false;
  const std::string text = CleanedReference(reference, absolute);
  if (text.empty()) return forms;
  if (!absolute) {
    if (IsPlainRelative(text)) forms.push_back(text);
    return forms;
  }
  // An absolute path: its part below the library marker, then its file name.
  if (const size_t at = FindLibraryMarker(text); at != std::string::npos) {
    const std::string below = text.substr(at + 1);
    if (IsPlainRelative(below)) forms.push_back(below);
  }
  const std::string name = text.substr(text.find_last_of('/') + 1);
  if (IsPlainRelative(name) && name != "." && (forms.empty() || forms.front() != name)) forms.push_back(name);
  return forms;
}

std::string QTV_ContentReference(const std::string& reference) {
  const std::vector<std::string> forms = QTV_ContentReferenceForms(reference);
  return forms.empty() ? std::string() : forms.front();
}

bool QTV_FindContentFile(const std::string& reference, const std::string& referringFolder,
                         const std::vector<std::string>& extraRoots, std::string& found) {
  found.clear();
  for (const std::string& relative : QTV_ContentReferenceForms(reference)) {
    auto tryJoin = [&](const std::string& folder, const std::function<bool(const std::string&)>& accepted) {
      std::string joined;
      if (!QTV_JoinInside(folder.c_str(), relative.c_str(), joined)) return false;
      if (!IsFile(joined)) joined = MatchWithoutCase(folder, relative);
      if (joined.empty() || !accepted(joined)) return false;
      found = joined;
      return true;
    };
    if (!referringFolder.empty()) {
      const std::string root = QTV_ContentLibraryRoot(referringFolder);
      std::string at = WithSlash(referringFolder);
      // The folders from the referring file's up to its library root.
      while (at.size() >= root.size() && at.compare(0, root.size(), root) == 0) {
        if (tryJoin(at, [&](const std::string& file) { return InsideLibrary(file, referringFolder); })) return true;
        if (at == root) break;
        const size_t cut = at.find_last_of('/', at.size() - 2);
        if (cut == std::string::npos) break;
        at = at.substr(0, cut + 1);
      }
    }
    for (const std::string& root : extraRoots)
      if (!root.empty() &&
          tryJoin(WithSlash(root), [&](const std::string& file) { return InsideRoot(file, WithSlash(root)); }))
        return true;
  }
  return false;
}

bool QTV_IsInsideContentRoots(const std::string& file, const std::string& referringFolder,
                              const std::vector<std::string>& extraRoots) {
  if (!referringFolder.empty() && InsideLibrary(file, referringFolder)) return true;
  for (const std::string& root : extraRoots)
    if (!root.empty() && InsideRoot(file, root)) return true;
  return false;
}

std::vector<std::string> QTV_ContentRoots() {
  std::vector<std::string> roots;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return roots;
  for (QTV_SearchPaths* list : {engine->savedSearchPaths, engine->loadedFolderSearchPaths}) {
    if (!list) continue;
    for (const QTV_SearchPath* entry : *list)
      if (entry) roots.push_back(entry->folder.c_str());
  }
  return roots;
}

void QTV_LearnContentFolder(const std::string& folder) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->loadedFolderSearchPaths && !folder.empty())
    engine->loadedFolderSearchPaths->AddSearchPath(WithSlash(folder).c_str());
}
