// Carrying many points by a 4x4 matrix on the thread cruncher. The matrix is
// stored column by column as OpenGL keeps it (translation in 12-14); the
// fourth row is not used, so there is no perspective divide.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"

// Every point (three floats each) in place. A matrix within 1e-8 of the
// identity in every entry changes nothing and starts no worker.
void MultiplyPointsByMatrix(float* points, int32_t count, const float* matrix);
// The points named by the indices (each at most once), in place; the same
// identity test.
void MultiplyIndexedPointsByMatrix(float* points, const float* matrix, const int32_t* indices, int32_t indexCount);
inline void MultiplyIndexedPointsByMatrix(float* points, const float* matrix, const QTV_SimpleArray<int>& indices) {
  MultiplyIndexedPointsByMatrix(points, matrix, indices.Data(), indices.Count());
}
