// Reads a large array in pieces of at most 1 MiB.
#include "files/QTV_ChunkedRead.h"

uint64_t QTV_fread(void* destination, uint64_t size, uint64_t count, FILE* file) {
  if (size == 0 || count == 0 || !destination || !file) return 0;
  if (count > UINT64_MAX / size) return 0;
  const uint64_t total = size * count;
  uint64_t done = 0;
  uint64_t piece = kChunkedReadPiece;
  unsigned char* out = static_cast<unsigned char*>(destination);
  while (!feof(file) && done < total) {
    const uint64_t want = total - done < piece ? total - done : piece;
    const size_t got = fread(out + done, 1, static_cast<size_t>(want), file);
    if (got > 0) {
      done += got;
    } else if (piece > 1) {
      piece = 1;  // retry byte by byte before giving up
    } else {
      break;  // nothing even for a single byte: a read error
    }
  }
  return done == total ? count : 0;
}
