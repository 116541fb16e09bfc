// The compiled instances the program calls by name, the shared texel-lock
// table, the square-root table of the 0x800000 instances and the plain
// route's choice of lanes.
#include <atomic>
#include <cmath>

#include "rasterizer/QTV_RasterizerTemplateC.h"
#include "rasterizer/QTV_OverlapTest.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

namespace {
QTV_TexelLock g_texelLocks[kTexelLockCount];
std::atomic<bool> g_eightPlainLanes{true};

// The overlap test's instance: counts, never paints; strict interior.
using QTV_OverlapTestRasterizer =
    QTV_RasterizerTemplateF<QTV_Shader_OverlapTest, MapFilter_DoNothingB, MapFilter_DoNothingB, float, 0x200081>;
}  // namespace

QTV_TexelLock* QTV_GetTexelLockTable() { return g_texelLocks; }

// Relaxed order is enough because the flag guards no other data: a reader gets the old choice or
// the new one, and nothing else has to become visible together with it.
void QTV_AllowEightPlainLanes(bool allowed) { g_eightPlainLanes.store(allowed, std::memory_order_relaxed); }
bool QTV_EightPlainLanesAllowed() { return g_eightPlainLanes.load(std::memory_order_relaxed); }

bool QTV_MachineHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, on the first call. C++ makes the initialisation of a local static
  // thread-safe, so several threads may make that first call together.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

// Entry i is 255 * sqrt(i / 255) cut down to a whole number: 0 stays 0, 64 gives 127 (from 127.7)
// and 255 stays 255. The table is filled on the first call and lives until the program ends, so a
// caller may keep the pointer.
const uint8_t* qtv_raster::SquareRootTable() {
  struct Table {
    uint8_t entries[256];
    Table() {
      for (int i = 0; i < 256; ++i)
        entries[i] = static_cast<uint8_t>(static_cast<int32_t>(255.0f * std::sqrt(static_cast<float>(i) / 255.0f)));
    }
  };
  static const Table table;
  return table.entries;
}

// Only the byte is clamped: with x = 1.5, opacity keeps 1.5 while opacityByte becomes 255.
void QTV_Shader::SetOpacity(float x) {
  opacity = x;
  const int32_t b = qtv_raster::Trunc(x * 255.0f);
  opacityByte = static_cast<uint8_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
}

bool QTV_RasterizeOverdrawTriangle(const QTV_RasterizeOptions& options) {
  QTV_OverdrawRasterizer rasterizer;
  return rasterizer.RasterizeTriangle(options);
}

void QTV_RasterizeGreyTriangle(const float corner0[3], const float corner1[3], const float corner2[3], int32_t width,
                               int32_t rowLength, int32_t height, uint8_t* pixels, int32_t bytesPerTexel) {
  QTV_RasterizeOptions options;
  const float* corners[3] = {corner0, corner1, corner2};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) options.vertexPosition[i][k] = corners[i][k];
  options.width = width;
  options.stride = rowLength;
  options.height = height;
  options.destPixels = pixels;
  options.sourcePixels = pixels;
  options.bytesPerPixel = bytesPerTexel;
  QTV_GreyTriangleRasterizer rasterizer;
  rasterizer.RasterizeTriangle(options);
}

void QTV_OverlapTest_PrepareOptions(QTV_OverlapTestOptions& options) {
  options.options = QTV_RasterizeOptions();
  options.drawn = 0;
  options.overlapping = 0;
}

void QTV_OverlapTest_RasterizeTriangle(QTV_OverlapTestOptions& options) {
  QTV_OverlapTestRasterizer rasterizer;
  rasterizer.RasterizeTriangle(options.options);
  // The counts are assigned, not added, so a caller who wants a total over several triangles has
  // to sum them itself.
  options.drawn = rasterizer.drawn;
  options.overlapping = rasterizer.overlapping;
}

void QTV_CountOverlapTriangle(uint8_t* map, int32_t width, int32_t height, const float corners[3][2], int32_t& drawn,
                              int32_t& overlapping) {
  QTV_OverlapTestOptions record;
  QTV_OverlapTest_PrepareOptions(record);
  QTV_RasterizeOptions& o = record.options;
  o.width = o.stride = width;
  o.height = height;
  o.destPixels = o.sourcePixels = map;
  o.bytesPerPixel = 1;
  // Only x and y are filled in; the third coordinate keeps what the reset in
  // QTV_OverlapTest_PrepareOptions gave it.
  for (int i = 0; i < 3; ++i) {
    o.vertexPosition[i][0] = corners[i][0];
    o.vertexPosition[i][1] = corners[i][1];
  }
  QTV_OverlapTest_RasterizeTriangle(record);
  drawn = record.drawn;
  overlapping = record.overlapping;
}
