// The process-wide random generator, small geometric tests on points,
// segments and boxes, and a few memory and text utilities.
#pragma once

#include <cstdint>

// Seeds the shared generator (an additive lagged Fibonacci generator with
// lags 24 and 55 on 30-bit words). Safe from any thread.
void QTV_RandomSeed(int32_t seed);
// A value in 0 .. n-1 (0 when n <= 1, without drawing); seeds from the clock
// on first use when never seeded. Safe from any thread.
int32_t QTV_RandomInt(int32_t n);
// Fills `count` bytes with QTV_RandomInt(256) values, the same sequence as
// that many single draws, under one hold of the generator's lock.
void QTV_RandomBytes(uint8_t* bytes, int64_t count);
// How many times the shared generator has been seeded (QTV_RandomSeed, or
// from the clock on first use): a generator seeded from it can tell when its
// seed belongs to an earlier sequence. Safe from any thread, takes no lock.
uint32_t QTV_RandomSeedCount();

// Distance from `point` to the segment a-b. `closest` (may be null) gets the
// nearest point of the segment, except when the segment is shorter than
// 2^-23 or the point lies on one of its ends.
float QTV_PointSegmentDistance(const float point[3], const float a[3], const float b[3], float closest[3]);
// Boxes overlap unless they are apart on some axis; touching boxes overlap.
bool QTV_BoxesOverlap3D(const float minA[3], const float maxA[3], const float minB[3], const float maxB[3]);
bool QTV_RectanglesOverlap(const float minA[2], const float maxA[2], const float minB[2], const float maxB[2]);
// As QTV_RectanglesOverlap with box A grown by mx on both sides in x and my in y.
bool QTV_RectanglesOverlapWithMargin(const float minA[2], const float maxA[2], const float minB[2],
                                     const float maxB[2], float mx, float my);
// min - 2^-23 <= p <= max + 2^-23 on every axis.
bool QTV_PointInBox(const float p[3], const float min[3], const float max[3]);
bool QTV_PointInRectangle(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The stock names of the figure-content name tables come through this slot
// (filled by the content reader); an empty slot gives no name.
using QTV_StockNameSource = const char* (*)(int table, int index);
void QTV_SetStockNameSource(QTV_StockNameSource source);
// Copies the stock name for (table, index), cut to 255 characters, with a
// terminating zero into `buffer` (at least 256 characters); an empty or
// missing name leaves the buffer untouched.
void GetStringRes(char* buffer, int table, int index);

// Two buffers from QTV_Malloc owned together.
struct QTV_BufferPair {
  void* first = nullptr;
  void* second = nullptr;
};
// Frees both buffers when present and clears the pointers.
void FreeBufferPair(QTV_BufferPair& record);

// The C library's copy and fill; a count of 0 or less does nothing.
void QTV_MemCopy(void* destination, const void* source, int32_t count);
void QTV_MemSet(void* destination, int value, int32_t count);
