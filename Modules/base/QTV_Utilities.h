// Small utilities: the name registry, Base64 and float-array arithmetic.
#pragma once

// Name registry: every distinct name (compared with case) gets a small
// number, from 0 upwards, for the rest of the process.
int QTV_GetIdForName(const char* name);
// The name entered for `id`, or null; the pointer stays valid until the process ends.
const char* QTV_GetNameForId(int id);

// Base64 in the standard alphabet with "=" padding. The results are new
// zero-terminated buffers from QTV_Malloc (free with QTV_Free), or null when
// no memory could be had.
char* Base64Encode(const char* data, int length, int* encodedLength);
// Groups of four characters; an "=" in the third or fourth place ends the
// data. Characters outside the alphabet count as the value 61 (test with
// IsBase64Text first); a last group of one character yields nothing.
char* Base64Decode(const char* text, int length, int* decodedLength);
bool IsBase64Text(const char* text, int length);

void QTV_SafeFree(void* p);

// Float arrays of `count` elements.
bool FloatsNearlyEqual(float a, float b, float tolerance);  // |a - b| < tolerance (strict)
void VectorDifference(float* out, const float* a, const float* b, int count);  // out may be a or b
float VectorLength(const float* v, int count);  // 0 for count <= 0
void ScaleVector(float* v, float factor, int count);
