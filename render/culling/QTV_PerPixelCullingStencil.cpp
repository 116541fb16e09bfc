/*
 * Fills a byte map per paint target by projecting the mesh triangles that use the map into the
 * current view and rasterizing them in texture space against a screen depth buffer.
 * StartProcessing drops the previous depth before a new run begins, and the first Process call
 * that gets as far as GetRunDepth renders a new one that later calls share. Process then walks the
 * objects, their polygons bound to the map and each polygon's triangle fan, handing every usable
 * triangle to the rasterizer. FindValidStencilImage gives out a result only while its stencil is
 * valid.
 */
#include "culling/QTV_PerPixelCullingStencil.h"

#include <cmath>

#include "culling/QTV_CornerFacingWeight.h"
#include "culling/QTV_StencilRaster.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"

namespace {

constexpr const char* kOverlapProperty = "utility/cannotBePaintedDueToExcessiveUVOverlapping";
constexpr int32_t kTexturedMapSourcesMode = 11;

}  // namespace

// The order matters: GetRunDepth hands out a raw pointer into depth_ that is read after depthLock_
// is released, so the old run has to end before the buffer is cleared. A depth given through
// SetDepthForTesting survives and serves later runs too.
void PerPixelCullingStencilMap::StartProcessing() {
  BeforeStart();  // the depth below belongs to the run that is ending
  {
    std::lock_guard<std::mutex> lock(depthLock_);
    if (!depthGiven_) {
      depthMade_ = false;
      depth_.clear();
      depthWidth_ = depthHeight_ = 0;
    }
  }
  QTV_ParallelDataWorkhorse::StartProcessing();
}

// Replaces the storage that earlier GetRunDepth pointers refer to, so no run may be reading them.
// The vector has to hold width x height samples.
void PerPixelCullingStencilMap::SetDepthForTesting(std::vector<float> depth, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(depthLock_);
  depth_ = std::move(depth);
  depthWidth_ = width;
  depthHeight_ = height;
  depthMade_ = depthGiven_ = true;
}

bool PerPixelCullingStencilMap::GetRunDepth(const float** depth, int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> lock(depthLock_);
  if (!depthMade_) {
    // Set before the attempt, so a failed pass is not repeated for every map: later calls in the
    // run find depth_ empty and return false at once. The lock is held throughout, so concurrent
    // callers wait for the one render.
    depthMade_ = true;
    // A software pass of the current camera: the viewport's own buffer may
    // hold an older camera's depth, or none after OpenGL draws.
    QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
    if (viewport) {
      QTV_ViewportRenderData data;
      data.ResetSettings(viewport);
      data.RenderPath = QTV_ViewportRenderData::kSoftwarePath;
      data.RenderMode = kTexturedMapSourcesMode;
      data.UseLighting = false;
      data.Filter = false;
      QTV_Renderer4 renderer;
      renderer.RenderViewport(&data);
      // The depth buffer is read just below and belongs to the local data, so the render has to be
      // complete here. The samples are copied for the same reason.
      renderer.WaitForRenderThread();
      const QTV_DepthBuffer& buffer = data.DepthBuffer;
      const float* samples = buffer.type == QTV_DEPTH_FLOAT ? buffer.GetDataFloat() : nullptr;
      if (samples && buffer.width > 0 && buffer.height > 0 && !data.CancelRequested) {
        depth_.assign(samples, samples + static_cast<size_t>(buffer.width) * buffer.height);
        depthWidth_ = buffer.width;
        depthHeight_ = buffer.height;
      }
    }
  }
  *depth = depth_.empty() ? nullptr : depth_.data();
  *width = depthWidth_;
  *height = depthHeight_;
  return !depth_.empty();
}

QTV_ImageMap* PerPixelCullingStencilMap::FindValidStencilImage(QTV_ImageMap* map) {
  ThreadLockerGuard guard(this);
  QTV_PerPixelCullingStencil* stencil = GetStencil(map, false);
  return stencil && stencil->IsValid() ? &stencil->GetResult() : nullptr;
}

bool QTV_PerPixelCullingStencil::Process() {
  ThreadLockerGuard guard(this);
  if (IsProcessed()) return false;
  auto* source = dynamic_cast<QTV_MaterialMapSource*>(GetSource());
  if (!source) return false;
  auto* owner = dynamic_cast<PerPixelCullingStencilMap*>(GetOwner());
  const int32_t width = source->GetWidth(), height = source->GetHeight();
  // Zero is the starting value, so texels that no triangle reaches stay hidden.
  result_.SetDimensions(width, height, 1);
  result_.Fill(0);
  // Such a map is fully visible whatever the view, so this needs neither tool, viewport nor depth.
  if (source->GetCustomPropertyBool(kOverlapProperty)) {
    result_.Fill(255);
    return true;
  }
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  if (!tools.GetCurrentTool() || !owner) return false;
  QTV_StencilDepth depth;
  if (!owner->GetRunDepth(&depth.depth, &depth.width, &depth.height)) return false;  // stays stale
  float viewProjection[16], rotation[16];
  if (!QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport, viewProjection, rotation)) return false;
  const float direction[3] = {rotation[2], rotation[6], rotation[10]};
  const float hardness = std::clamp(
      tools.HasBrushSetting(QTV_BrushSetting::Hardness) ? tools.GetBrushSettingValue(QTV_BrushSetting::Hardness) : 0.0f,
      0.0f, 1.0f);
  depth.strength = QTV_StencilDepthStrength(hardness);
  depth.blend = std::sqrt(QTV_CullingManager::Get().GetPrecision());
  // Above 0.995 triangles facing away are dropped outright; at or below it they are still drawn,
  // with their corner weights.
  const bool hard = static_cast<double>(hardness) > 0.995;
  QTV_StencilTarget target{result_.GetPixels(), width, height};

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  for (auto queue = objects ? objects->GetObjectQueue(0) : QTV_RootClassQueue<QTV_Object*>(); !queue.empty();
       queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) continue;
    // Looked up, never created: this runs beside the interface thread.
    QTV_MaterialMapBinding* binding = mesh->GetMaterialContainer().FindMapBinding(source, false);
    if (!binding) continue;
    QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
    for (int32_t i = 0; i < binding->GetPolygonCount(); ++i) {
      const int32_t polygon = binding->GetPolygons()[i];
      if (polygon < 0 || polygon >= mesh->GetPolygonCount()) continue;
      const int32_t corners = mesh->GetPolygonCornerCount(polygon);
      // Splits the polygon into a fan around corner 0: five corners give (0,1,2), (0,2,3) and
      // (0,3,4), fewer than three give nothing.
      for (int32_t k = 0; k + 2 < corners; ++k) {
        const int32_t fan[3] = {0, k + 1, k + 2};
        QTV_StencilCorner corner[3];
        int32_t vertex[3];
        float view[3][3];
        bool usable = true;
        for (int32_t j = 0; j < 3 && usable; ++j) {
          vertex[j] = mesh->GetPolygonCornerVertex(polygon, fan[j]);
          const int32_t uv = mesh->GetPolygonCornerTextureVertex(polygon, fan[j]);
          usable = uv >= 0 && uv < uvs.GetCount() && vertex[j] >= 0 && vertex[j] < mesh->GetVertexCount();
          if (!usable) break;
          symmetry.GetPartnerVertexInView(vertex[j], view[j], viewProjection);
          corner[j].u = uvs[uv][0];
          corner[j].v = uvs[uv][1];
          // Maps -1..1 to buffer pixels: with a width of 800, x = 0 gives 400 and x = 1 gives 800.
          // Depth runs the other way, z = -1 giving 1 and z = 1 giving 0, to match the buffer's (1
          // - z) / 2.
          corner[j].sx = (double(view[j][0]) + 1.0) / 2.0 * depth.width;
          corner[j].sy = (double(view[j][1]) + 1.0) / 2.0 * depth.height;
          corner[j].depth = (1.0f - view[j][2]) / 2.0f;
        }
        if (!usable) continue;
        // True only when all three corners lie strictly beyond the same edge. With x of -1.2, -1.5
        // and -1.0 the triangle is kept, since -1.0 is not below -1; so is one whose corners lie
        // beyond different edges.
        auto all = [&](int axis, bool below) {
          for (int j = 0; j < 3; ++j)
            if (below ? !(view[j][axis] < -1.0f) : !(view[j][axis] > 1.0f)) return false;
          return true;
        };
        if (all(0, true) || all(0, false) || all(1, true) || all(1, false)) continue;
        if (hard && QTV_IsTriangleFacingAway(mesh, polygon, vertex, direction)) continue;
        for (int j = 0; j < 3; ++j) corner[j].weight = QTV_GetCornerFacingWeight(mesh, polygon, vertex[j]);
        // Checked per triangle so that a stop request takes effect quickly; the result then holds
        // only the triangles drawn so far.
        if (owner->ShouldStop()) return false;
        QTV_RasterizeStencilTriangle(corner, target, depth);
      }
    }
  }
  // The one-texel margin around the covered texels takes its neighbour's value.
  QTV_OverdrawBuffer& coverage = source->GetOverdrawBuffer();
  // The coverage buffer is indexed like the result, one byte per texel, so the margin is filled
  // only when size and format match.
  if (coverage.GetWidth() == width && coverage.GetHeight() == height && coverage.GetBytesPerPixel() == 1)
    QTV_BleedStencil(target, coverage.GetPixels());
  return true;
}
