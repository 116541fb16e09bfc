// Fuzz target of the zlib binary data blocks: after a header of three bytes
// the input is a file of blocks read one after another with
// QTV_ReadBinaryDataBlock. The header's first byte chooses between a buffer
// the reader allocates and one of the size the next two bytes give (little
// endian), as the morph and mesh readers use it. Every block read is written
// with QTV_WriteBinaryDataBlock and read back, and must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "object/QTV_BinaryDataBlock.h"
#include "fuzz_support.h"

namespace {

constexpr int kMaxBlocks = 32;

void ReadBack(const unsigned char* bytes, int32_t length) {
  const std::string path = fuzz::Folder() + "binary_data_written.txt";
  FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  unsigned char* read = nullptr;
  int32_t again = -1;
  bool ok = false;
  std::string raised;
  try {
    QTV_WriteBinaryDataBlock(file, bytes, static_cast<uint64_t>(length), "data");
    std::rewind(file);
    ok = QTV_ReadBinaryDataBlock(file, &read, &again, true);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("a block of %d bytes written and read back raised: %s", length, raised.c_str());
  if (!ok || again != length || (length > 0 && std::memcmp(read, bytes, static_cast<size_t>(length)) != 0))
    fuzz::Finding("a block of %d bytes as written reads back as %d other bytes", length, ok ? again : -1);
  QTV_Free(read);
}

}  // namespace

int FuzzBinaryDataReader(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool allocate = (data[0] & 1) == 0;
  const int32_t fixedSize = data[1] | data[2] << 8;
  const std::string path = fuzz::WriteFile("binary_data.txt", data + 3, size - 3);
  std::unique_ptr<FILE, int (*)(FILE*)> owned(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"), &std::fclose);
  FILE* file = owned.get();
  if (!file) fuzz::Finding("cannot write the input to a file");
  std::vector<unsigned char> fixed(static_cast<size_t>(fixedSize) + 1);
  for (int n = 0; n < kMaxBlocks && !std::feof(file); ++n) {
    bool ok = false;
    unsigned char* bytes = allocate ? nullptr : fixed.data();
    int32_t length = allocate ? -1 : fixedSize;
    try {
      ok = QTV_ReadBinaryDataBlock(file, &bytes, &length, allocate);
    } catch (const std::exception&) {
      if (allocate && bytes) fuzz::Finding("block %d raised an error and left a buffer", n);
      continue;
    }
    if (!ok) {
      if (allocate && bytes) fuzz::Finding("block %d failed and left a buffer", n);
      continue;
    }
    if (length < 0 || (!allocate && length != fixedSize)) fuzz::Finding("block %d read with a size of %d", n, length);
    if (allocate && length > 0 && !bytes) fuzz::Finding("block %d read %d bytes into no buffer", n, length);
    ReadBack(bytes, length);
    if (allocate) QTV_Free(bytes);
  }
  return 0;
}
