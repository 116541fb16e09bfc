// Line helpers shared by the viewport block and the viewport preset blocks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/QTV_String.h"

namespace QTV_ViewportBlockLines {

// "key\t" then sixteen "%.8f " and the line end, at the current indent depth.
void WriteMatrix(FILE* file, const char* key, const float m[16]);
// Up to `count` finite numbers separated by blanks or tabs; answers how many
// parsed. A number that is not finite as a float ("nan", "inf", 1e39) answers
// -1 after a warning naming `owner` and `key`, so no such value reaches a camera.
int ParseFloats(const char* text, int count, float* out, const char* owner, const char* key);
// A "%d" value; false when the text starts with no number.
bool ParseInt(const char* text, int32_t& out);
// The key equals the name without regard to letter case.
bool IsKey(const QTV_String& key, const char* name);

}  // namespace QTV_ViewportBlockLines
