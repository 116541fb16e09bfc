// Fuzz target of the zip pack reader: the input is an archive in the target's
// own folder. Its directory is read and its first entries are streamed; then
// entries are extracted by name, as the file layer does for pack paths, to a
// file in the same folder and through QTV_fopen of "<archive>/<entry>".
//
// Findings besides crashes and sanitizer reports: an entry delivered whole
// whose bytes differ in count or checksum from its directory record; an entry
// name that is absolute or holds a ".." part being extracted; an extraction
// answered as done whose file differs from the entry's bytes, or one that
// failed and left its file behind; any file appearing in the folder other
// than the ones the target names.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/QTV_FileHandling.h"
#include "files/QTV_Zip.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kEntriesStreamed = 16;
constexpr size_t kEntriesExtracted = 4;
constexpr size_t kBytesPerEntry = size_t{1} << 22;  // an entry beyond this is stopped by the sink

bool LeavesFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The entry a lookup by `name` answers: the first file entry whose name, with
// '\' read as '/', equals it ignoring case.
long FirstMatch(const std::vector<QTV_ZipReader::Entry>& entries, const std::string& name) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsFolder()) continue;
    std::string native = entries[i].name;
    for (char& c : native)
      if (c == '\\') c = '/';
    if (Lower(native) == Lower(name)) return static_cast<long>(i);
  }
  return -1;
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

}  // namespace

int FuzzZipReader(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string f = fuzz::Folder() + "zip/";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  fuzz::EmptyFolder(folder);
  const std::string archive = folder + "pack.zip";
  {
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file) fuzz::Finding("cannot create %s", archive.c_str());
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  QTV_ZipReader reader;
  if (!reader.Open(archive.c_str())) return 0;
  const std::vector<QTV_ZipReader::Entry> entries = reader.Entries();

  // Streaming: a whole delivery matches the directory record.
  std::vector<std::string> contents(entries.size());
  std::vector<bool> whole(entries.size(), false);
  for (size_t i = 0; i < entries.size() && i < kEntriesStreamed; ++i) {
    reader.CanReadEntry(i);
    std::string bytes;
    const bool read = reader.ReadEntry(i, [&](const unsigned char* piece, size_t n) {
      if (n == 0 || n > 4096) fuzz::Finding("entry %zu delivered a piece of %zu bytes", i, n);
      if (bytes.size() + n > kBytesPerEntry) return false;
      bytes.append(reinterpret_cast<const char*>(piece), n);
      return true;
    });
    if (!read) continue;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size()));
    if (bytes.size() != entries[i].uncompressedSize || static_cast<uint32_t>(crc) != entries[i].crc32)
      fuzz::Finding("entry %zu read as %zu bytes, crc %08lx; its record says %u bytes, crc %08x", i, bytes.size(),
                    crc, entries[i].uncompressedSize, entries[i].crc32);
    contents[i] = std::move(bytes);
    whole[i] = true;
  }

  // Extraction by name, as pack paths do it.
  for (size_t i = 0; i < entries.size() && i < kEntriesExtracted; ++i) {
    const std::string name = entries[i].name.c_str();  // as a C text, up to a zero byte
    const std::string destination = folder + "extracted";
    const bool extracted = ExtractSingleFileFromZipFile(archive.c_str(), name.c_str(), destination.c_str());
    if (extracted && LeavesFolder(name)) fuzz::Finding("entry name '%s' was extracted", name.c_str());
    const long match = FirstMatch(entries, name);
    const std::string written = fuzz::ReadFile(destination);
    FILE* exists = std::fopen(destination.c_str(), "rb");
    if (exists) std::fclose(exists);
    if (!extracted && exists) fuzz::Finding("a failed extraction of '%s' left its file", name.c_str());
    if (extracted && !exists) fuzz::Finding("the extraction of '%s' answered done without a file", name.c_str());
    if (extracted && match >= 0 && whole[match] && written != contents[match])
      fuzz::Finding("'%s' extracted as %zu bytes, streamed as %zu", name.c_str(), written.size(),
                    contents[match].size());
    unlink(destination.c_str());

    // The same entry through a pack path: the copy reads as the extraction did.
    if (LeavesFolder(name)) continue;
    if (FILE* copy = QTV_fopen((archive + "/" + name).c_str(), "rb")) {
      std::string read;
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, copy)) > 0;) read.append(buffer, got);
      QTV_fclose(copy);
      if (extracted && read != written)
        fuzz::Finding("'%s' opened through its pack path reads %zu bytes, extracted %zu", name.c_str(), read.size(),
                      written.size());
    }
  }

  const std::set<std::string> left = Listing(folder);
  for (const std::string& name : left)
    if (name != "pack.zip") fuzz::Finding("the zip reader left '%s' in %s", name.c_str(), folder.c_str());
  return 0;
}
