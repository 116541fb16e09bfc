// Helpers of the render tests: the shared math tables, small buffers with
// guard bands and shaders that record what the rasterizer hands them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Math.h"
#include "rasterizer/QTV_RasterizeOptions.h"
#include "rasterizer/QTV_Shader.h"

// The byte tables the rasterizers read; built once for the process.
inline void EnsureMathTables() {
  if (!QTV_ByteToUnitTable || !QTV_PowerCurveTable) QTV_InitializeMathLookupTables();
}

// Adds one to the destination byte of every shaded texel.
class CountingShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t, uint8_t* dest, uint8_t*) { ++dest[0]; }
};

// Adds one to the 32-bit count of every shaded texel (4 bytes per texel).
class WideCountingShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t, uint8_t* dest, uint8_t*) { ++*reinterpret_cast<uint32_t*>(dest); }
};

// Stores the coverage byte it is given.
class CoverageShader : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t*) { dest[0] = coverage; }
};

// A W x H buffer of one byte per texel inside guard bands of `guard` bytes
// filled with 0xA5 on either side.
struct GuardedBuffer {
  static constexpr uint8_t kGuard = 0xA5;
  GuardedBuffer(int32_t w, int32_t h, int32_t guard = 4096, uint8_t fill = 0)
      : width(w), height(h), guardSize(guard), bytes(static_cast<size_t>(w) * h + 2 * guard, kGuard) {
    for (int32_t i = 0; i < w * h; ++i) Pixels()[i] = fill;
  }
  uint8_t* Pixels() { return bytes.data() + guardSize; }
  uint8_t At(int32_t x, int32_t y) { return Pixels()[y * width + x]; }
  bool GuardsIntact() const {
    for (int32_t i = 0; i < guardSize; ++i)
      if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
    return true;
  }
  int32_t width, height, guardSize;
  std::vector<uint8_t> bytes;
};

// Options of a triangle (corners in texel units) into a one-byte buffer.
inline QTV_RasterizeOptions TriangleOptions(const float (&corners)[3][2], int32_t width, int32_t height,
                                            uint8_t* pixels, int32_t bytesPerPixel = 1) {
  QTV_RasterizeOptions options;
  for (int i = 0; i < 3; ++i) {
    options.vertexPosition[i][0] = corners[i][0];
    options.vertexPosition[i][1] = corners[i][1];
    for (int k = 0; k < 4; ++k) options.vertexColour[i][k] = 1.0f;
  }
  options.width = options.stride = width;
  options.height = height;
  options.destPixels = options.sourcePixels = pixels;
  options.bytesPerPixel = bytesPerPixel;
  return options;
}
