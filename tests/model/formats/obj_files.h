// Files for the OBJ and MTL tests: a fresh folder under the test's temporary
// folder, text written byte for byte, and the text of a file.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

inline std::string MakeScratchFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/objtest-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  return pattern + "/";
}

inline bool WriteTextFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

inline std::string ReadTextFile(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}
