/*
 * Draws the UV coverage of meshes into the overdraw buffers of their maps on a background thread.
 * Start launches ThreadFunc, which first counts the live bindings of each map and then walks them
 * again, handing one binding at a time to DrawCoverage. A map gets kOverdrawFullyProcessed when
 * its count runs out or it is 255 throughout, and WaitUntilFullyProcessed polls that flag. A stop
 * travels two ways: ShouldStop is asked between bindings and triangles, while cancel_ reaches into
 * the overlap test.
 */
#include "overdraw/QTV_OverdrawBufferWorkhorse.h"

#include <map>
#include <vector>

#include "base/QTV_Locks.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "rasterizer/QTV_OverlapTest.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"

QTV_OverdrawBufferWorkhorse::~QTV_OverdrawBufferWorkhorse() {
  cancel_.store(1);
  Retire();
}

void QTV_OverdrawBufferWorkhorse::Start() {
  QTV_TRACE("QTV_OverdrawBufferWorkhorse::Start", 1);
  BeforeStart();
  // Cleared before the thread starts: an earlier Stop may have left it at 1, and the overlap tests
  // of the new pass would begin cancelled.
  cancel_.store(0);
  StartThread(&QTV_OverdrawBufferWorkhorse::ThreadFuncStatic, "QTV_OverdrawBufferWorkhorse::ThreadFuncStatic");
}

void QTV_OverdrawBufferWorkhorse::Stop(bool wait) {
  // Raised before RequestStop, which can block when `wait` is set: the overlap test is handed this
  // flag and must see it while the caller waits.
  cancel_.store(1);
  RequestStop(wait);
}

int QTV_OverdrawBufferWorkhorse::ThreadFuncStatic(void* worker) {
  auto* self = static_cast<QTV_OverdrawBufferWorkhorse*>(worker);
  self->ThreadFunc();
  // Done here so that the early returns of ThreadFunc, on a stop or without an object manager,
  // reach it too.
  self->MarkFinished();
  return 0;
}

namespace {

struct MeshBindings {
  QTV_Mesh* mesh;
  std::vector<QTV_MaterialMapBinding*> bindings;
};

// What the pass decided for a map source at its first binding.
struct SourcePass {
  int32_t remaining = 0;     // bindings of the pass still to come
  bool taken = false;        // the first binding has been met
  bool allCovered = false;   // 255 throughout; later bindings draw nothing
};

}  // namespace

void QTV_OverdrawBufferWorkhorse::ThreadFunc() {
  QTV_TRACE("QTV_OverdrawBufferWorkhorse::ThreadFunc", 1);
  QTV_RegisterThreadName("QTV_OverdrawBufferWorkhorse::ThreadFunc", QTV_CurrentThreadId());
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;

  // Every textured mesh with its bindings, in the object manager's order, and
  // the number of bindings of each map source, so that a map bound to several
  // meshes is finished after its last one.
  std::vector<MeshBindings> walk;
  std::map<QTV_MaterialMapSource*, SourcePass> passes;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || mesh->GetTextureVertexCount() <= 0) continue;
    MeshBindings entry{mesh, {}};
    for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
      if (!QTV_IsLive(binding)) continue;
      entry.bindings.push_back(binding);
      if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) ++passes[source].remaining;
    }
    walk.push_back(std::move(entry));
  }

  for (MeshBindings& entry : walk) {
    QTV_Mesh* mesh = entry.mesh;
    if (mesh->GetCustomPropertyBool(kOverdrawTestForOverlap))
      mesh->GetUtilitiesContainer().TestUVOverlap(&cancel_, &QTV_CountOverlapTriangle);
    for (QTV_MaterialMapBinding* binding : entry.bindings) {
      if (ShouldStop()) return;
      QTV_MaterialMapSource* source = binding->ResolveMapSource();
      if (!source) continue;
      SourcePass& pass = passes[source];
      QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
      const int32_t width = source->GetWidth(), height = source->GetHeight();
      // Only the first binding prepares the buffer; a reset at a later one would wipe the
      // triangles of the meshes before it.
      if (!pass.taken) {
        pass.taken = true;
        const bool requested = buffer.GetCustomPropertyBool(kOverdrawRequested);
        const bool unpaintable = source->GetCustomPropertyBool(kOverdrawCannotBePainted);
        if (buffer.GetWidth() != width || buffer.GetHeight() != height || buffer.GetBytesPerPixel() != 1)
          buffer.Reset(width, height, 0);
        // A request serves one pass: unless it is raised again, the next pass fills this map with
        // 255.
        buffer.SetCustomPropertyBool(kOverdrawRequested, false);
        if (unpaintable || !requested) {
          pass.allCovered = true;
          buffer.Fill(255);
        }
      }
      // A map bound to two meshes starts at 2. The first binding leaves 1, so the map stays
      // unfinished; the second leaves 0 and finishes it. If the first meets a corner outside the
      // map, allCovered finishes it at once and the second draws nothing.
      --pass.remaining;
      if (!pass.allCovered) {
        bool stopped = false;
        if (!DrawCoverage(mesh, binding, source, stopped)) pass.allCovered = true;
        // Leaves before the flag below is set, so a half-drawn map is not reported as finished by
        // this pass.
        if (stopped) return;
      }
      if (pass.allCovered || pass.remaining == 0) buffer.SetCustomPropertyBool(kOverdrawFullyProcessed, true);
    }
  }
}

bool QTV_OverdrawBufferWorkhorse::DrawCoverage(QTV_Mesh* mesh, QTV_MaterialMapBinding* binding,
                                               QTV_MaterialMapSource* source, bool& stopped) {
  QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
  // Held until return, so that it spans the pixel pointer taken below, the drawing and the final
  // Fill.
  ThreadLockerGuard guard(&buffer.GetLock());
  const int32_t width = buffer.GetWidth(), height = buffer.GetHeight();
  uint8_t* pixels = buffer.GetPixelsNoWait();
  if (!pixels || width <= 0 || height <= 0) return true;

  // One rasterizer for the whole layout: its own block holds the options
  // and each triangle only sets its corners.
  QTV_OverdrawRasterizer rasterizer;
  QTV_RasterizeOptions& options = rasterizer;
  options.width = options.stride = width;
  options.height = height;
  options.destPixels = options.sourcePixels = pixels;
  options.bytesPerPixel = 1;
  for (auto& colour : options.vertexColour)
    for (float& channel : colour) channel = 1.0f;
  options.channelSwitch[8] = 1;

  const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
  const int32_t uvCount = uvs.GetCount();
  const float limitX = static_cast<float>(width) + 1.0f, limitY = static_cast<float>(height) + 1.0f;
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t* polygons = binding->GetPolygons();
  bool inRange = true;
  for (int32_t i = 0; i < binding->GetPolygonCount() && inRange; ++i) {
    const int32_t polygon = polygons[i];
    if (polygon < 0 || polygon >= polygonCount) continue;
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    if (n < 3) continue;
    float corner[3][2];
    auto cornerAt = [&](int32_t c, float out[2]) {
      const int32_t t = mesh->GetPolygonCornerTextureVertex(polygon, c);
      if (t < 0 || t >= uvCount) return false;
      out[0] = uvs[t][0] * static_cast<float>(width);
      out[1] = uvs[t][1] * static_cast<float>(height);
      // The far edge counts as inside: at a width of 1024, u = 1.0 gives 1024, below the limit of
      // 1025, while u = 1.5 gives 1536 and fails. A NaN fails these comparisons as well.
      return out[0] >= 0.0f && out[0] < limitX && out[1] >= 0.0f && out[1] < limitY;
    };
    // The polygon is drawn as a fan around corner 0. Corner 1 goes into slot 2 because each step
    // of the loop first moves slot 2 to slot 1: a quad gives (0, 1, 2) as fan triangle 0, then (0,
    // 2, 3) as fan triangle 1.
    if (!cornerAt(0, corner[0]) || !cornerAt(1, corner[2])) {
      inRange = false;
      break;
    }
    for (int32_t c = 2; c < n; ++c) {
      corner[1][0] = corner[2][0];
      corner[1][1] = corner[2][1];
      if (!cornerAt(c, corner[2])) {
        inRange = false;
        break;
      }
      if (ShouldStop()) {
        stopped = true;
        return true;
      }
      for (int k = 0; k < 3; ++k) {
        options.vertexPosition[k][0] = corner[k][0];
        options.vertexPosition[k][1] = corner[k][1];
        options.vertexPosition[k][2] = 0.0f;
      }
      options.polygonIndex = polygon;
      options.fanTriangle = c - 2;
      rasterizer.RasterizeOwnTriangle();
    }
  }
  // One bad corner gives up the whole layout: the fill also covers what earlier triangles and
  // earlier meshes drew into this map.
  if (!inRange) buffer.Fill(255);
  return inRange;
}

void QTV_OverdrawBufferWorkhorse::WaitUntilFullyProcessed(QTV_ImageMap* buffer) {
  if (!buffer || buffer->GetCustomPropertyBool(kOverdrawBeingSetUp) || !IsStarted()) return;
  // IsStarted is asked again on each turn because a stopped pass may never raise the flag, so
  // returning does not prove that the buffer is finished.
  while (IsStarted()) {
    if (buffer->GetCustomPropertyBool(kOverdrawFullyProcessed)) return;
    QTV_YieldAndSleep();
  }
}
