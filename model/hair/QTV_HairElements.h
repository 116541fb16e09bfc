// Hair strands as mesh elements: the element parsers that build, test and
// flag whole connected pieces of a mesh, the strand test of a polygon's
// material, the selection rule that a strand is picked whole or not at all,
// and the winding flip of one polygon.
//
// Mark channel 0 (eCFlag_Channel_User01) holds the visited marks of these
// operations; each starts a new pass on it, so no caller may pass it as the
// channel to fill.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/QTV_Element.h"

// The material flags of hair (bool custom properties of a material; absent
// is false).
inline constexpr const char* kHairIsGrowth = "hair/isGrowth";
inline constexpr const char* kHairIsStrand = "hair/isStrand";
inline constexpr const char* kHairIsCurrentStrand = "hair/isCurrentHairStrand";
inline constexpr const char* kHairFlipGrowth = "hair/flipHairGrowthDirection";
inline constexpr const char* kHairRotateGrowth = "hair/rotateHairGrowthDirection";

// Thresholds of the strand operations.
inline constexpr float kHairCollectWeight = 0.0499f;   // a selected vertex starts an element
inline constexpr float kHairCompleteWeight = 0.299f;   // a polygon above it is selected
inline constexpr float kHairEpsilon = 1.1920929e-7f;  // lengths and spans near zero

// The value of a bool material flag for a polygon, with the last material
// index remembered so that runs of equal indices read the property once.
// A material index outside the mesh's list, or an entry that is no live
// material, answers false: such a polygon is neither strand nor growth.
class QTV_HairMaterialFlag {
 public:
  explicit QTV_HairMaterialFlag(const char* property) : property_(property) {}
  bool OfPolygon(QTV_Mesh& mesh, int32_t polygon);
  bool OfMaterial(QTV_Mesh& mesh, int32_t material);

 private:
  const char* property_;
  int32_t lastMaterial_ = INT32_MIN;
  bool lastValue_ = false;
};

// Whether any material of the mesh's list carries the flag.
bool QTV_MeshHasHairMaterial(QTV_Mesh& mesh, const char* property);

// Tells whether every polygon of one element is selected: notAll becomes
// true at a polygon of weight not above 0.299 that is neither hidden nor
// locked. Marks every vertex it reaches in channel 0.
class QTV_AllOrNothingSelection_ElementParser : public QTV_ElementParser {
 public:
  void Begin(int startVertex) override { notAll = false; }
  void VisitVertex(int vertex) override;
  void VisitPolygon(int polygon) override;

  bool notAll = false;
};

// Marks (setFlags) or clears the marks of every vertex and polygon of one
// element in channel cFlag.
class QTV_SetCFlagInElement : public QTV_ElementParser {
 public:
  QTV_SetCFlagInElement(int32_t channel, bool set) : cFlag(channel), setFlags(set) {}
  void VisitVertex(int vertex) override;
  void VisitPolygon(int polygon) override;

  int32_t cFlag;
  bool setFlags;
};

// Fills an element's index arrays in walk order: one walk gathers the
// indices (into storage the creator keeps for its next element), then the
// arrays are sized exactly and filled.
class QTV_CreateElement : public QTV_ElementParser {
 public:
  // Answers the number of vertices stored; 0 (both arrays empty) for a start
  // vertex outside the mesh, or when the arrays could not be allocated.
  unsigned int Create(QTV_Mesh* mesh, int startVertex, QTV_Element* target);
  void VisitVertex(int vertex) override;
  void VisitPolygon(int polygon) override;

 private:
  std::vector<int32_t> vertices_;
  std::vector<int32_t> polygons_;
};

// Appends each vertex and polygon of the element not yet marked in channel 0
// to the caller's lists, marking it.
class QTV_ElementParser_CreateVertexVector : public QTV_ElementParser {
 public:
  QTV_ElementParser_CreateVertexVector(std::vector<int32_t>& vertexList, std::vector<int32_t>& polygonList)
      : vertices(vertexList), polygons(polygonList) {}
  void Begin(int startVertex) override;
  void VisitVertex(int vertex) override;
  void VisitPolygon(int polygon) override;

  std::vector<int32_t>& vertices;
  std::vector<int32_t>& polygons;
};

// For every element that holds a selected vertex: whether all of its
// polygons are selected (above 0.299; hidden and locked ones do not count
// against it). With doSetCFlags a complete element gets all its vertices and
// polygons marked in channel cFlag, a partial one has them cleared; other
// marks of that channel stay. skipSelfPartnerVertices passes over selected
// vertices that are their own mirror partner. Raises an error for
// doSetCFlags with channel 7 (none) and for channel 0 (reserved).
void EnforceAllOrNothingElementSelection(QTV_Mesh& mesh, bool skipSelfPartnerVertices, bool doSetCFlags,
                                         int32_t cFlag);

// Reverses the polygon's corner order (corner i swaps with count - 1 - i,
// whole corner records), turning its facing and keeping its mapping. Normals
// are not updated. An index outside the mesh changes nothing.
void QTV_ReversePolygonWinding(QTV_Mesh& mesh, int32_t polygon);

// Releases every element of the list (deferred deletion) and empties it.
template <class E>
void QTV_ReleaseElements(QTV_List<QTV_SafePtr<E>>& elements) {
  for (QTV_SafePtr<E>& element : elements)
    if (E* raw = element.Raw(); raw && raw->IsIntact()) delete raw;
  elements.clear();
}
