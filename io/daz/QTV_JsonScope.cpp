/*
 * Ties a JSON member's brackets to an object's lifetime: the constructor prints at the shared
 * depth and then raises it, and the destructor lowers it before printing, so both brackets line
 * up.
 */
#include "daz/QTV_JsonScope.h"

#include "base/QTV_Errors.h"
#include "base/QTV_String.h"
#include "daz/QTV_DazWriters.h"

namespace {

char OpeningBracket(int32_t type) {
  if (type == TStartJsonFileBlock::kArray) return '[';
  if (type == TStartJsonFileBlock::kObject) return '{';
  // Raised from the initializer list, so no destructor runs for the refused scope and the counter
  // keeps its value.
  QTV_ThrowError("%s", "Invalid bracket type");
}

}  // namespace

TStartJsonFileBlock::TStartJsonFileBlock(FILE* file, const QTV_String& name, int32_t bracketType, int32_t& depth,
                                         bool commaAfter)
    : depth_(&depth),
      bracketType_(bracketType),
      commaAfter_(commaAfter),
      openingBracket_(OpeningBracket(bracketType)),
      closingBracket_(bracketType == kArray ? ']' : '}'),
      file_(file) {
  WriteDazJsonIndent(file_, *depth_);
  std::fprintf(file_, "\"%s\" : %c\n", name.c_str(), openingBracket_);
  ++*depth_;
}

TStartJsonFileBlock::~TStartJsonFileBlock() {
  --*depth_;
  WriteDazJsonIndent(file_, *depth_);
  std::fputc(closingBracket_, file_);
  if (commaAfter_) std::fputc(',', file_);
  std::fputc('\n', file_);
}
