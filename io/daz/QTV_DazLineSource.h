// Lines of DAZ files taken in bulk (the long arrays of DSF files, read by
// the loaders, passed over by the tree).
#pragma once

#include "files/QTV_LineSource.h"

// What the DAZ line reader makes of a line taken from a QTV_LineSource: its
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
