// Hard edges by clustering the polygon normals around each vertex: a seed
// polygon collects every later polygon within the smoothing angle of its own
// normal (compared with the seed only), the cluster's normal is the
// normalised sum of its members, and the vertex's first cluster keeps the
// vertex's own slot.
#include "mesh/containers/QTV_MeshDiscontinuousNormalsContainer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "base/QTV_Trace.h"

namespace {

// Above this angle every edge counts as smooth.
constexpr float kSharedAbove = 179.9f;

}  // namespace

void QTV_MeshDiscontinuousNormalsContainer::SetMaxSmoothingAngle(float degrees) {
  if (!(degrees >= 0.0f)) degrees = 0.0f;  // NaN counts as 0 too
  if (degrees > 180.0f) degrees = 180.0f;
  maxSmoothingAngle_ = degrees;
}

int32_t QTV_MeshDiscontinuousNormalsContainer::GetCornerNormalIndex(int32_t polygon, int32_t corner) const {
  const QTV_Polygon* record = GetMesh()->GetPolygon(polygon);
  return record->corners ? record->corners[corner].normal : -1;
}

void QTV_MeshDiscontinuousNormalsContainer::PointCornersAtVertices(int32_t firstPolygon, int32_t endPolygon) {
  QTV_Mesh* mesh = GetMesh();
  if (endPolygon <= firstPolygon) return;
  // Each polygon writes its own corners only. While the mesh is not welded
  // a corner's vertex is what the getter answers, so it is copied from the
  // record itself.
  const bool welded = mesh->GetWeldContainer().IsWelded();
  QTV_MeshParallelFor(endPolygon - firstPolygon, "PointCornersAtVertices",
                      [mesh, firstPolygon, welded](int32_t first, int32_t end) {
                        for (int32_t p = firstPolygon + first; p < firstPolygon + end; ++p) {
                          QTV_Polygon* record = mesh->GetPolygon(p);
                          QTV_PolygonCorner* corners = record->corners;
                          if (!corners) continue;
                          const int32_t n = record->cornerCount;
                          if (welded) {
                            for (int32_t c = 0; c < n; ++c) corners[c].normal = mesh->GetPolygonCornerVertex(p, c);
                          } else {
                            for (int32_t c = 0; c < n; ++c) corners[c].normal = corners[c].vertex;
                          }
                        }
                      });
}

void QTV_MeshDiscontinuousNormalsContainer::CopyVertexNormals() {
  // A borrowed array is dropped, not freed: borrowing nothing first leaves
  // the map empty, so that the copy allocates an array of its own.
  if (cornerNormals_.IsExternal()) cornerNormals_.UseExternalData(nullptr, 0);
  cornerNormals_.CopyFrom(GetMesh()->GetVertexNormals());
}

void QTV_MeshDiscontinuousNormalsContainer::UseSharedNormals() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_VertexMap3D& vertexNormals = mesh->GetVertexNormals();
  cornerNormals_.UseExternalData(vertexNormals.GetData(), vertexNormals.GetCount());
  PointCornersAtVertices(0, mesh->GetPolygonCount());
}

void QTV_MeshDiscontinuousNormalsContainer::ResetCornerNormals() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  if (maxSmoothingAngle_ > kSharedAbove) {
    UseSharedNormals();
    return;
  }
  CopyVertexNormals();
  PointCornersAtVertices(0, mesh->GetPolygonCount());
}

void QTV_MeshDiscontinuousNormalsContainer::OnSetVertexCount(int32_t oldCount, int32_t newCount) {
  // A mesh whose every edge is smooth shares the vertex normals; a new one
  // does so from its first vertices on, rather than filling an array of its
  // own that the first rebuild would drop for the shared one.
  if (cornerNormals_.IsExternal() || (cornerNormals_.GetCount() == 0 && maxSmoothingAngle_ > kSharedAbove)) {
    UseSharedNormals();
    return;
  }
  // Slots from min(old, new) on were cluster slots of the old vertices (or
  // belong to dropped vertices); resizing drops or reuses them, so corners
  // that pointed there go back to their vertex's own slot.
  const int32_t slots = cornerNormals_.GetCount();
  const int32_t kept = oldCount < newCount ? oldCount : newCount;
  cornerNormals_.SetCount(newCount, true, true);
  float* normals = cornerNormals_.GetData();
  QTV_MeshParallelFor(newCount - oldCount, "NewCornerNormals", [normals, oldCount](int32_t first, int32_t end) {
    for (int32_t v = oldCount + first; v < oldCount + end; ++v) {
      float* n = normals + 3 * static_cast<int64_t>(v);
      n[0] = 0.0f;
      n[1] = 0.0f;
      n[2] = 1.0f;
    }
  });
  if (slots <= kept) return;
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const int32_t polygons = mesh->GetPolygonCount();
  for (int32_t p = 0; p < polygons; ++p) {
    QTV_Polygon* record = mesh->GetPolygon(p);
    if (!record->corners) continue;
    for (int32_t c = 0; c < record->cornerCount; ++c) {
      QTV_PolygonCorner& corner = record->corners[c];
      if (corner.normal < kept) continue;
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      corner.normal = v >= 0 && v < newCount ? v : -1;
    }
  }
}

void QTV_MeshDiscontinuousNormalsContainer::OnSetPolygonCount(int32_t oldCount, int32_t newCount) {
  if (GetMesh()) PointCornersAtVertices(oldCount, newCount);
}

void QTV_MeshDiscontinuousNormalsContainer::CalculateDiscontinuousNormals(bool visibleOnly) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh || cornerNormals_.IsExternal()) return;
  QTV_TRACE("QTV_MeshDiscontinuousNormalsContainer::CalculateDiscontinuousNormals", 2);
  const float threshold = static_cast<float>(std::cos(static_cast<double>(maxSmoothingAngle_) * 3.1415926535898 / 180.0));

  const QTV_VertexMap3D& vertexNormals = mesh->GetVertexNormals();
  CopyVertexNormals();
  PointCornersAtVertices(0, mesh->GetPolygonCount());
  const int32_t vertexCount = vertexNormals.GetCount();
  int32_t nextSlot = vertexCount;

  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  const float* polygonNormals = mesh->GetPolygonNormals().GetData();
  const int32_t polygonNormalCount = mesh->GetPolygonNormals().GetCount();
  const int32_t polygonCount = mesh->GetPolygonCount();
  // Shared by all vertices, enlarged only: "assigned" and "in the current cluster".
  std::vector<uint8_t> assigned, member;

  auto normalOf = [&](int32_t p, float out[3]) {
    if (p >= 0 && p < polygonNormalCount) {
      std::memcpy(out, polygonNormals + 3 * static_cast<int64_t>(p), 3 * sizeof(float));
    } else {
      out[0] = out[1] = out[2] = 0.0f;
    }
  };

  auto split = [&](int32_t a) {
    if (a < 0 || a >= rows || a >= vertexCount) return;
    const int32_t* row = vertexPolygons.GetRow(a);
    const int32_t m = row[0];
    if (m <= 0) return;
    const int32_t* q = row + 1;
    if (static_cast<int32_t>(assigned.size()) < m) {
      assigned.resize(static_cast<size_t>(m));
      member.resize(static_cast<size_t>(m));
    }
    std::memset(assigned.data(), 0, static_cast<size_t>(m));
    bool firstCluster = true;
    for (int32_t i = 0; i < m; ++i) {
      if (assigned[static_cast<size_t>(i)]) continue;
      std::memset(member.data(), 0, static_cast<size_t>(m));
      member[static_cast<size_t>(i)] = 1;
      float seed[3];
      normalOf(q[i], seed);
      float sum[3] = {seed[0], seed[1], seed[2]};
      int32_t size = 1;
      for (int32_t j = i + 1; j < m; ++j) {
        if (assigned[static_cast<size_t>(j)]) continue;
        float n[3];
        normalOf(q[j], n);
        if (n[0] * seed[0] + n[1] * seed[1] + n[2] * seed[2] > threshold) {
          member[static_cast<size_t>(j)] = 1;
          sum[0] += n[0];
          sum[1] += n[1];
          sum[2] += n[2];
          ++size;
        }
      }
      float normal[3] = {seed[0], seed[1], seed[2]};
      if (size >= 2) {
        QTV_NormalizeApprox(sum);
        std::memcpy(normal, sum, sizeof(normal));
      }
      int32_t slot = a;
      if (!firstCluster) {
        slot = nextSlot++;
        if (slot >= cornerNormals_.GetCount()) {
          const int32_t count = cornerNormals_.GetCount();
          int32_t grown = count + count / 2;
          if (grown <= count) grown = count + 1;
          cornerNormals_.SetCount(grown, true, false);
        }
      }
      firstCluster = false;
      std::memcpy(cornerNormals_[slot], normal, sizeof(normal));
      for (int32_t j = i; j < m; ++j) {
        if (!member[static_cast<size_t>(j)]) continue;
        assigned[static_cast<size_t>(j)] = 1;
        const int32_t p = q[j];
        if (p < 0 || p >= polygonCount) continue;
        QTV_Polygon* record = mesh->GetPolygon(p);
        if (!record->corners) continue;
        for (int32_t c = 0; c < record->cornerCount; ++c)
          if (mesh->GetPolygonCornerVertex(p, c) == a) record->corners[c].normal = slot;
      }
    }
  };

  if (visibleOnly) {
    QTV_MeshLookupsContainer& lookups = *mesh;
    const int32_t count = lookups.GetVisibleVertexCount();
    for (int32_t i = 0; i < count; ++i) split(lookups.GetVisibleVertex(i));
  } else {
    for (int32_t v = 0; v < vertexCount; ++v) split(v);
  }

  if (nextSlot < cornerNormals_.GetCount()) cornerNormals_.SetCount(nextSlot, true, false);
}
