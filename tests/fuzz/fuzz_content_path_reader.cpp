// Fuzz target of the content-path resolution: each line of the input (up to
// 64) is a path as a content file holds it, resolved by
// QTV_IOManager::ResolveContentFilePath against a fixture library that holds
// a symbolic link leading out of it and a link loop, from a folder inside the
// library and from none.
//
// Findings besides crashes and sanitizer reports: a reference resolved from
// the library's folder to a file outside the library (through ".." parts or a
// link); a resolved text longer than the buffer holds; a found file that does
// not exist.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "manager/QTV_IOManager.h"
#include "fuzz_support.h"

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The library, made once per process: Runtime/Textures/skin.png,
// Runtime/Geometries/Body/body.obj, a link "Runtime/Textures/out" to the
// folder above the library and a link loop "Runtime/loop".
const std::string& Library() {
  static const std::string library = [] {
    const std::string root = fuzz::Folder() + "library/";
    std::error_code ec;
    std::filesystem::create_directories(root + "Runtime/Textures", ec);
    std::filesystem::create_directories(root + "Runtime/Geometries/Body", ec);
    fuzz::WriteFile("library/Runtime/Textures/skin.png", reinterpret_cast<const uint8_t*>("png"), 3);
    fuzz::WriteFile("library/Runtime/Geometries/Body/body.obj", reinterpret_cast<const uint8_t*>("v"), 1);
    fuzz::WriteFile("outside.png", reinterpret_cast<const uint8_t*>("png"), 3);
    (void)symlink(fuzz::Folder().c_str(), (root + "Runtime/Textures/out").c_str());
    (void)symlink((root + "Runtime/loop").c_str(), (root + "Runtime/loop").c_str());
    return root;
  }();
  return library;
}

}  // namespace

int FuzzContentPathReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string& library = Library();
  const std::string realLibrary = RealPath(library) + "/";
  const std::string baseFolder = library + "Runtime/Textures";
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<char> path(QTV_String::kMaxLength + 1);
  size_t start = 0;
  for (int n = 0; n < 64 && start < text.size(); ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, std::min<size_t>(end - start, QTV_String::kMaxLength));
    start = end + 1;

    for (const char* base : {baseFolder.c_str(), ""}) {
      std::memcpy(path.data(), line.c_str(), line.size() + 1);
      const bool found = QTV_IOManager::ResolveContentFilePath(path.data(), base);
      const size_t length = strnlen(path.data(), path.size());
      if (length == path.size()) fuzz::Finding("the resolved path is not ended inside its buffer");
      if (!found || !*base) continue;  // an empty base takes the program's own records as they are
      const std::string real = RealPath(path.data());
      if (real.empty()) fuzz::Finding("a reference was found as a file that does not exist: %s", path.data());
      else if (real.compare(0, realLibrary.size(), realLibrary) != 0)
        fuzz::Finding("a reference was resolved outside the library: %s", path.data());
    }
  }
  return 0;
}
