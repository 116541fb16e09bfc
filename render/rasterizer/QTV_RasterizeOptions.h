// The option block of one software triangle: the caller fills the inputs, the
// rasterizer copies the block whole and writes the current texel's state into
// its copy, which is where the shader reads it. Field order is declaration
// order; vertex arrays hold the corners 0, 1, 2.
#pragma once

#include <atomic>
#include <cstdint>

class QTV_Object;
class QTV_Mesh;

// The texel-lock table: 1024 spin locks, slot (x + y) & 0x3FF; in a table
// of tiles (QTV_RasterizeOptions::lockTiles) the slot of the texel's 8 x 8
// tile, ((y >> 3) * 33 + (x >> 3)) & 0x3FF.
constexpr int32_t kTexelLockCount = 1024;
using QTV_TexelLock = std::atomic<int32_t>;

// An image sampled by a map filter: width x height pixels, rows bottom-up.
struct QTV_RasterImage {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// A screen-space depth map for the soft visibility test.
struct QTV_RasterDepthMap {
  float* samples = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float biasMix = 1.0f;
  float depthStrength = 0.0f;
};

// One triangle's corners as a caller may hand them to a prepared plain route
// (QTV_RasterizerTemplateF::RasterizePlainCorners): the fields of the block's
// vertexPosition, vertexColourCoord (u, v) and vertexIntensity.
struct QTV_PlainCorners {
  float position[3][3];  // x, y in destination texels, z depth
  float uv[3][2];
  float light[3];
};

class QTV_RasterizeOptions {
 public:
  uint8_t skipShading = 0;  // walk and lock, never shade
  float texelWeight[3] = {};
  float vertexPosition[3][3] = {};     // x, y in destination texels, z depth
  float vertexColourCoord[3][3] = {};  // u, v (0..1) into the colour image, w carried
  float vertexColour[3][4] = {};       // r, g, b, a in 0..1
  float vertexAlphaCoord[3][3] = {};   // u, v into the alpha image, screen depth
  float vertexIntensity[3] = {1.0f, 1.0f, 1.0f};
  int32_t texelIndex = 0;       // y * stride + x
  int32_t texelByteOffset = 0;  // texelIndex * bytesPerPixel
  int32_t texelIndex3 = 0;      // texelIndex * 3
  QTV_Object* ownerObject = nullptr;
  QTV_Mesh* ownerMesh = nullptr;
  int32_t polygonIndex = 0;
  int32_t fanTriangle = 0;
  int32_t width = 0;
  int32_t stride = 0;
  int32_t height = 0;
  uint8_t* destPixels = nullptr;
  uint8_t* sourcePixels = nullptr;  // the destination as it was before the stroke
  uint8_t* destAlpha = nullptr;
  uint8_t* sourceAlpha = nullptr;
  int32_t bytesPerPixel = 0;
  void* depthBufferObject = nullptr;
  QTV_RasterImage colourImage;
  QTV_RasterImage alphaImage;
  uint8_t expandEdges = 0;          // also visit texels up to one texel outside
  uint8_t* coverage = nullptr;      // 0xFF: inside some UV triangle of the map
  uint8_t* coverageOut = nullptr;   // receives texelIntensity at every shaded texel
  uint8_t* colourOut = nullptr;     // receives texelColour (3 bytes) at texelIndex * colourOutStride
  int32_t colourOutStride = 0;
  uint8_t* texelMask = nullptr;     // per-texel visibility, one byte per texel
  QTV_TexelLock* lockTable = nullptr;  // kTexelLockCount slots; null: the rasterizer's own
  // The table's slots are those of 8 x 8 texel tiles, every writer of its
  // texels taking them so: a batch of tiny triangles then holds one slot
  // for the run of its texels within a tile instead of taking one for each.
  bool lockTiles = false;
  void* priorityBuffer = nullptr;   // float or byte per texel (the template's value type)
  // With a float priority buffer: the draw order of each texel's writer. A
  // texel of equal priority goes to the larger order (null: to the last drawn),
  // so triangles drawn on several threads settle their ties as in one.
  int32_t* priorityOrder = nullptr;
  int32_t drawOrder = 0;            // this triangle's order
  uint8_t toolSwitch = 0;
  uint8_t keepAlpha = 0;
  QTV_RasterDepthMap depthMap;
  uint8_t channelSwitch[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  uint8_t texelIntensity = 255;
  uint8_t texelColour[3] = {255, 255, 255};
  uint8_t texelAlpha = 255;
  uint8_t* sourceAlphaAt = nullptr;
  uint8_t* destAlphaAt = nullptr;
  uint8_t* coverageAt = nullptr;
  int32_t texelX = 0;
  int32_t texelY = 0;
  float colourU = 0.0f;
  float colourV = 0.0f;
  float colourTexelX = 0.0f;
  float colourTexelY = 0.0f;
  float alphaU = 0.0f;
  float alphaV = 0.0f;
  float texelDepth = 0.0f;
  // The current texel's opacity byte A as the weight gave it, before a paint
  // instance's source-alpha curve (square-rooted where the instance's
  // coverage is); published for the shaders' alpha writes.
  uint8_t texelOpacity = 0;
};

// The program's texel-lock table, shared by every thread that paints maps.
QTV_TexelLock* QTV_GetTexelLockTable();
