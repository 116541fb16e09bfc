// The steps the geometry importers share.
#include "import/QTV_ImportSteps.h"

#include <cmath>
#include <cstring>

#include "engine/QTV_Engine.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace qtv_import {

namespace {

constexpr size_t kPathCapacity = 1000;  // the engine's path buffers

}  // namespace

// The file as the engine finds it (asking the user where it has moved); false
// when it is not found or the user cancelled.
bool ResolveFile(const char* path, std::string& resolved) {
  if (!path || !*path || std::strlen(path) >= kPathCapacity) return false;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) {
    resolved = path;
    return QTV_OS::FileExists(path);
  }
  char buffer[kPathCapacity];
  std::strcpy(buffer, path);
  bool cancelled = false;
  if (!engine->LocateFile(buffer, QTV_Engine::kLocateAsk, &cancelled) || cancelled) return false;
  resolved = buffer;
  return true;
}

// Frames `object` in each of the four viewports that is not locked; the
// locked ones that follow the main viewport (AutoView) follow it again.
void FrameInEveryViewport(QTV_Object* object) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports->GetViewport(i);
    if (viewport && !viewport->IsViewLocked()) viewport->FrameObjects(object, 0);
  }
  viewports->RefreshCurrentViewport(false);
  viewports->OnAllViewportsChanged();
}

// The largest coordinate an imported mesh may hold. The geometry works in
// float: the squares of edges and distances (normals, bounds, framing) must
// stay finite, and 1e18 leaves room for three of them summed.
constexpr double kLargestCoordinate = 1e18;

// Whether the mesh holds a polygon the viewports can draw: three corners or
// more on at least three different vertices of the mesh.
static bool HasDrawablePolygon(QTV_Mesh& mesh) {
  const int32_t vertices = mesh.GetVertexCount();
  for (int32_t p = 0; p < mesh.GetPolygonCount(); ++p) {
    const QTV_Polygon* polygon = mesh.GetPolygon(p);
    if (!polygon->corners || polygon->cornerCount < 3) continue;
    int32_t distinct[3], found = 0;
    for (int32_t c = 0; c < polygon->cornerCount && found < 3; ++c) {
      const int32_t v = polygon->corners[c].vertex;
      if (v < 0 || v >= vertices) continue;
      bool seen = false;
      for (int32_t k = 0; k < found; ++k) seen = seen || distinct[k] == v;
      if (!seen) distinct[found++] = v;
    }
    if (found == 3) return true;
  }
  return false;
}

// A freshly read mesh the viewports can show: a drawable polygon, and
// coordinates within the engine's range (else a warning names the file and
// the range it holds).
bool IsShowableObjMesh(const char* path, QTV_Mesh& mesh) {
  if (!HasDrawablePolygon(mesh)) return false;
  const float* p = mesh.GetBasePositions().GetData();
  double lowest = 0.0, highest = 0.0;
  bool inRange = true;
  for (int64_t i = 0; i < static_cast<int64_t>(mesh.GetVertexCount()) * 3; ++i) {
    const double c = p[i];
    lowest = i == 0 ? c : std::fmin(lowest, c);
    highest = i == 0 ? c : std::fmax(highest, c);
    inRange = inRange && std::isfinite(c) && std::fabs(c) <= kLargestCoordinate;
  }
  if (inRange) return true;
  QTV_OS::PrintWarning("The file %s holds coordinates from %g to %g, beyond the %g this program can show.", path,
                       lowest, highest, kLargestCoordinate);
  return false;
}


}  // namespace qtv_import

void SetRotationMatrixXYZ(float matrix[16], float rx, float ry, float rz, bool inverse) {
  if (inverse) {
    rx = -rx;
    ry = -ry;
    rz = -rz;
  }
  auto identity = [](float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  };
  auto multiply = [](const float a[16], const float b[16], float out[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
        r[i * 4 + j] = sum;
      }
    std::memcpy(out, r, sizeof r);
  };
  float x[16], y[16], z[16];
  identity(x);
  identity(y);
  identity(z);
  const float cx = std::cos(rx), sx = std::sin(rx);
  const float cy = std::cos(ry), sy = std::sin(ry);
  const float cz = std::cos(rz), sz = std::sin(rz);
  x[5] = cx, x[6] = -sx, x[9] = sx, x[10] = cx;
  y[0] = cy, y[2] = -sy, y[8] = sy, y[10] = cy;
  z[0] = cz, z[1] = -sz, z[4] = sz, z[5] = cz;
  identity(matrix);
  if (!inverse) {
    multiply(x, y, matrix);
    multiply(matrix, z, matrix);
  } else {
    // The angles are negated already: Z(-rz) Y(-ry) X(-rx).
    multiply(z, y, matrix);
    multiply(matrix, x, matrix);
  }
}
