// Rows of packed bits.
#include "base/QTV_BigFlagArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/QTV_Errors.h"

namespace {

// Builds, resizes and merges rows of packed bits held in one zeroed block. Allocate, Resize,
// CopyFrom and RemoveBit go through Replace, which computes the layout and fills a new block
// before it frees the old one, so an error thrown there leaves the array as it was. Merging and
// SetData compare byte counts alone: 2 rows of 8 bits match 1 row of 16.
struct Layout {
  int bitsPerRow;
  int rows;
  int bytesPerRow;
  int totalBytes;
};

// Negative sizes count as 0; a total beyond 32 bits is an error.
Layout MakeLayout(int bitsPerRow, int rows) {
  Layout l;
  l.bitsPerRow = bitsPerRow > 0 ? bitsPerRow : 0;
  l.rows = rows > 0 ? rows : 0;
  // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2. The 64-bit sum keeps the + 7 from
  // overflowing near the largest int.
  l.bytesPerRow = static_cast<int>((static_cast<int64_t>(l.bitsPerRow) + 7) / 8);
  const int64_t total = static_cast<int64_t>(l.rows) * l.bytesPerRow;
  if (total > 0x7fffffff) QTV_ThrowError("BigFlagArray: %d rows of %d bits are too many", rows, bitsPerRow);
  l.totalBytes = static_cast<int>(total);
  return l;
}

// Size 0 gives null without an error, so an empty array has no block.
unsigned char* AllocateCleared(int bytes) {
  if (bytes <= 0) return nullptr;
  auto* data = static_cast<unsigned char*>(calloc(static_cast<size_t>(bytes), 1));
  if (!data) QTV_ThrowError("BigFlagArray: out of memory for %d bytes", bytes);
  return data;
}

}  // namespace

void BigFlagArray::Free() {
  // The sizes stay as they were, so a byte count above 0 does not prove that there is data.
  free(data_);
  data_ = nullptr;
}

void BigFlagArray::Allocate(int bitsPerRow, int rows) { Replace(bitsPerRow, rows, false); }

void BigFlagArray::Resize(int bitsPerRow, int rows) { Replace(bitsPerRow, rows, true); }

void BigFlagArray::Replace(int bitsPerRow, int rows, bool keepBits) {
  const Layout l = MakeLayout(bitsPerRow, rows);
  unsigned char* data = AllocateCleared(l.totalBytes);
  if (keepBits && data_) {
    const int keptRows = rows_ < l.rows ? rows_ : l.rows;
    const int keptBits = bitsPerRow_ < l.bitsPerRow ? bitsPerRow_ : l.bitsPerRow;
    // Bits move one at a time because a new row width shifts the bytes: bit 9 of row 1 is in byte
    // 3 with 2 bytes per row, but in byte 4 with 3. GetBit needs the old members, so they change
    // only after this loop.
    for (int r = 0; r < keptRows; ++r)
      for (int b = 0; b < keptBits; ++b)
        if (GetBit(r, b))
          data[static_cast<long>(r) * l.bytesPerRow + (b >> 3)] |= static_cast<unsigned char>(1u << (b & 7));
  }
  Free();
  data_ = data;
  bitsPerRow_ = l.bitsPerRow;
  rows_ = l.rows;
  bytesPerRow_ = l.bytesPerRow;
  totalBytes_ = l.totalBytes;
}

void BigFlagArray::Clear() {
  if (data_ && totalBytes_ > 0) memset(data_, 0, static_cast<size_t>(totalBytes_));
}

void BigFlagArray::CopyFrom(const BigFlagArray& other) {
  // Without this, Allocate would clear the very bits to be copied.
  if (&other == this) return;
  Allocate(other.bitsPerRow_, other.rows_);
  if (other.data_ && other.totalBytes_ > 0 && other.totalBytes_ == totalBytes_)
    memcpy(data_, other.data_, static_cast<size_t>(totalBytes_));
}

bool BigFlagArray::MergeFrom(const BigFlagArray& other) {
  if (totalBytes_ != other.totalBytes_) return false;
  if (data_ && other.data_)
    for (int i = 0; i < totalBytes_; ++i) data_[i] |= other.data_[i];
  return true;
}

// Hands out the live block, not a copy; the pointer ends with the next call that replaces or frees
// the data.
bool BigFlagArray::GetData(char** data, int* byteCount) {
  *data = reinterpret_cast<char*>(data_);
  *byteCount = totalBytes_;
  return data_ && totalBytes_ > 0;
}

bool BigFlagArray::SetData(const void* bytes, int byteCount) {
  if (byteCount != totalBytes_ || !bytes || !data_) return false;
  memcpy(data_, bytes, static_cast<size_t>(byteCount));
  return true;
}

void BigFlagArray::RemoveBit(int bit) {
  if (bit < 0 || bit >= bitsPerRow_) return;
  for (int r = 0; r < rows_; ++r)
    for (int b = bit; b < bitsPerRow_ - 1; ++b) {
      // Going upwards reads each bit before it is overwritten: removing bit 1 from 1,0,1,1 gives
      // 1,1,1,1, and the Resize below drops the duplicate last bit.
      if (GetBit(r, b + 1))
        SetBit(r, b);
      else
        ClearBit(r, b);
    }
  Resize(bitsPerRow_ - 1, rows_);
}
