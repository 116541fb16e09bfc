// The strand deformers: the wrapper's pick, rows, vertex filter and map
// binding, the strand frame, and the Curl, Widen-Narrow and Move steps.
#include "hair/QTV_HairStrandDeformers.h"

#include <algorithm>
#include <cmath>

#include "deformers/QTV_DeformerDetail.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "hair/QTV_HairRootDistances.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "stencil/QTV_StrokeStencil.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kStrandlessBelow = -0.001f;
constexpr double kDegreesPerRadian = 180.0 / 3.1415926535898;
constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};
constexpr const char* kOriginLabels[eHairOrigin_Count] = {"Clicked Point", "Root", "Tip", "Variable"};

const char* Text(int32_t id) { return QTV_UITextTable::GetText(id); }

}  // namespace

// ---------------------------------------------------------------------------
// The strand frame

void QTV_GetStrandFrame(QTV_Mesh& mesh, int32_t vertex, const float* distances, float centre[3], float direction[3],
                        QTV_StrandFrameScratch& scratch) {
  const QTV_BucketTable& neighbours = mesh.GetVertexNeighbors();
  const QTV_VertexMap3D& positions = mesh.GetDisplayedPositions();
  const int32_t rows = neighbours.GetRowCount();
  const float start = distances[vertex];
  // The tolerance: a tenth of the vertex's largest step to a neighbour.
  float step = 0.0f;
  if (vertex < rows) {
    const int32_t* row = neighbours.GetRow(vertex);
    for (int32_t k = 1; k <= row[0]; ++k) step = std::max(step, std::fabs(start - distances[row[k]]));
  }
  const float tolerance = step * 0.1f;

  // A new pass of the visited stamps.
  const size_t vertices = static_cast<size_t>(mesh.GetVertexCount());
  if (scratch.stamps.size() != vertices || scratch.pass == 0xFFFFFFFFu) {
    scratch.stamps.assign(vertices, 0u);
    scratch.pass = 0;
  }
  const uint32_t pass = ++scratch.pass;
  std::vector<uint32_t>& stamps = scratch.stamps;
  std::vector<int32_t>& stack = scratch.stack;
  double rowSum[3] = {0.0, 0.0, 0.0}, aboveSum[3] = {0.0, 0.0, 0.0}, belowSum[3] = {0.0, 0.0, 0.0};
  int32_t rowCount = 0;
  float aboveCount = 0.0f, belowCount = 0.0f;
  const QTV_MeshLookupsContainer& lookups = mesh.GetLookupsContainer();
  // Depth first over the row with an explicit stack; a vertex is marked when
  // it joins the row, so each row vertex is taken once, and every neighbour
  // outside the row counts once per row vertex it is joined to.
  stack.clear();
  stamps[vertex] = pass;
  stack.push_back(vertex);
  while (!stack.empty()) {
    const int32_t u = stack.back();
    stack.pop_back();
    const float* p = positions[u];
    for (int e = 0; e < 3; ++e) rowSum[e] += p[e];
    ++rowCount;
    if (u >= rows) continue;
    const int32_t* row = neighbours.GetRow(u);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t n = row[k];
      if (stamps[n] == pass) continue;
      if (!lookups.FindEdge(u, n, nullptr)) continue;
      const float d = distances[n] - start;
      if (std::fabs(d) < tolerance) {
        stamps[n] = pass;
        stack.push_back(n);
      } else if (d > 0.0f) {
        for (int e = 0; e < 3; ++e) aboveSum[e] += positions[n][e];
        aboveCount += 1.0f;
      } else {
        for (int e = 0; e < 3; ++e) belowSum[e] += positions[n][e];
        belowCount += 1.0f;
      }
    }
  }
  for (int e = 0; e < 3; ++e) centre[e] = static_cast<float>(rowSum[e] / rowCount);
  if (aboveCount > kEpsilon) {
    for (int e = 0; e < 3; ++e) direction[e] = static_cast<float>(aboveSum[e] / aboveCount) - centre[e];
  } else if (belowCount > kEpsilon) {
    for (int e = 0; e < 3; ++e) direction[e] = centre[e] - static_cast<float>(belowSum[e] / belowCount);
  } else {
    direction[0] = 1.0f;
    direction[1] = direction[2] = 0.0f;
    return;
  }
  QTV_NormalizeApprox(direction);
}

// ---------------------------------------------------------------------------
// The wrapper

template <class Base>
QTV_HairStrandDeformer<Base>::QTV_HairStrandDeformer() {
  SetTool(this);
}

template <class Base>
QTV_Parameter* QTV_HairStrandDeformer<Base>::AddStrandParameters() {
  this->AddSeparator("Auto-Selection");
  this->AddChoiceParameter("Selection Origin", "", &QTV_HairStrandDeformer<Base>::OnOriginParameter, false);
  if (QTV_Parameter* origin = this->AddSliderParameter("Origin", "Origin ( Variable )", &variableOrigin, 0.0f, 1.0f))
    origin->enabled = selectionOrigin == eHairOrigin_Variable;
  if (QTV_Parameter* row = this->AddSliderParameter(Text(110), Text(111), SizeValue(), 0.01f, 1.0f))
    row->refreshBrushOutline = true;
  if (QTV_Parameter* row = this->AddSliderParameter(Text(134), Text(135), HardnessValue(), 0.0f, 1.0f))
    row->refreshBrushOutline = true;
  return this->AddSliderParameter("Root Stiffness", "Root Stiffness", &rootStiffness, 0.0f, 1.0f);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::OnOriginParameter(QTVEvent& event) {
  auto* tool = QTV_DeformerDetail::ChoiceOwner<QTV_HairStrandDeformer<Base>>(event);
  if (!tool) return false;
  const int32_t i = event.GetIntValue();
  const bool known = i >= 0 && i < eHairOrigin_Count;
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL:
      event.AddStringParameter(known ? kOriginLabels[i] : "ERROR", 0);
      return true;
    case QTV_CHOICE_DESCRIPTION:
      event.AddStringParameter(known ? kOriginLabels[i] : "", 0);
      return true;
    case QTV_CHOICE_CURRENT:
      event.SetIntValue(tool->selectionOrigin);
      return true;
    case QTV_CHOICE_SET:
      tool->selectionOrigin = i;
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT:
      event.SetIntValue(eHairOrigin_Count);
      return true;
    default:
      return false;
  }
}

template <class Base>
void QTV_HairStrandDeformer<Base>::AddToolParameters() {
  Base::AddToolParameters();
  AddStrandParameters();
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (button == 0 && phase == 0) PickAtWithMirrors(viewport, x, y);
  return Base::OnMouse(viewport, button, phase, x, y);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::IsVertexEnabled(QTV_Mesh* mesh, int32_t vertex) {
  if (!Base::IsVertexEnabled(mesh, vertex)) return false;
  if (rootDistances.Count() == 0 || vertex < 0 || vertex >= rootDistances.Count()) return false;
  // A value that is not a number passes.
  return !(rootDistances[vertex] < kStrandlessBelow);
}

template <class Base>
float QTV_HairStrandDeformer<Base>::GetUnwarpWeight(float weight) {
  return std::pow(weight, 0.5f);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::PrepareRigidness(QTV_Mesh* mesh, bool includePartners) {
  if (!Base::PrepareRigidness(mesh, includePartners)) return false;
  if (mesh && GetRootDistanceMap(rootDistances, *mesh, true)) return true;
  rootDistances.WrapExternalData(nullptr, 0);
  return false;
}

template <class Base>
void QTV_HairStrandDeformer<Base>::Pick(QTV_Viewport*, QTV_Object* object, int32_t polygon) {
  if (QTV_OS::IsAltPressed() && QTV_OS::IsShiftPressed()) return;
  PickElement(object, polygon);
  WeightStrandByRootDistance(object, polygon);
}

template <class Base>
void QTV_HairStrandDeformer<Base>::GetStrandFrame(QTV_Mesh* mesh, int32_t vertex, float centre[3],
                                                  float direction[3]) {
  QTV_GetStrandFrame(*mesh, vertex, rootDistances.Data(), centre, direction, frameScratch_);
}

template class QTV_HairStrandDeformer<QTV_Bulge>;
template class QTV_HairStrandDeformer<QTV_Deformer>;
template class QTV_HairStrandDeformer<QTV_Deformer_Wave>;
template class QTV_HairStrandDeformer<QTV_MoveInPlane>;
template class QTV_HairStrandDeformer<QTV_Rotate>;
template class QTV_HairStrandDeformer<QTV_TouchupDeformer>;

// ---------------------------------------------------------------------------
// The tools

QTV_HairStrandMove::QTV_HairStrandMove() {
  QTV_InitCatalogueToolFixed(this, "Strand Move",
                             "Strand Move\n-Moves the hair on a per strand basis\n- Hold ALT when clicking to add "
                             "additional strands",
                             "hairMove");
}

void QTV_HairStrandMove::DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3],
                                      float weight, const float reference[3], const float direction[3],
                                      float out[3]) {
  QTV_MoveInPlane::DeformVertex(mesh, viewport, vertex, drag, weight, reference, direction, out);
  const float o = std::clamp((origin - 0.95f) * 20.0f, 0.0f, 1.0f);
  const float d = vertex >= 0 && vertex < rootDistances.Count() ? rootDistances[vertex] : 0.0f;
  const float r = std::clamp((d - 0.95f) * 20.0f, 0.0f, 1.0f);
  const float p = std::clamp(*PostUnwarpValue(), 0.0f, 1.0f);
  const float boost = 1.0f + 0.25f * p * o * r;
  for (int e = 0; e < 3; ++e) out[e] *= boost;
}

QTV_HairStrandRotate::QTV_HairStrandRotate() {
  QTV_InitCatalogueToolFixed(this, "Strand Rotate",
                             "Strand Rotate\n-Rotates the hair on a per strand basis\n- Hold ALT when clicking to add "
                             "additional strands",
                             "hairRotate");
}

QTV_HairStrandCurl::QTV_HairStrandCurl() {
  QTV_InitCatalogueToolFixed(this, "Strand Curl", "Strand Curl", "hairCurl");
  selectionOrigin = eHairOrigin_Tip;
  size = 1.0f;
  hardness = 0.0f;
  SetFlag(kDragsAnyViewport, true);
}

bool QTV_HairStrandCurl::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    float angleX = 0.0f, angleY = 0.0f;
    ComputeDragRotation(viewport, x - pressX, y - pressY, angleX, angleY, nullptr);
    float amount[3] = {static_cast<float>(angleX * kDegreesPerRadian), static_cast<float>(angleY * kDegreesPerRadian),
                       0.0f};
    ShowDeformHint(mesh, "Curl Amount", GetStrength(), amount, 1, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, amount, kZero, kZero, false, true);
  }
  return true;
}

void QTV_HairStrandCurl::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  if (phase == 0) DrawDirectionGuides(viewport, x, y);
}

void QTV_HairStrandCurl::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                      float weight, const float*, const float*, float out[3]) {
  const float angle = weight * drag[0];
  float centre[3], axis[3];
  GetStrandFrame(mesh, vertex, centre, axis);
  float m[16];
  QTV_MakeRotationAboutPoint(m, angle, axis, centre);
  const float* p = mesh->GetDisplayedPositions()[vertex];
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] - p[r];
  if (std::isnan(out[0]) || std::isnan(out[1]) || std::isnan(out[2])) out[0] = out[1] = out[2] = 0.0f;
}

namespace {
// The smoothing options of the strand touch-up tools.
void SetStrandSmoothing(QTV_TouchupDeformer& tool) {
  tool.preventShrinking = false;
  tool.preventSpreading = false;
  tool.reduceOpenEdgeShrinking = true;
}
}  // namespace

QTV_HairStrandStraightener::QTV_HairStrandStraightener() {
  QTV_InitCatalogueToolFixed(this, "Strand Straightener",
                             "Strand Straightener\n-Straightener the hair on a per strand basis\n-Similar to a flatten "
                             "deformer, with special considerations for hair strands.\n- Hold ALT when clicking to "
                             "add additional strands",
                             "hairStraightener");
  touchupType = kFlatten;
  SetStrandSmoothing(*this);
}

void QTV_HairStrandStraightener::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddStrandParameters();
}

QTV_HairStrandRestore::QTV_HairStrandRestore() {
  QTV_InitCatalogueToolFixed(this, "Strand Restore",
                             "Strand Restore\n-Removes the current morph deformations from the hair strand\n-Similar "
                             "to a unmorph deformer, with special considerations for hair strands.\n- Hold ALT when "
                             "clicking to add additional strands",
                             "hairRestore");
  touchupType = kSmooth;
  size = 1.0f;
  hardness = 1.0f;
  SetStrandSmoothing(*this);
}

void QTV_HairStrandRestore::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddStrandParameters();
}

QTV_HairStrandCurler::QTV_HairStrandCurler() {
  QTV_InitCatalogueToolFixed(this, "Strand Waver",
                             "Strand Waver\n-Adds waves to the hair on a per strand basis\n- Hold ALT when clicking "
                             "to add additional strands",
                             "hairWaver");
}

QTV_HairStrandWidenNarrow::QTV_HairStrandWidenNarrow() {
  QTV_InitCatalogueToolFixed(this, "Strand Widen-Narrow", "Strand Widen-Narrow", "hairWiden");
  SetFlag(kDragsAnyViewport, true);
}

bool QTV_HairStrandWidenNarrow::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    const float drag = ComputeDragAmount(viewport, pressX, pressY, x, y, false, true);
    float amount[3] = {std::max(-1.0f, GetStrength() * drag), 0.0f, 0.0f};
    ShowDeformHint(mesh, "Amount", GetStrength(), amount, 1, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, amount, kZero, kZero, false, true);
  }
  return true;
}

void QTV_HairStrandWidenNarrow::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                             float weight, const float*, const float*, float out[3]) {
  const float a = weight * drag[0];
  float centre[3], axis[3];
  GetStrandFrame(mesh, vertex, centre, axis);
  const float* p = mesh->GetDisplayedPositions()[vertex];
  for (int e = 0; e < 3; ++e) out[e] = (p[e] - centre[e]) * a;
}

QTV_HairStrandVolumize::QTV_HairStrandVolumize() {
  QTV_InitCatalogueToolFixed(this, "Strand Volumizer",
                             "Strand Volumizer\n-Adds volume to hair on a per strand basis\n- Hold ALT when clicking "
                             "to add additional strands",
                             "hairVolumizer");
}
