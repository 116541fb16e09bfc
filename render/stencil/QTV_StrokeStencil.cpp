/*
 * Projects a brush-shape image onto a mesh, weighs the vertices under it, and gathers those
 * vertices by a flood fill that starts at the picked polygon. All of this shares one record, and
 * the set-up order matters: the pick comes first, because an oriented projection is built from its
 * point and polygon, then the projection, then the brush values, whose world radius is measured
 * through the projection's inverse. The walk then reads the record through a vertex test and
 * appends what it accepts to the affected list. The rotation-step functions at the end do not
 * touch the record; they fill and interpolate a table that the caller owns.
 */
#include "stencil/QTV_StrokeStencil.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "strokes/QTV_AffectedList.h"

namespace {

// The float machine epsilon, used as the cut-off below which a normal's length, a radius or a
// weight counts as zero.
constexpr float kTiny = 1.1920929e-7f;

void Identity(float m[16]) { SetIdentityMatrix(m); }

// p x M for a point (w = 1).
void TransformPoint(const float m[16], const float p[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// The product goes through a local copy, so `out` may be the same array as `a` or `b`. The
// projection set-up relies on this when it multiplies a matrix in place.
void Multiply(const float* a, const float* b, float* out) {
  float t[16];
  MultiplyMatrices(a, b, t);
  std::memcpy(out, t, sizeof(t));
}

}  // namespace

QTV_StencilViewportView::QTV_StencilViewportView() {
  for (float* m : {viewProjection, inverseViewProjection, projection, inverseProjection, rotation, secondView})
    SetIdentityMatrix(m);
}

// Resets the scalar state, matrices and image pointers but leaves the vectors and visit marks
// alone. Clearing `flatMesh` is enough to make the next walk rebuild the flat topology copies, and
// a 0 x 0 image makes the weight lookup report every point as outside.
void QTV_StrokeStencil::Init() {
  mesh = nullptr;
  flatMesh = nullptr;
  flatPolygonCount = flatVertexCount = 0;
  iterationCount = 0;
  radius = inverseRadius = hardness = size = strength = 0.0f;
  overlayScale = 1.0f;
  pickedPolygon = -1;
  for (int i = 0; i < 3; ++i) pickedPoint[i] = direction[i] = 0.0f;
  for (float* m : {worldToStencil, stencilToWorld, viewRotation, secondView, normalFrame}) Identity(m);
  imageWidth = imageHeight = 0;
  brushImage = maskImage = nullptr;
  gain = 0;
  aspectX = aspectY = halfExtentX = halfExtentY = scaleX = scaleY = 1.0f;
  flipHorizontal = flipVertical = false;
  backFaceTest = true;
  normalProjectionAllowed = true;
}

void InitStencilProjection(QTV_StrokeStencil& record) {
  record.stack.clear();
  record.stack.shrink_to_fit();
  record.Init();
}

void SetStencilPick(QTV_StrokeStencil& record, QTV_Mesh* mesh, int32_t polygon, const float* point) {
  // The flat copies are reused as long as mesh pointer, polygon count and vertex count match, so a
  // change of connectivity that keeps all three is picked up only after a pick with another mesh
  // or with none.
  if (mesh != record.mesh || !mesh) record.flatMesh = nullptr;
  record.mesh = mesh;
  // Stored without a range check; the projection set-up and the walk each test it against the
  // polygon count before using it.
  record.pickedPolygon = polygon;
  for (int i = 0; i < 3; ++i) record.pickedPoint[i] = point ? point[i] : 0.0f;
}

void ResetStencilIterationCount(QTV_StrokeStencil& record) { record.iterationCount = 0; }
void IncrementStencilIterationCount(QTV_StrokeStencil& record) { ++record.iterationCount; }

// Turns the normal into view space and builds two axes perpendicular to it. The rotation must have
// no translation, because the point transform adds the last row. The normal itself is not
// rescaled, so the third column keeps the length that was passed in.
void BuildNormalFrame(const float rotation[16], const float normal[3], float frame[16]) {
  float n[3];
  TransformPoint(rotation, normal, n);
  auto normalise = [](float v[3]) {
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Written as a negated comparison so that NaN takes this branch as well as zero; the vector
    // becomes zero instead of being scaled by an infinite or NaN factor.
    if (!(squared > 0.0f)) {
      v[0] = v[1] = v[2] = 0.0f;
      return;
    }
    const float r = QTV_ApproxReciprocalSqrt(squared);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
  };
  // This is the y axis crossed with n, so u stays in the view's horizontal plane. For n = (0, 0,
  // 1), u is (1, 0, 0) and v below comes out as (0, 1, 0), which makes the frame the identity.
  float u[3] = {n[2], 0.0f, -n[0]};
  normalise(u);
  // v = u x (-n)
  float v[3] = {u[1] * -n[2] - u[2] * -n[1], u[2] * -n[0] - u[0] * -n[2], u[0] * -n[1] - u[1] * -n[0]};
  normalise(v);
  // The axes are stored as columns, so a row vector times this matrix yields its dot products with
  // u, v and n.
  const float rows[16] = {u[0], v[0], n[0], 0, u[1], v[1], n[1], 0, u[2], v[2], n[2], 0, 0, 0, 0, 1};
  std::memcpy(frame, rows, sizeof(rows));
}

// Without `orient` the stencil lies in the screen plane, centred on the cursor. With it, the
// matrices are rebuilt around the picked point so that the stencil lies across the picked
// polygon's normal, and x and y no longer have an influence.
void SetupStencilProjection(QTV_StrokeStencil& record, const QTV_StencilViewportView& view, bool orient, float x,
                            float y) {
  Identity(record.normalFrame);
  std::memcpy(record.worldToStencil, view.viewProjection, sizeof(record.worldToStencil));
  std::memcpy(record.stencilToWorld, view.inverseViewProjection, sizeof(record.stencilToWorld));
  std::memcpy(record.viewRotation, view.rotation, sizeof(record.viewRotation));
  std::memcpy(record.secondView, view.secondView, sizeof(record.secondView));
  float shift[16];
  SetTranslationMatrix(shift, -x, -y, 0.0f);
  // Multiplying on the right applies the shift after the view projection, so it moves the cursor
  // to the stencil's origin. `stencilToWorld` does not need the shift for the radius, which is a
  // distance between two transformed points and so loses any constant offset.
  Multiply(record.worldToStencil, shift, record.worldToStencil);
  for (int i = 0; i < 3; ++i) record.direction[i] = view.viewDirection[i];
  if (!orient) return;

  float n[3] = {0.0f, 0.0f, 0.0f};
  QTV_Mesh* mesh = record.mesh;
  // The normals may be fewer than the polygons, hence the second bound. If either test fails, n
  // stays zero and the view direction takes its place below.
  if (mesh && record.pickedPolygon >= 0 && record.pickedPolygon < mesh->GetPolygonCount() &&
      record.pickedPolygon < mesh->GetPolygonNormals().GetCount()) {
    const float* normal = mesh->GetPolygonNormals()[record.pickedPolygon];
    for (int i = 0; i < 3; ++i) n[i] = normal[i];
  }
  if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < kTiny)
    for (int i = 0; i < 3; ++i) n[i] = view.viewDirection[i];
  BuildNormalFrame(view.rotation, n, record.normalFrame);

  float zoom = view.zoom;
  // The zoom is used as a divisor further down. The floor follows the scene size first, so a scene
  // radius of 100 gives at least 1e-4, and the absolute floor covers a scene radius of 0.
  if (zoom < view.sceneRadius * 1e-6f) zoom = view.sceneRadius * 1e-6f;
  if (zoom < 1e-10f) zoom = 1e-10f;
  const float d = view.cameraDepthOffset;
  float rf[16], rft[16];
  // World to view, then view to normal frame. The transpose serves as the inverse, which holds
  // while both factors are orthonormal. Both results replace the viewport matrices copied at the
  // top.
  MultiplyMatrices(view.rotation, record.normalFrame, rf);
  TransposeMatrix(rft, rf);
  std::memcpy(record.viewRotation, rf, sizeof(rf));
  std::memcpy(record.secondView, rft, sizeof(rft));

  float m[16], t[16];
  // The chain moves the picked point to the origin, turns the normal onto z, divides by the zoom,
  // steps back by the depth offset and projects. The picked point itself therefore reaches the
  // projection as (0, 0, -d), whatever the rotation and zoom.
  SetTranslationMatrix(m, -record.pickedPoint[0], -record.pickedPoint[1], -record.pickedPoint[2]);
  Multiply(m, rf, m);
  SetScaleMatrix(t, 1.0f / zoom, 1.0f / zoom, 1.0f / zoom);
  Multiply(m, t, m);
  SetTranslationMatrix(t, 0.0f, 0.0f, -d);
  Multiply(m, t, m);
  Multiply(m, view.projection, record.worldToStencil);

  const float forward[3] = {0.0f, 0.0f, 1.0f};
  // The frame's z axis taken back to world space, which is the chosen normal when the rotation is
  // orthonormal. The walk's facing test and the depth falloff both measure along it, so they
  // follow the picked surface rather than the view.
  for (int c = 0; c < 3; ++c)
    record.direction[c] = forward[0] * rft[c] + forward[1] * rft[4 + c] + forward[2] * rft[8 + c];

  // The inverse undoes the steps above one by one in reverse order; a step changed in one chain
  // has to be changed in the other.
  std::memcpy(m, view.inverseProjection, sizeof(m));
  SetTranslationMatrix(t, 0.0f, 0.0f, d);
  Multiply(m, t, m);
  SetScaleMatrix(t, zoom, zoom, zoom);
  Multiply(m, t, m);
  Multiply(m, rft, m);
  SetTranslationMatrix(t, record.pickedPoint[0], record.pickedPoint[1], record.pickedPoint[2]);
  Multiply(m, t, record.stencilToWorld);
}

// Call this after the projection set-up, since the radius at the end is measured with
// `stencilToWorld`.
void SetupStencilBrushValues(QTV_StrokeStencil& record, const QTV_StencilBrushValues& brush,
                             const QTV_StencilViewportView& view) {
  record.hardness = brush.hardness;
  const float h = brush.hardness;
  // The sixth power keeps the gain low until the hardness nears 1: 0.5 gives 255 / 64 = 3.98,
  // stored as 3, while 1 gives 255. The clamp comes before the cast because converting an
  // out-of-range float to a byte is undefined.
  float g = h * h * h * h * h * h * 255.0f;
  g = g < 0.0f ? 0.0f : (g > 255.0f ? 255.0f : g);
  record.gain = static_cast<uint8_t>(g);
  record.size = brush.size * brush.overlayScale;
  record.strength = brush.strength;
  record.overlayScale = brush.overlayScale;
  record.brushImage = brush.shapeImage;
  record.maskImage = brush.maskImage;
  record.flipHorizontal = brush.flipHorizontal;
  record.flipVertical = brush.flipVertical;
  const int32_t w = brush.imageWidth > 0 ? brush.imageWidth : 0;
  const int32_t hgt = brush.imageHeight > 0 ? brush.imageHeight : 0;
  record.imageWidth = w;
  record.imageHeight = hgt;
  const float wf = static_cast<float>(w), hf = static_cast<float>(hgt);
  // The longer side gets 1 and the shorter its fraction: a 200 x 100 image gives 1 and 0.5. An
  // empty image takes the other branch, where the test on hf avoids 0 / 0 and both factors become
  // 1.
  if (hgt < w) {
    record.aspectX = 1.0f;
    record.aspectY = hf / wf;
  } else {
    record.aspectX = hf > 0.0f ? wf / hf : 1.0f;
    record.aspectY = 1.0f;
  }
  const float viewAspect = view.width > 0 ? static_cast<float>(view.height) / static_cast<float>(view.width) : 1.0f;
  record.halfExtentX = record.size * record.aspectX;
  // Dividing by height / width keeps the brush's proportions in pixels. In an 800 x 600 view a
  // size of 0.3 gives a vertical half extent of 0.4 for a square image; with axes from -1 to 1
  // both come to 120 pixels.
  record.halfExtentY = viewAspect > 0.0f ? record.size / viewAspect * record.aspectY : record.size * record.aspectY;
  // Maps -halfExtent..+halfExtent onto 0..width in pixels. With a half extent of 0.3 and 200
  // columns the scale is about 333.3, so x = 0 falls on column 100. A zero extent gives scale 0
  // instead of a division by zero.
  record.scaleX = record.halfExtentX != 0.0f ? 0.5f / record.halfExtentX * wf : 0.0f;
  record.scaleY = record.halfExtentY != 0.0f ? 0.5f / record.halfExtentY * hf : 0.0f;

  // The edge uses `brush.size` without the overlay scale, so the overlay scale enlarges the
  // image's footprint but not the world radius used by the depth falloff.
  const float origin[3] = {0.0f, 0.0f, 0.0f}, edge[3] = {brush.size, 0.0f, 0.0f};
  float a[3], b[3];
  TransformPoint(record.stencilToWorld, origin, a);
  TransformPoint(record.stencilToWorld, edge, b);
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  record.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
  // A vanishing radius leaves the inverse at 0, which makes the depth falloff return 1 at every
  // distance.
  record.inverseRadius = record.radius > kTiny ? 1.0f / record.radius : 0.0f;
}

// Takes stencil coordinates to a pixel. The mask alone decides whether the point is inside, and
// the shape image supplies the weight, so a point can be inside with weight 0.
std::pair<bool, float> StencilWeightAt(const QTV_StrokeStencil& record, float x, float y) {
  const float fx = (x + record.halfExtentX) * record.scaleX;
  const float fy = (y + record.halfExtentY) * record.scaleY;
  const int32_t w = record.imageWidth, h = record.imageHeight;
  // Outside the image (NaN included): weight 0, not inside.
  if (!(fx > -1.0f && fx < static_cast<float>(w)) || !(fy > -1.0f && fy < static_cast<float>(h)))
    return {false, 0.0f};
  // The cast drops the fraction towards zero, so values between -1 and 0 also land on pixel 0. The
  // range test above has to come first, as it keeps NaN and huge values away from the cast.
  int32_t column = static_cast<int32_t>(fx), row = static_cast<int32_t>(fy);
  // Still needed after the range test: with a width of 0, a value between -1 and 0 passes that
  // test and becomes column 0, which does not exist.
  if (column < 0 || column > w - 1 || row < 0 || row > h - 1) return {false, 0.0f};
  if (record.flipHorizontal) column = w - 1 - column;
  if (record.flipVertical) row = h - 1 - row;
  const int64_t at = static_cast<int64_t>(row) * w + column;
  const int32_t b = record.brushImage ? record.brushImage[at] : 0;
  // The gain brightens the pixel and saturates. With gain 3 a pixel of 60 becomes 240, weight
  // 0.94, and one of 100 is cut to 255, weight 1. With gain 255 every non-zero pixel reaches full
  // weight.
  int32_t v = b * (record.gain + 1);
  if (v > 255) v = 255;
  // Without a mask image no point is inside, so the brush weigher then accepts no vertex at all.
  const bool inside = record.maskImage && record.maskImage[at] != 0;
  return {inside, static_cast<float>(v) / 255.0f};
}

// Measures only the distance along `direction` from the plane through the picked point; sideways
// distance is left to the image. The value falls in a straight line from 1 on the plane towards
// the hardness at the radius, then drops to 0. At half the radius with hardness 0.5 it is 0.5 x
// 0.5 + 0.5 = 0.75.
float StencilDepthFalloff(const QTV_StrokeStencil& record, const float point[3]) {
  const float d = (point[0] - record.pickedPoint[0]) * record.direction[0] +
                  (point[1] - record.pickedPoint[1]) * record.direction[1] +
                  (point[2] - record.pickedPoint[2]) * record.direction[2];
  float t = std::fabs(d) * record.inverseRadius;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float w = 1.0f - t;
  if (w < kTiny) return 0.0f;
  return (1.0f - w) * record.hardness + w;
}

// Keeps references to the record and mesh plus a raw pointer to the positions, so it must not
// outlive either, nor be used after the position storage has moved or the vertex count has
// changed.
QTV_StencilBrushWeigher::QTV_StencilBrushWeigher(const QTV_StrokeStencil& record, const QTV_Mesh& mesh, bool symmetry,
                                                 bool depthFalloff)
    : record_(record),
      mesh_(mesh),
      positions_(mesh.GetDisplayedPositions().GetData()),
      symmetry_(symmetry ? &mesh.GetSymmetryContainer() : nullptr),
      vertexCount_(mesh.GetVertexCount()),
      depthFalloff_(depthFalloff) {}

bool QTV_StencilBrushWeigher::Accept(int32_t vertex, float& weight) const {
  if (vertex < 0 || vertex >= vertexCount_) return false;
  // With symmetry on, only a vertex that is its own partner passes.
  if (symmetry_ && symmetry_->GetPartnerVertex(vertex) != vertex) return false;
  const float* p = positions_ + 3 * static_cast<int64_t>(vertex);
  const float* m = record_.worldToStencil;
  // Only the x and y columns are evaluated, with no division by w, so the matrix is treated as
  // affine.
  const float u = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  const float t = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  if (mesh_.GetFlagsContainer().GetVertexFlags(vertex) & (eVertexFlag_Hidden | eVertexFlag_Locked)) return false;
  const float depth = depthFalloff_ ? StencilDepthFalloff(record_, p) : 1.0f;
  const std::pair<bool, float> sample = StencilWeightAt(record_, u, t);
  if (!sample.first) return false;
  // Set only on acceptance. The weight may be 0 under a black pixel inside the mask; returning
  // true then still lets the walk spread across that vertex.
  weight = depth * sample.second;
  return true;
}

namespace {

// A polygon's corner vertices, read from memory when the mesh lays them out
// and through GetPolygonCornerVertex otherwise.
class CornerReader {
 public:
  // `view_` is meaningful only when `direct_` is true; otherwise both the count and the corners
  // come from the mesh's own accessors.
  CornerReader(const QTV_Mesh& mesh, int32_t polygon) : mesh_(mesh), polygon_(polygon) {
    direct_ = mesh.GetCornerVertexView(polygon, view_);
    count_ = direct_ ? view_.count : mesh.GetPolygonCornerCount(polygon);
  }
  int32_t Count() const { return count_; }
  int32_t operator[](int32_t corner) const {
    return direct_ ? view_.first[static_cast<int64_t>(corner) * view_.stride]
                   : mesh_.GetPolygonCornerVertex(polygon_, corner);
  }

 private:
  const QTV_Mesh& mesh_;
  int32_t polygon_;
  QTV_CornerVertexView view_;
  bool direct_;
  int32_t count_;
};

constexpr int32_t kFlatCorners = 4;
constexpr int32_t kFlatRow = 8;  // a vertex's polygon count, then up to seven polygons

// The record's flat copies for its mesh, made when they are missing. Corners:
// null when the mesh lays out a polygon of more than four corners or answers
// its corners through welding. Rows: null without the vertex-polygon rows; a
// vertex of more than seven polygons has the count -1 (read the mesh's row).
struct FlatTopology {
  const int32_t* corners;
  const int32_t* rows;
};

// The returned pointers lead into the record's vectors and hold until the copies are next rebuilt.
// A failed corner copy is remembered too, as an empty vector under the same mesh and counts, so
// later walks do not try it again.
FlatTopology MakeFlatTopology(QTV_StrokeStencil& record, const QTV_Mesh& mesh) {
  const int32_t polygonCount = mesh.GetPolygonCount(), vertexCount = mesh.GetVertexCount();
  QTV_CornerVertexView view;
  // Polygon 0 stands as a quick probe: if the mesh offers no direct corner view for it, neither
  // copy is made.
  if (polygonCount <= 0 || !mesh.GetCornerVertexView(0, view)) return {nullptr, nullptr};
  const QTV_BucketTable& vertexPolygons = mesh.GetVertexPolygons();
  if (record.flatMesh != &mesh || record.flatPolygonCount != polygonCount ||
      record.flatVertexCount != vertexCount) {
    record.flatMesh = &mesh;
    record.flatPolygonCount = polygonCount;
    record.flatVertexCount = vertexCount;
    record.flatCorners.resize(static_cast<size_t>(polygonCount) * kFlatCorners);
    int32_t* corners = record.flatCorners.data();
    // The workers write separate slots, so this flag is the only thing they share. Returning early
    // ends just one worker's range; the half-filled array is discarded after the loop.
    std::atomic<bool> fits{true};
    QTV_MeshParallelFor(polygonCount, "StrokeStencil_FlatCorners", [&](int32_t first, int32_t end) {
      for (int32_t polygon = first; polygon < end; ++polygon) {
        QTV_CornerVertexView polygonCorners;
        int32_t* out = corners + static_cast<int64_t>(polygon) * kFlatCorners;
        if (!mesh.GetCornerVertexView(polygon, polygonCorners) ||
            (polygonCorners.first && polygonCorners.count > kFlatCorners)) {
          fits.store(false, std::memory_order_relaxed);
          return;
        }
        const int32_t count = polygonCorners.first ? polygonCorners.count : 0;
        // A triangle with corners 5, 9, 2 is stored as 5, 9, 2, -1. The walk skips the -1 through
        // its ordinary vertex range test.
        for (int32_t c = 0; c < kFlatCorners; ++c)
          out[c] = c < count ? polygonCorners.first[static_cast<int64_t>(c) * polygonCorners.stride] : -1;
      }
    });
    if (!fits.load()) record.flatCorners.clear();
    record.flatRows.clear();
    if (vertexPolygons.GetRowCount() == vertexCount && vertexCount > 0) {
      record.flatRows.resize(static_cast<size_t>(vertexCount) * kFlatRow);
      int32_t* rows = record.flatRows.data();
      QTV_MeshParallelFor(vertexCount, "StrokeStencil_FlatRows", [&](int32_t first, int32_t end) {
        for (int32_t vertex = first; vertex < end; ++vertex) {
          const int32_t* row = vertexPolygons.GetRow(vertex);
          int32_t* out = rows + static_cast<int64_t>(vertex) * kFlatRow;
          // A vertex of three polygons is stored as 3, its three polygons, then -1 four times. One
          // of eight or more gets -1 throughout, and the walk goes back to the mesh's row for it.
          out[0] = row[0] < kFlatRow ? row[0] : -1;
          for (int32_t k = 1; k < kFlatRow; ++k) out[k] = out[0] >= k ? row[k] : -1;
        }
      });
    }
  }
  return {record.flatCorners.empty() ? nullptr : record.flatCorners.data(),
          record.flatRows.empty() ? nullptr : record.flatRows.data()};
}

// The flood fill over any vertex test (a concrete one is weighed inline).
template <class VertexTest>
void Walk(QTV_StrokeStencil& record, VertexTest& vertexTest, bool polygonMode) {
  using PendingPolygon = QTV_StrokeStencil::PendingPolygon;
  QTV_Mesh* mesh = record.mesh;
  if (!mesh) return;
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t vertexCount = mesh->GetVertexCount();
  if (record.pickedPolygon < 0 || record.pickedPolygon >= polygonCount) return;
  // Comes after the pick has been checked, so a call with an invalid pick leaves the current list
  // untouched.
  if (QTV_AffectedList::GetMesh() != mesh) QTV_AffectedList::Begin(mesh);
  // The visited marks are the record's own: starting a walk costs two
  // increments, and marking takes no lock. A vertex is visited once its
  // stamp holds either of this walk's two numbers; the second says that its
  // polygons were pushed already, so spreading from it again is a no-op and
  // is skipped.
  QTV_GenerationMarks& visitedVertices = record.visitedVertices;
  QTV_GenerationMarks& visitedPolygons = record.visitedPolygons;
  visitedVertices.BeginPass(vertexCount);
  uint32_t visitedStamp = visitedVertices.GetGeneration();
  visitedVertices.BeginPass(vertexCount);
  if (visitedVertices.GetGeneration() != visitedStamp + 1) {
    // The counter wrapped (every stamp is 0 again): take the next two numbers.
    visitedStamp = visitedVertices.GetGeneration();
    visitedVertices.BeginPass(vertexCount);
  }
  const uint32_t spreadStamp = visitedStamp + 1;
  uint32_t* vertexStamps = visitedVertices.Data();
  visitedPolygons.BeginPass(polygonCount);
  std::vector<QTV_AffectedList::AffectedPoint>& found = record.found;
  found.clear();
  // Polygon mode: the weight of every visited vertex (0 when it did not join
  // the list), valid where the vertex is marked visited.
  float* weights = nullptr;
  if (polygonMode) {
    // The array only grows and is not cleared, so it holds values from earlier walks. Each entry
    // is zeroed when its vertex is first visited, and the stamp must be checked before one is
    // read.
    if (record.visitWeights.size() < static_cast<size_t>(vertexCount))
      record.visitWeights.resize(static_cast<size_t>(vertexCount));
    weights = record.visitWeights.data();
  }
  std::vector<PendingPolygon>& stack = record.stack;
  stack.clear();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  // Without a row for each vertex the walk cannot find neighbours: it weighs the picked polygon's
  // corners and stops there.
  const bool hasRows = vertexPolygons.GetRowCount() == vertexCount;
  const QTV_VertexMap3D& normals = mesh->GetPolygonNormals();
  const int32_t normalCount = normals.GetCount();
  const float* normalData = normals.GetData();
  const float* positions = mesh->GetDisplayedPositions().GetData();
  const FlatTopology flatTopology = MakeFlatTopology(record, *mesh);
  const int32_t* flat = flatTopology.corners;
  // Rows are read from the copy only while the mesh's rows are in step.
  const int32_t* flatRows = hasRows ? flatTopology.rows : nullptr;
  auto push = [&](int32_t polygon) {
    if (polygon < 0 || polygon >= polygonCount || visitedPolygons.IsMarked(polygon)) return;
    // Marked when pushed rather than when taken, so a polygon enters the stack at most once per
    // walk.
    visitedPolygons.Mark(polygon);
    if (polygon < normalCount) __builtin_prefetch(normalData + 3 * static_cast<int64_t>(polygon));
    if (flat) {
      const int32_t* corners = flat + static_cast<int64_t>(polygon) * kFlatCorners;
      __builtin_prefetch(corners);
      stack.push_back({corners, polygon, kFlatCorners, 1});
      return;
    }
    // Its corners and normal are read when it is taken off the stack: start
    // loading them.
    QTV_CornerVertexView view;
    PendingPolygon pending{nullptr, polygon, 0, 0};
    // The stack entry holds count and stride in 16 bits; larger values, or a mesh without a direct
    // view, are flagged with a count of -1 and read through the mesh later. The qualified name
    // calls this class's own method without virtual dispatch.
    if (mesh->QTV_Mesh::GetCornerVertexView(polygon, view) && view.count <= INT16_MAX && view.stride <= INT16_MAX) {
      pending.corners = view.first;
      pending.count = static_cast<int16_t>(view.first ? view.count : 0);
      pending.stride = static_cast<int16_t>(view.stride);
      if (view.first) __builtin_prefetch(view.first);
    } else {
      pending.count = -1;
    }
    stack.push_back(pending);
  };
  std::vector<int32_t>& inRange = record.walkCorners;
  push(record.pickedPolygon);
  while (!stack.empty()) {
    // Copied out before the pop, because the pushes further down may reallocate the stack.
    const PendingPolygon pending = stack.back();
    stack.pop_back();
    const int32_t polygon = pending.polygon;
    // The polygon below is the next one taken unless this one spreads to new
    // polygons: start loading what its corners are weighed and spread by.
    if (flat && !stack.empty()) {
      const int32_t* next = stack.back().corners;
      for (int32_t c = 0; c < kFlatCorners; ++c) {
        const int32_t vertex = next[c];
        if (vertex < 0 || vertex >= vertexCount) continue;
        __builtin_prefetch(vertexStamps + vertex);
        __builtin_prefetch(positions + 3 * static_cast<int64_t>(vertex));
        if (flatRows) __builtin_prefetch(flatRows + static_cast<int64_t>(vertex) * kFlatRow);
      }
    }
    // A hidden polygon is neither weighed nor spread from, so it acts as a barrier unless the fill
    // finds a way round it.
    if (flags.GetPolygonFlags(polygon) & ePolygonFlag_Hidden) continue;
    if (record.backFaceTest && polygon < normalCount) {
      const float* n = normalData + 3 * static_cast<int64_t>(polygon);
      // Drops polygons facing away from `direction`; one exactly side-on gives 0 and stays. With
      // direction (0, 0, 1), a normal of (0.6, 0, -0.8) gives -0.8 and is skipped.
      if (record.direction[0] * n[0] + record.direction[1] * n[1] + record.direction[2] * n[2] < 0.0f) continue;
    }
    // The corners in range, with the data they are weighed and spread by
    // starting to load.
    inRange.clear();
    const int32_t count = pending.count >= 0 ? pending.count : mesh->GetPolygonCornerCount(polygon);
    for (int32_t c = 0; c < count; ++c) {
      const int32_t vertex = pending.count >= 0 ? pending.corners[static_cast<int64_t>(c) * pending.stride]
                                                : mesh->GetPolygonCornerVertex(polygon, c);
      if (vertex < 0 || vertex >= vertexCount) continue;
      inRange.push_back(vertex);
      __builtin_prefetch(vertexStamps + vertex);
      __builtin_prefetch(positions + 3 * static_cast<int64_t>(vertex));
      if (flatRows) __builtin_prefetch(flatRows + static_cast<int64_t>(vertex) * kFlatRow);
    }
    if (hasRows && !flatRows)
      for (const int32_t vertex : inRange)
        if (vertexStamps[vertex] != spreadStamp) __builtin_prefetch(vertexPolygons.GetRow(vertex));
    int32_t accepted = 0;
    for (const int32_t vertex : inRange) {
      // One unsigned comparison covers both of this walk's stamps. With `visitedStamp` 10, stamps
      // 10 and 11 give 0 and 1, while an older stamp of 7 wraps round to a huge number and counts
      // as unvisited.
      if (vertexStamps[vertex] - visitedStamp <= 1u) continue;
      vertexStamps[vertex] = visitedStamp;
      if (weights) weights[vertex] = 0.0f;
      float weight = 0.0f;
      if (!vertexTest.Accept(vertex, weight)) continue;
      ++accepted;
      // The flags are tested here as well because another vertex test need not look at them. A
      // vertex accepted with negligible weight stays off the list but still counts towards
      // spreading.
      if (weight > kTiny && !(flags.GetVertexFlags(vertex) & (eVertexFlag_Hidden | eVertexFlag_Locked))) {
        found.push_back({vertex, weight});
        if (weights) weights[vertex] = weight;
      }
    }
    // Only newly accepted corners count. Nothing is lost when all were visited before, since the
    // polygon that first accepted a corner also pushed that corner's neighbours.
    if (accepted == 0 || !hasRows) continue;
    // One accepted corner is enough to spread from all of them, rejected ones included, so the
    // fill tests polygons one ring past the edge of the accepted area.
    for (const int32_t vertex : inRange) {
      if (vertexStamps[vertex] == spreadStamp) continue;
      vertexStamps[vertex] = spreadStamp;
      const int32_t* row = flatRows ? flatRows + static_cast<int64_t>(vertex) * kFlatRow : nullptr;
      if (!row || row[0] < 0) row = vertexPolygons.GetRow(vertex);
      for (int32_t k = 1; k <= row[0]; ++k) push(row[k]);
    }
  }
  // The entries join the list (and its marks) in one step, in walk order.
  QTV_AffectedList::AddVertices(found.data(), static_cast<int32_t>(found.size()));
  if (!polygonMode || !hasRows) return;
  // A fresh pass, because the walk's marks would hide the very polygons wanted here; from now on a
  // mark means the polygon has been added to the list.
  visitedPolygons.BeginPass(polygonCount);
  for (const QTV_AffectedList::AffectedPoint& entry : found) {
    const int32_t* row = vertexPolygons.GetRow(entry.index);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t polygon = row[k];
      if (polygon < 0 || polygon >= polygonCount || visitedPolygons.IsMarked(polygon)) continue;
      visitedPolygons.Mark(polygon);
      float largest = 0.0f;
      const CornerReader corners(*mesh, polygon);
      for (int32_t c = 0; c < corners.Count(); ++c) {
        const int32_t v = corners[c];
        // A polygon takes the largest weight among its visited corners: 0.2, 0.7 and an unvisited
        // corner give 0.7. The stamp test keeps leftover weights from earlier walks out of the
        // comparison.
        if (v >= 0 && v < vertexCount && vertexStamps[v] - visitedStamp <= 1u && weights[v] > largest)
          largest = weights[v];
      }
      QTV_AffectedList::AddPolygon(polygon, largest);
    }
  }
}

}  // namespace

// Instantiates the walk with the abstract test, so every vertex costs a virtual call but any rule
// can be plugged in.
void QTV_StrokeStencil::CollectAffected(QTV_StrokeStencil& record, QTV_StencilVertexTest& vertexTest,
                                        bool polygonMode) {
  Walk(record, vertexTest, polygonMode);
}

// Flattened: the weigher and the stencil lookups it calls are inlined into
// the walk.
__attribute__((flatten)) void QTV_StrokeStencil::CollectAffected(QTV_StrokeStencil& record,
                                                                 const QTV_StencilBrushWeigher& weigher,
                                                                 bool polygonMode) {
  // The test type is deduced as const here, so the weigher's `Accept` has to remain a const
  // method.
  Walk(record, weigher, polygonMode);
}

void QTV_MakeRotationAboutPoint(float out[16], float angle, const float axis[3], const float point[3]) {
  float x = axis[0], y = axis[1], z = axis[2];
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero axis skips the division; the off-diagonal terms are then 0 and the diagonal holds
  // cos(angle).
  if (length > 0.0f) {
    x /= length;
    y /= length;
    z /= length;
  }
  const float radians = angle * 3.14159265358979323846f / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
  // Column-vector rotation, as glRotate builds it.
  const float r[3][3] = {{x * x * k + c, x * y * k - z * s, x * z * k + y * s},
                         {y * x * k + z * s, y * y * k + c, y * z * k - x * s},
                         {x * z * k - y * s, y * z * k + x * s, z * z * k + c}};
  // T(p) R T(-p): translation p - R p. Stored as OpenGL returns it (column by
  // column), which is the row-vector matrix row by row.
  for (int row = 0; row < 3; ++row) {
    // At 90 degrees about z, r[1][0] = 1 goes to out[1], so the row vector (1, 0, 0) turns into
    // (0, 1, 0). With the pivot at (1, 0, 0) the translation is (1, -1, 0), which brings the pivot
    // back to itself.
    for (int col = 0; col < 3; ++col) out[col * 4 + row] = r[row][col];
    out[12 + row] = point[row] - (r[row][0] * point[0] + r[row][1] * point[1] + r[row][2] * point[2]);
    out[row * 4 + 3] = 0.0f;
  }
  out[15] = 1.0f;
}

// Entry 0 already holds one hundredth of the angle and entry 99 the full angle; there is no entry
// for no rotation. For 90 degrees, entry 49 is the 45-degree step.
void BuildRotationMatrixSteps(float table[100][16], float angle, const float centre[3], const float axis[3]) {
  for (int i = 0; i < 100; ++i)
    QTV_MakeRotationAboutPoint(table[i], angle * static_cast<float>(i + 1) * 0.01f, axis, centre);
}

void InterpolateRotationMatrixSteps(const float table[100][16], float out[16], float f) {
  const float scaled = f * 100.0f;
  // The range test keeps the conversion to an integer defined; NaN fails it and selects index 0.
  const int32_t a = (scaled > -1e9f && scaled < 1e9f) ? static_cast<int32_t>(scaled) : 0;
  const int32_t upper = a < 0 ? 0 : (a > 99 ? 99 : a);
  // The lower entry is a - 1 because entry i stands for the fraction (i + 1) / 100. For f = 0.505,
  // a is 50, and entries 49 and 50 (0.50 and 0.51) are mixed half and half. At f = 1 both indices
  // are 99, giving the full rotation; below 0.01 both are 0, so f = 0 yields the first step, not
  // the identity.
  const int32_t lower = a - 1 < 0 ? 0 : (a - 1 > 99 ? 99 : a - 1);
  const float t = scaled - static_cast<float>(a);
  // Mixes the matrices element by element, so between two steps the result is only close to a
  // rotation, with an error that grows with the angle per step.
  for (int i = 0; i < 16; ++i) out[i] = (1.0f - t) * table[lower][i] + t * table[upper][i];
}
