// Build tool: packs image files into the interface graphics pack.
//
//   pack_graphics OUTPUT INPUT...
//
// Each input becomes one entry, in the order given: its file name (without
// folders) in a 256-byte zero-padded field, its size as an unsigned 32-bit
// little-endian number, then its bytes. The pack is written beside OUTPUT and
// moved into place when complete, so a failed run leaves no half pack.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kNameSize = 256;

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes) {
  FILE* in = fopen(path, "rb");
  if (!in) return false;
  bytes.clear();
  unsigned char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  const bool ok = !ferror(in);
  fclose(in);
  return ok;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUTPUT INPUT...\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const std::string partial = output + ".part";
  FILE* out = fopen(partial.c_str(), "wb");
  if (!out) {
    fprintf(stderr, "pack_graphics: cannot create %s: %s\n", partial.c_str(), strerror(errno));
    return 1;
  }
  bool ok = true;
  std::vector<unsigned char> data;
  for (int i = 2; i < argc && ok; ++i) {
    const std::string name = BaseName(argv[i]);
    if (name.empty() || name.size() >= kNameSize) {
      fprintf(stderr, "pack_graphics: the name of %s does not fit in %zu bytes\n", argv[i], kNameSize - 1);
      ok = false;
      break;
    }
    if (!ReadWholeFile(argv[i], data)) {
      fprintf(stderr, "pack_graphics: cannot read %s: %s\n", argv[i], strerror(errno));
      ok = false;
      break;
    }
    if (data.size() > 0x7fffffffu) {
      fprintf(stderr, "pack_graphics: %s is too large for a pack entry\n", argv[i]);
      ok = false;
      break;
    }
    char field[kNameSize] = {};
    memcpy(field, name.data(), name.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    const unsigned char sizeBytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    ok = fwrite(field, 1, kNameSize, out) == kNameSize && fwrite(sizeBytes, 1, 4, out) == 4 &&
         fwrite(data.data(), 1, data.size(), out) == data.size();
    if (!ok) fprintf(stderr, "pack_graphics: cannot write %s\n", partial.c_str());
  }
  if (fclose(out) != 0) ok = false;
  if (!ok || rename(partial.c_str(), output.c_str()) != 0) {
    if (ok) fprintf(stderr, "pack_graphics: cannot move the pack to %s: %s\n", output.c_str(), strerror(errno));
    remove(partial.c_str());
    return 1;
  }
  return 0;
}
