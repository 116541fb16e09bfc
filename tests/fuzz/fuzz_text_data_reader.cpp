// Fuzz target of the Base64 text data blocks: the input is a file of blocks
// read one after another with QTV_ReadBinaryTextBlock. "Invalid data in file"
// is the reader's answer to damage; after it the next block is tried. Every
// buffer read is written with QTV_WriteBinaryTextBlock and read back, and must
// come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "fuzz_support.h"

namespace {

constexpr int kMaxBlocks = 32;

void ReadBack(const char* bytes, int32_t length) {
  const std::string path = fuzz::Folder() + "text_data_written.txt";
  FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  QTV_WriteBinaryTextBlock(file, bytes, length, "data");
  std::rewind(file);
  int32_t again = -1;
  char* read = nullptr;
  std::string raised;
  try {
    read = QTV_ReadBinaryTextBlock(file, &again);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("a block of %d bytes as written raised: %s", length, raised.c_str());
  if (length > 0 && !read) fuzz::Finding("a block of %d bytes as written reads as nothing", length);
  if (again != length || (length > 0 && std::memcmp(read, bytes, static_cast<size_t>(length)) != 0))
    fuzz::Finding("a block of %d bytes as written reads back as %d other bytes", length, again);
  QTV_Free(read);
}

}  // namespace

int FuzzTextDataReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("text_data.txt", data, size);
  std::unique_ptr<FILE, int (*)(FILE*)> owned(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"), &std::fclose);
  FILE* file = owned.get();
  if (!file) fuzz::Finding("cannot write the input to a file");
  for (int n = 0; n < kMaxBlocks && !std::feof(file); ++n) {
    int32_t length = -1;
    char* bytes = nullptr;
    try {
      bytes = QTV_ReadBinaryTextBlock(file, &length);
    } catch (const std::exception&) {
      continue;
    }
    if (length < 0) fuzz::Finding("block %d has a length of %d", n, length);
    if (!bytes && length != 0) fuzz::Finding("block %d read no buffer but a length of %d", n, length);
    if (bytes) ReadBack(bytes, length);
    QTV_Free(bytes);
  }
  return 0;
}
