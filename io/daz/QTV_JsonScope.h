// A named member of a JSON file written by hand: the opening line when the
// scope begins, the closing line when it ends (also while an error passes
// through it). Every block and value writer of one file shares one depth
// counter: a line starts with as many tabs as the counter holds.
#pragma once

#include <cstdint>
#include <cstdio>

class QTV_String;

class TStartJsonFileBlock {
 public:
  enum : int32_t { kArray = 0, kObject = 1 };
  // Writes `depth` tabs and "\"<name>\" : [" (kArray) or "{" (kObject), then
  // raises the counter. Any other bracket type raises "Invalid bracket type"
  // (QTV_ThrowError) before anything is written. The name is a member name
  // of the program's own, written as it is.
  TStartJsonFileBlock(FILE* file, const QTV_String& name, int32_t bracketType, int32_t& depth, bool commaAfter);
  // Lowers the counter, then writes its tabs, the closing bracket and, when
  // asked, a comma.
  ~TStartJsonFileBlock();
  TStartJsonFileBlock(const TStartJsonFileBlock&) = delete;
  TStartJsonFileBlock& operator=(const TStartJsonFileBlock&) = delete;

 private:
  int32_t* depth_;
  int32_t bracketType_;
  bool commaAfter_;
  char openingBracket_;
  char closingBracket_;
  FILE* file_;
};

using QTV_JsonScope = TStartJsonFileBlock;
