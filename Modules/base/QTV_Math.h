// Shared math lookup tables, 4x4 matrix helpers, powers of two and the box
// transform.
//
// The tables are built once at start-up by QTV_InitializeMathLookupTables and
// released at exit by QTV_FreeMathLookupTables; in between they are only read
// (QTV_RampTable excepted, which its callers rebuild with QTV_BuildRampTable).
//
// Matrices are 16 floats stored row by row (element r, c at 4r + c); points
// are row vectors multiplied by the matrix, so a translation lies in entries
// 12, 13 and 14.
#pragma once

#include <cstdint>

// Entry x + 65025, for x in -65025..65025: the low byte of x / 255 truncated
// toward zero. a * b / 255 for a, b in -255..255 is entry a * b + 65025.
extern uint8_t* QTV_DivideBy255Table;
constexpr int kDivideBy255TableOffset = 65025;
constexpr int kDivideBy255TableSize = 2 * 65025 + 1;
// Entry i: i / 255 in single precision.
extern float* QTV_ByteToUnitTable;
// Entry j * 256 + i: trunc(255 * (i / 255) ^ sqrt(j / 255)), clamped to 0..255.
extern uint8_t* QTV_PowerCurveTable;
// 256 weights by lightness: rising from 0, a plateau of 253, falling to 0.
extern uint8_t* QTV_MidtoneWeightTable;
// 256 entries: all 255 after start-up; rebuilt by QTV_BuildRampTable.
extern uint8_t* QTV_RampTable;
// The paint rasterizers' clamp table: entry v + 0x100000 is v clamped to 0..255,
// for v from -0x100000 to 0x1000FF.
extern uint8_t* ByteClampTable;
constexpr int kByteClampTableOffset = 0x100000;
constexpr int kByteClampTableSize = 0x200100;
// 256 tone curves of 256 bytes about the middle value, entry r * 256 + i:
// row r has the gain 32 ^ (c * |c|), c = (r - 127) / 128, and maps i to
// trunc(255 * clamp((i / 255 - 0.5) * gain + 0.5, 0, 1)) in single
// precision. Rows above 127 steepen the curve, rows below flatten it; row 127
// is the identity, so that a zero contrast amount leaves every byte as it is.
extern uint8_t* QTV_ContrastTable;

// Frees any existing tables and builds them all again. Throws through
// QTV_ThrowError when memory for a table cannot be had.
void QTV_InitializeMathLookupTables();
// Frees every table built above and nulls its pointer; a second call does nothing.
void QTV_FreeMathLookupTables();
// Creates the clamp table when it does not exist yet; an existing table is kept.
void InitClampTable();
// Refills QTV_RampTable (allocating it when needed): 255 throughout for a
// factor up to 0.0001, otherwise 0 at entry 0, a linear rise from entry 1 to
// entry factor * 254 + 1 (exclusive) and 255 from there on.
void QTV_BuildRampTable(float factor);
// The same ramp written into a caller's 256 bytes (QTV_RampTable untouched).
void QTV_FillRampTable(uint8_t* table, float factor);

// Byte colours as hue, lightness, saturation (in that byte order; hue 0..255
// a full turn, red 0, green 85, blue 170). The forward conversion is integer
// arithmetic; the backward one works in single precision and rounds halves up.
// Neither is lossless: (255, 0, 0) comes back as (254, 0, 0).
void RGBToHSLBytes(uint8_t* hls, const uint8_t* rgb);
// Lightness 255 gives white and 0 black whatever the rest; saturation 0 the grey of the lightness.
void HSLToRGBBytes(uint8_t* rgb, const uint8_t* hls);
// One channel of the HLS-to-RGB conversion between the bounds m1 and m2, the
// hue in degrees (wrapped once into 0..360).
float HueToRGBComponent(float m1, float m2, float hue);

void SetIdentityMatrix(float* m);
void SetScaleMatrix(float* m, float x, float y, float z);
void SetTranslationMatrix(float* m, float x, float y, float z);
void SetTranslationMatrixFromPoint(float* m, const float* point);
// m = m x translation(x, y, z).
void TranslateMatrix(float* m, float x, float y, float z);
// out = a x b; out must be neither a nor b.
void MultiplyMatrices(const float* a, const float* b, float* out);
// out must not be in.
void TransposeMatrix(float* out, const float* in);
void TransposeMatrixInPlace(float* m);
bool IsIdentityMatrix(const float* m, float tolerance);
// out = the inverse of the 4x4 matrix m (the same for either storage order);
// false, out untouched, for a singular or non-finite matrix.
bool InvertMatrix(const float* m, float* out);
bool MatricesEqual(const float* a, const float* b, float tolerance);

// Each answers 0 for n of 0 or less, and 0 where the answer would not fit a
// signed 32-bit number (n above 2^30 for NextPowerOfTwo).
int NextPowerOfTwo(int n);           // smallest power of two not below n
int NearestPowerOfTwo(int n);        // nearest power of two; the higher one on a tie
int LargestPowerOfTwoAtMost(int n);  // largest power of two not above n

// Transforms the box [minCorner, maxCorner] (taken from sourceMin / sourceMax
// when they are given) by m and stores the axis-aligned box around its eight
// transformed corners back into minCorner / maxCorner. With perspective each
// corner is divided by its w; a corner with |w| <= 2^-23 counts as the origin.
void ComputeBoundingBox(float* minCorner, float* maxCorner, const float* m, bool perspective,
                        const float* sourceMin = nullptr, const float* sourceMax = nullptr);

// Whether point (x, y) lies inside the closed polygon of `count` points
// (x, y pairs; the last joins the first), by the winding angle the edges sum
// to as seen from the point: inside when its magnitude is at least pi, so the
// winding sense does not matter. minDistanceSq (set by the caller) is lowered
// to the smallest squared distance from the point to an edge. False and
// untouched for a count of 0 or less.
bool QTV_PointInPolygon(const float* points, int32_t count, const float point[2], float& minDistanceSq);
