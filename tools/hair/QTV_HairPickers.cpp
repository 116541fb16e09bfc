/*
 * Hair strand tools built on one picker: a press picks a strand, OnStrandPicked carries its
 * weights to the symmetry partners, and ApplyToPickedStrands runs the tool's action at the press
 * or the release. Deleting and UV renormalizing take their strands from the hot selection of all
 * meshes, not from the clicked polygon, so their button rows run the same action without a click.
 * Both ask for confirmation, let MarkWholeSelectedStrands mark the complete strands in a channel,
 * and go on only when it answers kStrands. The normal flipper works on the selected polygons
 * directly.
 */
#include "hair/QTV_HairPickers.h"

#include <algorithm>

#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "hair/QTV_HairElements.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "uvlayout/QTV_AutoMapLayout.h"

namespace {

constexpr int32_t kWholeStrandChannel = eCFlag_Channel_User07;  // deletion: read by the deletion of marked vertices
constexpr int32_t kUVStrandChannel = eCFlag_Channel_User02;

bool AltOrShift() { return QTV_OS::IsAltPressed() || QTV_OS::IsShiftPressed(); }

// Every mesh of the scene, in walk order.
std::vector<QTV_Mesh*> AllMeshes() {
  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front()) meshes.push_back(queue);
  return meshes;
}

bool AnyVertexSelected(const std::vector<QTV_Mesh*>& meshes) {
  for (QTV_Mesh* mesh : meshes)
    if (mesh->GetHotSelectionContainer().GetSelectedVertexCount() > 0) return true;
  return false;
}

enum class WholeStrandCheck { kStrands, kNonHair, kNone };

// Marks the completely selected pieces of every mesh in the channel, then
// answers whether they are all strands (some polygon marked), hold a polygon
// of another material, or whether nothing is complete. Warns for the last two.
WholeStrandCheck MarkWholeSelectedStrands(const std::vector<QTV_Mesh*>& meshes, int32_t channel) {
  for (QTV_Mesh* mesh : meshes) {
    mesh->NewMarkPass(channel);
    EnforceAllOrNothingElementSelection(*mesh, false, true, channel);
    mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  // The count runs over all meshes together, so a mesh without a complete strand is no obstacle as
  // long as another has one.
  int64_t counted = 0;
  bool nonHair = false;
  for (QTV_Mesh* mesh : meshes) {
    int32_t previous = -1;
    const int32_t polygons = mesh->GetPolygonCount();
    for (int32_t p = 0; p < polygons; ++p) {
      if (!mesh->IsPolygonMarked(channel, p)) continue;
      ++counted;
      const int32_t material = mesh->GetPolygonMaterial(p);
      // Neighbouring polygons often share a material, so the property is looked up only when the
      // index changes from the previous marked polygon.
      if (material == previous) continue;
      previous = material;
      // An index outside the list, or an entry that is no material, notes nothing here.
      QTV_Material* entry = mesh->GetMaterialContainer().GetMaterialAt(material);
      if (entry && !entry->GetCustomPropertyBool(kHairIsStrand)) nonHair = true;
    }
    // One foreign polygon is enough to refuse the whole action, for every mesh, so the remaining
    // meshes need no check.
    if (nonHair) break;
  }
  // This comes before the test for an empty count because a foreign piece is counted as well; the
  // user then hears about the material rather than about a partial selection.
  if (nonHair) {
    QTV_OS::PrintWarning("The current selection contains non-hair strands");
    return WholeStrandCheck::kNonHair;
  }
  if (counted == 0) {
    QTV_OS::PrintWarning("Please select a complete hair strand ( partial selections not allowed )");
    return WholeStrandCheck::kNone;
  }
  return WholeStrandCheck::kStrands;
}

// The tool of a row callback's row, as class T.
template <class T>
T* RowTool(const QTVEvent& event) {
  // The result is null when the event names no object, when the object is not a parameter row, or
  // when the row's owner is not a T. The callbacks then return false without acting.
  if (event.objectId == 0) return nullptr;
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<T*>(row->owner) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// QTV_HairStrandPicker

QTV_HairStrandPicker::QTV_HairStrandPicker() {
  SetTool(this);
  // The pick records the selection step and clears the selection itself,
  // and only when it picks: a click off the strands changes nothing.
  RecordsUndo = false;
  ClearsOnPlainPress = false;
}

const QTV_BrushSettingsFamily& QTV_HairStrandPicker::GetSettingsFamily() { return QTV_BrushFamilySettings(); }

bool QTV_HairStrandPicker::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_SelectionBrush::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // Each press that the base class accepts forgets the earlier pick, whichever button it is, so a
  // release can't act on a strand from an older press.
  if (newPhase == 0) picked = false;
  if (buttonCode != 0) return true;
  if (newPhase == 0) {
    if (PickAtWithMirrors(viewport, x, y)) {
      OnStrandPicked();
      picked = true;
    }
    // Exactly one of the two branches applies the action for a pick. A tool that acts on release
    // passes over this line, keeps picked set, and applies at phase 1; the others apply here and
    // only reset the flag at phase 1.
    if (!ActsOnRelease() && picked) ApplyToPickedStrands();
  } else if (newPhase == 1) {
    if (ActsOnRelease() && picked) ApplyToPickedStrands();
    picked = false;
  }
  return true;
}

bool QTV_HairStrandPicker::IsPolygonPickable(QTV_Object* object, int32_t polygon) {
  // The base class decides first, so the warnings below appear only for polygons that it would
  // accept.
  if (!QTV_PickerBase::IsPolygonPickable(object, polygon)) return false;
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return false;
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(mesh->GetPolygonMaterial(polygon));
  if (!material) {
    QTV_OS::PrintWarning("Invalid material index at polygon %d", polygon);
    return false;
  }
  if (material->GetCustomPropertyBool(kHairIsStrand)) return true;
  QTV_OS::PrintWarning("Please click on a hair strand");
  return false;
}

// Copies the weight of each selected vertex to its symmetry partner, on every object in the queue
// whose mesh has symmetry active, not just on the one that was clicked.
void QTV_HairStrandPicker::OnStrandPicked() {
  if (!MirrorsSelection()) return;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  for (auto queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh || !symmetry.IsSymmetryActiveFor(mesh)) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    const QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
    const int32_t vertexCount = mesh->GetVertexCount();
    // The count is read once before the loop, so partners selected on the way don't lengthen it.
    // The selection arrays are rebuilt after the loop, when all weights are written.
    const int32_t selected = hot.GetSelectedVertexCount();
    for (int32_t i = 0; i < selected; ++i) {
      const int32_t v = hot.GetSelectedVertex(i);
      const int32_t p = partners.GetReversePartnerVertex(v);
      // A vertex that is its own partner needs no copy, and the range test drops partners that
      // don't exist in this mesh.
      if (p != v && p >= 0 && p < vertexCount) hot.SetVertexSelection(p, hot.GetVertexSelection(v));
    }
    if (QTV_GetEngineSelectionMode() == 1) hot.CalculatePolygonSelection();
    hot.RebuildSelectionArrays(false);
  }
}

// Expands the selection to whole strands: every unmarked selected vertex starts a walk that
// appends its strand to both lists. With a null mesh or nothing selected it returns false before
// clearing the lists, so a caller must not read them after a false result.
bool QTV_HairStrandPicker::GetSelectedStrandItems(QTV_Mesh* mesh, std::vector<int32_t>& vertices,
                                                  std::vector<int32_t>& polygons) {
  if (!mesh) return false;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const int32_t selected = hot.GetSelectedVertexCount();
  if (selected <= 0) return false;
  vertices.clear();
  polygons.clear();
  mesh->NewMarkPass(eCFlag_Channel_User01);
  const QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  for (int32_t i = 0; i < selected; ++i) {
    const int32_t v = hot.GetSelectedVertex(i);
    // Only a vertex that is its own partner may start a walk; the others are passed over.
    if (partners.GetPartnerVertex(v) != v) continue;
    // The loop sets no marks itself. It depends on Parse marking this channel as it walks,
    // otherwise a strand would be collected once for each of its selected vertices.
    if (mesh->IsVertexMarked(eCFlag_Channel_User01, v)) continue;
    QTV_ElementParser_CreateVertexVector collect(vertices, polygons);
    collect.Parse(mesh, v);
  }
  // Only the vertices are sorted; the polygons stay in the order of the walks.
  std::sort(vertices.begin(), vertices.end());
  return !vertices.empty() && !polygons.empty();
}

// ---------------------------------------------------------------------------
// Strand Delete

QTV_HairStrandDeleter::QTV_HairStrandDeleter() {
  QTV_InitCatalogueToolFixed(this, "Strand Delete", "Strand Delete", "hairDelete");
  SetFlag(kSymmetry, true);
}

void QTV_HairStrandDeleter::AddToolParameters() {
  QTV_HairStrandPicker::AddToolParameters();
  AddButtonParameter("Delete Selected", "Delete Selected", &OnDeleteSelectedRow, 0);
}

void QTV_HairStrandDeleter::ApplyToPickedStrands() {
  // With Alt or Shift held the click only changes the selection, so several strands can be
  // gathered and then deleted together through the button row.
  if (!AltOrShift()) DeleteSelectedStrands();
}

void QTV_HairStrandDeleter::DeleteSelectedStrands() {
  const std::vector<QTV_Mesh*> meshes = AllMeshes();
  if (!AnyVertexSelected(meshes)) {
    QTV_OS::PrintWarning("Please select at least one hair strand");
    return;
  }
  if (!QTV_OS::Confirm("Are you sure that you want to delete the selected strands ( no undo available )?")) return;
  // The marks must stay untouched up to the next call, which gets no list and finds its vertices
  // through this channel. Any other answer leaves the meshes undeleted, even though the user has
  // already confirmed.
  if (MarkWholeSelectedStrands(meshes, kWholeStrandChannel) != WholeStrandCheck::kStrands) return;
  QTV_UtilityManagerInterface::Get().DeleteMarkedVertices();
}

bool QTV_HairStrandDeleter::OnDeleteSelectedRow(QTVEvent& event) {
  // The tool is looked up only to make sure that the row belongs to a deleter. The deletion itself
  // needs no instance, as it reads the scene's selection.
  if (!RowTool<QTV_HairStrandDeleter>(event)) return false;
  DeleteSelectedStrands();
  return true;
}

// ---------------------------------------------------------------------------
// Strand Copy (the pick; the copy itself is in QTV_HairStrandCopier.cpp)

QTV_HairStrandCopier::QTV_HairStrandCopier() {
  QTV_InitCatalogueToolFixed(this, "Strand Copy", "Strand Copy", "hairCopy");
  SetFlag(kSymmetry, false);
}

// ---------------------------------------------------------------------------
// Strand Normal Flipper

QTV_HairStrandNormalFlipper::QTV_HairStrandNormalFlipper() {
  QTV_InitCatalogueToolFixed(this, "Strand Normal Flipper", "Strand Normal Flipper", "hairNormalsFlip");
  SetFlag(kSymmetry, true);
}

// Reverses the winding of each selected polygon, with no test for a complete strand or a strand
// material. Running it again on the same selection turns the polygons back.
void QTV_HairStrandNormalFlipper::FlipSelectedStrandNormals() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  std::vector<QTV_Object*> chosen;
  // The objects are gathered first, so the queue has been walked to its end before any mesh is
  // changed.
  for (auto queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) chosen.push_back(queue);
  for (QTV_Object* object : chosen) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    const int32_t count = hot.GetSelectedPolygonCount();
    if (count == 0) continue;
    for (int32_t i = 0; i < count; ++i) QTV_ReversePolygonWinding(*mesh, hot.GetSelectedPolygon(i));
    mesh->ClearFixedAssetMark();
  }
  // Announced once after all meshes rather than once per mesh, and also when no polygon was
  // selected.
  objects->OnShapeChanged(true, true, true);
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

// ---------------------------------------------------------------------------
// Strand UV Tools

QTV_HairStrandUVTools::QTV_HairStrandUVTools() {
  QTV_InitCatalogueToolFixed(this, "Strand UV Tools", "Strand UV Tools", "hairUVTools");
  SetFlag(kSymmetry, true);
}

void QTV_HairStrandUVTools::AddToolParameters() {
  QTV_HairStrandPicker::AddToolParameters();
  AddButtonParameter("Renormalize Strand UVs", "Renormalize Strand UVs", &OnRenormalizeRow, 0);
}

void QTV_HairStrandUVTools::ApplyToPickedStrands() {
  // As with deletion, a click with Alt or Shift only gathers strands, and the button row then
  // treats them in one go.
  if (!AltOrShift()) RenormalizeStrandUVs();
}

bool QTV_HairStrandUVTools::OnRenormalizeRow(QTVEvent& event) {
  if (!RowTool<QTV_HairStrandUVTools>(event)) return false;
  RenormalizeStrandUVs();
  return true;
}

// Stretches the UVs of every complete selected strand to fill 0 to 1 in both directions, each
// strand by its own box. The elements collected for a mesh have to be released on every way out of
// its turn in the loop, including both early continues.
void QTV_HairStrandUVTools::RenormalizeStrandUVs() {
  const std::vector<QTV_Mesh*> meshes = AllMeshes();
  if (!AnyVertexSelected(meshes)) {
    QTV_OS::PrintWarning("Please select at least one hair strand");
    return;
  }
  if (!QTV_OS::Confirm("Are you sure that you want to renormalize the selected strands ( no undo available )?")) return;
  if (MarkWholeSelectedStrands(meshes, kUVStrandChannel) != WholeStrandCheck::kStrands) return;

  for (QTV_Mesh* mesh : meshes) {
    QTV_List<QTV_SafePtr<QTV_Element>> elements;
    mesh->CollectSelectedElements(elements);
    if (elements.empty()) continue;
    if (mesh->GetTextureVertexCount() == 0) {
      QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
      QTV_OS::PrintWarning("'%s' has no UVs", object ? object->GetName().c_str() : "");
      // A mesh without UVs is skipped with a warning, and the other meshes are still processed.
      QTV_ReleaseElements(elements);
      continue;
    }
    // Only the complete strands (marked in the channel) are stretched: a
    // partly selected strand, or a piece of another material that a
    // selection touches, keeps its mapping.
    std::vector<QTV_Element*> strands;
    for (QTV_SafePtr<QTV_Element>& entry : elements) {
      QTV_Element* element = entry;
      // An element without polygons doesn't count as whole, and a single unmarked polygon rules an
      // element out.
      bool whole = element->polygons.Count() > 0;
      for (int32_t i = 0; i < element->polygons.Count() && whole; ++i)
        whole = mesh->IsPolygonMarked(kUVStrandChannel, element->polygons[i]);
      if (whole) strands.push_back(element);
    }
    if (strands.empty()) {
      QTV_ReleaseElements(elements);
      continue;
    }
    // Every corner its own texture vertex, so that each is moved once.
    mesh->GetUtilitiesContainer().MakeTextureVerticesFree();
    QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
    // Read after the split, because giving each corner its own texture vertex can raise the count.
    // An older value would make the range tests below drop the new ones.
    const int32_t uvCount = mesh->GetTextureVertexCount();
    for (QTV_Element* element : strands) {
      bool first = true;
      float minU = 0, maxU = 0, minV = 0, maxV = 0;
      for (int32_t i = 0; i < element->polygons.Count(); ++i) {
        const int32_t p = element->polygons[i];
        for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
          const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
          if (t < 0 || t >= uvCount) continue;
          const float u = uvs[t][0], v = uvs[t][1];
          // The first valid corner sets the box. Starting from the zeros instead would pull the
          // origin into every strand's box.
          if (first) {
            minU = maxU = u;
            minV = maxV = v;
            first = false;
            continue;
          }
          if (u < minU) minU = u;
          if (u > maxU) maxU = u;
          if (v < minV) minV = v;
          if (v > maxV) maxV = v;
        }
      }
      // No corner had a valid texture vertex, so there is no box to stretch.
      if (first) continue;
      // A U range from 0.2 to 0.7 gives a scale of 2, which takes 0.45 to 0.5. A strand with no
      // extent in one direction gets a scale of 1 there, so its values become 0 instead of being
      // divided by zero. The two directions scale separately, so proportions are not kept.
      const float su = maxU - minU > 1e-30f ? 1.0f / (maxU - minU) : 1.0f;
      const float sv = maxV - minV > 1e-30f ? 1.0f / (maxV - minV) : 1.0f;
      for (int32_t i = 0; i < element->polygons.Count(); ++i) {
        const int32_t p = element->polygons[i];
        for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
          const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
          if (t < 0 || t >= uvCount) continue;
          // The value is overwritten in place, so a texture vertex met twice would be shifted
          // twice: 0.45 would go to 0.5 and then to 0.6.
          uvs[t][0] = (uvs[t][0] - minU) * su;
          uvs[t][1] = (uvs[t][1] - minV) * sv;
        }
      }
    }
    QTV_ReleaseElements(elements);
    // Joins the texture vertices that the split left at the same place. It has to follow the
    // stretch, which needs them separate.
    QTV_MergeCoincidentTextureVertices(mesh);
  }
  // Sent once when all meshes are through, even if each of them was skipped; the early returns
  // above send nothing.
  QTV_PostEvent(1013);
}
