// The lines of an open DAZ file taken from a large buffer instead of one
// character at a time: for the long arrays of DSF files (read by the loaders,
// passed over by the tree). Lines are split exactly as QTV_ReadLine splits
// them (CR, LF, CR LF and LF CR each end a line; a longer line comes in
// pieces of 999 characters), so that the line reader cleans a line taken
// from here as it would clean one read from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class DazLineSource {
 public:
  // What a line holds, besides its text (bits of `marks`).
  enum : unsigned {
    kOpens = 1,    // '[' or '{'
    kCloses = 2,   // ']' or '}'
    kQuote = 4,    // '"'
    kControl = 8,  // a control character other than a tab (a zero included)
  };
  struct Line {
    const char* text = nullptr;  // not zero-terminated
    size_t length = 0;
    unsigned marks = 0;
    bool cut = false;  // a piece of a longer line (what follows is not its end)
  };

  // Reads from `offset` on; the file's own position is put back after the
  // last line taken when the source goes.
  DazLineSource(FILE* file, int64_t offset);
  ~DazLineSource();
  DazLineSource(const DazLineSource&) = delete;
  DazLineSource& operator=(const DazLineSource&) = delete;

  // False when the file could not be positioned.
  bool Ok() const { return ok_; }
  // Continues from `offset` (within the buffer when it already holds it).
  bool Seek(int64_t offset);
  // The next line; false when nothing is left. The text lives until the next call.
  bool Next(Line& line);
  // Nothing is left to read.
  bool AtEnd();

 private:
  void Fill();

  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;    // the next unread byte
  size_t end_ = 0;    // the end of the bytes read
  int64_t base_ = 0;  // the file offset of buffer_[0]
  bool eof_ = false;
  bool ok_ = false;
};

// What the DAZ line reader makes of a line taken from a DazLineSource: its
// value (the rest after the first word, cleaned), whether the cleaned line
// opens or closes a block and whether it is empty. The value lives until the
// next line is taken.
struct DazElement {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool opens = false;
  bool closes = false;
  bool blank = true;
};
