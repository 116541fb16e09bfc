// Fuzz target of the brush-set import: the input read as an .abr file by
// QTV_ImportAbrBrushSet, its pictures written into the import's own folder
// below the process's temporary folder. Without a dialog slot the dialog
// answers no pick. Afterwards no folder or picture of the import may be left.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/QTV_String.h"
#include "brushes/QTV_AbrBrushSet.h"
#include "platform/QTV_OS.h"
#include "fuzz_support.h"

namespace {

int32_t LeftOverFolders() {
  QTV_String temp;
  if (!QTV_OS::GetTempFolder(temp)) return 0;
  DIR* folder = opendir(temp.c_str());
  if (!folder) return 0;
  int32_t count = 0;
  while (dirent* entry = readdir(folder))
    if (std::strncmp(entry->d_name, "abr_", 4) == 0) ++count;
  closedir(folder);
  return count;
}

}  // namespace

int FuzzAbrReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.abr", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();
  QTV_ImportAbrBrushSet(path.c_str());
  if (const int32_t left = LeftOverFolders()) fuzz::Finding("the import left %d folders behind", left);
  return 0;
}
