#include "texts/QTV_UITextTable.h"

// The built-in texts, one per number (QTV_UITexts.cpp).
extern const char* const QTV_UITextData[QTV_UITextTable::kCount];

const char* QTV_UITextTable::GetText(int number) {
  // One unsigned compare also sends every negative number out of range.
  if (static_cast<unsigned>(number) < static_cast<unsigned>(kCount)) {
    return QTV_UITextData[number];
  }
  return QTV_UITextData[0];  // text 0 is the error text itself
}
