// Small path helpers of the input/output manager's files.
#pragma once

#include <string>

namespace qtv_io {

// The part of a path after its last separator.
inline std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a path up to and including its last separator.
inline std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name without its extension (the text up to the last '.' of the part
// after the last separator).
inline std::string BaseName(const std::string& name) {
  const std::string file = FileNamePart(name);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace qtv_io
