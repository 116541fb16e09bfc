/*
 * Turns a click into a weighted selection of the whole item under it: an object, material, map,
 * group, connected element or UV element. OnMouse passes the point to PickAtWithMirrors, PickAt
 * finds the mesh and polygon, and Pick branches on Type to the method that writes the weights. The
 * same path then runs again for the mirrored points with a repeat flag set, so that one click
 * makes one undo step and clears the old selection at most once. Whether an Alt click unpicks is
 * settled before RecordAndClear, since that call can wipe the very weights the test reads.
 */
#include "selections/QTV_Picker.h"

#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "strokes/QTV_AffectedList.h"
#include "texts/QTV_UITextTable.h"

namespace {

namespace AL = QTV_AffectedList;

// Corners at or above these weights count as fully selected, which leaves room for rounding. After
// a pick at strength 0.5 the corners stay below them, so an Alt click on that material picks again
// instead of unpicking.
constexpr double kItemThreshold = 0.999999;
constexpr float kElementThreshold = 0.9999f;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// With either key held, a pick builds on the present selection instead of replacing it.
bool Modified() { return QTV_OS::IsShiftPressed() || QTV_OS::IsAltPressed(); }

// One step of the flood: a vertex and the texture vertex through which it was reached. On a UV
// seam the same vertex can occur with different texture vertices.
struct VertexUVPair {
  int32_t vertex;
  int32_t textureVertex;
};

// Every corner of the polygon reaches the threshold.
bool PolygonCornersReach(QTV_Mesh* mesh, int32_t polygon, double threshold) {
  const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    // Corners with a bad index are passed over, so a polygon without a single valid corner answers
    // true.
    if (v < 0 || v >= mesh->GetVertexCount()) continue;
    if (static_cast<double>(hot.GetVertexSelection(v)) < threshold) return false;
  }
  return true;
}

// The material of the polygon, or null.
QTV_Material* PolygonMaterial(QTV_Mesh* mesh, int32_t polygon) {
  const int32_t index = mesh->GetPolygonMaterial(polygon);
  // The index is checked because a polygon may refer to no material of this mesh.
  if (index < 0 || index >= mesh->GetMaterialCount()) return nullptr;
  return mesh->GetMaterial(index);
}

// The map source the material shows in the viewport, or null.
QTV_MaterialMapSource* ShownMapSource(QTV_Viewport* viewport, QTV_Material* material) {
  if (!material) return nullptr;
  const char* channelName = QTV_ViewportManagerInterface::Get().GetViewportChannelName(viewport);
  QTV_MaterialChannel* channel = QTV_Material::GetChannelForViewport(channelName ? channelName : "Color", material);
  return channel ? QTV_MaterialMapBinding::ResolveMapSource(channel) : nullptr;
}

// Calls visit(mesh, polygon) for every visible polygon without flag bit 4
// whose material shows the map source in the viewport, over all objects;
// stops when visit answers false.
template <class Visit>
void ForEachPolygonShowingMap(QTV_Viewport* viewport, uint32_t id, Visit&& visit) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (!mesh) continue;
    const int32_t materials = mesh->GetMaterialCount();
    // Marks the materials once per mesh, so that the polygon loop needs a table look-up instead of
    // resolving the map for each polygon. A negative count must not reach the size_t cast, where
    // it would become huge.
    std::vector<char> marked(static_cast<size_t>(materials > 0 ? materials : 0), 0);
    bool any = false;
    for (int32_t m = 0; m < materials; ++m) {
      QTV_MaterialMapSource* source = ShownMapSource(viewport, mesh->GetMaterial(m));
      // Sources are compared by ID, so several materials that show the same map are all marked.
      if (source && source->GetID() == id) marked[static_cast<size_t>(m)] = any = true;
    }
    if (!any) continue;
    QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
    const int32_t visible = lookups.GetVisiblePolygonCount();
    for (int32_t i = 0; i < visible; ++i) {
      const int32_t p = lookups.GetVisiblePolygon(i);
      const int32_t m = mesh->GetPolygonMaterial(p);
      // The range check must come first, since m is the index into marked.
      if (m < 0 || m >= materials || !marked[static_cast<size_t>(m)]) continue;
      if (mesh->GetFlagsContainer().GetPolygonFlags(p) & ePolygonFlag_Locked) continue;
      // Leaves the whole walk, the remaining objects included, and not just this mesh.
      if (!visit(mesh, p)) return;
    }
  }
}

// Text numbers in the order of the pick types. The help text is the next number, so type 0 has
// label 1312 and help 1313; -1 stands for the fixed text "UV Element".
const int32_t kTypeLabels[ePickTypeCount] = {1312, 1314, 1318, 1316, 1320, -1};

}  // namespace

// ---------------------------------------------------------------------------
// Highlights

void QTV_ClearFolderHighlights(QTV_TreeGroup* folder) {
  // This test also ends the recursion: a child that is no folder arrives here as null from the
  // dynamic_cast.
  if (!folder) return;
  folder->SetHighlighted(false);
  for (QTV_TreeNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
    QTV_ClearFolderHighlights(dynamic_cast<QTV_TreeGroup*>(child));
}

void QTV_HighlightPickInManager(bool expose, bool unpicked, QTV_TreeGroup* root, QTV_BaseClassA* item) {
  if (!expose || !item) return;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) {
    // A plain click drops the earlier highlights. With Shift or Alt, or during a mirrored repeat,
    // the tree is passed as the exception.
    if (!Modified() && !QTV_IsMirroredRepeat())
      engine->managers->ClearHighlightsExcept(nullptr);
    else
      engine->managers->ClearHighlightsExcept(root);
  }
  // Has to follow the clearing above, which could otherwise remove the new highlight again.
  item->SetHighlighted(!unpicked);
  if (auto* properties = dynamic_cast<QTV_CustomPropertyContainer*>(item))
    properties->SetCustomPropertyBool("manager/ensureVisible", true, 4);
  if (root) QTV_ClearFolderHighlights(root);
  QTV_PostEvent(3010);
  QTV_PostEvent(3002);
  QTV_PostEvent(3015);
}

// ---------------------------------------------------------------------------
// QTV_PickerBase

bool QTV_PickerBase::IsPolygonPickable(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return false;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    // One selectable corner is enough; a polygon is refused when none of its corners can be
    // selected.
    if (v >= 0 && v < mesh->GetVertexCount() && QTV_IsVertexSelectable(mesh, v)) return true;
  }
  return false;
}

bool QTV_PickerBase::PickAt(QTV_Viewport* viewport, float x, float y) {
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  if (!QTV_ViewportManagerInterface::Get().PickSurfacePoint(viewport, x, y, &mesh, &polygon) || !mesh) return false;
  QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  if (!object || !IsPolygonPickable(object, polygon)) return false;
  polygon = mesh->GetSymmetryContainer().GetPartnerPolygon(polygon);
  // The partner lookup may give an index outside the mesh, so the range is checked again although
  // the first polygon had passed.
  if (polygon < 0 || polygon >= mesh->GetPolygonCount()) return false;
  // The mesh is prepared before Pick starts to change its selection.
  QTV_PrepareMeshForSelection(Tool, mesh, viewport);
  Pick(viewport, object, polygon);
  return true;
}

void QTV_PickerBase::PickMirrored(QTV_Viewport* viewport, float x, float y) {
  // While this is set, RecordAndClear returns at once, so the mirrored picks add to the first one
  // instead of clearing it.
  QTV_SetMirroredRepeat(true);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const bool mirrorX = tools.IsMirrorHorizontal(), mirrorY = tools.IsMirrorVertical();
  // Mirroring is a change of sign. With both axes on, a click at (0.3, 0.2) is repeated at (-0.3,
  // 0.2), (0.3, -0.2) and (-0.3, -0.2); a repeat that hits nothing is ignored.
  if (mirrorX) PickAt(viewport, -x, y);
  if (mirrorY) PickAt(viewport, x, -y);
  if (mirrorX && mirrorY) PickAt(viewport, -x, -y);
  QTV_SetMirroredRepeat(false);
}

bool QTV_PickerBase::PickAtWithMirrors(QTV_Viewport* viewport, float x, float y) {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    objects->PickObjectForPainting(viewport, x, y, false, false, false);
  // The first pick must run with the flag off, or it would neither record undo nor clear the old
  // selection.
  QTV_SetMirroredRepeat(false);
  // When the click itself hits nothing, the mirrored points are not tried, as no undo step would
  // have been recorded for them.
  if (!PickAt(viewport, x, y)) return false;
  PickMirrored(viewport, x, y);
  // Sent once, after the direct pick and its repeats have finished.
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, true);
  return true;
}

void QTV_PickerBase::RecordAndClear(const char* undoMessage, bool keep) {
  if (QTV_IsMirroredRepeat()) return;
  QTV_SelectionManagerInterface& selections = QTV_SelectionManagerInterface::Get();
  // Undo is recorded before the clearing, so that it holds the selection as it was before the
  // click.
  selections.RecordSelectionUndo(undoMessage);
  if (!keep) selections.ClearAllHotSelections(false);
}

void QTV_PickerBase::PickElement(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  int32_t start = -1;
  // Stops at the first selectable corner, which becomes the seed of the flood; without one the
  // click changes nothing and records no undo.
  for (int32_t c = 0; c < corners && start < 0; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    if (v >= 0 && v < mesh->GetVertexCount() && QTV_IsVertexSelectable(mesh, v)) start = c;
  }
  if (start < 0) return;
  // Without a tool the element is picked at full strength.
  float w = Tool ? Tool->GetStrength() : 1.0f;
  // Alt unpicks only when the clicked polygon is fully selected; the rest of the element is not
  // examined.
  const bool unpick = QTV_OS::IsAltPressed() && PolygonCornersReach(mesh, polygon, kElementThreshold);
  if (unpick) w = 0.0f;
  RecordAndClear(ReportsPicks() ? "Pick element" : "NO_UNDO_MESSAGE", AllowsModifiers() && Modified());
  // The last argument switches the texture rule off, so the element runs on across UV seams
  // wherever polygons share a vertex.
  const int32_t n = FloodElement(mesh, mesh->GetPolygonCornerVertex(polygon, start),
                                 mesh->GetPolygonCornerTextureVertex(polygon, start), w, false);
  if (!ReportsPicks()) return;
  const char* name = object->GetName().c_str();
  if (unpick)
    QTV_OS::PrintMessage(Text(1267), name);
  else
    QTV_OS::PrintMessage(Text(n > 0 ? 1266 : 1268), name);
}

// Spreads in waves from one vertex over the polygons around it and answers how many selectable
// vertices it reached. Take quads 0-1-2-3 and 1-4-5-2 with a start at 0: the first wave takes the
// first quad and queues 1, 2, 3; vertex 1 then takes the second quad and queues 4, 5 and once more
// 2. Vertex 2 is marked by the time it comes up again, so the answer is 6.
int32_t QTV_PickerBase::FloodElement(QTV_Mesh* mesh, int32_t vertex, int32_t textureVertex, float weight,
                                     bool textureRule) {
  if (!mesh) return 0;
  const int32_t vertexCount = mesh->GetVertexCount(), polygonCount = mesh->GetPolygonCount();
  if (vertex < 0 || vertex >= vertexCount) return 0;
  // A mesh without texture vertices falls back to plain connection by vertices.
  const bool useTexture = textureRule && mesh->GetTextureVertexCount() > 0;
  // In mode 1 the weight goes to the polygons directly, and the vertices are only marked, listed
  // and counted.
  const bool polygonMode = QTV_GetEngineSelectionMode() == 1;
  const bool lowering = GetSelectionMode() == QTV_SelectableTool::kSubtract;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const QTV_BucketTable& around = mesh->GetVertexPolygons();
  // Starts a new pass, so that marks from an earlier flood in this channel do not stop the present
  // one.
  mesh->NewMarkPass(eCFlag_Channel_User01);
  std::vector<VertexUVPair> current, next;
  current.reserve(static_cast<size_t>(vertexCount));
  next.reserve(static_cast<size_t>(vertexCount));
  current.push_back({vertex, textureVertex});
  AL::Begin(mesh);
  int32_t n = 0;
  while (!current.empty()) {
    next.clear();
    for (const VertexUVPair& pair : current) {
      const int32_t v = pair.vertex;
      // A vertex that cannot be selected gets no weight and is not counted, yet the flood still
      // passes through it to the polygons beyond.
      if (QTV_IsVertexSelectable(mesh, v) && !mesh->IsVertexMarked(eCFlag_Channel_User01, v)) {
        mesh->MarkVertex(eCFlag_Channel_User01, v);
        if (!polygonMode) QTV_SetVertexSelectionAndPolygons(mesh, v, weight, lowering);
        AL::AddVertex(v, weight);
        QTV_InvalidatePolygonsAroundVertex(mesh, v);
        ++n;
      }
      // Vertices marked earlier come this far too, because a second visit may bring another
      // texture vertex and with it other polygons. A vertex beyond the table has no polygons to go
      // on to.
      if (v >= around.GetRowCount()) continue;
      const int32_t* row = around.GetRow(v);
      // The first entry of a row is its length: {2, 7, 9} lists polygons 7 and 9.
      for (int32_t i = 1; i <= row[0]; ++i) {
        const int32_t p = row[i];
        if (p < 0 || p >= polygonCount || mesh->IsPolygonMarked(eCFlag_Channel_User01, p)) continue;
        const int32_t corners = mesh->GetPolygonCornerCount(p);
        if (useTexture) {
          bool shares = false;
          // The polygon must use this vertex with the same texture vertex. If vertex 5 carries
          // texture vertices 8 and 21 on a seam, arriving through 8 takes just the polygons that
          // have the corner (5, 8).
          for (int32_t c = 0; c < corners && !shares; ++c)
            shares = mesh->GetPolygonCornerVertex(p, c) == v && mesh->GetPolygonCornerTextureVertex(p, c) == pair.textureVertex;
          if (!shares) continue;
        }
        // Listed once, when taken: a polygon across a seam stays unmarked and
        // may be reached again from another vertex.
        AL::AddPolygon(p, weight);
        if (polygonMode) hot.SetPolygonSelection(p, weight);
        // Each polygon is taken once and queues its corners once. This ends the loop even around
        // vertices that cannot be selected, which are never marked.
        mesh->MarkPolygon(eCFlag_Channel_User01, p);
        for (int32_t c = 0; c < corners; ++c) {
          const int32_t corner = mesh->GetPolygonCornerVertex(p, c);
          if (corner < 0 || corner >= vertexCount || corner == v || mesh->IsVertexMarked(eCFlag_Channel_User01, corner))
            continue;
          next.push_back({corner, mesh->GetPolygonCornerTextureVertex(p, c)});
        }
      }
    }
    // Swapping keeps the memory of both lists in use from wave to wave.
    current.swap(next);
  }
  return n;
}

// ---------------------------------------------------------------------------
// QTV_Picker

QTV_Picker::QTV_Picker() {
  // The base class reaches the tool through this pointer, for instance to read the strength in
  // PickElement.
  SetTool(this);
  QTV_InitCatalogueTool(this, 1205, "Picker");
  SetFlag(kSymmetry, true);
  SetFlag(kScreenMirroring, true);
  SetFlag(kMirrorsOwnShapes, true);
  // With this flag off, QTV_ToolPreset::CanStoreFadeByAngle answers false for the picker.
  SetFlag(kFadeByAngle, false);
}

const char* QTV_Picker::GetTypeLabel(int32_t type) {
  if (type < 0 || type >= ePickTypeCount) return "Error";
  return kTypeLabels[type] < 0 ? "UV Element" : Text(kTypeLabels[type]);
}

const char* QTV_Picker::GetTypeHelp(int32_t type) {
  if (type < 0 || type >= ePickTypeCount) return "";
  return kTypeLabels[type] < 0 ? "UV Element" : Text(kTypeLabels[type] + 1);
}

bool QTV_Picker::OnTypeListEvent(QTVEvent& event) {
  // The event carries just an object ID. The row and then its owner are found from it, and false
  // is answered when either is gone or of another type.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* picker = row ? dynamic_cast<QTV_Picker*>(row->owner) : nullptr;
  if (!picker) return false;
  return QTV_ServeTypeListRequest(event, picker->Type, ePickTypeCount, &GetTypeLabel, &GetTypeHelp);
}

void QTV_Picker::AddToolParameters() {
  AddChoiceParameter(Text(1207), Text(1208), &OnTypeListEvent, false);
  AddSliderParameter(Text(112), Text(113), StrengthValue(), 0.01f, 1.0f);
  // The two element picks do not highlight anything in a manager, so the box has no effect for
  // them. This sets the state when the rows are built; IsParameterDisabled answers by the same
  // rule afterwards.
  AddCheckBoxParameter(Text(1248), Text(1249), &ExposeInManager)->enabled =
      Type != ePickElement && Type != ePickUVElement;
}

bool QTV_Picker::IsParameterDisabled(QTV_Parameter* row) {
  // The row is recognised by the address of its value, so its label may be in any language.
  if (row && row->value == &ExposeInManager) return Type == ePickElement || Type == ePickUVElement;
  return QTV_SelectionBrush::IsParameterDisabled(row);
}

bool QTV_Picker::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // Other buttons and phases are answered as handled without a pick.
  if (buttonCode != 0 || newPhase != 0) return true;
  PickAtWithMirrors(viewport, x, y);
  return true;
}

void QTV_Picker::Pick(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon) {
  switch (Type) {
    case ePickObject:
      PickObject(object);
      break;
    case ePickMaterial:
      PickMaterial(object, polygon);
      break;
    case ePickMap:
      PickMap(viewport, object, polygon);
      break;
    case ePickGroup:
      PickGroup(object, polygon);
      break;
    case ePickElement:
      PickElement(object, polygon);
      break;
    case ePickUVElement:
      PickUVElement(object, polygon);
      break;
    default:
      break;
  }
}

void QTV_Picker::PickObject(QTV_Object* object) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return;
  bool unpick = false;
  if (QTV_OS::IsAltPressed()) {
    const bool highlighted = object->IsHighlighted();
    // Read before QTV_HighlightPickInManager changes it. Alt unpicks a highlighted object and
    // picks one that is not; with ExposeInManager off the highlight says nothing, and Alt always
    // unpicks.
    unpick = highlighted || !ExposeInManager;
  } else if (!QTV_OS::IsShiftPressed() && !QTV_IsMirroredRepeat()) {
    // Only a plain direct click changes the current object; Shift, Alt and mirrored repeats leave
    // it.
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->SetCurrentObject(object);
  }
  if (ReportsPicks()) QTV_OS::PrintMessageNoRepeat(Text(unpick ? 1263 : 1262), object->GetName().c_str());
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_HighlightPickInManager(ExposeInManager, unpick, objects ? objects->GetObjectTree() : nullptr, object);
  RecordAndClear("Pick object(s)", Modified());
  const float w = unpick ? 0.0f : GetStrength();
  // An unpick lowers the polygons of its vertices in polygon mode.
  const bool lowering = unpick || GetSelectionMode() == kSubtract;
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  // Hidden vertices are not in this list, so the pick gives them no weight.
  const int32_t visible = lookups.GetVisibleVertexCount();
  for (int32_t i = 0; i < visible; ++i) {
    const int32_t v = lookups.GetVisibleVertex(i);
    if (mesh->GetFlagsContainer().IsVertexFlagSet(v, eVertexFlag_Locked)) continue;
    QTV_SetVertexSelectionAndPolygons(mesh, v, w, lowering);
  }
}

// The common body of the material and group picks. The test usesItem tells which polygons belong
// to the item, and mirrors asks for their reverse partners as well. The pick stays within the
// clicked object, even where another object uses the same material.
template <class UsesItem>
void QTV_Picker::PickPolygonItem(QTV_Object* object, const char* undoMessage, int pickedText, int unpickedText,
                                 const char* itemName, QTV_TreeGroup* tree, QTV_BaseClassA* item, bool mirrors,
                                 UsesItem&& usesItem) {
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisiblePolygonCount();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  bool unpick = false;
  if (QTV_OS::IsAltPressed() && visible > 0) {
    // Assumes an unpick until one unlocked polygon of the item falls below the threshold, which
    // also ends the loop. Locked polygons are left out, or one of them without weight would block
    // the unpick for good.
    unpick = true;
    for (int32_t i = 0; i < visible && unpick; ++i) {
      const int32_t p = lookups.GetVisiblePolygon(i);
      if ((flags.GetPolygonFlags(p) & ePolygonFlag_Locked) || !usesItem(p)) continue;
      unpick = PolygonCornersReach(mesh, p, kItemThreshold);
    }
  }
  if (ReportsPicks()) QTV_OS::PrintMessageNoRepeat(Text(unpick ? unpickedText : pickedText), itemName,
                                                   object->GetName().c_str());
  QTV_HighlightPickInManager(ExposeInManager, unpick, tree, item);
  RecordAndClear(undoMessage, Modified());
  const float w = unpick ? 0.0f : GetStrength();
  const bool polygonMode = QTV_GetEngineSelectionMode() == 1;
  const bool lowering = GetSelectionMode() == kSubtract;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  for (int32_t i = 0; i < visible; ++i) {
    const int32_t p = lookups.GetVisiblePolygon(i);
    if (!QTV_IsPolygonSelectable(mesh, p) || !usesItem(p)) continue;
    // In this mode the weight is set on the polygons themselves and the corner loop is skipped.
    if (polygonMode) {
      hot.SetPolygonSelection(p, w);
      if (mirrors) {
        const int32_t r = symmetry.GetReversePartnerPolygon(p);
        // A polygon can be its own partner or have none, hence both tests. The partner is written
        // whether or not it belongs to the item.
        if (r != p && r >= 0 && r < mesh->GetPolygonCount() && QTV_IsPolygonSelectable(mesh, r))
          hot.SetPolygonSelection(r, w);
      }
      continue;
    }
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= mesh->GetVertexCount()) continue;
      QTV_SetVertexSelectionAndPolygons(mesh, v, w, lowering);
      if (mirrors) {
        const int32_t r = symmetry.GetReversePartnerVertex(v);
        // Same rule as for polygons: a vertex that is its own partner is not written a second
        // time.
        if (r != v && r >= 0 && r < mesh->GetVertexCount()) QTV_SetVertexSelectionAndPolygons(mesh, r, w, lowering);
      }
    }
  }
}

void QTV_Picker::PickMaterial(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Material* material = PolygonMaterial(mesh, polygon);
  if (!material) return;
  // In range here, because PolygonMaterial has already found a material under it. Polygons are
  // matched by this index within the mesh.
  const int32_t index = mesh->GetPolygonMaterial(polygon);
  PickPolygonItem(object, "Pick material(s)", 1269, 1270, material->GetName().c_str(), nullptr, material, false,
                  [&](int32_t p) { return mesh->GetPolygonMaterial(p) == index; });
}

void QTV_Picker::PickGroup(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object->GetMesh();
  const int32_t index = mesh->GetPolygonGroup(polygon);
  // A polygon without a group ends the pick before any undo is recorded.
  if (index < 0 || index >= mesh->GetGroupContainer().GetGroupCount()) return;
  QTV_Group2* group = mesh->GetGroupContainer().GetGroup(index);
  if (!group) return;
  // Unlike a material, a group also takes in the reverse partners of its polygons.
  PickPolygonItem(object, "Pick group(s)", 1264, 1265, group->GetName().c_str(), nullptr, group, true,
                  [&](int32_t p) { return mesh->GetPolygonGroup(p) == index; });
}

bool QTV_Picker::IsMapFullySelected(QTV_Viewport* viewport, uint32_t id) {
  bool any = false, full = true;
  ForEachPolygonShowingMap(viewport, id, [&](QTV_Mesh* mesh, int32_t p) {
    any = true;
    full = PolygonCornersReach(mesh, p, kItemThreshold);
    // Returning false ends the walk at the first polygon that is not fully selected.
    return full;
  });
  // A map that no visible, unlocked polygon shows must not pass as fully selected, hence the test
  // of any.
  return any && full;
}

void QTV_Picker::PickMap(QTV_Viewport* viewport, QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Material* material = PolygonMaterial(mesh, polygon);
  if (!material) return;
  const char* channelName = QTV_ViewportManagerInterface::Get().GetViewportChannelName(viewport);
  QTV_MaterialChannel* channel = QTV_Material::GetChannelForViewport(channelName ? channelName : "Color", material);
  // The steps of ShownMapSource are taken singly here to tell two cases apart: a missing channel
  // ends silently, a channel without a map gives a warning.
  if (!channel) return;
  QTV_MaterialMapSource* source = QTV_MaterialMapBinding::ResolveMapSource(channel);
  if (!source) {
    QTV_OS::PrintWarningNoRepeat("No map was found here");
    return;
  }
  const uint32_t id = source->GetID();
  // The walk over all objects is made only when Alt is held.
  const bool unpick = QTV_OS::IsAltPressed() && IsMapFullySelected(viewport, id);
  if (ReportsPicks())
    QTV_OS::PrintMessageNoRepeat(Text(unpick ? 1272 : 1271), source->GetName().c_str(), object->GetName().c_str());
  QTV_HighlightPickInManager(ExposeInManager, unpick, QTV_MapManagerInterface::Get().GetMapTree(), source);
  RecordAndClear("Pick map(s)", Modified());
  const float w = unpick ? 0.0f : GetStrength();
  // An unpick lowers the polygons of its vertices in polygon mode.
  const bool lowering = unpick || GetSelectionMode() == kSubtract;
  // Covers each object that shows this map, not just the clicked one; the visitor answers true
  // throughout so that the walk does not end early.
  ForEachPolygonShowingMap(viewport, id, [&](QTV_Mesh* m, int32_t p) {
    const int32_t corners = m->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = m->GetPolygonCornerVertex(p, c);
      if (v >= 0 && v < m->GetVertexCount()) QTV_SetVertexSelectionAndPolygons(m, v, w, lowering);
    }
    return true;
  });
}

void QTV_Picker::PickUVElement(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh || mesh->GetFlagsContainer().GetPolygonFlags(polygon) & ePolygonFlag_Locked) return;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  float w = GetStrength();
  // A polygon without corners has no weights to test, so Alt alone decides there.
  const bool unpick = QTV_OS::IsAltPressed() && (corners <= 0 || PolygonCornersReach(mesh, polygon, kElementThreshold));
  if (unpick) w = 0.0f;
  RecordAndClear("Pick UV Element", Modified());
  // Corner 0 serves as seed even if it cannot be selected, as the flood passes through such
  // vertices. The last argument turns the texture rule on, which keeps the pick within one UV
  // piece. Without corners there is no seed to read, and the count is 0.
  const int32_t n = corners > 0 ? FloodElement(mesh, mesh->GetPolygonCornerVertex(polygon, 0),
                                               mesh->GetPolygonCornerTextureVertex(polygon, 0), w, true)
                                : 0;
  const char* name = object->GetName().c_str();
  if (unpick)
    QTV_OS::PrintMessage(Text(1267), name);
  else
    QTV_OS::PrintMessage(Text(n > 0 ? 1266 : 1268), name);
}
