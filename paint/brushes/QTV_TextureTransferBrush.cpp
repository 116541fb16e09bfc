#include "brushes/QTV_TextureTransferBrush.h"

#include "effects/QTV_EffectShaders.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "texts/QTV_UITextTable.h"

namespace {

// The bytes per texel of the source PrepareTriangle bound on this thread;
// the polygon painter calls RasterizeTriangle right after it, on the same
// thread, with the record it prepared.
thread_local int32_t t_sourceBytesPerPixel = 0;

// The linear repeat sample of a 1- or 4-byte source as three colour bytes:
// grey spread over red, green and blue; a fourth byte left out, so that the
// source's alpha never weighs the blend.
template <int N>
struct SourceColourFilter : MapFilter_Linear_RepeatB<N> {
  static constexpr int kChannels = 3;
  void SampleColour(float u, float v, uint8_t* colour, uint8_t*) const {
    float s[4];
    this->Sample(u, v, s);
    for (int i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>(static_cast<int32_t>(s[N == 1 ? 0 : i]));
  }
};

template <class Rasterizer>
bool RunNormal(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke, float strength) {
  Rasterizer rasterizer;
  static_cast<QTV_RasterizeOptions&>(rasterizer) = options;
  rasterizer.SetOpacity(strength);
  rasterizer.toolSwitch = stroke.antiAlias ? 1 : 0;
  rasterizer.keepAlpha = stroke.lockAlphaMask ? 1 : 0;
  return rasterizer.RasterizeOwnTriangle();
}

template <int N>
using SourceRasterizer = QTV_RasterizerTemplateF<QTV_Shader_Normal, SourceColourFilter<N>,
                                                 MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB, unsigned char, 0x52A3D9>;

}  // namespace

QTV_TextureTransferBrush::QTV_TextureTransferBrush() {
  SetName("%s", QTV_UITextTable::GetText(1841));
  SetHint("%s", QTV_UITextTable::GetText(1842));
  iconTexture = QTV_GL_FindTexture("TextureTransfer");
}

void QTV_TextureTransferBrush::ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  strokeViewport = viewport;
  QTV_ColorBrush::ApplyPaint(mesh, viewport);
}

bool QTV_TextureTransferBrush::PrepareTriangle(QTV_RasterizeOptions& o) {
  t_sourceBytesPerPixel = 0;
  QTV_Mesh* destination = o.ownerMesh;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!destination || !objects) return false;
  QTV_Mesh* source = nullptr;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (mesh && mesh != destination) source = mesh;
  }
  if (!source || source->GetPolygonCount() != destination->GetPolygonCount() ||
      source->GetVertexCount() != destination->GetVertexCount())
    return false;
  const int32_t polygon = o.polygonIndex, t = o.fanTriangle;
  if (polygon < 0 || polygon >= source->GetPolygonCount() || t + 2 >= source->GetPolygonCornerCount(polygon))
    return false;
  const QTV_VertexMap2D& uvs = source->GetTextureVertices();
  const int32_t corners[3] = {0, t + 1, t + 2};
  for (int i = 0; i < 3; ++i) {
    const int32_t texture = source->GetPolygonCornerTextureVertex(polygon, corners[i]);
    if (texture < 0 || texture >= uvs.GetCount()) return false;
    o.vertexColourCoord[i][0] = uvs[texture][0];
    o.vertexColourCoord[i][1] = uvs[texture][1];
  }
  const char* channel = QTV_ViewportManagerInterface::Get().GetViewportChannelName(strokeViewport);
  QTV_MaterialMapSource* map = source->GetMaterialContainer().GetPolygonMapBinding(channel ? channel : "", polygon);
  if (!map) return false;
  uint8_t* pixels = map->GetPixels();
  const int32_t width = map->GetWidth(), height = map->GetHeight(), bpp = map->GetBytesPerPixel();
  // The map being painted is read as it was at the stroke's start: other
  // workers write its texels meanwhile.
  if (map == paintMap.mapSource || map == paintMap.target) {
    if (!paintMap.mapSourcePixels || paintMap.mapWidth != width || paintMap.mapHeight != height) return false;
    pixels = paintMap.mapSourcePixels;
  }
  if (bpp != 1 && bpp != 3 && bpp != 4) return false;
  o.colourImage = {pixels, width, height};
  t_sourceBytesPerPixel = bpp;
  return true;
}

bool QTV_TextureTransferBrush::RasterizeTriangle(void* options) {
  if (!options) return false;
  const QTV_RasterizeOptions& o = *static_cast<const QTV_RasterizeOptions*>(options);
  const float strength = GetStrength();
  switch (t_sourceBytesPerPixel) {
    case 1: return RunNormal<SourceRasterizer<1>>(o, strokeSnapshot, strength);
    case 4: return RunNormal<SourceRasterizer<4>>(o, strokeSnapshot, strength);
    case 3:
    default:
      // Without a source image the record paints the corner colours, as the Normal routine does.
      return RunNormal<QTV_PaintRasterizer_ColorDepth3<QTV_Shader_Normal, 0x52A3D9>>(o, strokeSnapshot, strength);
  }
}

void QTV_RegisterTextureTransferBrush() {
  QTV_RegisterToolClass("QTV_TextureTransferBrush", []() -> QTV_Tool* { return new QTV_TextureTransferBrush(); });
}
