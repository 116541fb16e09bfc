#include "graphics/QTV_SafeImageFile.h"

#include <cstdio>
#include <vector>

#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_ImageLoader.h"

bool QTV_CommitScratchFile(QTV_SafeFileWriter& writer, const std::string& scratch) {
  FILE* in = std::fopen(scratch.c_str(), "rb");
  bool ok = in != nullptr;
  std::vector<char> block(1 << 16);
  while (ok) {
    const size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && std::fwrite(block.data(), 1, got, writer.File()) != got) ok = false;
    if (got < block.size()) {
      ok = ok && !std::ferror(in);
      break;
    }
  }
  if (in) std::fclose(in);
  std::remove(scratch.c_str());
  return ok && writer.Commit();
}

bool QTV_CommitScratchImage(QTV_SafeFileWriter& writer, const std::string& scratch, int32_t width, int32_t height) {
  QTV_ImageFileData check;
  if (QTV_ReadImageFile(scratch.c_str(), check, false) && check.width == width && check.height == height)
    return QTV_CommitScratchFile(writer, scratch);
  std::remove(scratch.c_str());
  return false;
}
