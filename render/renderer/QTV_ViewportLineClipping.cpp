/*
 * Cuts segments against one axis bound at a time and draws what survives as dotted points.
 * ClipLineToViewport works on copies of its ends, passes them through four successive cuts that
 * each narrow the same pair, then steps along the longer axis; a failed cut ends it before
 * anything is emitted.
 */
#include "renderer/QTV_ViewportLineClipping.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

#include "base/QTV_Random.h"

namespace {
constexpr float kTiny = 1.1920929e-7f;  // 2^-23
}  // namespace

bool ClipSegmentToBound(int axis, float a[3], float b[3], float bound, bool keepGreater) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  if (std::sqrt(dx * dx + dy * dy) < kTiny) return false;
  const float va = a[axis], vb = b[axis];
  auto outside = [&](float v) { return keepGreater ? v < bound : v > bound; };
  if (outside(va) && outside(vb)) return false;
  // Nearly parallel to the bound, so one end decides for both and the division below is avoided.
  if (std::fabs(vb - va) < kTiny) return !outside(va);
  float t = (bound - va) / (vb - va);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // At most one end is outside here, so ta or tb keeps its default. With x from -3 to 5 and a
  // lower bound of 1, t = 4/8 = 0.5 and a moves to x = 1.
  const float ta = outside(va) ? t : 0.0f;
  const float tb = outside(vb) ? t : 1.0f;
  float na[3], nb[3];
  for (int i = 0; i < 3; ++i) na[i] = a[i] + (b[i] - a[i]) * ta;
  for (int i = 0; i < 3; ++i) nb[i] = na[i] + (b[i] - na[i]) * tb;
  for (int i = 0; i < 3; ++i) {
    a[i] = na[i];
    b[i] = nb[i];
  }
  return true;
}

void ClipLineToViewport(const float a[3], const float b[3], int32_t width, int32_t height, uint8_t alpha) {
  float p[3] = {a[0], a[1], a[2]};
  float q[3] = {b[0], b[1], b[2]};
  const float xMax = static_cast<float>(width - 2);
  const float yMax = static_cast<float>(height - 2);
  if (!ClipSegmentToBound(0, p, q, 1.0f, true) || !ClipSegmentToBound(0, p, q, xMax, false) ||
      !ClipSegmentToBound(1, p, q, 1.0f, true) || !ClipSegmentToBound(1, p, q, yMax, false))
    return;
  auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  // Interpolation can round an end just past its bound, and 0.9999 would truncate to pixel 0.
  for (float* end : {p, q}) {
    end[0] = clamp(end[0], 1.0f, xMax);
    end[1] = clamp(end[1], 1.0f, yMax);
  }
  const float dx = q[0] - p[0], dy = q[1] - p[1];
  bool dot = QTV_RandomInt(2) != 0;
  const int major = std::fabs(dx) > std::fabs(dy) ? 0 : 1;
  const int minor = 1 - major;
  const float dMinor = major == 0 ? dy : dx;
  const int32_t start = static_cast<int32_t>(p[major]);
  const int32_t end = static_cast<int32_t>(q[major]);
  const int32_t step = start < end ? 1 : -1;
  const int32_t n = end - start;
  // Both ends are drawn: from 10 to 7, i runs 0, -1, -2, -3 and f from 0 to 1. A single pixel
  // breaks out after one point.
  for (int32_t k = start;; k += step) {
    const int32_t i = k - start;
    const float f = n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
    const int32_t m = static_cast<int32_t>(p[minor] + f * dMinor);
    dot = !dot;
    const GLubyte v = dot ? 255 : 0;
    glColor4ub(v, v, v, alpha);
    if (major == 0)
      glVertex2i(k, m);
    else
      glVertex2i(m, k);
    if (k == end) break;
  }
}
