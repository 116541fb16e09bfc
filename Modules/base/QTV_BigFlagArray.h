// Rows of packed bits: one row per item, one bit per flag. Bit b of row r is
// bit b % 8 (from the least significant) of byte r * bytesPerRow + b / 8.
// Bits past the end of a row are zero after every operation that builds rows.
#pragma once

#include "base/QTV_Check.h"

class BigFlagArray {
 public:
  BigFlagArray() = default;
  ~BigFlagArray() { Free(); }
  BigFlagArray(const BigFlagArray&) = delete;
  BigFlagArray& operator=(const BigFlagArray&) = delete;

  // Frees the old data and allocates cleared rows (negative sizes count as 0).
  void Allocate(int bitsPerRow, int rows);
  // Changes the sizes, keeping the bits that fit; all other bits 0.
  void Resize(int bitsPerRow, int rows);
  void Clear();
  // Takes other's sizes, then its bits.
  void CopyFrom(const BigFlagArray& other);
  // ORs other's bits in when both have the same byte count; false (nothing changed) otherwise.
  bool MergeFrom(const BigFlagArray& other);
  // Hands out the data and the byte count; true when there is data.
  bool GetData(char** data, int* byteCount);
  // Copies byteCount bytes in when that is the array's byte count; false otherwise.
  bool SetData(const void* bytes, int byteCount);
  int GetWidth() const { return bitsPerRow_; }
  int GetRowCount() const { return rows_; }
  int GetByteCount() const { return totalBytes_; }

  // The caller keeps row and bit within the sizes.
  bool GetBit(int row, int bit) const { return (data_[Byte(row, bit)] >> (bit & 7)) & 1; }
  void SetBit(int row, int bit) { data_[Byte(row, bit)] |= static_cast<unsigned char>(1u << (bit & 7)); }
  void ClearBit(int row, int bit) { data_[Byte(row, bit)] &= static_cast<unsigned char>(~(1u << (bit & 7))); }

  // Removes one bit from every row; the later bits move down by one.
  void RemoveBit(int bit);
  void Free();

 private:
  // A new cleared array of the sizes, with the bits both sizes hold kept
  // when `keepBits`; the old one is freed only once the new one is there.
  void Replace(int bitsPerRow, int rows, bool keepBits);
  long Byte(int row, int bit) const {
    QTV_DCHECK_INDEX(row, rows_);
    QTV_DCHECK_INDEX(bit, bitsPerRow_);
    return static_cast<long>(row) * bytesPerRow_ + (bit >> 3);
  }

  unsigned char* data_ = nullptr;  // from malloc/free
  int rows_ = 0;
  int bitsPerRow_ = 0;
  int bytesPerRow_ = 0;
  int totalBytes_ = 0;
};
