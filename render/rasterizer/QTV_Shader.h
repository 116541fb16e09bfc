// The base of the per-texel shaders. A rasterizer derives from its shader, so
// the shader's rule reads the current texel straight from the option block.
// A shader's rule is the non-virtual member
//   void ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t* source)
// (dest and source: the texel in destPixels and sourcePixels), which the
// rasterizer calls directly with the texel's lock held.
#pragma once

#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"

// The brush colour record handed to a shader before painting.
struct QTV_BrushColourFloat {
  float r = 1.0f, g = 1.0f, b = 1.0f, opacity = 1.0f;
};
struct QTV_BrushColourByte {
  uint8_t r = 255, g = 255, b = 255, opacity = 255;
};

class QTV_Shader : public virtual QTV_RasterizeOptions {
 public:
  QTV_Shader() = default;
  virtual ~QTV_Shader() = default;

  // opacity := x; opacityByte := trunc(x * 255) clamped to 0..255.
  virtual void SetOpacity(float x);
  // Adjust the brush colour before painting; the base leaves it alone.
  virtual void ModifyBrushColorFloat(QTV_BrushColourFloat& colour) {}
  virtual void ModifyBrushColorByte(QTV_BrushColourByte& colour) {}

  uint8_t opacityByte = 255;
  float opacity = 1.0f;

  // Whether ShadeTexel reads the current texel's place and weights
  // (texelX, texelY, texelIndex, texelByteOffset, texelIndex3, texelWeight,
  // colourU, colourV, alphaU, alphaV, colourTexelX, colourTexelY). A shader
  // that reads only texelIntensity, texelColour and texelAlpha says false,
  // and the plain route of a view's picture leaves those fields as they are.
  static constexpr bool kReadsTexelPlace = true;
};

// Writes the first byte of texelColour into the destination, whatever the coverage.
class QTV_Shader_GreyScale_Replace : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t /*coverage*/, uint8_t* dest, uint8_t* /*source*/) { dest[0] = texelColour[0]; }
};
