// Fuzz target of the pack-file reader: the input is a pack whose entries are
// unpacked one after another, as the start-up unpacks the interface graphics,
// into an output folder below the target's own folder.
//
// Findings besides crashes and sanitizer reports: an entry answered as
// unpacked whose file is not in the output folder, or whose bytes are not the
// entry's data; a refusal without a reason, or an end answered before the
// pack ends; any file appearing outside the output folder.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/QTV_String.h"
#include "files/QTV_PackedFile.h"
#include "fuzz_support.h"

namespace {

constexpr int kMaxEntries = 64;

int CountEntries(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace

int FuzzPackedReader(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string f = fuzz::Folder() + "packed/";
    mkdir(f.c_str(), 0700);
    mkdir((f + "out").c_str(), 0700);
    return f;
  }();
  const std::string out = folder + "out/";
  fuzz::EmptyFolder(out);
  const std::string packPath = folder + "pack.dat";
  {
    FILE* file = std::fopen(packPath.c_str(), "wb");
    if (!file) fuzz::Finding("cannot create %s", packPath.c_str());
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  QTV_FilePtr pack;
  if (!pack.OpenRead(packPath.c_str())) fuzz::Finding("cannot open %s", packPath.c_str());
  char name[kPackedFileNameSize];
  char path[1000];
  for (int n = 0; n < kMaxEntries; ++n) {
    const long start = std::ftell(pack.GetFile());
    QTV_String error;
    if (!QTV_ExtractNextPackedFile(&pack, out.c_str(), name, path, &error)) {
      if (error.Length() == 0 && static_cast<size_t>(start) != size)
        fuzz::Finding("entry %d at byte %ld of %zu ended the pack without a reason", n, start, size);
      if (error.Length() != 0 && static_cast<size_t>(start) == size)
        fuzz::Finding("the end of the pack was answered with \"%s\"", error.c_str());
      break;
    }
    // Unpacked: the file is directly in the output folder and holds the entry's bytes.
    const std::string written = path;
    if (written.compare(0, out.size(), out) != 0 || written.find('/', out.size()) != std::string::npos)
      fuzz::Finding("entry %d went to %s, not into %s", n, path, out.c_str());
    const size_t at = static_cast<size_t>(start) + kPackedFileNameSize;
    if (at + 4 > size) fuzz::Finding("entry %d was unpacked without its size", n);
    const uint32_t length = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                            static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    if (length > size - at - 4) fuzz::Finding("entry %d was unpacked with %u bytes of %zu", n, length, size - at - 4);
    const std::string bytes = fuzz::ReadFile(written);
    if (bytes.size() != length || std::memcmp(bytes.data(), data + at + 4, length) != 0)
      fuzz::Finding("entry %d was unpacked as %zu bytes, not its %u", n, bytes.size(), length);
  }
  pack.Close();
  if (CountEntries(folder) != 2) fuzz::Finding("the pack reader left a file beside the output folder");
  fuzz::EmptyFolder(out);
  return 0;
}
