// Root distances of hair strands and the hair display groups.
//
// The root-distance map is one float per vertex, cached on the mesh as the
// property "hair/rootDistanceMap" (flag 8: dropped by every rebuild) with
// "hair/rootDistanceMapValid": 0 on a strand's root row, 1 at the strand's
// vertex farthest from its roots, -1 for vertices of no strand and of
// strands without a root. Seeds come from the strand texture coordinates
// (V, or U with "hair/rotateHairGrowthDirection"; 1 - w unless
// "hair/flipHairGrowthDirection"); the distances are hop counts turned
// metric by each row's longest step outward, normalised per strand.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/QTV_Element.h"

class QTV_DisplayGroup;

inline constexpr const char* kHairRootDistanceMap = "hair/rootDistanceMap";
inline constexpr const char* kHairRootDistanceMapValid = "hair/rootDistanceMapValid";
inline constexpr float kHairRootThreshold = 0.001f;  // a seed below it is a root
inline constexpr float kHairTipThreshold = 0.999f;

// The four hair display groups.
inline constexpr const char* kHairGrowthGroupName = "- Hair Growth Surfaces -";
inline constexpr const char* kHairStrandsGroupName = "- Hair Strands -";
inline constexpr const char* kHairRootsGroupName = "- Hair Roots -";
inline constexpr const char* kHairTipsGroupName = "- Hair Tips -";

// What membership changes ask to be refreshed.
struct QTV_HairGroupChanges {
  uint8_t unused0 = 0;
  uint8_t unused1 = 0;
  uint8_t hiddenPolygons = 0;     // the scene bounds
  uint8_t displayGroupFlags = 0;  // the objects' display-group flags
};

// ---- Parsers of the distance walks (vertex hook only) ----

// Hop fill: an unset vertex (below -eps) takes 1 + its smallest set neighbour.
class QTV_FloodFillRootDistances : public QTV_ElementParser {
 public:
  explicit QTV_FloodFillRootDistances(float* values) : distances(values) {}
  void VisitVertex(int vertex) override;
  float* distances;
};

// Row sizes: every vertex of a row (same rounded hop count, connected through
// neighbours) gets the longest neighbour step from the row to outside it.
// The row walks keep their own stack and visited stamps (a new stamp per
// walk, nothing cleared), so a row of any length is measured.
class QTV_CalculateRowSizes : public QTV_ElementParser {
 public:
  QTV_CalculateRowSizes(float* values, float* sizes) : distances(values), rowSizes(sizes) {}
  void VisitVertex(int vertex) override;
  // VisitVertex for each listed vertex of the mesh without a walk: the rows
  // come out the same in any order, so a piece's vertex list will do.
  void VisitVertices(QTV_Mesh& mesh, const int32_t* vertices, int32_t count);
  // The longest step from the row of `vertex` to outside it.
  float MeasureRow(int32_t vertex, int32_t row);
  // Stores `longest` for every vertex of the row.
  void StoreRowSize(float longest, int32_t vertex, int32_t row);

  float* distances;
  float* rowSizes;

 private:
  // A new walk's stamp over the mesh's vertices.
  uint32_t NewRowWalk();
  // Walks the row of `vertex` (its neighbours of the same rounded count
  // `row`, and theirs) once: onVertex(v) for each of its vertices,
  // onStepOut(v, u) for each step from one to a neighbour outside the row.
  template <class OnVertex, class OnStepOut>
  void WalkRow(int32_t vertex, int32_t row, OnVertex&& onVertex, OnStepOut&& onStepOut);

  std::vector<int32_t> stack_;
  std::vector<uint32_t> stamps_;
  uint32_t stamp_ = 0;
};

// Metric fill: an unset vertex with a row size takes its row size + its
// smallest set neighbour.
class QTV_FloodFillUsingRowSizes : public QTV_ElementParser {
 public:
  QTV_FloodFillUsingRowSizes(float* values, float* sizes) : distances(values), rowSizes(sizes) {}
  void VisitVertex(int vertex) override;
  float* distances;
  float* rowSizes;
};

// Pass 0 measures the element's minimum and maximum, pass 1 maps each value
// to (value - minimum) * scale.
class QTV_NormalizeFloatArrayInElement : public QTV_ElementParser {
 public:
  explicit QTV_NormalizeFloatArrayInElement(float* array) : values(array) {}
  void VisitVertex(int vertex) override;
  float* values;
  float minimum = 1e30f;
  float maximum = 0.0f;
  int32_t pass = 0;
  float scale = 1.0f;
};

// The rounded hop count: halves up for x >= 0, toward zero below.
int32_t QTV_RoundHopCount(float x);

// ---- The map ----

// Appends one new element per strand piece (polygons of "hair/isStrand"
// materials); the caller deletes them.
void CollectStrandElements(QTV_Mesh& mesh, QTV_List<QTV_SafePtr<QTV_Element>>& elements);
// Turns the seeds in `distances` (vertex-count entries) into root distances
// element by element (each a whole connected piece, as QTV_CreateElement
// lists it); an element without a root warns "Error linearizing the
// root distances" and keeps -1. Empties the list (the elements stay).
void ComputeRootDistances(QTV_Mesh& mesh, QTV_List<QTV_SafePtr<QTV_Element>>& elements, float* distances);
// Computes and stores the map with the valid flag; nothing when no material
// of the mesh is a growth surface.
void ComputeRootDistanceMap(QTV_Mesh& mesh);
// Recomputes an absent, mis-sized or stale map (then the display groups);
// answers the valid flag.
bool EnsureRootDistanceMap(QTV_Mesh& mesh);
// Makes `array` a non-owning view of the map (valid until the map is
// replaced or the mesh rebuilt); with `ensure` first EnsureRootDistanceMap,
// false leaving the array untouched when that fails. False with an empty
// view when there is no map of vertex-count entries.
bool GetRootDistanceMap(QTV_SimpleArray<float>& array, QTV_Mesh& mesh, bool ensure);

// ---- Display groups ----

// The hair display group of that name (without case, groups hidden from the
// manager passed over), or a new one: read-only, not renamable, no rigid
// edges, locked when asked. Null without a layer manager.
QTV_DisplayGroup* FindOrCreateHairDisplayGroup(const char* name, bool locked);
// One membership bit; `changes` learns what the change needs refreshed.
void SetPolygonDisplayGroupMembership(QTV_Mesh& mesh, QTV_DisplayGroup* group, int32_t polygon,
                                      QTV_HairGroupChanges& changes, bool member);
// The four groups found or made; with a map, every polygon's growth and
// strand membership, and each strand polygon's root and tip membership.
// With notify the bounds and display-group flags follow.
void UpdateHairDisplayGroups(QTV_Mesh& mesh, bool notify);
