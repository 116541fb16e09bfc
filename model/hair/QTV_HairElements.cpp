/*
 * Tests, gathers and flags hair strands, treating each as one connected piece of the mesh. The
 * parsers hold what is done at a vertex or polygon, the walk itself comes from QTV_ElementParser,
 * and a parser's result is read once Parse has returned. The operations that go through many
 * elements look for start vertices, pass over those marked in channel 0 and mark a whole element
 * when it is handled, so that it is taken once. That channel is shared state: the new mark pass
 * must come before the loop, and nothing inside the loop may start another.
 */
#include "hair/QTV_HairElements.h"

#include <algorithm>
#include <utility>

#include "base/QTV_Errors.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"

// The remembered value is keyed by the material index alone, so one flag object serves one mesh,
// for as long as its material list and properties stay unchanged. A new pass takes a new object.
bool QTV_HairMaterialFlag::OfMaterial(QTV_Mesh& mesh, int32_t material) {
  if (material == lastMaterial_) return lastValue_;
  lastMaterial_ = material;
  QTV_Material* entry = mesh.GetMaterialContainer().GetMaterialAt(material);
  lastValue_ = entry && entry->GetCustomPropertyBool(property_);
  return lastValue_;
}

bool QTV_HairMaterialFlag::OfPolygon(QTV_Mesh& mesh, int32_t polygon) {
  return OfMaterial(mesh, mesh.GetPolygonMaterial(polygon));
}

bool QTV_MeshHasHairMaterial(QTV_Mesh& mesh, const char* property) {
  QTV_MeshMaterialContainer& materials = mesh.GetMaterialContainer();
  const int32_t count = materials.GetMaterialListCount();
  for (int32_t i = 0; i < count; ++i) {
    QTV_Material* material = materials.GetMaterialAt(i);
    if (material && material->GetCustomPropertyBool(property)) return true;
  }
  return false;
}

// ---- Parsers ----

void QTV_AllOrNothingSelection_ElementParser::VisitVertex(int vertex) { mesh_->MarkVertex(eCFlag_Channel_User01, vertex); }

void QTV_AllOrNothingSelection_ElementParser::VisitPolygon(int polygon) {
  QTV_Mesh& mesh = *mesh_;
  const float weight = mesh.GetHotSelectionContainer().GetPolygonSelection(polygon);
  // Written as "not above" so that a weight that is not a number also counts as unselected. A
  // visible, unlocked polygon of weight 0.25 sets notAll, one of 0.5 does not, and a hidden one of
  // weight 0 does not either.
  if (!(weight > kHairCompleteWeight) && !mesh.IsPolygonHidden(polygon) && !mesh.IsPolygonLocked(polygon)) notAll = true;
}

void QTV_SetCFlagInElement::VisitVertex(int vertex) {
  if (setFlags)
    mesh_->MarkVertex(cFlag, vertex);
  else
    mesh_->UnmarkVertex(cFlag, vertex);
}

void QTV_SetCFlagInElement::VisitPolygon(int polygon) {
  if (setFlags)
    mesh_->MarkPolygon(cFlag, polygon);
  else
    mesh_->UnmarkPolygon(cFlag, polygon);
}

// The gathering vectors are emptied but keep their storage, so a creator reused for many strands
// soon stops allocating. The target's previous contents are replaced.
unsigned int QTV_CreateElement::Create(QTV_Mesh* mesh, int startVertex, QTV_Element* target) {
  vertices_.clear();
  polygons_.clear();
  Parse(mesh, startVertex);
  const auto vertexCount = static_cast<int32_t>(vertices_.size());
  const auto polygonCount = static_cast<int32_t>(polygons_.size());
  QTV_SimpleArray<int>& vertices = target->vertices;
  QTV_SimpleArray<int>& polygons = target->polygons;
  // Arrays grow only when their capacity is too small. If either allocation fails both counts go
  // to 0, so that no element is left with vertices but no polygons.
  if ((vertices.Capacity() < vertexCount && !vertices.allocate(vertexCount)) ||
      (polygons.Capacity() < polygonCount && !polygons.allocate(polygonCount))) {
    vertices.setCount(0);
    polygons.setCount(0);
    return 0;
  }
  vertices.setCount(vertexCount);
  polygons.setCount(polygonCount);
  std::copy(vertices_.begin(), vertices_.end(), vertices.Data());
  std::copy(polygons_.begin(), polygons_.end(), polygons.Data());
  return static_cast<unsigned int>(vertexCount);
}

void QTV_CreateElement::VisitVertex(int vertex) { vertices_.push_back(vertex); }

void QTV_CreateElement::VisitPolygon(int polygon) { polygons_.push_back(polygon); }

// The lists may already hold earlier elements. The mesh's totals are enough for all of them
// together, because the marks let an index in once per pass; the caller starts that pass, not this
// class.
void QTV_ElementParser_CreateVertexVector::Begin(int startVertex) {
  vertices.reserve(static_cast<size_t>(mesh_->GetVertexCount()));
  polygons.reserve(static_cast<size_t>(mesh_->GetPolygonCount()));
}

void QTV_ElementParser_CreateVertexVector::VisitVertex(int vertex) {
  if (mesh_->IsVertexMarked(eCFlag_Channel_User01, vertex)) return;
  mesh_->MarkVertex(eCFlag_Channel_User01, vertex);
  vertices.push_back(vertex);
}

void QTV_ElementParser_CreateVertexVector::VisitPolygon(int polygon) {
  if (mesh_->IsPolygonMarked(eCFlag_Channel_User01, polygon)) return;
  mesh_->MarkPolygon(eCFlag_Channel_User01, polygon);
  polygons.push_back(polygon);
}

// ---- Mesh operations ----

namespace {

// Marks every vertex of the element in channel 0.
void MarkElementVertices(QTV_Mesh& mesh, const QTV_Element& element) {
  if (element.vertices.Count() > 0)
    mesh.MarkVertices(eCFlag_Channel_User01, element.vertices.Data(), element.vertices.Count(), 1);
}

// A new element of class E filled from the vertex by the caller's creator
// (one for all elements of a pass) and appended; its vertices marked in
// channel 0. False when no element could be made.
template <class E>
bool AppendElement(QTV_Mesh& mesh, QTV_CreateElement& creator, int32_t vertex, QTV_List<QTV_SafePtr<E>>& list) {
  E* element = new E();
  if (!element) return false;
  creator.Create(&mesh, vertex, element);
  list.push_back(element);
  MarkElementVertices(mesh, *element);
  return true;
}

}  // namespace

void EnforceAllOrNothingElementSelection(QTV_Mesh& mesh, bool skipSelfPartnerVertices, bool doSetCFlags,
                                         int32_t cFlag) {
  if (doSetCFlags && cFlag == eCFlag_Channel_None)
    QTV_ThrowError("cFlag must be specified when doSetCFlags is true in EnforceAllOrNothingElementSelection");
  if (cFlag == eCFlag_Channel_User01)
    QTV_ThrowError("cFlag cannot be eCFlag_Channel_User01 in EnforceAllOrNothingElementSelection ( reserved )");
  if (doSetCFlags && (cFlag < 0 || cFlag >= eCFlag_Channel_Count))
    QTV_ThrowError("cFlag %d is no mark channel in EnforceAllOrNothingElementSelection", cFlag);
  mesh.NewMarkPass(eCFlag_Channel_User01);
  QTV_MeshHotSelectionContainer& hot = mesh.GetHotSelectionContainer();
  const int32_t selected = hot.GetSelectedVertexCount();
  const int32_t vertexCount = mesh.GetVertexCount();
  // One parser of each kind for every element: their walk scratch is reused.
  QTV_AllOrNothingSelection_ElementParser whole;
  QTV_SetCFlagInElement flagger(cFlag, true);
  for (int32_t i = 0; i < selected; ++i) {
    const int32_t v = hot.GetSelectedVertex(i);
    // The range test comes first because the mark lookup needs a valid index. The test walk marks
    // every vertex it reaches, so later selected vertices of the same element stop here.
    if (v < 0 || v >= vertexCount || mesh.IsVertexMarked(eCFlag_Channel_User01, v)) continue;
    mesh.MarkVertex(eCFlag_Channel_User01, v);
    // Only this start vertex is passed over: another selected vertex of the same element, with a
    // different partner, can still start the walk.
    if (skipSelfPartnerVertices && mesh.GetSymmetryContainer().GetPartnerVertex(v) == v) continue;
    whole.Parse(&mesh, v);
    if (doSetCFlags) {
      // Two walks are needed, since the verdict is known only after the last polygon of the
      // element has been seen.
      flagger.setFlags = !whole.notAll;
      flagger.Parse(&mesh, v);
    }
  }
}

void QTV_ReversePolygonWinding(QTV_Mesh& mesh, int32_t polygon) {
  if (polygon < 0 || polygon >= mesh.GetPolygonCount()) return;
  QTV_Polygon* record = mesh.GetPolygon(polygon);
  if (!record->corners) return;
  const int32_t count = record->cornerCount;
  // Stopping at half the count swaps each pair once; going on would swap them back. With 5
  // corners, 0 and 4 swap, 1 and 3 swap, and corner 2 stays.
  for (int32_t i = 0; i < count / 2; ++i) std::swap(record->corners[i], record->corners[count - 1 - i]);
}

void QTV_Mesh::CreateCopyPasteElements(const std::vector<int32_t>& polygons,
                                       QTV_List<QTV_SafePtr<QTV_CopyPasteElement>>& list) {
  NewMarkPass(eCFlag_Channel_User01);
  QTV_HairMaterialFlag strand(kHairIsStrand);
  const int32_t polygonCount = GetPolygonCount();
  const int32_t vertexCount = GetVertexCount();
  QTV_CreateElement creator;
  for (const int32_t p : polygons) {
    // The strand test applies to the listed polygon only. The element made from it is the whole
    // connected piece, whatever materials its other polygons have, and several listed polygons of
    // one strand give one element.
    if (p < 0 || p >= polygonCount || !strand.OfPolygon(*this, p)) continue;
    const int32_t corners = GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || IsVertexMarked(eCFlag_Channel_User01, v)) continue;
      MarkVertex(eCFlag_Channel_User01, v);
      if (!AppendElement(*this, creator, v, list)) return;
    }
  }
}

void QTV_Mesh::CollectSelectedElements(QTV_List<QTV_SafePtr<QTV_Element>>& list) {
  NewMarkPass(eCFlag_Channel_User01);
  const QTV_MeshHotSelectionContainer& hot = GetHotSelectionContainer();
  const int32_t polygonCount = GetPolygonCount();
  const int32_t vertexCount = GetVertexCount();
  QTV_CreateElement creator;
  for (int32_t p = 0; p < polygonCount; ++p) {
    const int32_t corners = GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || IsVertexMarked(eCFlag_Channel_User01, v)) continue;
      // Marked before the weight test, so a vertex shared by many polygons has its weight looked
      // up once. An element with weights 0, 0.02 and 0.8 is started by its third vertex and still
      // gathered whole.
      MarkVertex(eCFlag_Channel_User01, v);
      if (!(hot.GetVertexSelection(v) >= kHairCollectWeight)) continue;
      if (!AppendElement(*this, creator, v, list)) return;
    }
  }
}
