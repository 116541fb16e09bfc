/*
 * Turns the affected list of a brush iteration into changes of the meshes' hot selection weights.
 * At the press the undo step is recorded and the stroke mode chosen. Then DeformMesh completes the
 * list with mirrored entries and hands the mesh to ApplyToMesh, where the tools differ. The basic
 * brush and the eraser push each listed weight up or down by a curve. The touch-up first computes
 * a target for every listed vertex and then blends toward the targets, so its result does not
 * depend on the order of the list. The release clears the selecting state and invalidates the
 * vertex weights.
 */
#include "selections/QTV_SelectionBrushes_v4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Random.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "object/QTV_BaseClassA.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "spatial/QTV_OctreeQueries.h"
#include "texts/QTV_UITextTable.h"

const char* const kArtifactsVertexNormalsProperty = "ARTIFACTS_OrigNormals";
const char* const kArtifactsPolygonNormalsProperty = "ARTIFACTS_OrigPolyNormals";

// Counts the FinishMesh calls of one release. FinishTouchedMeshes zeroes it before the base class
// runs and reads it afterwards, so it means nothing in between strokes.
int32_t QTV_SelectionBrush_v4::finishedMeshCount = 0;

namespace {

namespace AL = QTV_AffectedList;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void SetSelecting(bool on) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetSelecting(on);
}
// Without an active tool manager this answers false and SetSelecting does nothing, so a stroke
// still runs.
bool IsSelecting() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  return tools && tools->IsSelecting();
}

// The pen pressure when the engine varies the strength by it, else 1.
float PressureFactor(QTV_Tool& tool) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->pressureVariesStrength ? tool.penPressure : 1.0f;
}

const float kDefaultViewDirection[3] = {0.0f, 0.0f, -1.0f};
const float* CurrentViewDirection() {
  const QTV_ViewportView* view = QTV_GetCurrentViewportView();
  return view ? view->viewDirection : kDefaultViewDirection;
}

// The corners of the polygons around a vertex (each once per polygon it
// belongs to), without hidden tests: calls visit(weight) for each.
template <class Visit>
bool ForEachCornerAround(QTV_Mesh* mesh, const float* weights, int32_t vertex, Visit&& visit) {
  // A table row starts with its polygon count, and the polygon indices follow from element 1. The
  // result is false when the vertex has no row or no usable corner, and visit is then never
  // called. The vertex itself is visited too, once for each polygon it belongs to. A negative
  // vertex is not tested here, so callers pass indices that are at least 0.
  const QTV_BucketTable& table = mesh->GetVertexPolygons();
  if (vertex >= table.GetRowCount()) return false;
  const int32_t* row = table.GetRow(vertex);
  const int32_t polygons = mesh->GetPolygonCount(), vertices = mesh->GetVertexCount();
  bool any = false;
  for (int32_t i = 1; i <= row[0]; ++i) {
    const int32_t p = row[i];
    if (p < 0 || p >= polygons) continue;
    QTV_CornerVertexView view;
    // The view gives direct access to the corner indices, count of them at a distance of stride.
    // Where the mesh offers none for this polygon, each corner is asked for by a call instead.
    const bool haveView = mesh->GetCornerVertexView(p, view);
    const int32_t corners = haveView ? view.count : mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = haveView ? view.first[c * view.stride] : mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertices) continue;
      visit(weights[v]);
      any = true;
    }
  }
  return any;
}

// All three tables are indexed by QTV_TouchupSelectionType and must follow its order. A -1 marks a
// type without a text number; such a type needs an entry in kLiteralTypes, which is looked at
// first.
const int32_t kTypeLabels[eTouchupTypeCount] = {114, 677, 1296, 1298, -1, 274, 116, 1294, 108, -1, -1, 675};
const int32_t kTypeHelps[eTouchupTypeCount] = {115, 678, 1297, 1299, -1, 275, 117, 1295, 109, -1, -1, 676};
const char* const kLiteralTypes[eTouchupTypeCount] = {nullptr, nullptr, nullptr,   nullptr,  "Normalize", nullptr,
                                                      nullptr, nullptr, nullptr, "Concave", "Convex",    nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// The stroke shared by the three brushes

QTV_SelectionBrush_v4::QTV_SelectionBrush_v4() { SetFlag(kHiddenSurfaceRemoval, true); }

void QTV_SelectionBrush_v4::BeforeFirstIteration() {
  // Must come before ChooseStrokeMode, which can clear every hot selection; recorded later, the
  // undo step would hold the cleared state.
  QTV_SelectionManagerInterface::Get().RecordSelectionUndo(GetName().c_str());
  // A tool that refuses polygon selection moves the engine from mode 1 to mode 0 and warns, before
  // the stroke writes any weight.
  if (!AcceptsPolygonSelection() && QTV_GetEngineSelectionMode() == 1) {
    QTV_SetEngineSelectionMode(0);
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1671));
  }
  ChooseStrokeMode();
}

// Picks the mode from the keys held at the press, so letting go of a key during the stroke changes
// nothing. Only the plain press goes on to the clearing step.
void QTV_SelectionBrush_v4::ChooseStrokeMode() {
  if (shiftAtPress) {
    SetSelectionMode(kAdd);
    return;
  }
  if (altAtPress) {
    SetSelectionMode(kSubtract);
    return;
  }
  // CombineWeight treats kReplace like kAdd. The replacing comes from the clearing on the next
  // line, so a tool that answers false to ClearsOnPlainStroke builds on the weights already there.
  SetSelectionMode(kReplace);
  if (ClearsOnPlainStroke()) QTV_ClearEveryHotSelection();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
}

// A partner already in the list keeps its own entry: the list holds each
// element once, so no vertex takes two steps in one iteration.
void QTV_SelectionBrush_v4::AppendMirrorEntries(QTV_Mesh* mesh) {
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  // For the entries the list holds now: reverse partner r of e, current partner p.
  auto append = [](AL::PointArray& list, int32_t count, auto reverse, auto current, auto listed, auto add) {
    // The count is taken before anything is appended, so the new entries are not searched for
    // partners of their own.
    const int32_t entries = list.Count();
    for (int32_t i = 0; i < entries; ++i) {
      const int32_t e = list[i].index;
      const int32_t r = reverse(e);
      // Skips an element that is its own reverse partner, one whose two partners are the same, an
      // index outside the mesh and an element already marked as listed. The partner that is added
      // gets the weight of its source entry.
      if (r != e && r != current(e) && r >= 0 && r < count && !listed(r)) add(r, list[i].weight);
    }
  };
  append(
      AL::Vertices(), mesh->GetVertexCount(), [&](int32_t v) { return symmetry.GetReversePartnerVertex(v); },
      [&](int32_t v) { return symmetry.GetPartnerVertex(v); },
      [&](int32_t v) { return mesh->IsVertexMarked(eCFlag_Channel_User06, v); }, &AL::AddVertex);
  append(
      AL::Polygons(), mesh->GetPolygonCount(), [&](int32_t p) { return symmetry.GetReversePartnerPolygon(p); },
      [&](int32_t p) { return symmetry.GetPartnerPolygon(p); },
      [&](int32_t p) { return mesh->IsPolygonMarked(eCFlag_Channel_User06, p); }, &AL::AddPolygon);
}

void QTV_SelectionBrush_v4::DeformMesh(QTV_Mesh* mesh) {
  if (!IsSelecting()) SetSelecting(true);
  // The mirrored entries have to be in the list before ApplyToMesh, which walks the list as it
  // finds it.
  if (symmetryActive) AppendMirrorEntries(mesh);
  ApplyToMesh(mesh);
}

void QTV_SelectionBrush_v4::FinishMesh(QTV_Mesh* mesh) {
  ++finishedMeshCount;
  SetSelecting(false);
  mesh->GetHotSelectionContainer().OnSelectionChanged();
}

void QTV_SelectionBrush_v4::FinishTouchedMeshes() {
  // Zeroed before the base call, so that the test below sees only the meshes finished by this
  // release.
  finishedMeshCount = 0;
  QTV_Brush_V4::FinishTouchedMeshes();
  // With at least one finished mesh a recount is enough, since FinishMesh has already notified
  // that mesh's container. With none, the managers are told of a general selection change, the
  // temporary hot selection ends and the surface is refreshed.
  if (finishedMeshCount > 0) {
    QTV_SelectionManagerInterface::Get().RecountSelectedVertices();
  } else {
    SetSelecting(false);
    QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, true);
    QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  }
  SetSelecting(false);
  QTV_VertexWeightManagerInterface::Get().InvalidateAllWeights();
}

// ---------------------------------------------------------------------------
// Selection Brush and Eraser

QTV_BasicSelectionBrush_v4::QTV_BasicSelectionBrush_v4() { QTV_InitCatalogueTool(this, 885, "Selection"); }

// Example with x = 0.5 and s = 1: k = 0.25 and d = (0.5 * 0.75 + 0.25) * 0.25 = 0.15625, so an old
// weight of 0.2 becomes 0.35625, or 0.04375 in subtract mode. At x = 1 the step is s to the fourth
// power, so s = 0.5 adds just 0.0625. At x = 0 nothing changes.
float QTV_BasicSelectionBrush_v4::CombineWeight(float old, float x, float s) const {
  const float xs = x * s;
  const float k = xs * xs;
  const float d = ((1.0f - x) * (1.0f - k) + k) * k;
  if (SelectionMode == kSubtract) {
    const float lowered = old - d;
    return lowered > 0.0f ? lowered : 0.0f;
  }
  return std::fmin(old + d, 1.0f);
}

void QTV_BasicSelectionBrush_v4::ApplyToMesh(QTV_Mesh* mesh) {
  const float s = GetStrength();
  const float f = PressureFactor(*this);
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  const float* view = CurrentViewDirection();
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  // Outside the Smart method the stroke's vertex factor already holds the
  // facing fade; it is applied once.
  const bool factorHoldsFade = QTV_CullingManager::Get().GetEffectiveMethod() != QTV_CULL_SMART ||
                               UsesVertexFactorInSmartMode();
  // The fade is multiplied in here only under the Smart method without the vertex factor.
  // Subtracting leaves it out, so that vertices facing away can be deselected at full rate.
  const bool fadeVertices = fade.enabled && SelectionMode != kSubtract && !factorHoldsFade;
  const QTV_VertexMap3D& vertexNormals = mesh->GetVertexNormals();
  const int32_t vertexCount = mesh->GetVertexCount();

  float* weights = hot.EditVertexWeights();
  const AL::PointArray& vertices = AL::Vertices();
  const int32_t n = vertices.Count();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = vertices[i].index;
    if (v < 0 || v >= vertexCount) continue;
    float x = f * vertices[i].weight;
    if (fadeVertices) {
      // The facing is judged by the normal of the symmetry partner, not of the vertex itself.
      // Without a partner that has a normal the weight stays unfaded.
      const int32_t partner = symmetry.GetPartnerVertex(v);
      if (partner >= 0 && partner < vertexNormals.GetCount()) x *= fade.ComputeFadeFactor(view, vertexNormals[partner]);
    }
    weights[v] = CombineWeight(weights[v], x, s);
  }

  // Polygon weights are painted only in engine selection mode 1; in the other modes the vertex
  // pass is the whole job.
  if (QTV_GetEngineSelectionMode() != 1) return;
  const QTV_VertexMap3D& polygonNormals = mesh->GetPolygonNormals();
  const AL::PointArray& polygons = AL::Polygons();
  const int32_t polygonCount = mesh->GetPolygonCount();
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  const bool haveOctree = octree.IsBuilt();
  for (int32_t i = 0; i < polygons.Count(); ++i) {
    const int32_t g = polygons[i].index;
    if (g < 0 || g >= polygonCount) continue;
    float x = f * polygons[i].weight;
    if (fade.enabled) {
      const int32_t partner = symmetry.GetPartnerPolygon(g);
      if (partner >= 0 && partner < polygonNormals.GetCount()) x *= fade.ComputeFadeFactor(view, polygonNormals[partner]);
    }
    hot.SetPolygonSelection(g, CombineWeight(hot.GetPolygonSelection(g), x, s));
    // Clears kListCurrent from the polygon's leaf up to the root, since each ancestor also covers
    // this polygon. Clearing the leaf alone would leave the parents marked as current.
    if (haveOctree)
      for (QTV_OctreeMeshContainer::Node* node = octree.GetPolygonLeaf(g); node; node = node->parent)
        node->flags &= ~QTV_OctreeMeshContainer::Node::kListCurrent;
  }
}

QTV_EraserSelectionBrush_v4::QTV_EraserSelectionBrush_v4() { QTV_InitCatalogueTool(this, 902, "SelectionEraser"); }

// Replaces the base choice entirely: no key is looked at and no selection is cleared at the press.
void QTV_EraserSelectionBrush_v4::ChooseStrokeMode() { SetSelectionMode(kSubtract); }

// ---------------------------------------------------------------------------
// Touch-up

QTV_TouchupSelectionBrush_v4::QTV_TouchupSelectionBrush_v4() {
  QTV_InitCatalogueTool(this, 1292, "SelectionTouchup");
}

// The literal name is tried first, so the -1 entries never reach the text table. Type 4 gives
// "Normalize", while type 0 looks up text 114.
const char* QTV_TouchupSelectionBrush_v4::GetTypeLabel(int32_t type) {
  if (type < 0 || type >= eTouchupTypeCount) return "ERROR";
  return kLiteralTypes[type] ? kLiteralTypes[type] : QTV_UITextTable::GetText(kTypeLabels[type]);
}

// Types with a literal name have no separate help and show the name again.
const char* QTV_TouchupSelectionBrush_v4::GetTypeHelp(int32_t type) {
  if (type < 0 || type >= eTouchupTypeCount) return "";
  return kLiteralTypes[type] ? kLiteralTypes[type] : QTV_UITextTable::GetText(kTypeHelps[type]);
}

// Being static, the handler finds its tool through the event: the object id leads to the parameter
// row, and the row's owner must be a touch-up brush. If either step fails it returns false and
// leaves the event alone.
bool QTV_TouchupSelectionBrush_v4::OnTypeListEvent(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* tool = row ? dynamic_cast<QTV_TouchupSelectionBrush_v4*>(row->owner) : nullptr;
  if (!tool) return false;
  return QTV_ServeTypeListRequest(event, tool->Type, eTouchupTypeCount, &GetTypeLabel, &GetTypeHelp);
}

void QTV_TouchupSelectionBrush_v4::AddToolParameters() {
  QTV_Brush_V4::AddToolParameters();
  QTV_Parameter* cutoff = AddSliderParameter("Low Cutoff", "Low Cutoff", &LowCutoff, 0.0f, 0.99f);
  // Sets the state for the Type at the time the rows are built. IsParameterDisabled makes the same
  // test for later changes of Type, so a rule that starts to use the cutoff must be added in both
  // places.
  cutoff->enabled = Type == eTouchupHarden || Type == eTouchupSharp || Type == eTouchupArtifacts;
  AddChoiceParameter(QTV_UITextTable::GetText(684), QTV_UITextTable::GetText(685), &OnTypeListEvent, false);
}

bool QTV_TouchupSelectionBrush_v4::IsParameterDisabled(QTV_Parameter* row) {
  // The row is recognised by the address of the field it edits, not by its label.
  if (row && row->value == &LowCutoff)
    return !(Type == eTouchupHarden || Type == eTouchupSharp || Type == eTouchupArtifacts);
  return QTV_Brush_V4::IsParameterDisabled(row);
}

void QTV_TouchupSelectionBrush_v4::AfterMouseUp() {
  QTV_Brush_V4::AfterMouseUp();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  // Goes over every object in the queue, not just those the stroke touched. Normals left behind
  // would be taken for valid by the next stroke as long as the element counts still match.
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (!mesh) continue;
    mesh->RemoveCustomProperty(kArtifactsVertexNormalsProperty);
    mesh->RemoveCustomProperty(kArtifactsPolygonNormalsProperty);
  }
}

// Yields the base-shape normals, computed on the first iteration that needs them and read back
// from the mesh properties after that. Both pointers refer to arrays owned by the mesh and must
// not be freed or used after AfterMouseUp has removed the properties.
bool QTV_TouchupSelectionBrush_v4::PrepareArtifactNormals(QTV_Mesh* mesh, const float*& vertexNormals,
                                                          const float*& polygonNormals) {
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  auto read = [&]() {
    int32_t nv = -1, np = -1;
    vertexNormals = mesh->GetCustomPropertyFloatArray(kArtifactsVertexNormalsProperty, &nv);
    polygonNormals = mesh->GetCustomPropertyFloatArray(kArtifactsPolygonNormalsProperty, &np);
    // Each array must hold exactly three floats per element. Arrays of another length are treated
    // as missing and computed anew.
    return vertexNormals && polygonNormals && nv == 3 * vertices && np == 3 * polygons;
  };
  if (read()) return true;
  // Must start as null, because QTV_ComputeBaseNormals calls delete[] on whatever the pointers
  // hold.
  float* vn = nullptr;
  float* pn = nullptr;
  QTV_ComputeBaseNormals(mesh, vn, pn);
  // Brings the displayed shape and its normals up to date again after the base shape was put in
  // for a moment. The Artifacts rule compares these current normals with the stored ones.
  mesh->ResolveMorphs(true);
  mesh->CalculateNormals(false);
  // The properties own QTV_Malloc'ed arrays.
  auto stored = [](const float* from, int32_t count) {
    // At least one float is allocated, so an empty mesh still gets a pointer that is not null;
    // null then means that the allocation failed.
    float* to = static_cast<float*>(QTV_Malloc(sizeof(float) * static_cast<size_t>(count > 0 ? count : 1)));
    if (to && count > 0) std::memcpy(to, from, sizeof(float) * static_cast<size_t>(count));
    return to;
  };
  float* storedVertices = stored(vn, 3 * vertices);
  float* storedPolygons = stored(pn, 3 * polygons);
  delete[] vn;
  delete[] pn;
  if (storedVertices) mesh->SetCustomPropertyFloatArray(kArtifactsVertexNormalsProperty, storedVertices, 3 * vertices);
  if (storedPolygons) mesh->SetCustomPropertyFloatArray(kArtifactsPolygonNormalsProperty, storedPolygons, 3 * polygons);
  // Reading again sets the two output pointers and returns false if either array could not be
  // stored.
  return read();
}

// Fills targets_ with one value per list entry, in list order, and writes no weight. Soften, Grow
// and Shrink read neighbours that may be listed too, so writing at once would let early entries
// affect later ones. A false result means that targets_ must not be used. Indices are not checked
// here; ApplyToMesh does that beforehand.
bool QTV_TouchupSelectionBrush_v4::ComputeTargets(QTV_Mesh* mesh) {
  const AL::PointArray& entries = AL::Vertices();
  const int32_t n = entries.Count();
  const int32_t vertexCount = mesh->GetVertexCount();
  const float* weights = mesh->GetHotSelectionContainer().GetVertexWeights().GetData();
  targets_.resize(static_cast<size_t>(n));
  float* t = targets_.data();
  switch (Type) {
    case eTouchupSoften:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = entries[i].index;
        float sum = 0.0f;
        int32_t count = 0;
        ForEachCornerAround(mesh, weights, v, [&](float w) {
          sum += w;
          ++count;
        });
        // Corners count once per polygon, so near neighbours weigh more. In a grid of quads, an
        // inner vertex sees 16 corners: itself four times, four edge neighbours twice each and
        // four diagonal ones once. With weight 1 among zeros its target is 4 / 16 = 0.25.
        t[i] = count > 0 ? sum / static_cast<float>(count) : weights[v];
      }
      return true;
    case eTouchupHarden:
      // The comparison is strict: a weight equal to LowCutoff goes to 0.
      for (int32_t i = 0; i < n; ++i) t[i] = weights[entries[i].index] > LowCutoff ? 1.0f : 0.0f;
      return true;
    case eTouchupGrow:
    case eTouchupShrink: {
      const bool grow = Type == eTouchupGrow;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = entries[i].index;
        // Starting from the vertex's own weight means that Grow never lowers a weight and Shrink
        // never raises one. It also covers a vertex without polygons.
        float m = weights[v];
        ForEachCornerAround(mesh, weights, v, [&](float w) { m = grow ? std::fmax(m, w) : std::fmin(m, w); });
        t[i] = m;
      }
      return true;
    }
    case eTouchupNormalize: {
      // The largest weight is sought among the listed vertices, not the whole mesh. Weights 0.2
      // and 0.4 get the targets 0.5 and 1. If all are almost 0 the rule stops, which avoids
      // dividing by a tiny number.
      float m = 0.0f;
      for (int32_t i = 0; i < n; ++i) m = std::fmax(m, weights[entries[i].index]);
      if (m < kSelectionEpsilon) return false;
      for (int32_t i = 0; i < n; ++i) t[i] = weights[entries[i].index] / m;
      return true;
    }
    case eTouchupOpenVertices:
    case eTouchupOpenTextureSeams: {
      const uint32_t flag = Type == eTouchupOpenVertices ? eVertexFlag_OpenEdge : eVertexFlag_TextureSeam;
      const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
      const int32_t flagged = flags.GetVertexFlagCount();
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = entries[i].index;
        // A flagged vertex gets the target 1 and any other keeps its weight. Vertices past the end
        // of the flag array count as not flagged.
        const float a = v < flagged && flags.IsVertexFlagSet(v, flag) ? 1.0f : 0.0f;
        t[i] = Clamp01(weights[v] + a);
      }
      return true;
    }
    case eTouchupSharp: {
      const QTV_VertexMap3D& vn = mesh->GetVertexNormals();
      const QTV_VertexMap3D& pn = mesh->GetPolygonNormals();
      const QTV_BucketTable& table = mesh->GetVertexPolygons();
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = entries[i].index;
        // The smallest dot product belongs to the polygon normal that leans furthest from the
        // vertex normal. Starting at 1, an angle of 0, adds nothing for a vertex without usable
        // polygons.
        float m = 1.0f;
        if (v < vn.GetCount() && v < table.GetRowCount()) {
          const float* a = vn[v];
          const int32_t* row = table.GetRow(v);
          for (int32_t j = 1; j <= row[0]; ++j) {
            if (row[j] < 0 || row[j] >= pn.GetCount()) continue;
            const float* b = pn[row[j]];
            m = std::fmin(m, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
          }
        }
        // Rounding can push the dot product of two unit normals slightly past 1, where acos has no
        // result, hence the clamp.
        const double angle = std::acos(std::clamp(static_cast<double>(m), -1.0, 1.0));
        // Scales the angle so that 90 degrees gives 1. With a cutoff of 0.5, an angle of 67.5
        // degrees gives c = 0.75 and d = 0.25 / 0.5 = 0.5, and 45 degrees or less adds nothing.
        const float c = Clamp01(static_cast<float>(2.0 * angle / 3.141592653589793));
        const float d = c < LowCutoff ? 0.0f : (c - LowCutoff) / (1.0f - LowCutoff);
        t[i] = Clamp01(weights[v] + d);
      }
      return true;
    }
    case eTouchupConcave:
    case eTouchupConvex: {
      QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
      // Discards the container's earlier results first, so the values read below are not those of
      // an older shape.
      concave.InvalidateAll();
      const float sign = Type == eTouchupConcave ? 1.0f : -1.0f;
      // The sign picks one side: a value of -0.3 gives Convex a target of 0.3 and Concave 0.
      // Unlike Sharp, the present weight is not added, so the brush can also lower a selection.
      for (int32_t i = 0; i < n; ++i) t[i] = Clamp01(sign * concave.GetConcavity(entries[i].index));
      return true;
    }
    case eTouchupArtifacts: {
      const float* vertexNormals = nullptr;
      const float* polygonNormals = nullptr;
      if (!PrepareArtifactNormals(mesh, vertexNormals, polygonNormals)) return false;
      // Keeps the divisor 1 - LowCutoff below from coming close to 0.
      if (LowCutoff > 0.999f) return false;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = entries[i].index;
        const float e = QTV_GetNormalDeviationChange(mesh, v, vertexNormals, polygonNormals);
        const float d = e < LowCutoff ? 0.0f : (e - LowCutoff) / (1.0f - LowCutoff);
        t[i] = Clamp01(weights[v] + d);
      }
      return true;
    }
    default:
      (void)vertexCount;
      // Random has no target and is finished in ApplyToMesh, so what arrives here is a Type
      // outside the list, which leaves the weights as they are.
      return false;
  }
}

// Entry i uses target i, so the list must not change between ComputeTargets and this call.
// Example: a weight of 0.2 with target 1, s = 0.5 and entry weight 0.5 moves to 0.2 + 0.8 * 0.25 =
// 0.4.
void QTV_TouchupSelectionBrush_v4::BlendEntries(QTV_Mesh* mesh, float s) {
  float* weights = mesh->GetHotSelectionContainer().EditVertexWeights();
  const AL::PointArray& entries = AL::Vertices();
  const float* t = targets_.data();
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const int32_t v = entries[i].index;
    const float cur = weights[v];
    weights[v] = cur + (t[i] - cur) * s * entries[i].weight;
  }
}

void QTV_TouchupSelectionBrush_v4::ApplyToMesh(QTV_Mesh* mesh) {
  if (SelectionMode == kSubtract) {
    QTV_BasicSelectionBrush_v4::ApplyToMesh(mesh);
    return;
  }
  const AL::PointArray& entries = AL::Vertices();
  const int32_t vertexCount = mesh->GetVertexCount();
  // One index out of range rejects the whole list before anything is written, because the code
  // below uses the indices unchecked.
  for (int32_t i = 0; i < entries.Count(); ++i)
    if (entries[i].index < 0 || entries[i].index >= vertexCount) return;  // not this mesh's list
  const float s = GetEffectiveStrength();
  if (Type == eTouchupRandom) {
    float* weights = mesh->GetHotSelectionContainer().EditVertexWeights();
    for (int32_t i = 0; i < entries.Count(); ++i) {
      const int32_t v = entries[i].index;
      // Maps the draw to a range around 0. Multiplying u by its own size keeps the sign and makes
      // small changes more common: a draw of 500 gives u = -0.5 and a step of -0.25 before the
      // weight and strength. Writing in place is fine, as no neighbour is read.
      const float u = static_cast<float>(QTV_RandomInt(2000)) / 1000.0f - 1.0f;
      weights[v] = Clamp01(weights[v] + u * std::fabs(u) * entries[i].weight * s);
    }
    return;
  }
  if (ComputeTargets(mesh)) BlendEntries(mesh, s);
}
