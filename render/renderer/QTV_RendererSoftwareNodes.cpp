// The software per-node functions: fan every visible polygon of the node into
// screen triangles and hand them to the renderer's rasterizers.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#if defined(__SSE__)
#include <emmintrin.h>
#endif

#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Textures.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "rasterizer/QTV_BrushTileMapping.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererRasterizers.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportLineClipping.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "spatial/QTV_OctreeMeshContainer.h"

namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23

std::atomic<bool> g_directTriangles{true};
constexpr float kGreyBlue[4] = {190.0f / 255.0f, 190.0f / 255.0f, 243.0f / 255.0f, 1.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

using Routine = void (*)(const QTV_RasterizeOptions&, int32_t);


// One node's drawing state: the target, the camera and the option block that
// all its triangles share.
struct SoftwareNode {
  SoftwareNode(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node)
      : renderer(renderer), data(renderer->GetRenderData()), node(node), mesh(node ? node->mesh : nullptr) {
    width = data->RenderedPixels.GetWidth();
    height = data->RenderedPixels.GetHeight();
    matrix = data->Camera.ViewProjectionMatrix;
    cullBackFaces = data->CullBackFacesSoftware;
    for (int i = 0; i < 3; ++i) view[i] = data->Camera.ViewDirection[i];
    o.width = o.stride = width;
    o.height = height;
    o.destPixels = o.sourcePixels = data->RenderedPixels.GetPixels();
    o.bytesPerPixel = data->RenderedPixels.GetBytesPerPixel();
    o.priorityBuffer = data->DepthBuffer.type == QTV_DEPTH_FLOAT ? data->DepthBuffer.samples : nullptr;
    // The texel locks keep node threads that meet on a pixel apart; a render
    // on one thread (the software path draws its nodes in turn below two
    // threads) has no other writer to keep apart, and takes none.
    o.lockTable = data->ThreadCount >= 2 ? renderer->GetTexelLocks() : nullptr;
    // By tiles: the straight texels of a batch of tiny triangles, close
    // together, then take a slot for each tile they pass instead of one for
    // each texel. Every writer of the render's pixels takes its slots so.
    o.lockTiles = true;
    // On the node threads an equal depth goes to the later node.
    const int32_t order = QTV_Renderer4::CurrentDrawOrder();
    if (order >= 0 && o.priorityBuffer &&
        data->DepthOrder.size() == static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0))) {
      o.priorityOrder = data->DepthOrder.data();
      o.drawOrder = order;
    }
    if (data->KeepUnlitAndShade) {
      o.colourOut = data->UnlitRenderedPixels.GetPixels();
      o.colourOutStride = data->UnlitRenderedPixels.GetBytesPerPixel();
      o.coverageOut = data->RenderedShadePixels.GetPixels();
    }
    SetColour(kWhite);
    if (mesh && data->ScreenPointsMesh == mesh &&
        data->ScreenPoints.size() >= static_cast<size_t>(mesh->GetVertexCount()) * 3) {
      points = data->ScreenPoints.data();
      pointsPadded = data->ScreenPoints.size() > static_cast<size_t>(mesh->GetVertexCount()) * 3;
    }
    redrawn = renderer->RedrawnRect();
  }
  // Whether a triangle of these screen corners may write a pixel the render
  // redraws: outside a partial render's rectangle every pixel is put back.
  // The rasterizer writes no pixel more than two and a half pixels out of
  // the corners' box.
  bool MayReachRedrawn(const float (&screen)[3][3]) const {
    if (!redrawn) return true;
    constexpr float kReach = 4.0f;
    for (int axis = 0; axis < 2; ++axis) {
      const float lo = std::min({screen[0][axis], screen[1][axis], screen[2][axis]});
      const float hi = std::max({screen[0][axis], screen[1][axis], screen[2][axis]});
      if (hi < static_cast<float>(redrawn[axis]) - kReach || lo > static_cast<float>(redrawn[axis + 2]) + kReach)
        return false;
    }
    return true;
  }
  // Whether the target can be drawn into at all.
  bool Usable() const {
    return mesh && o.destPixels && o.priorityBuffer && o.bytesPerPixel == 4 && width > 0 && height > 0 &&
           data->DepthBuffer.width == width && data->DepthBuffer.height == height;
  }
  void Screen(const float* p, float out[3]) const { QTV_ProjectToScreen(matrix, p, width, height, out); }
  // The vertex's screen point: the render's projected point when there is
  // one (the same projection, made once per vertex), else projected here.
  void ScreenOfVertex(int32_t vertex, float out[3]) const {
    if (const float* all = points) {
      // The point is read whole before any of it is written: the written
      // floats could otherwise be the point's own, and each read would wait
      // for the write before it.
      const float* p = all + static_cast<size_t>(vertex) * 3;
      const float x = p[0], y = p[1], z = p[2];
      out[0] = x, out[1] = y, out[2] = z;
      return;
    }
    Screen(Position(vertex), out);
  }
  // The fields a fan triangle sets, copied into another block.
  void CopyCorners(QTV_RasterizeOptions& to) const {
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < 3; ++c) {
        to.vertexPosition[i][c] = o.vertexPosition[i][c];
        to.vertexColourCoord[i][c] = o.vertexColourCoord[i][c];
      }
      to.vertexIntensity[i] = o.vertexIntensity[i];
    }
    to.polygonIndex = o.polygonIndex;
    to.fanTriangle = o.fanTriangle;
  }
  void SetColour(const float colour[4]) {
    for (auto& corner : o.vertexColour)
      for (int k = 0; k < 4; ++k) corner[k] = colour[k];
  }
  // The corner's normal: the polygon's with flat normals, else the corner's own.
  const float* Normal(int32_t polygon, int32_t corner) const {
    if (data->FlatNormals) return mesh->GetPolygonNormals()[polygon];
    const auto& normals = mesh->GetDiscontinuousNormalsContainer();
    return normals.GetCornerNormals()[normals.GetCornerNormalIndex(polygon, corner)];
  }
  // The material channel the camera's viewport shows ("Color" when it names none).
  const char* Channel() const {
    const char* name = QTV_ViewportManagerInterface::Get().GetViewportChannelName(&data->Camera);
    return name ? name : "Color";
  }
  float Facing(const float* n) const { return n[0] * view[0] + n[1] * view[1] + n[2] * view[2]; }
  const float* Position(int32_t vertex) const { return mesh->GetDisplayedPositions()[vertex]; }
  // A corner's map coordinates: its screen position over `picture` (width,
  // height) for a screen-mapped picture, else its texture vertex, else 0.
  void MapCoordinates(int32_t polygon, int32_t corner, const float screen[3], const float* picture, bool hasUVs,
                      float uv[2]) const {
    if (picture) {
      uv[0] = screen[0] / picture[0], uv[1] = screen[1] / picture[1];
    } else if (hasUVs) {
      const float* t = mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(polygon, corner)];
      uv[0] = t[0], uv[1] = t[1];
    } else {
      uv[0] = uv[1] = 0.0f;
    }
  }

  // Each visible polygon of the node until a cancel: with followMaterials,
  // material(polygon) first runs for the first polygon and for every one
  // whose material differs from the one before; then draw(polygon).
  template <class Material, class Draw>
  void EachPolygon(bool followMaterials, Material&& material, Draw&& draw) {
    EachPolygon(followMaterials, material, draw, [](int32_t, int32_t) {});
  }
  // The same, with ahead(i, end) called before the polygon of place i in the
  // node's list (end: the list's end) is taken.
  template <class Material, class Draw, class Ahead>
  void EachPolygon(bool followMaterials, Material&& material, Draw&& draw, Ahead&& ahead) {
    auto& lookups = mesh->GetLookupsContainer();
    // No polygon's material (16 bits) is the one before the first.
    int32_t previousMaterial = INT32_MIN;
    const int32_t end = node->polygonEnd;
    // A cancel is looked for before every run of kRun polygons: within a run
    // nothing is read again that only another thread could change.
    constexpr int32_t kRun = 32;
    for (int32_t run = node->polygonBegin; run < end; run += kRun) {
      if (data->CancelRequested) break;
      const int32_t runEnd = std::min(end, run + kRun);
      for (int32_t i = run; i < runEnd; ++i) {
        ahead(i, end);
        const int32_t polygon = lookups.GetVisiblePolygon(i);
        const int32_t polygonMaterial = mesh->GetPolygon(polygon)->material;
        if (followMaterials && polygonMaterial != previousMaterial) {
          previousMaterial = polygonMaterial;
          material(polygon);
        }
        draw(polygon);
      }
    }
  }

  // Draws the fan triangles of a polygon: point(i, screen) gives a corner's
  // screen point, attributes(i, screen, uv, light) the rest of it, asked only
  // for the corners of triangles that are drawn (not for back faces nor for
  // triangles that hold no texel centre); the routine draws each triangle.
  template <class Point, class Attributes, class Draw>
  void Fan(int32_t polygon, Point&& point, Attributes&& attributes, Draw&& draw) {
    Fan(polygon, mesh->GetPolygonCornerCount(polygon), point, attributes, draw);
  }
  // The same for a polygon of n corners the caller has read.
  template <class Point, class Attributes, class Draw>
  void Fan(int32_t polygon, int32_t n, Point&& point, Attributes&& attributes, Draw&& draw) {
    if (n < 3) return;
    float screen[3][3], uv[3][2], light[3];
    int32_t corner[3] = {0, 0, 1};
    bool known[3] = {false, false, false};  // uv and light filled
    point(0, screen[0]);
    point(1, screen[2]);
    o.polygonIndex = polygon;
    for (int32_t k = 2; k < n; ++k) {
      for (int i = 0; i < 3; ++i) screen[1][i] = screen[2][i];
      uv[1][0] = uv[2][0], uv[1][1] = uv[2][1];
      light[1] = light[2];
      corner[1] = corner[2];
      known[1] = known[2];
      corner[2] = k;
      known[2] = false;
      point(k, screen[2]);
      if (cullBackFaces && QTV_SignedScreenArea(screen[0], screen[1], screen[2]) < kTiny) continue;
      if (!MayReachRedrawn(screen) || !QTV_MayCoverTexelCentre(screen)) continue;
      for (int i = 0; i < 3; ++i) {
        if (!known[i]) attributes(corner[i], screen[i], uv[i], light[i]);
        known[i] = true;
        for (int c = 0; c < 3; ++c) o.vertexPosition[i][c] = screen[i][c];
        o.vertexColourCoord[i][0] = uv[i][0];
        o.vertexColourCoord[i][1] = uv[i][1];
        o.vertexColourCoord[i][2] = 0.0f;
        o.vertexIntensity[i] = light[i];
      }
      o.fanTriangle = k - 2;
      draw();
    }
  }

  QTV_Renderer4* renderer;
  QTV_ViewportRenderData* data;
  QTV_OctreeNode<int>* node;
  QTV_Mesh* mesh;
  int32_t width = 0, height = 0;
  bool cullBackFaces = true;  // skip triangles facing away (or of no area)
  const float* matrix;
  const float* points = nullptr;  // the render's screen points of the mesh, or null
  bool pointsPadded = false;       // whether a float follows the last of them
  const int32_t* redrawn = nullptr;  // a partial render's rectangle (x0, y0, x1, y1), or null
  float view[3];
  QTV_RasterizeOptions o;
};

// Asks for entry `index` of an array of entries of `bytes` bytes at `base`.
// The address is worked out as a number, without a test of the index: a
// prefetch of an address that holds nothing (an unset index, -1) does no harm.
inline void PrefetchEntry(const float* base, int32_t index, uintptr_t bytes) {
  const uintptr_t offset = static_cast<uintptr_t>(static_cast<intptr_t>(index)) * bytes;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset));
}

// A placeholder picture as a raster image, or none when it lacks pixels.
bool Placeholder(const QTV_GL_Texture* texture, QTV_RasterImage& image, int32_t& depth) {
  if (!texture || !texture->pixels || texture->width <= 0 || texture->height <= 0) return false;
  image = {texture->pixels, texture->width, texture->height};
  depth = texture->GetChannelCount();
  return true;
}

const QTV_GL_Texture* EnginePlaceholder(bool noUVs) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return nullptr;
  return noUVs ? engine->noUVMapTexture : engine->noMapAppliedTexture;
}

// The engine's placeholder picture for a mesh without texture vertices
// (noUVs) or a material without a map, when the view shows placeholders.
bool ViewPlaceholder(const QTV_ViewportRenderData* data, bool noUVs, QTV_RasterImage& image, int32_t& depth) {
  return data->UsePlaceholderTextures && Placeholder(EnginePlaceholder(noUVs), image, depth);
}

QTV_MapLayer* CurrentMapLayer() {
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  return group ? QTV_LayerGroup::GetCurrentMapLayer(group) : nullptr;
}

// The map source's data for the layer, not created; none for the source itself.
QTV_MaterialMapSource* LayerDataOf(QTV_MaterialMapSource* source, QTV_MapLayer* layer) {
  if (!source || !layer) return nullptr;
  QTV_MaterialMapSource* data = nullptr;
  if (!source->GetLayerData(data, layer, false) || data == source) return nullptr;
  return data;
}

// The light factor of a corner: |d| (d = N . V with lighting, else 1) times
// the marking factor (1 for the views without marking), raised by 0.2 and
// kept to 1.
float LightFactor(bool lighting, float facing, float marking = 1.0f) {
  float d = lighting ? facing : 1.0f;
  d *= marking;
  const float a = std::min(1.0f, std::fabs(d));
  return std::min(1.0f, a + 0.2f);
}

}  // namespace

void QTV_SetTexturedViewDirectTriangles(bool direct) { g_directTriangles.store(direct, std::memory_order_relaxed); }

int32_t QTV_TexturedViewCornerLightCount(void (*function)(QTV_Renderer4*, QTV_OctreeNode<int>*), QTV_Mesh* mesh,
                                         const QTV_ViewportRenderData* data) {
  if (function != &DrawOctreeNode_TexturedView_Software_MapSources &&
      function != &DrawOctreeNode_TexturedView_Software_LayerData)
    return 0;
  // The direct route's triangles, lit by their corners' own normals.
  if (!mesh || !data || data->FlatNormals || !g_directTriangles.load(std::memory_order_relaxed)) return 0;
  if (mesh->ReferenceObject || mesh->QTV_WeldMeshContainer::IsWelded() || mesh->GetTextureVertexCount() <= 0)
    return 0;
  if (QTV_SelectionMarking(mesh, true).Active()) return 0;
  return mesh->GetDiscontinuousNormalsContainer().GetCornerNormals().GetCount();
}

void QTV_FillTexturedViewCornerLights(const QTV_Mesh* mesh, const QTV_ViewportRenderData* data, int32_t first,
                                      int32_t end, float* out) {
  // As the direct route lights a corner from its normal: the same products
  // in the same order.
  const float* normals = mesh->GetDiscontinuousNormalsContainer().GetCornerNormals().GetData();
  const float view[3] = {data->Camera.ViewDirection[0], data->Camera.ViewDirection[1], data->Camera.ViewDirection[2]};
  const bool lighting = data->UseLighting;
  int32_t k = first;
#if defined(__SSE__)
  // Four at a time in the packed registers, lane for lane the same
  // operations in the same order: min(1, x) as x < 1 ? x : 1, which is
  // std::min(1.0f, x) for every x, NaN included; unlit, the facing is 1.
  {
    const __m128 v0 = _mm_set1_ps(view[0]), v1 = _mm_set1_ps(view[1]), v2 = _mm_set1_ps(view[2]);
    const __m128 one = _mm_set1_ps(1.0f), lift = _mm_set1_ps(0.2f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (; k + 4 <= end; k += 4) {
      __m128 x, y, z;
      QTV_LoadFourPoints(normals + static_cast<size_t>(k) * 3, x, y, z);
      const __m128 facing =
          lighting ? _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, v0), _mm_mul_ps(y, v1)), _mm_mul_ps(z, v2)) : one;
      const __m128 held = _mm_min_ps(_mm_and_ps(facing, magnitude), one);
      _mm_storeu_ps(out + k, _mm_min_ps(_mm_add_ps(held, lift), one));
    }
  }
#endif
  for (; k < end; ++k) {
    const float* normal = normals + static_cast<size_t>(k) * 3;
    out[k] = LightFactor(lighting, normal[0] * view[0] + normal[1] * view[1] + normal[2] * view[2]);
  }
}

int32_t QTV_SmallTriangleHoldsTexelCentre(const float (&screen)[3][3], const float lo[2], const float hi[2],
                                          float extent, float margin) {
  constexpr float kSmallest = 0.1f, kLargest = 4.0f;  // pixels across
  constexpr double kThinnest = 0.01;                   // twice the area over the extent squared
  constexpr double kLowestWeight = -0.02;
  if (!(extent >= kSmallest && extent <= kLargest)) return -1;
  const double x0 = screen[0][0], y0 = screen[0][1], x1 = screen[1][0], y1 = screen[1][1];
  const double x2 = screen[2][0], y2 = screen[2][1];
  const double det = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  const double e = extent;
  if (!(std::fabs(det) >= kThinnest * e * e)) return -1;
  const double inverse = 1.0 / det;
  // std::ceil without the library call where a whole number converts
  // exactly (a zero of either sign gives the same centre once 0.5 is added).
  auto ceiling = [](double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::ceil(v);  // 2^52
    const double t = static_cast<double>(static_cast<int64_t>(v));
    return t < v ? t + 1.0 : t;
  };
  const double firstX = ceiling(static_cast<double>(lo[0]) - margin - 0.5) + 0.5;
  const double firstY = ceiling(static_cast<double>(lo[1]) - margin - 0.5) + 0.5;
  const double lastX = static_cast<double>(hi[0]) + margin, lastY = static_cast<double>(hi[1]) + margin;
  // The weights of corners 0 and 1 are linear in the centre: taken at the
  // first centre and stepped along the rows and columns (a few steps, whose
  // rounding lies far within the margin of the weights tested).
  const double stepX0 = (y1 - y2) * inverse, stepY0 = (x2 - x1) * inverse;
  const double stepX1 = (y2 - y0) * inverse, stepY1 = (x0 - x2) * inverse;
  double rowW0 = ((x1 - firstX) * (y2 - firstY) - (y1 - firstY) * (x2 - firstX)) * inverse;
  double rowW1 = ((x2 - firstX) * (y0 - firstY) - (y2 - firstY) * (x0 - firstX)) * inverse;
  for (double y = firstY; y <= lastY; y += 1.0, rowW0 += stepY0, rowW1 += stepY1) {
    double w0 = rowW0, w1 = rowW1;
    for (double x = firstX; x <= lastX; x += 1.0, w0 += stepX0, w1 += stepX1)
      if (w0 >= kLowestWeight && w1 >= kLowestWeight && 1.0 - w0 - w1 >= kLowestWeight) return 1;
  }
  return 0;
}

void DrawOctreeNode_TexturedView_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node, bool useLayerData) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  QTV_ViewportRenderData* data = s.data;
  QTV_Mesh* mesh = s.mesh;
  QTV_MapLayer* layer = CurrentMapLayer();
  const QTV_SelectionMarking marking(mesh, true);
  const bool marked = marking.Active();
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  const char* channel = s.Channel();
  const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
  const bool flatNormals = data->FlatNormals;
  const bool lighting = data->UseLighting;
  const QTV_VertexMap2D& textureVertices = mesh->GetTextureVertices();
  const QTV_VertexMap3D& polygonNormals = mesh->GetPolygonNormals();
  const auto& cornerNormals = mesh->GetDiscontinuousNormalsContainer().GetCornerNormals();

  Routine routine = &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap;
  int32_t depth = 3;
  bool screenMapped = false;
  QTV_MaterialMapSource* drawn = nullptr;
  // The triangles of one material go through one run of the routine, made
  // at the first of them.
  std::unique_ptr<QTV_TriangleRun> run;
  bool runStale = true;
  auto drawTriangle = [&]() {
    if (runStale) {
      run = QTV_MakeTriangleRun(routine, s.o, depth);
      runStale = false;
    }
    if (!run) {
      routine(s.o, depth);
      return;
    }
    s.CopyCorners(run->Options());
    run->Draw();
  };
  auto useTexture = [&](const QTV_RasterImage& image, int32_t bytes, bool placeholder) {
    runStale = true;
    s.o.colourImage = image;
    depth = bytes;
    screenMapped = placeholder;
    if (placeholder)
      routine = &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic;
    else if (!hasUVs)
      routine = &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap;
    else
      routine = data->Filter ? &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map
                             : &QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter;
  };
  auto noTexture = [&]() {
    runStale = true;
    s.o.colourImage = {};
    s.o.alphaImage = {};
    screenMapped = false;
    routine = &QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap;
  };
  noTexture();
  s.SetColour(kGreyBlue);
  if (!hasUVs) {
    QTV_RasterImage image;
    int32_t bytes = 3;
    if (ViewPlaceholder(data, true, image, bytes)) useTexture(image, bytes, true);
  }
  // The common polygon of a dense mesh, a triangle of an unwelded mesh with
  // texture vertices, mapped by them and unmarked: its corners are read once
  // and go straight into the run's block. It draws what the fan below draws
  // for it, value for value.
  // They are taken in batches: first the corners' screen points of a run of
  // them and the tests that leave most out, then the rest of the survivors'
  // corners and their drawing, in the same order; the reads of the batch's
  // records, corners and points overlap instead of each waiting for the
  // drawing of the triangle before. A batch is drawn before anything else
  // is: a triangle of another kind, a change of material, the node's end.
  const bool plainCorners = !welded && !marked && hasUVs && g_directTriangles.load(std::memory_order_relaxed);
  struct PlainTriangle {
    int32_t polygon;
    const QTV_PolygonCorner* corners;
    QTV_PlainCorners drawn;  // the screen points first, the rest when drawn
  };
  constexpr int kPlainBatch = 64;  // two tests of the centres, of 32 each
  // Two sets of places, the batch filling one while triangles of the other
  // may wait to be drawn (below).
  PlainTriangle places[2][kPlainBatch];
  PlainTriangle* batch = places[0];
  // The corners of each set's places, in place order, for the test of a
  // whole batch (the places do not move).
  const QTV_PlainCorners* placesAt[2][kPlainBatch];
  for (int set = 0; set < 2; ++set)
    for (int k = 0; k < kPlainBatch; ++k) placesAt[set][k] = &places[set][k].drawn;
  const QTV_PlainCorners* const* batchAt = placesAt[0];
  int batched = 0;
  // The arrays the plain triangles read, taken out of their maps once.
  const float* const uvData = textureVertices.GetData();
  const float* const polygonNormalData = polygonNormals.GetData();
  const float* const cornerNormalData = cornerNormals.GetData();
  const float view[3] = {s.view[0], s.view[1], s.view[2]};
  // The render's light factors of the corner normals, when it made them for
  // this mesh (smooth normals, on the node threads): a corner whose normal
  // has one takes it.
  const float* cornerLights = nullptr;
  uint32_t cornerLightCount = 0;
  if (!flatNormals && data->CornerLightsMesh == mesh &&
      data->CornerLights.size() >= static_cast<size_t>(cornerNormals.GetCount())) {
    cornerLights = data->CornerLights.data();
    cornerLightCount = static_cast<uint32_t>(cornerNormals.GetCount());
  }
  // What the texture coordinates and lights of the plain triangles' corners
  // are taken from, held in the batch's drawing as locals.
  struct PlainAttributes {
    const float* uvs;
    const float* polygonNormals;
    const float* cornerNormals;
    const float* cornerLights;
    uint32_t cornerLightCount;
    float view[3];
    bool flat, lighting;
  };
  const PlainAttributes plainAttributes{uvData,          polygonNormalData, cornerNormalData,
                                        cornerLights,    cornerLightCount,  {view[0], view[1], view[2]},
                                        flatNormals,     lighting};
  // Without a run the triangle goes through the routine's own block.
  auto drawPlainAlone = [&](const PlainTriangle& t) {
    const QTV_PlainCorners& drawn = t.drawn;
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < 3; ++c) s.o.vertexPosition[i][c] = drawn.position[i][c];
      s.o.vertexColourCoord[i][0] = drawn.uv[i][0];
      s.o.vertexColourCoord[i][1] = drawn.uv[i][1];
      s.o.vertexColourCoord[i][2] = 0.0f;
      s.o.vertexIntensity[i] = drawn.light[i];
    }
    s.o.polygonIndex = t.polygon;
    s.o.fanTriangle = 0;
    routine(s.o, depth);
  };
  // The run's batches take their triangles' set-up eight at a time (the
  // lanes of one group cost the same however many hold a triangle): a batch
  // drawn while the walk goes on draws a whole number of eights and keeps
  // the rest to go first in the next one. They stay in their places, the
  // next batch filling the other set; a batch that draws none of its own
  // (fewer than eight in all) copies its own into `kept` instead. The order
  // of the triangles drawn is the same; whatever else draws (a triangle of
  // another kind, a change of material, the node's end) draws them all first.
  constexpr int kLaneGroup = 8;
  QTV_PlainCorners kept[kLaneGroup];
  const QTV_PlainCorners* keptAt[kLaneGroup];
  int keptCount = 0;
  auto drawKept = [&]() {
    if (keptCount == 0) return;
    run->DrawCornersBatch(keptAt, keptCount);
    keptCount = 0;
  };
  // whole: every triangle of the batch drawn now (and those kept before).
  auto drawBatchOf = [&](bool whole) {
    if (batched == 0) {
      if (whole) drawKept();
      return;
    }
    if (runStale) {
      run = QTV_MakeTriangleRun(routine, s.o, depth);
      runStale = false;
    }
    // Only the triangles that face the viewer (when the back faces are
    // culled) and may shade a texel, tested together.
    const int count = batched;
    const float leastArea = s.cullBackFaces ? kTiny : -HUGE_VALF;
    uint64_t covering = QTV_MayCoverTexelCentres(batchAt, std::min(count, 32), leastArea);
    if (count > 32) covering |= static_cast<uint64_t>(QTV_MayCoverTexelCentres(batchAt + 32, count - 32, leastArea)) << 32;
    // The triangles kept from the batch before go first.
    const QTV_PlainCorners* drawnAt[kLaneGroup + kPlainBatch];
    const int before = run ? keptCount : 0;
    for (int k = 0; k < before; ++k) drawnAt[k] = keptAt[k];
    // The corners' texture coordinates and lights of the triangles drawn,
    // the kind of normals fixed for the whole batch.
    const PlainAttributes a = plainAttributes;
    auto fillEach = [&](auto flatNormalsKind) {
      constexpr bool kFlat = decltype(flatNormalsKind)::value;
      int count = before;
      for (uint64_t which = covering; which != 0; which &= which - 1) {
        PlainTriangle& t = batch[std::countr_zero(which)];
        const QTV_PolygonCorner* corners = t.corners;
        QTV_PlainCorners& drawn = t.drawn;
        // Corner by corner, written out for the three (no loop to count).
        float (*const uvOut)[2] = drawn.uv;
        float* const lightOut = drawn.light;
        auto take = [&](int i) {
          const QTV_PolygonCorner& corner = corners[i];
          float u = 0.0f, v = 0.0f;
          if (corner.textureVertex >= 0) [[likely]] {
            const float* uv = a.uvs + static_cast<size_t>(corner.textureVertex) * 2;
            u = uv[0], v = uv[1];
          }
          uvOut[i][0] = u;
          uvOut[i][1] = v;
          if (!kFlat && static_cast<uint32_t>(corner.normal) < a.cornerLightCount) [[likely]] {
            lightOut[i] = a.cornerLights[corner.normal];
            return;
          }
          const float* normal = kFlat ? a.polygonNormals + static_cast<size_t>(t.polygon) * 3
                                      : a.cornerNormals + static_cast<size_t>(corner.normal) * 3;
          lightOut[i] =
              LightFactor(a.lighting, normal[0] * a.view[0] + normal[1] * a.view[1] + normal[2] * a.view[2]);
        };
        take(0);
        take(1);
        take(2);
        drawnAt[count++] = &drawn;
      }
      return count;
    };
    const int drawnCount = a.flat ? fillEach(std::true_type{}) : fillEach(std::false_type{});
    batched = 0;
    // Through the run, in its batch, when there is one. The run's block
    // keeps the polygon fields of the fan triangles before: the plain route
    // reads none of them.
    if (run) {
      const int now = whole ? drawnCount : drawnCount - drawnCount % kLaneGroup;
      if (now > 0) run->DrawCornersBatch(drawnAt, now);
      keptCount = drawnCount - now;
      if (keptCount == 0) return;
      if (now > 0) {
        // Fewer than eight left, all of this batch's places: kept there,
        // and the next batch takes the other set.
        for (int k = 0; k < keptCount; ++k) keptAt[k] = drawnAt[now + k];
        const int set = batch == places[0] ? 1 : 0;
        batch = places[set];
        batchAt = placesAt[set];
      } else {
        // None drawn: those kept before stay as they are; this batch's
        // (after them) are copied out, its places filled again next.
        for (int k = before; k < keptCount; ++k) {
          kept[k] = *drawnAt[k];
          keptAt[k] = &kept[k];
        }
      }
    } else {
      for (uint64_t left = covering; left != 0; left &= left - 1) drawPlainAlone(batch[std::countr_zero(left)]);
    }
  };
  auto drawBatch = [&]() { drawBatchOf(true); };
  auto plainTriangle = [&](int32_t polygon, const QTV_PolygonCorner* corners) {
    PlainTriangle& t = batch[batched];
    float (&screen)[3][3] = t.drawn.position;
    for (int i = 0; i < 3; ++i) s.ScreenOfVertex(corners[i].vertex, screen[i]);
    if (!s.MayReachRedrawn(screen)) return;
    t.polygon = polygon;
    t.corners = corners;
    // What the drawing of the batch reads of this triangle is asked for now,
    // to be in the cache when the batch is drawn: the corners' texture
    // vertices and normals.
    for (int i = 0; i < 3; ++i) {
      if (corners[i].textureVertex >= 0) __builtin_prefetch(textureVertices[corners[i].textureVertex]);
      if (!flatNormals && corners[i].normal >= 0) __builtin_prefetch(cornerNormals[corners[i].normal]);
    }
    if (++batched == kPlainBatch) drawBatchOf(false);
  };
  // The records and corner arrays of the polygons a few places ahead in the
  // node's list are asked for before they are needed (the corners' stage
  // reads the records the first brought in), and so are the screen points
  // of the first three corners of the polygons nearer still (whose records
  // and corners those stages brought in), so that the walk does not wait on
  // each in turn. The list and the records are read through their arrays.
  const int32_t* visible = mesh->GetLookupsContainer().GetVisiblePolygonListNoRebuild().Data();
  const QTV_Polygon* records = mesh->GetPolygon(0);
  const float* points = s.points;
  const bool pointsAhead = points && !welded;
  // Inlined always: the compiler takes a function whose only effect is a
  // prefetch for one without any, and drops the calls it does not inline early.
  auto ahead = [visible, records, points, pointsAhead](int32_t i, int32_t end) __attribute__((always_inline)) {
    constexpr int32_t kRecords = 48, kCorners = 24, kPoints = 12;
    if (pointsAhead && i + kPoints < end) {
      const QTV_Polygon& r = records[visible[i + kPoints]];
      if (r.corners && r.cornerCount >= 3)
        for (int k = 0; k < 3; ++k) __builtin_prefetch(points + static_cast<size_t>(r.corners[k].vertex) * 3);
    }
    if (i + kRecords < end) __builtin_prefetch(records + visible[i + kRecords]);
    if (i + kCorners < end)
      if (const QTV_PolygonCorner* c = records[visible[i + kCorners]].corners) {
        __builtin_prefetch(c);
        __builtin_prefetch(c + 2);
      }
  };

  // A change of material: the batch drawn, then the polygon's map taken up.
  auto material = [&](int32_t polygon) {
    drawBatch();
    if (drawn) drawn->ClearTouched();
    drawn = nullptr;
    noTexture();
    QTV_MaterialMapSource* source = mesh->GetMaterialContainer().GetPolygonMapBinding(channel, polygon);
    QTV_MaterialMapSource* layerData = LayerDataOf(source, layer);
    // Without any image layer the map itself is the layer that painting
    // changes, and the layer view shows it.
    drawn = useLayerData ? (layer ? layerData : source) : source;
    uint8_t* pixels = drawn ? drawn->GetPixels() : nullptr;
    if (drawn && pixels) {
      useTexture({pixels, drawn->GetWidth(), drawn->GetHeight()}, drawn->GetBytesPerPixel(), false);
      if (layerData && layerData->GetMaskPixels())
        s.o.alphaImage = {layerData->GetMaskPixels(), layerData->GetWidth(), layerData->GetHeight()};
      s.SetColour(kWhite);
    } else {
      QTV_RasterImage image;
      int32_t bytes = 3;
      if (ViewPlaceholder(data, false, image, bytes)) {
        useTexture(image, bytes, true);
        s.SetColour(kWhite);
      } else {
        s.SetColour(kGreyBlue);
      }
    }
  };
  // Any polygon the plain route does not take, through the fan.
  auto general = [&](int32_t polygon, const QTV_Polygon* record) {
    const QTV_PolygonCorner* corners = record->corners;
    drawBatch();
    const float polygonMarking = marked ? marking.PolygonFactor(polygon) : 1.0f;
    const float picture[2] = {static_cast<float>(s.o.colourImage.width), static_cast<float>(s.o.colourImage.height)};
    auto vertexOf = [&](int32_t corner) {
      return welded ? mesh->GetPolygonCornerVertex(polygon, corner) : corners[corner].vertex;
    };
    s.Fan(
        polygon, record->cornerCount,
        [&](int32_t corner, float screen[3]) { s.ScreenOfVertex(vertexOf(corner), screen); },
        [&](int32_t corner, const float screen[3], float uv[2], float& light) {
          if (screenMapped) {
            uv[0] = screen[0] / picture[0], uv[1] = screen[1] / picture[1];
          } else if (hasUVs && corners[corner].textureVertex >= 0) {
            const float* t = textureVertices[corners[corner].textureVertex];
            uv[0] = t[0], uv[1] = t[1];
          } else {
            uv[0] = uv[1] = 0.0f;
          }
          const float* normal = flatNormals ? polygonNormals[polygon] : cornerNormals[corners[corner].normal];
          const float vertexMarking = marked ? marking.VertexFactor(vertexOf(corner)) : 1.0f;
          light = LightFactor(lighting, s.Facing(normal), polygonMarking * vertexMarking);
        },
        drawTriangle);
  };
  // What the corners' stage asks for of their normals: the light factors
  // when the render made them, else the normals.
  const float* const normalAhead = cornerLights ? cornerLights : cornerNormalData;
  if (plainCorners && points) {
    // The walk of a node whose screen points are made: the node's list and
    // the records read straight from their arrays, the prefetches of the
    // stages ahead made here, each record read once.
    constexpr int32_t kRun = 32;  // a cancel is looked for before every run
    constexpr int32_t kRecords = 96, kCorners = 48, kPoints = 24;
    // With a float after the last point (and the packed registers) each
    // point is moved in one load and one store. The size of the normals'
    // entries asked for is fixed for the walk (a light factor's or a
    // normal's), so that their addresses take no multiplication.
    auto walk = [&]([[maybe_unused]] auto padded, auto lights) {
      constexpr uintptr_t kNormalAheadBytes = decltype(lights)::value ? sizeof(float) : 3 * sizeof(float);
      // What the walk reads of the node, the mesh and the render, as its
      // own: the points' stores (of vector types, which may alias any
      // object) would otherwise have each read again through the walk's
      // references after every triangle.
      const int32_t end = node->polygonEnd;
      const bool partial = s.redrawn != nullptr;
      const bool smooth = decltype(lights)::value || !flatNormals;  // light factors only for smooth normals
      const int32_t* const list = visible;
      const QTV_Polygon* const polygons = records;
      const float* const screenPoints = points;
      const float* const uvs = uvData;
      const float* const normalsAhead = normalAhead;
      int32_t previousMaterial = INT32_MIN;  // no polygon's material (16 bits)
      // The batch's next place, kept beside its count (which the batch's
      // drawing, a change of material and the fan read and reset).
      PlainTriangle* next = batch + batched;
      // The end of the batch's places: the walk counts its triangles by
      // `next` alone and writes the count back before anything reads it.
      PlainTriangle* full = batch + kPlainBatch;
      // The screen mapping, read again only after a change of material
      // (which alone sets it).
      bool mapped = screenMapped;
      // Polygon i of the list; kAhead: the three stages ahead of it lie in
      // the list, else each is tested.
      auto step = [&](auto ahead, int32_t i) __attribute__((always_inline)) {
        constexpr bool kAhead = decltype(ahead)::value;
        const bool inside = kAhead || i + kRecords < end;
        if (inside || i + kPoints < end) {
          const QTV_Polygon& r = polygons[list[i + kPoints]];
          if (r.corners && r.cornerCount >= 3)
            for (int k = 0; k < 3; ++k) __builtin_prefetch(screenPoints + static_cast<size_t>(r.corners[k].vertex) * 3);
        }
        if (inside) __builtin_prefetch(polygons + list[i + kRecords]);
        if (inside || i + kCorners < end)
          if (const QTV_PolygonCorner* c = polygons[list[i + kCorners]].corners) {
            __builtin_prefetch(c);
            __builtin_prefetch(c + 2);
          }
        const int32_t polygon = list[i];
        const QTV_Polygon* record = polygons + polygon;
        if (record->material != previousMaterial) {
          previousMaterial = record->material;
          batched = static_cast<int>(next - batch);
          material(polygon);
          mapped = screenMapped;
          next = batch + batched;
          full = batch + kPlainBatch;
        }
        const QTV_PolygonCorner* corners = record->corners;
        if (!corners) return;
        if (mapped || record->cornerCount != 3) {
          batched = static_cast<int>(next - batch);
          general(polygon, record);
          next = batch + batched;
          full = batch + kPlainBatch;
          return;
        }
        // The plain triangle's screen points into the batch, a point's
        // three floats moved at once.
        PlainTriangle& t = *next;
        float (&screen)[3][3] = t.drawn.position;
        const int32_t v0 = corners[0].vertex, v1 = corners[1].vertex, v2 = corners[2].vertex;
#if defined(__SSE__)
        if constexpr (decltype(padded)::value) {
          // Each point read as four floats and stored over the place of the
          // next: the points in turn, then the triangle's first texture
          // coordinate, which is set before anything reads it.
          unsigned char* const to = reinterpret_cast<unsigned char*>(&t.drawn);
          static_assert(offsetof(QTV_PlainCorners, position) == 0 && sizeof(QTV_PlainCorners) >= 10 * sizeof(float),
                        "the points and the float after them");
          _mm_storeu_ps(reinterpret_cast<float*>(to), _mm_loadu_ps(screenPoints + static_cast<size_t>(v0) * 3));
          _mm_storeu_ps(reinterpret_cast<float*>(to + 3 * sizeof(float)), _mm_loadu_ps(screenPoints + static_cast<size_t>(v1) * 3));
          _mm_storeu_ps(reinterpret_cast<float*>(to + 6 * sizeof(float)), _mm_loadu_ps(screenPoints + static_cast<size_t>(v2) * 3));
        } else
#endif
        {
          std::memcpy(screen[0], screenPoints + static_cast<size_t>(v0) * 3, sizeof(screen[0]));
          std::memcpy(screen[1], screenPoints + static_cast<size_t>(v1) * 3, sizeof(screen[1]));
          std::memcpy(screen[2], screenPoints + static_cast<size_t>(v2) * 3, sizeof(screen[2]));
        }
        if (partial && !s.MayReachRedrawn(screen)) return;
        t.polygon = polygon;
        t.corners = corners;
        // What the drawing of the batch reads of this triangle is asked for
        // now: the corners' texture vertices and normals (or lights).
        for (int k = 0; k < 3; ++k) PrefetchEntry(uvs, corners[k].textureVertex, 2 * sizeof(float));
        if (smooth)
          for (int k = 0; k < 3; ++k) PrefetchEntry(normalsAhead, corners[k].normal, kNormalAheadBytes);
        if (++next == full) {
          batched = kPlainBatch;
          drawBatchOf(false);
          next = batch + batched;
          full = batch + kPlainBatch;
        }
      };
      // The node's first polygons, which no step before them asks for: the
      // records of the first kRecords, the corner arrays of the first
      // kCorners and the screen points of the first kPoints, each stage's
      // reads made one after another without waiting (they overlap instead
      // of each polygon waiting on its own in turn).
      {
        const int32_t begin = node->polygonBegin;
        for (int32_t i = begin, stop = std::min(end, begin + kRecords); i < stop; ++i)
          __builtin_prefetch(polygons + list[i]);
        for (int32_t i = begin, stop = std::min(end, begin + kCorners); i < stop; ++i)
          if (const QTV_PolygonCorner* c = polygons[list[i]].corners) {
            __builtin_prefetch(c);
            __builtin_prefetch(c + 2);
          }
        for (int32_t i = begin, stop = std::min(end, begin + kPoints); i < stop; ++i) {
          const QTV_Polygon& r = polygons[list[i]];
          if (r.corners && r.cornerCount >= 3)
            for (int k = 0; k < 3; ++k) __builtin_prefetch(screenPoints + static_cast<size_t>(r.corners[k].vertex) * 3);
        }
      }
      for (int32_t run = node->polygonBegin; run < end; run += kRun) {
        if (data->CancelRequested) break;
        const int32_t runEnd = std::min(end, run + kRun);
        // Away from the node's end the three stages ahead lie in the list
        // (one test for the whole run); near it each is tested.
        if (runEnd - 1 + kRecords < end) {
          for (int32_t i = run; i < runEnd; ++i) step(std::true_type{}, i);
        } else {
          for (int32_t i = run; i < runEnd; ++i) step(std::false_type{}, i);
        }
      }
      batched = static_cast<int>(next - batch);
    };
    auto walkWithLights = [&](auto padded) {
      if (cornerLights)
        walk(padded, std::true_type{});
      else
        walk(padded, std::false_type{});
    };
#if defined(__SSE__)
    if (s.pointsPadded)
      walkWithLights(std::true_type{});
    else
#endif
      walkWithLights(std::false_type{});
  } else {
    s.EachPolygon(hasUVs, material, [&](int32_t polygon) {
      // The corner records are read in place: a welded mesh answers its
      // corners' representatives, and a polygon without a corner array
      // (too many corners) has nothing to draw.
      const QTV_Polygon* record = mesh->GetPolygon(polygon);
      if (!record->corners) return;
      if (plainCorners && !screenMapped && record->cornerCount == 3) {
        plainTriangle(polygon, record->corners);
        return;
      }
      general(polygon, record);
    }, ahead);
  }
  drawBatch();
  if (drawn) drawn->ClearTouched();
}

namespace {

// The OpenGL path's fixed-function light, per corner: the directional light
// along the camera's view vector (set while the camera's model-view matrix is
// loaded, so it lies in eye space as that matrix turns the view vector), a
// white light-model ambient over the 0.2 grey ambient material, the diffuse
// material following the corner colour, and in the shiny grey a white
// specular of shininess 128 seen from afar (the half vector between the light
// and +z in eye space), kept apart from the diffuse and added to it. The eye
// space normal is the rescaled inverse transpose of the normal, so the
// products are taken with the light and half vectors carried back to the
// object by the transpose's inverse and that scale.
struct ShadedLight {
  ShadedLight(const QTV_ViewportRenderData* data, bool shiny) : lit(data->UseLighting), shiny(shiny) {
    if (!lit) return;
    const float* m = data->Camera.ModelViewMatrix;  // column-major, as GL loads it
    auto at = [m](int row, int column) { return m[column * 4 + row]; };
    const float* v = data->Camera.ViewDirection;
    float light[3];
    for (int r = 0; r < 3; ++r) light[r] = at(r, 0) * v[0] + at(r, 1) * v[1] + at(r, 2) * v[2];
    Normalize(light);
    float half[3] = {light[0], light[1], light[2] + 1.0f};
    Normalize(half);
    // The inverse of the upper 3 x 3 by its cofactors; the rescale factor is
    // the reciprocal length of the inverse's third row.
    float inverse[3][3];
    const float a = at(0, 0), b = at(0, 1), c = at(0, 2), d = at(1, 0), e = at(1, 1), f = at(1, 2);
    const float g = at(2, 0), h = at(2, 1), i = at(2, 2);
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > kTiny)) {
      lit = false;
      return;
    }
    const float k = 1.0f / det;
    inverse[0][0] = (e * i - f * h) * k, inverse[0][1] = (c * h - b * i) * k, inverse[0][2] = (b * f - c * e) * k;
    inverse[1][0] = (f * g - d * i) * k, inverse[1][1] = (a * i - c * g) * k, inverse[1][2] = (c * d - a * f) * k;
    inverse[2][0] = (d * h - e * g) * k, inverse[2][1] = (b * g - a * h) * k, inverse[2][2] = (a * e - b * d) * k;
    const float row = std::sqrt(inverse[2][0] * inverse[2][0] + inverse[2][1] * inverse[2][1] +
                                inverse[2][2] * inverse[2][2]);
    const float scale = row > kTiny ? 1.0f / row : 1.0f;
    for (int r = 0; r < 3; ++r) {
      toLight[r] = scale * (inverse[r][0] * light[0] + inverse[r][1] * light[1] + inverse[r][2] * light[2]);
      toHalf[r] = scale * (inverse[r][0] * half[0] + inverse[r][1] * half[1] + inverse[r][2] * half[2]);
    }
  }
  static void Normalize(float p[3]) {
    const float l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (l > 0.0f)
      for (int i = 0; i < 3; ++i) p[i] /= l;
  }
  // The lit colour of a corner of colour `colour` and normal n (negated for
  // the back of a two-sided light); unlit, the colour itself. Half a level
  // is added, so that the rasterizer's truncation to bytes rounds as GL does.
  void Shade(const float colour[3], const float* n, bool back, float out[4]) const {
    constexpr float kHalfLevel = 0.5f / 255.0f;
    out[3] = 1.0f;
    if (!lit) {
      for (int c = 0; c < 3; ++c) out[c] = colour[c] + kHalfLevel;
      return;
    }
    const float sign = back ? -1.0f : 1.0f;
    const float diffuse = sign * (n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]);
    const float lambert = diffuse > 0.0f ? diffuse : 0.0f;
    float specular = 0.0f;
    if (shiny && diffuse > 0.0f) {
      float h = sign * (n[0] * toHalf[0] + n[1] * toHalf[1] + n[2] * toHalf[2]);
      h = std::min(h > 0.0f ? h : 0.0f, 1.0f);
      for (int k = 0; k < 7; ++k) h *= h;  // h to the 128th
      specular = h;
    }
    for (int c = 0; c < 3; ++c) out[c] = std::min(1.0f, 0.2f + lambert * colour[c]) + specular + kHalfLevel;
  }

  bool lit;
  bool shiny;
  float toLight[3] = {0, 0, 1}, toHalf[3] = {0, 0, 1};
};

// The shaded kinds' walk: each visible polygon's corners in the colour
// `cornerColour(polygon, vertex, colour)` gives them (after
// `polygonColour(polygon)` for the polygon), tinted by the selection marking
// as the GL path tints them, lit per corner and filled with the corner
// colours interpolated; the triangles of the node go through one run of the
// plain (untextured) routine.
template <class PolygonColour, class CornerColour>
void DrawShadedSurface(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node, bool shiny, bool twoSided,
                       PolygonColour&& polygonColour, CornerColour&& cornerColour) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  QTV_ViewportRenderData* data = s.data;
  QTV_Mesh* mesh = s.mesh;
  const ShadedLight light(data, shiny);
  const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
  const bool flatNormals = data->FlatNormals;
  const QTV_VertexMap3D& polygonNormals = mesh->GetPolygonNormals();
  const auto& cornerNormals = mesh->GetDiscontinuousNormalsContainer().GetCornerNormals();
  s.SetColour(kWhite);
  std::unique_ptr<QTV_TriangleRun> run = QTV_MakeTriangleRun(&QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap, s.o, 3);
  QTV_RasterizeOptions& o = run ? run->Options() : s.o;
  for (auto& intensity : o.vertexIntensity) intensity = 1.0f;
  const bool cull = s.cullBackFaces;
  s.EachPolygon(
      false, [](int32_t) {},
      [&](int32_t polygon) {
        polygonColour(polygon);
        const QTV_Polygon* record = mesh->GetPolygon(polygon);
        const QTV_PolygonCorner* corners = record->corners;
        const int32_t n = record->cornerCount;
        if (!corners || n < 3) return;
        auto vertexOf = [&](int32_t corner) {
          return welded ? mesh->GetPolygonCornerVertex(polygon, corner) : corners[corner].vertex;
        };
        float screen[3][3], colour[3][4];
        int32_t corner[3] = {0, 0, 1};
        bool known[3] = {false, false, false};
        s.ScreenOfVertex(vertexOf(0), screen[0]);
        s.ScreenOfVertex(vertexOf(1), screen[2]);
        bool back = false;
        auto shade = [&](int32_t c, float out[4]) {
          const int32_t vertex = vertexOf(c);
          float base[3];
          cornerColour(polygon, vertex, base);
          const float* normal = flatNormals ? polygonNormals[polygon] : cornerNormals[corners[c].normal];
          light.Shade(base, normal, back, out);
        };
        for (int32_t k = 2; k < n; ++k) {
          for (int i = 0; i < 3; ++i) screen[1][i] = screen[2][i];
          for (int i = 0; i < 4; ++i) colour[1][i] = colour[2][i];
          corner[1] = corner[2];
          known[1] = known[2];
          corner[2] = k;
          known[2] = false;
          s.ScreenOfVertex(vertexOf(k), screen[2]);
          const float area = QTV_SignedScreenArea(screen[0], screen[1], screen[2]);
          if (cull && area < kTiny) continue;
          if (!s.MayReachRedrawn(screen) || !QTV_MayCoverTexelCentre(screen)) continue;
          // A back face drawn (a double-sided object) is lit from behind
          // where the light is two-sided; its corners are shaded afresh.
          const bool facingAway = !cull && twoSided && area < 0.0f;
          if (facingAway != back) {
            back = facingAway;
            known[0] = known[1] = known[2] = false;
          }
          for (int i = 0; i < 3; ++i) {
            if (!known[i]) shade(corner[i], colour[i]);
            known[i] = true;
            for (int c = 0; c < 3; ++c) o.vertexPosition[i][c] = screen[i][c];
            for (int c = 0; c < 4; ++c) o.vertexColour[i][c] = colour[i][c];
          }
          o.polygonIndex = polygon;
          o.fanTriangle = k - 2;
          if (run)
            run->Draw();
          else
            QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(o, 3);
        }
      });
}

// The tint of the selection marking on a corner colour, as the GL path applies it.
struct ShadedTint {
  explicit ShadedTint(QTV_Mesh* mesh, const QTV_ViewportRenderData* data) : marking(mesh, true) {
    active = data->ShowSelectionTint && marking.Active();
  }
  float Factor(int32_t polygon, int32_t vertex) const {
    return active ? marking.PolygonFactor(polygon) * marking.VertexFactor(vertex) : 1.0f;
  }
  QTV_SelectionMarking marking;
  bool active = false;
};

// The layer manager's polygon lookup keeps caches of its own: one node
// thread at a time asks it.
std::mutex g_displayGroupLookup;

}  // namespace

void DrawOctreeNode_SimpleGrey_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  if (!node || !node->mesh) return;
  const ShadedTint tint(node->mesh, renderer->GetRenderData());
  DrawShadedSurface(
      renderer, node, true, false, [](int32_t) {},
      [&](int32_t polygon, int32_t vertex, float colour[3]) {
        const float d = tint.Factor(polygon, vertex);
        colour[0] = 0.7f * d, colour[1] = 0.7f * d, colour[2] = 0.8f * d;
      });
}

void DrawOctreeNode_ConcaveShading_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  // The concavities are made before the node threads draw (the render fills
  // the cache of every vertex); here they are read.
  auto& concave = mesh->GetConcaveContainer();
  const ShadedTint tint(mesh, renderer->GetRenderData());
  DrawShadedSurface(
      renderer, node, false, true, [](int32_t) {},
      [&](int32_t polygon, int32_t vertex, float colour[3]) {
        const float m = concave.GetConcavity(vertex);
        const float t = std::pow(std::clamp(m, 0.0f, 1.0f), 0.75f);
        const float s = std::clamp(-m, 0.0f, 1.0f);
        const float base[3] = {0.6f - 0.6f * t, 0.3f - 0.3f * t, 0.15f + 0.25f * t};
        const float d = tint.Factor(polygon, vertex);
        for (int i = 0; i < 3; ++i) colour[i] = (base[i] + (1.0f - base[i]) * s) * d;
      });
}

namespace {
// Display group and material colours: the polygon's colour, kept from the
// polygon before where the polygon names none (as the GL path's current
// colour stays), tinted per corner.
void DrawGroupColoursSoftware(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node, bool byMaterial) {
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  QTV_ViewportRenderData* data = renderer->GetRenderData();
  const ShadedTint tint(mesh, data);
  // The display groups' colours of the node's polygons, looked up at once.
  std::vector<std::array<float, 3>> groupColours;
  std::vector<uint8_t> grouped;
  if (!byMaterial) {
    const int32_t count = std::max(0, node->polygonEnd - node->polygonBegin);
    groupColours.resize(static_cast<size_t>(count));
    grouped.assign(static_cast<size_t>(count), 0);
    auto& lookups = mesh->GetLookupsContainer();
    QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
    std::lock_guard<std::mutex> hold(g_displayGroupLookup);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t polygon = lookups.GetVisiblePolygon(node->polygonBegin + i);
      if (QTV_DisplayGroup* group = layers.GetDisplayGroupOfPolygon(mesh, static_cast<uint32_t>(polygon))) {
        for (int c = 0; c < 3; ++c) groupColours[static_cast<size_t>(i)][c] = group->Color[c];
        grouped[static_cast<size_t>(i)] = 1;
      }
    }
  }
  float colour[3] = {1, 1, 1};
  int32_t previousMaterial = -1;
  int32_t place = 0;  // the next polygon's place in the node's list
  DrawShadedSurface(
      renderer, node, false, true,
      [&](int32_t polygon) {
        if (!byMaterial) {
          // The walk takes the node's polygons in list order, each once.
          const size_t at = static_cast<size_t>(place++);
          if (at < grouped.size() && grouped[at])
            for (int c = 0; c < 3; ++c) colour[c] = groupColours[at][c];
          return;
        }
        const int32_t index = mesh->GetPolygonMaterial(polygon);
        if (index == previousMaterial) return;
        previousMaterial = index;
        QTV_MaterialColorOf(mesh, index, colour);
      },
      [&](int32_t polygon, int32_t vertex, float out[3]) {
        const float d = tint.Factor(polygon, vertex);
        for (int c = 0; c < 3; ++c) out[c] = colour[c] * d;
      });
}
}  // namespace

void DrawOctreeNode_LayerColors_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  DrawGroupColoursSoftware(renderer, node, false);
}

void DrawOctreeNode_MaterialColors_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  DrawGroupColoursSoftware(renderer, node, true);
}

void DrawOctreeNode_TexturedView_Software_MapSources(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  DrawOctreeNode_TexturedView_Software(renderer, node, false);
}

void DrawOctreeNode_TexturedView_Software_LayerData(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  DrawOctreeNode_TexturedView_Software(renderer, node, true);
}

void DrawOctreeNode_BrushTile_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  QTV_BrushTileMapping* tiles = QTV_BrushTileMapping::Get();
  QTV_ImageMap* colour = tiles ? tiles->GetBrushColorImage() : nullptr;
  uint8_t* colourPixels = colour ? colour->GetPixels() : nullptr;
  if (!colourPixels || colour->GetBytesPerPixel() != 3) return;
  QTV_ViewportRenderData* data = s.data;
  QTV_Mesh* mesh = s.mesh;
  s.o.colourImage = {colourPixels, colour->GetWidth(), colour->GetHeight()};
  if (QTV_ImageMap* alpha = tiles->GetBrushAlphaImage()) {
    uint8_t* alphaPixels = alpha->GetPixels();
    if (alphaPixels && alpha->GetBytesPerPixel() == 1 && alpha->GetWidth() == colour->GetWidth() &&
        alpha->GetHeight() == colour->GetHeight())
      s.o.alphaImage = {alphaPixels, colour->GetWidth(), colour->GetHeight()};
  }
  // The tiling of the camera, as a copy the node can map through without the manager.
  const QTV_BrushTileMap map = tiles->GetTileMap();
  s.EachPolygon(
      false, [](int32_t) {},
      [&](int32_t polygon) {
        const int32_t n = mesh->GetPolygonCornerCount(polygon);
        if (n < 3) return;
        float centre[3] = {0, 0, 0};
        for (int32_t c = 0; c < n; ++c) {
          const float* p = s.Position(mesh->GetPolygonCornerVertex(polygon, c));
          for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<float>(n);
        }
        s.Fan(
            polygon,
            [&](int32_t corner, float screen[3]) { s.Screen(s.Position(mesh->GetPolygonCornerVertex(polygon, corner)), screen); },
            [&](int32_t corner, const float*, float uv[2], float& light) {
              const float* p = s.Position(mesh->GetPolygonCornerVertex(polygon, corner));
              float mapped[3] = {0, 0, 0};
              map.MapPoint(mapped, p, centre);
              uv[0] = mapped[0], uv[1] = mapped[1];
              light = LightFactor(data->UseLighting, s.Facing(s.Normal(polygon, corner)));
            },
            [&]() {
              if (data->ShowSelectionTint)
                QTV_RenderBrushTileTexture_RasterizeTriangle_BakeInGrid(s.o);
              else
                QTV_RenderBrushTileTexture_RasterizeTriangle(s.o);
            });
      });
}

void DrawOctreeNode_ResolutionVisualizer_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  QTV_ViewportRenderData* data = s.data;
  QTV_Mesh* mesh = s.mesh;
  CurrentMapLayer();  // settles the layer group's current layer, as the textured view does
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  const char* channel = s.Channel();
  enum { kNone, kIconic, kCoded } kind = kNone;
  int32_t depth = 3;
  s.SetColour(kGreyBlue);
  if (!hasUVs) {
    QTV_RasterImage image;
    if (ViewPlaceholder(data, true, image, depth)) s.o.colourImage = image, kind = kIconic;
  }
  s.EachPolygon(
      hasUVs,
      [&](int32_t polygon) {
        s.o.colourImage = {};
        s.o.alphaImage = {};
        kind = kNone;
        QTV_MaterialMapSource* source = mesh->GetMaterialContainer().GetPolygonMapBinding(channel, polygon);
        uint8_t* pixels = source ? source->GetPixels() : nullptr;
        if (source && pixels) {
          s.o.colourImage = {pixels, source->GetWidth(), source->GetHeight()};
          depth = source->GetBytesPerPixel();
          kind = kCoded;
          s.SetColour(kWhite);
        } else {
          QTV_RasterImage image;
          if (ViewPlaceholder(data, false, image, depth)) {
            s.o.colourImage = image;
            kind = kIconic;
            s.SetColour(kWhite);
          } else {
            s.SetColour(kGreyBlue);
          }
        }
      },
      [&](int32_t polygon) {
        const float picture[2] = {static_cast<float>(std::max(s.o.colourImage.width, 1)),
                                  static_cast<float>(std::max(s.o.colourImage.height, 1))};
        s.Fan(
            polygon,
            [&](int32_t corner, float screen[3]) { s.ScreenOfVertex(mesh->GetPolygonCornerVertex(polygon, corner), screen); },
            [&](int32_t corner, const float screen[3], float uv[2], float& light) {
              s.MapCoordinates(polygon, corner, screen, kind == kIconic ? picture : nullptr, hasUVs, uv);
              light = LightFactor(data->UseLighting, s.Facing(s.Normal(polygon, corner)));
            },
            [&]() {
              if (kind == kIconic)
                QTV_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(s.o, depth);
              else if (kind == kCoded && hasUVs)
                QTV_Renderer4_RasterizeTriangle_ResolutionVisualizer(s.o);
              else
                QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(s.o);
            });
      });
}

void DrawOctreeNode_Textured_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  QTV_ViewportRenderData* data = s.data;
  QTV_Mesh* mesh = s.mesh;
  QTV_Object* owner = mesh->GetOwnerObject();
  // The object's own sidedness decides here, whatever the render data says.
  s.cullBackFaces = !(owner && owner->RenderDoubleSided);
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  int32_t depth = 3;
  bool textured = false;
  s.EachPolygon(
      true,
      [&](int32_t polygon) {
        s.o.colourImage = {};
        QTV_MaterialMapSource* source = mesh->GetMaterialContainer().GetPolygonColorMapSource(polygon);
        if (uint8_t* pixels = source ? source->GetPixels() : nullptr) {
          s.o.colourImage = {pixels, source->GetWidth(), source->GetHeight()};
          depth = source->GetBytesPerPixel();
        }
        textured = s.o.colourImage.pixels && hasUVs;
      },
      [&](int32_t polygon) {
        s.Fan(
            polygon,
            [&](int32_t corner, float screen[3]) { s.ScreenOfVertex(mesh->GetPolygonCornerVertex(polygon, corner), screen); },
            [&](int32_t corner, const float screen[3], float uv[2], float& light) {
              const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, corner);
              s.MapCoordinates(polygon, corner, screen, nullptr, hasUVs, uv);
              // Lit by the vertex normals, whatever the view's normals.
              light = LightFactor(data->UseLighting, s.Facing(mesh->GetVertexNormals()[vertex]));
            },
            [&]() {
              if (textured)
                QTV_Renderer4_RasterizeTriangle_Flat_Texture_Map(s.o, depth);
              else
                QTV_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(s.o, depth);
            });
      });
}

void DrawDepthTestedLine(const float a[3], const float b[3], const float colour[3], int32_t width, int32_t rowStride,
                         int32_t height, uint8_t* pixels, int32_t bytesPerPixel, const float* depth,
                         QTV_TexelLock* locks, bool lockTiles) {
  if (!pixels || !depth || width < 3 || height < 3) return;
  uint8_t rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(colour[i] * 255.0f), 0, 255));
  float p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
  const float xMax = static_cast<float>(width - 2), yMax = static_cast<float>(height - 2);
  if (!ClipSegmentToBound(0, p, q, 1.0f, true) || !ClipSegmentToBound(0, p, q, xMax, false) ||
      !ClipSegmentToBound(1, p, q, 1.0f, true) || !ClipSegmentToBound(1, p, q, yMax, false))
    return;
  for (float* end : {p, q}) {
    end[0] = std::clamp(end[0], 1.0f, xMax);
    end[1] = std::clamp(end[1], 1.0f, yMax);
  }
  const int major = std::fabs(q[0] - p[0]) > std::fabs(q[1] - p[1]) ? 0 : 1;
  const float* lo = p[major] <= q[major] ? p : q;
  const float* hi = lo == p ? q : p;
  const int32_t steps = static_cast<int32_t>(hi[major] - lo[major]);
  const int minor = 1 - major;
  const float minorStep = steps ? (hi[minor] - lo[minor]) / static_cast<float>(steps) : 0.0f;
  const float depthStep = steps ? (hi[2] - lo[2]) / static_cast<float>(steps) : 0.0f;
  for (int32_t k = 0; k < steps; ++k) {
    float point[2];
    point[major] = lo[major] + static_cast<float>(k);
    point[minor] = lo[minor] + minorStep * static_cast<float>(k);
    const float z = lo[2] + depthStep * static_cast<float>(k);
    const int32_t x = static_cast<int32_t>(point[0]), y = static_cast<int32_t>(point[1]);
    const int64_t index = static_cast<int64_t>(y) * rowStride + x;
    if (z < 0.0f || z > 1.0f || z < depth[index]) continue;
    QTV_TexelLock* slot = locks ? &locks[qtv_raster::TexelLockSlot(x, y, lockTiles)] : nullptr;
    if (slot) qtv_raster::LockTexel(*slot);
    uint8_t* out = pixels + index * bytesPerPixel;
    out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 255;
    if (slot) qtv_raster::UnlockTexel(*slot);
  }
}

void DrawOctreeNode_WireFrameOverlay_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  float colour[3];
  QTV_GetWireframeColour(colour);
  auto& lookups = s.mesh->GetLookupsContainer();
  const float* depth = static_cast<const float*>(s.o.priorityBuffer);
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    const int32_t polygon = lookups.GetVisiblePolygon(i);
    const int32_t n = s.mesh->GetPolygonCornerCount(polygon);
    for (int32_t k = 0; k < n; ++k) {
      float a[3], b[3];
      s.ScreenOfVertex(s.mesh->GetPolygonCornerVertex(polygon, k), a);
      s.ScreenOfVertex(s.mesh->GetPolygonCornerVertex(polygon, (k + 1) % n), b);
      a[2] += 0.001f, b[2] += 0.001f;
      DrawDepthTestedLine(a, b, colour, s.width, s.width, s.height, s.o.destPixels, 4, depth, s.o.lockTable,
                          s.o.lockTiles);
    }
  }
}

void DrawOctreeNode_VertexOverlay_Software(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node) {
  SoftwareNode s(renderer, node);
  if (!s.Usable()) return;
  float colour[3];
  QTV_GetWireframeColour(colour);
  uint8_t rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(colour[i] * 255.0f), 0, 255));
  auto& lookups = s.mesh->GetLookupsContainer();
  const float* depth = static_cast<const float*>(s.o.priorityBuffer);
  for (int32_t i = node->vertexBegin; i < node->vertexEnd; ++i) {
    float p[3];
    s.Screen(s.Position(lookups.GetVisibleVertex(i)), p);
    const int32_t x = static_cast<int32_t>(p[0]), y = static_cast<int32_t>(p[1]);
    if (x < 1 || x > s.width - 2 || y < 1 || y > s.height - 2) continue;
    if (depth[y * s.width + x] > p[2] + 0.001f) continue;
    // The overlays of several nodes may meet on a texel: each write under its slot.
    QTV_TexelLock* locks = s.o.lockTable;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        QTV_TexelLock* slot =
            locks ? &locks[qtv_raster::TexelLockSlot(x + dx, y + dy, s.o.lockTiles)] : nullptr;
        if (slot) qtv_raster::LockTexel(*slot);
        uint8_t* out = s.o.destPixels + (static_cast<int64_t>(y + dy) * s.width + x + dx) * 4;
        out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 255;
        if (slot) qtv_raster::UnlockTexel(*slot);
      }
  }
}
