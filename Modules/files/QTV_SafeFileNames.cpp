#include "files/QTV_SafeFileNames.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool IsControl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The path with every link and "." or ".." resolved; empty when it cannot be.
std::string Resolved(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string out(resolved);
  free(resolved);
  return out;
}

bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

bool QTV_IsSafeFileName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (IsSeparator(*c) || IsControl(*c)) return false;
  return true;
}

bool QTV_JoinInside(const char* folder, const char* relative, std::string& out) {
  out.clear();
  if (!folder || !*folder || !relative) return false;
  const std::string text(relative);
  if (!text.empty() && IsSeparator(text[0])) return false;
  // "C:" and the like: absolute on the system the content was made on.
  if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    return false;

  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && IsControl(text[i])) return false;
    if (i < text.size() && !IsSeparator(text[i])) {
      part += text[i];
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  if (parts.empty()) return false;

  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  const size_t folderLength = joined.size();
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];

  // Parts that exist may be links: each must still resolve inside the folder.
  // The first part that does not exist ends the test, nothing below it can
  // be a link yet.
  const std::string base = Resolved(folder);
  if (!base.empty()) {
    std::string prefix = joined.substr(0, folderLength);
    for (size_t i = 0; i < parts.size(); ++i) {
      prefix += (i ? "/" : "") + parts[i];
      struct stat st;
      if (lstat(prefix.c_str(), &st) != 0) break;
      const std::string target = Resolved(prefix);
      // A dangling link would create its target wherever it points.
      if (target.empty() || !IsInside(target, base)) return false;
    }
  }
  out = joined;
  return true;
}
