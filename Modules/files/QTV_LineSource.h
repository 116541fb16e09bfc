// The lines of an open text file taken from a large buffer instead of one
// character at a time, for readers of long files (the DAZ files' arrays, the
// character files' deltas). Lines are split exactly as QTV_ReadLine splits
// them (CR, LF, CR LF and LF CR each end a line; a longer line comes in
// pieces of 999 characters), so that a reader gets the lines it would get
// from QTV_ReadLine, and marks tell which lines need a closer look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class QTV_LineSource {
 public:
  // The longest line QTV_ReadLine returns: a longer line comes in pieces.
  static constexpr size_t kPiece = 999;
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
  QTV_LineSource(FILE* file, int64_t offset);
  ~QTV_LineSource();
  QTV_LineSource(const QTV_LineSource&) = delete;
  QTV_LineSource& operator=(const QTV_LineSource&) = delete;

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
