#include "object/QTV_ChartAndSampling.h"

void QTV_ResetAutoMapChart(QTV_AutoMapChart* chart) {
  chart->sourceChart = nullptr;
  for (int i = 0; i < 3; ++i) {
    chart->firstBoxMin[i] = 1e30f;
    chart->firstBoxMax[i] = -1e30f;
    chart->secondBoxMin[i] = 1e30f;
    chart->secondBoxMax[i] = -1e30f;
    chart->scale[i] = 1.0f;
  }
  chart->flag = false;
  chart->firstWorkingIndex = -1;
  chart->workingPointer = nullptr;
  chart->chartIndex = -1;
  chart->area = 0.0f;
  for (int32_t& value : chart->working) value = 0;
  chart->elementCount = 0;
}

namespace {

// The two neighbouring texel indices of a centre-shifted coordinate c and the
// weight of the second, for an axis of n texels. c is first held within
// [-1, n]: beyond that both indices clamp to the same edge texel anyway, and
// the truncation below stays defined (also for NaN, which lands on -1).
void Neighbours(float c, int32_t n, int32_t& i0, int32_t& i1, float& f) {
  if (!(c >= -1.0f)) c = -1.0f;
  if (c > static_cast<float>(n)) c = static_cast<float>(n);
  i0 = static_cast<int32_t>(c);  // truncated toward zero
  i1 = static_cast<int32_t>(c + 1.0f);
  const int32_t last = n - 1;
  i0 = i0 < 0 ? 0 : (i0 > last ? last : i0);
  i1 = i1 < 0 ? 0 : (i1 > last ? last : i1);
  f = c - static_cast<float>(i0);
  // Both neighbours are the same texel at the edges: weigh it fully, so that
  // rounding in P(1 - f) + P f cannot pull the edge value one below P.
  if (i0 == i1) f = 0.0f;
}

}  // namespace

void QTV_SampleImageBilinear(uint8_t* out, const uint8_t* image, int32_t width, int32_t height, float x, float y) {
  if (!image || width <= 0 || height <= 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  int32_t x0, x1, y0, y1;
  float fx, fy;
  Neighbours(x - 0.5f, width, x0, x1, fx);
  Neighbours(y - 0.5f, height, y0, y1, fy);
  const uint8_t* p00 = image + (static_cast<int64_t>(y0) * width + x0) * 3;
  const uint8_t* p10 = image + (static_cast<int64_t>(y0) * width + x1) * 3;
  const uint8_t* p01 = image + (static_cast<int64_t>(y1) * width + x0) * 3;
  const uint8_t* p11 = image + (static_cast<int64_t>(y1) * width + x1) * 3;
  for (int c = 0; c < 3; ++c) {
    const float top = static_cast<float>(p00[c]) * (1.0f - fx) + static_cast<float>(p10[c]) * fx;
    const float bottom = static_cast<float>(p01[c]) * (1.0f - fx) + static_cast<float>(p11[c]) * fx;
    const float result = top * (1.0f - fy) + bottom * fy;
    out[c] = static_cast<uint8_t>(static_cast<int32_t>(result));
  }
}
