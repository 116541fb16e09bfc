// The stroke stencil of the version-4 sculpting stroke: the projection of the
// brush-shape image onto the mesh, with the brush values it needs, the weight
// lookup through the image, the depth falloff and the flood fill that collects
// the affected vertices from the picked polygon. The culling manager owns the
// one record (its set-up runs InitStencilProjection). Also the rotate
// deformer's table of 100 rotation steps and its interpolation.
//
// Matrices are 16 floats, row by row, for row vectors (p x M; translation in
// the last row).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/QTV_GenerationMarks.h"
#include "spatial/QTV_OctreeQueries.h"
#include "strokes/QTV_AffectedList.h"

class QTV_Mesh;
class QTV_MeshSymmetryContainer;

// What the stencil reads of the current viewport (the viewport's own record
// fills it): its matrices, view direction, zoom and size.
struct QTV_StencilViewportView : QTV_ViewportView {
  float viewProjection[16];          // view x projection
  float inverseViewProjection[16];
  float projection[16];
  float inverseProjection[16];
  float rotation[16];                // the viewport's rotation matrix
  float secondView[16];              // the matrix stored after it
  float zoom = 1.0f;
  float sceneRadius = 1.0f;
  float cameraDepthOffset = 0.0f;
  int32_t width = 1;                 // pixels
  int32_t height = 1;
  QTV_StencilViewportView();         // identity matrices
};

// The brush values SetupStencilBrushValues takes (the version-4 brush fills it).
struct QTV_StencilBrushValues {
  float hardness = 1.0f;
  float size = 1.0f;           // effective size
  float overlayScale = 1.0f;
  float strength = 1.0f;
  const uint8_t* shapeImage = nullptr;  // one byte per pixel
  const uint8_t* maskImage = nullptr;   // same size
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  bool flipHorizontal = false;
  bool flipVertical = false;
};

// Decides whether a vertex is affected and how strongly (the brush's vertex test).
class QTV_StencilVertexTest {
 public:
  virtual ~QTV_StencilVertexTest() = default;
  virtual bool Accept(int32_t vertex, float& weight) = 0;
};

struct QTV_StrokeStencil;

// The version-4 brush's weight of a vertex, read straight from the record and
// the mesh: false when symmetry leaves the vertex to its partner, it is
// hidden or locked, or it lies outside the brush shape's mask; otherwise the
// shape's weight under the vertex, times the depth falloff when asked. The
// surface walk weighs through it without a call through a table.
class QTV_StencilBrushWeigher {
 public:
  QTV_StencilBrushWeigher(const QTV_StrokeStencil& record, const QTV_Mesh& mesh, bool symmetry, bool depthFalloff);
  bool Accept(int32_t vertex, float& weight) const;

 private:
  const QTV_StrokeStencil& record_;
  const QTV_Mesh& mesh_;
  const float* positions_;
  const QTV_MeshSymmetryContainer* symmetry_;  // null: every vertex is its own partner
  int32_t vertexCount_;
  bool depthFalloff_;
};

struct QTV_StrokeStencil {
  QTV_StrokeStencil() { Init(); }
  QTV_StrokeStencil(const QTV_StrokeStencil&) = delete;
  QTV_StrokeStencil& operator=(const QTV_StrokeStencil&) = delete;

  void Init();

  QTV_Mesh* mesh;
  int32_t iterationCount;
  float radius;
  float inverseRadius;
  float hardness;
  float size;
  float strength;
  float overlayScale;
  int32_t pickedPolygon;
  float pickedPoint[3];
  float direction[3];
  float worldToStencil[16];
  float stencilToWorld[16];
  float viewRotation[16];
  float secondView[16];
  float normalFrame[16];
  int32_t imageWidth;
  int32_t imageHeight;
  const uint8_t* brushImage;
  const uint8_t* maskImage;
  uint8_t gain;
  float aspectX, aspectY;
  float halfExtentX, halfExtentY;
  float scaleX, scaleY;
  bool flipHorizontal;
  bool flipVertical;
  bool backFaceTest;
  bool normalProjectionAllowed;

  // The flood fill's working storage, kept from one call to the next so that
  // a call costs what it visits: the visited vertices and polygons, the
  // accepted entries before they join the list, and (polygon mode) the
  // weight given to each visited vertex.
  QTV_GenerationMarks visitedVertices;
  QTV_GenerationMarks visitedPolygons;
  std::vector<QTV_AffectedList::AffectedPoint> found;
  std::vector<float> visitWeights;
  // The walk's stack: each pushed polygon with its corner vertices as the
  // mesh lays them out (first null: read them through the mesh).
  struct PendingPolygon {
    const int32_t* corners;
    int32_t polygon;
    int16_t count;
    int16_t stride;
  };
  std::vector<PendingPolygon> stack;
  std::vector<int32_t> walkCorners;  // the corners in range of the polygon being weighed
  // Flat copies of what the walk reads of its mesh's topology, made on a
  // stroke's first walk so that the walk reads contiguous blocks rather than
  // each polygon's own corners and each vertex's row through a pointer: the
  // corner vertices, four per polygon (-1 past a polygon's last corner; none
  // for a mesh with larger polygons or welded corners), and each vertex's
  // polygons, eight numbers per vertex (the count, -1 for more than seven,
  // then the polygons). Held for `flatMesh` at the counts below; a pick on
  // another mesh (or none: a new stroke) drops them.
  std::vector<int32_t> flatCorners;
  std::vector<int32_t> flatRows;
  const QTV_Mesh* flatMesh;
  int32_t flatPolygonCount;
  int32_t flatVertexCount;

  // The flood fill from the picked polygon (see the .cpp), appending to the
  // affected-point list (begun for the record's mesh here when it is on
  // another mesh). `polygonMode`: the engine's selection mode is polygons.
  static void CollectAffected(QTV_StrokeStencil& record, QTV_StencilVertexTest& vertexTest, bool polygonMode);
  static void CollectAffected(QTV_StrokeStencil& record, const QTV_StencilBrushWeigher& weigher, bool polygonMode);
};

void InitStencilProjection(QTV_StrokeStencil& record);
// Without a point the picked point becomes (0, 0, 0).
void SetStencilPick(QTV_StrokeStencil& record, QTV_Mesh* mesh, int32_t polygon, const float* point);
void ResetStencilIterationCount(QTV_StrokeStencil& record);
void IncrementStencilIterationCount(QTV_StrokeStencil& record);
// The projection from the viewport; x, y the cursor in normalised coordinates.
void SetupStencilProjection(QTV_StrokeStencil& record, const QTV_StencilViewportView& view, bool orient, float x,
                            float y);
void SetupStencilBrushValues(QTV_StrokeStencil& record, const QTV_StencilBrushValues& brush,
                             const QTV_StencilViewportView& view);
// (inside, weight) of a point in the record's normalised coordinates.
std::pair<bool, float> StencilWeightAt(const QTV_StrokeStencil& record, float x, float y);
float StencilDepthFalloff(const QTV_StrokeStencil& record, const float point[3]);
// The orthonormal frame (columns u, v, n') of a normal in view space.
void BuildNormalFrame(const float rotation[16], const float normal[3], float frame[16]);

// The rotation by `angle` degrees about the axis through `point`, as the
// OpenGL model-view stack builds it (translate, rotate, translate back).
void QTV_MakeRotationAboutPoint(float out[16], float angle, const float axis[3], const float point[3]);
// table[i]: the rotation by angle x (i + 1) x 0.01 about the axis through the centre.
void BuildRotationMatrixSteps(float table[100][16], float angle, const float centre[3], const float axis[3]);
// The entries trunc(f x 100) - 1 and trunc(f x 100) (each kept in 0..99),
// mixed by t = f x 100 - trunc(f x 100).
void InterpolateRotationMatrixSteps(const float table[100][16], float out[16], float f);
