// A hand-filled touch-up block: a triangle pair over a small map (8 x 8 unless
// asked), separate read and write images, optional alpha planes, an overlay
// of 255, every corner with one colour and the strength that gives the
// texel opacity A.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Math.h"
#include "effects/QTV_TouchupEffects.h"
#include "rasterizer/QTV_RasterizeOptions.h"
#include "rasterizer/QTV_Shader.h"

struct EffectScene {
  int32_t width = 8, height = 8, bytesPerPixel = 3;
  std::vector<uint8_t> read, write, alphaRead, alphaWrite, overlay, coverage;
  std::vector<uint8_t> brushImage;  // 4 bytes per pixel when used
  int32_t brushWidth = 0, brushHeight = 0;
  bool alphaPlanes = false;
  QTV_TouchupStrokeSnapshot stroke;

  EffectScene(int32_t w = 8, int32_t h = 8, int32_t bpp = 3) : width(w), height(h), bytesPerPixel(bpp) {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    read.assign(static_cast<size_t>(w * h * bpp), 0);
    write = read;
    alphaRead.assign(static_cast<size_t>(w * h), 255);
    alphaWrite = alphaRead;
    overlay.assign(static_cast<size_t>(w * h), 255);
    coverage.assign(static_cast<size_t>(w * h), 255);
    stroke.settings = QTV_TouchupEffectSettings();
    stroke.BuildRamp();
  }
  void Fill(const uint8_t* rgb) {
    for (int32_t i = 0; i < width * height; ++i)
      for (int c = 0; c < 3; ++c) read[i * bytesPerPixel + c] = rgb[c];
    write = read;
  }
  uint8_t* ReadAt(int32_t x, int32_t y) { return &read[(y * width + x) * bytesPerPixel]; }
  uint8_t* WriteAt(int32_t x, int32_t y) { return &write[(y * width + x) * bytesPerPixel]; }

  // The block of one of the two triangles, corners with colour `rgb` (bytes)
  // and the strength that gives opacity A.
  QTV_RasterizeOptions Options(int triangle, const uint8_t* rgb, int32_t opacity) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float corners[2][3][2] = {{{0, 0}, {w, 0}, {w, h}}, {{0, 0}, {w, h}, {0, h}}};
    QTV_RasterizeOptions o;
    const float strength = opacity >= 255 ? 1.0f : (static_cast<float>(opacity) + 0.5f) / 255.0f;
    for (int i = 0; i < 3; ++i) {
      const float x = corners[triangle][i][0], y = corners[triangle][i][1];
      o.vertexPosition[i][0] = x;
      o.vertexPosition[i][1] = y;
      o.vertexPosition[i][2] = 1.0f;
      o.vertexAlphaCoord[i][0] = x;
      o.vertexAlphaCoord[i][1] = y;
      o.vertexColourCoord[i][0] = w > 0 ? x / w : 0;
      o.vertexColourCoord[i][1] = h > 0 ? y / h : 0;
      for (int c = 0; c < 3; ++c) o.vertexColour[i][c] = static_cast<float>(rgb[c]) / 255.0f;
      o.vertexColour[i][3] = strength;
    }
    o.width = o.stride = width;
    o.height = height;
    o.bytesPerPixel = bytesPerPixel;
    o.destPixels = write.data();
    o.sourcePixels = read.data();
    if (alphaPlanes) {
      o.destAlpha = alphaWrite.data();
      o.sourceAlpha = alphaRead.data();
    }
    o.alphaImage = {overlay.data(), width, height};
    o.coverage = coverage.data();
    if (!brushImage.empty()) o.colourImage = {brushImage.data(), brushWidth, brushHeight};
    return o;
  }
  // Paints both triangles with an effect id; whether some texel was painted.
  bool Paint(int32_t effect, const uint8_t* rgb, int32_t opacity) {
    bool painted = false;
    for (int t = 0; t < 2; ++t) painted |= QTV_RasterizeTouchupEffect(effect, Options(t, rgb, opacity), stroke);
    return painted;
  }
};
