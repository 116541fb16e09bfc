// Case-insensitive path lookup: each component is first tried as given (one
// stat), and only when that fails is its folder listed and compared without
// regard to case.
#include "files/QTV_PathResolver.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

namespace {

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool QTV_FindStoredName(const std::string& folder, const std::string& name, std::string& stored) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  if (name == "." || name == "..") {
    stored = name;
    return true;
  }
  if (EntryExists(Join(folder, name))) {
    stored = name;
    return true;
  }
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool found = false;
  std::string best;
  while (dirent* entry = readdir(dir)) {
    const char* entryName = entry->d_name;
    if (strcasecmp(entryName, name.c_str()) != 0) continue;
    // Several spellings of one name: take the smallest so that the answer does not depend on
    // the order in which the folder lists its entries.
    if (!found || strcmp(entryName, best.c_str()) < 0) best = entryName;
    found = true;
  }
  closedir(dir);
  if (found) stored = best;
  return found;
}

bool QTV_ResolvePath(const std::string& path, std::string& resolved) {
  if (path.empty()) return false;
  std::string result;
  size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(pos, end - pos);
    if (!component.empty()) {
      std::string stored;
      if (!QTV_FindStoredName(result, component, stored)) return false;
      result += stored;
    }
    if (slash == std::string::npos) break;
    result += '/';
    pos = slash + 1;
  }
  if (!EntryExists(result)) return false;
  resolved = result;
  return true;
}

std::string QTV_ResolvePathOrKeep(const std::string& path) {
  std::string resolved;
  return QTV_ResolvePath(path, resolved) ? resolved : path;
}
