/*
 * Builds and applies the tile tool's 4 x 4 matrices without keeping any state: FrameFromNormal
 * turns a surface normal into a rotation through Cross, Normalise and Identity, and the carry
 * functions apply a matrix to points or directions.
 */
#include "tiles/QTV_TileSetupMath.h"

#include <cmath>

namespace QTV_TileMath {

void Identity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Transpose(const float a[16], float out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * j + i] = a[4 * i + j];
}

void Multiply(const float a[16], const float b[16], float out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      out[4 * i + j] = sum;
    }
}

void CarryPoint(const float p[3], const float a[16], float out[3]) {
  float r[3];
  // Collected in r first, so out may be the same array as p.
  for (int j = 0; j < 3; ++j) r[j] = p[0] * a[j] + p[1] * a[4 + j] + p[2] * a[8 + j] + a[12 + j];
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

void CarryDirection(const float p[3], const float a[16], float out[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * a[j] + p[1] * a[4 + j] + p[2] * a[8 + j];
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

float Normalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // An infinite or NaN length also zeroes v, yet it is still returned as measured.
  if (length > 0.0f && std::isfinite(length))
    for (int k = 0; k < 3; ++k) v[k] /= length;
  else
    v[0] = v[1] = v[2] = 0.0f;
  return length;
}

namespace {
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void FrameFromNormal(const float n[3], float m[16]) {
  const float up[3] = {0.0f, 1.0f, 0.0f}, side[3] = {1.0f, 0.0f, 0.0f};
  float a[3], b[3];
  Cross(n, up, a);
  // A normal along the vertical has no horizontal right angle to it.
  if (!(Normalise(a) > 1e-6f)) {
    Cross(n, side, a);
    Normalise(a);
  }
  Cross(a, n, b);
  Normalise(b);
  Identity(m);
  // The axes go into the columns, so p times m yields the dot products with a, b and -n. For n =
  // (0, 0, 1) they are (-1, 0, 0), (0, 1, 0) and (0, 0, -1); n is not normalised here.
  for (int r = 0; r < 3; ++r) {
    m[4 * r + 0] = a[r];
    m[4 * r + 1] = b[r];
    m[4 * r + 2] = -n[r];
  }
}

}  // namespace QTV_TileMath
