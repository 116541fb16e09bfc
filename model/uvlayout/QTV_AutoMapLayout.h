// Charts of the automatic UV layout: connected patches of a mesh's polygons
// that are flat enough to be projected onto one plane.
#pragma once

#include <cstdint>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Lists.h"

class QTV_Mesh;

// Polygon bits the chart builder reads and writes (the mesh's flag words).
constexpr uint32_t kAutoMapPolygonHidden = 1;
constexpr uint32_t kAutoMapPolygonToLayOut = 2;
constexpr uint32_t kAutoMapPolygonLocked = 4;
constexpr uint32_t kAutoMapPolygonInChart = 128;
// The material mark: true when the material was laid out (or qualifies).
inline constexpr const char* kAutoMapApplyProperty = "ApplyMapToThisMaterialAfterAutoUVMap";

// One chart. The builder fills the polygons, seed and averages; the layout
// fills the projection frame, rotation, UV rectangle and scale.
class QTV_AutoMapNode : public QTV_RootClass {
 public:
  QTV_AutoMapNode() = default;
  ~QTV_AutoMapNode() override { delete polygons; }
  QTV_AutoMapNode(const QTV_AutoMapNode&) = delete;
  QTV_AutoMapNode& operator=(const QTV_AutoMapNode&) = delete;

  QTV_List<int>* polygons = nullptr;  // polygon-index order once the charts are built
  int index = 0;
  float uvRect[4] = {0, 0, 0, 0};  // min u, min v, max u, max v
  float seedNormal[3] = {0, 0, 1};
  float seedPoint[3] = {0, 0, 0};
  int seedPolygon = -1;
  float averageSelection = 0;
  float averageNormal[3] = {0, 0, 1};
  float rotation = 0;
  float origin[3] = {0, 0, 0};
  float frame[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // plane normal, u axis, v axis
  float scale = 1;
};

// The working context of one layout run over one mesh.
class QTV_AutoMapLayout {
 public:
  QTV_AutoMapLayout() = default;
  ~QTV_AutoMapLayout();
  QTV_AutoMapLayout(const QTV_AutoMapLayout&) = delete;
  QTV_AutoMapLayout& operator=(const QTV_AutoMapLayout&) = delete;

  // No nodes, selection magnifier 1, flatness threshold for Quality 0.8.
  void Reset();
  // Stores the mesh; every polygon's chart index becomes -1.
  void SetMesh(QTV_Mesh* mesh);
  // Flatness threshold (a cosine, shared by all runs) = (1 - q) 0.2 + q 0.8.
  static void SetQuality(float q);
  static float GetFlatnessThreshold();
  void SetSelectionMagnifier(float m) { selectionMagnifier_ = m; }
  float GetSelectionMagnifier() const { return selectionMagnifier_; }

  // Charts of the flag-2 polygons (flag 128 must be clear on entry), then the
  // per-chart averages.
  void Build();
  // The polygon's chart index; -1 for none or outside the mesh.
  int GetPolygonNode(int polygon) const;
  const QTV_List<QTV_AutoMapNode*>& GetNodes() const { return nodes_; }
  void DeleteNodes();

 private:
  void BuildCharts();
  // The next seed polygon from `cursor` on (earlier polygons can never seed
  // again); -1 when none. `direction` gets its normal.
  int FindSeedPolygon(int& cursor, float direction[3]) const;
  void GrowChart(QTV_AutoMapNode* node, int seed);
  bool IsFlat(int polygon, const float* seedNormal) const;
  void ComputeChartAverages();

  QTV_Mesh* mesh_ = nullptr;
  QTV_List<QTV_AutoMapNode*> nodes_;
  float selectionMagnifier_ = 1.0f;
  QTV_List<int> polygonNodes_;
};

// Tuning of the automatic UV layout: the map size it is made for, Quality
// (0 .. 1) and Selection Magnifier (0.1 .. 10).
struct QTV_AutoUVSettings {
  int mapWidth = 1024;
  int mapHeight = 1024;
  float quality = 0.8f;
  float magnifier = 1.0f;
};
QTV_AutoUVSettings& QTV_GetAutoUVSettings();

// Lays out new texture coordinates for the mesh's fully selected, visible and
// unlocked materials and marks every material with
// "ApplyMapToThisMaterialAfterAutoUVMap". False when no material was laid out.
bool AutoUVMapMesh(QTV_Mesh* mesh);

// Joins the texture vertices of each vertex's corners whose coordinates
// coincide, drops the unused ones and rebuilds the mesh.
void QTV_MergeCoincidentTextureVertices(QTV_Mesh* mesh);

// Chart coordinates of one vertex: its position projected onto the plane
// through `center`, in the (uAxis, vAxis) frame, turned by the column-order
// matrix and scaled.
void QTV_ProjectVertexToChart(const QTV_Mesh* mesh, int vertex, const float center[3], const float planeNormal[3],
                              const float uAxis[3], const float vAxis[3], const float matrix[16], float scale,
                              float out[3]);
