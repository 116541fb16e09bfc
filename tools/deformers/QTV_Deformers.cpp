/*
 * Runs a deformer's drag from press to release. The press checks the morph union and the
 * selection, snapshots the camera, sets the rigidness blend and finds a reference point. A motion
 * takes the last step's displacement back out of the displayed positions; the affected vertices
 * are then listed, their displacements written into the mesh's scratch map, and the map applied
 * and relaxed. The release adds the map to the current morph's deltas. The scratch map ties these
 * steps together: it has to match what the positions took, or the next motion and the commit would
 * disagree with the display.
 */
#include "deformers/QTV_Deformers.h"
#include "deformers/QTV_DeformerDetail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "stencil/QTV_StrokeStencil.h"
#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "chisels/QTV_ChiselSettings.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "strokes/QTV_AffectedList.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_ThreadCruncher.h"
#include "viewports/QTV_SurfacePointPicking.h"

using QTV_DeformerDetail::CarryPoint;
using QTV_DeformerDetail::ChoiceOwner;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr const char* kInitNormals = "DEFORMER_InitNormals";

const char* Text(int number) { return QTV_UITextTable::GetText(number); }


// The same with the perspective division (a fourth coordinate near 0 is not divided).
void ProjectPoint(const float m[16], const float p[3], float out[3]) {
  // The matrix is column-major, so w comes from elements 3, 7, 11 and 15, with p's own fourth
  // coordinate taken as 1.
  const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  CarryPoint(m, p, out);
  if (std::fabs(w) > kEpsilon && w != 1.0f)
    for (int i = 0; i < 3; ++i) out[i] /= w;
}

// out = a b, both column-major.
void Multiply(const float a[16], const float b[16], float out[16]) { MultiplyMatrices(b, a, out); }

// When InvertMatrix reports failure the identity takes the inverse's place, so later projections
// still work with defined numbers.
void Invert(const float m[16], float out[16]) {
  if (!InvertMatrix(m, out)) SetIdentityMatrix(out);
}

// The mesh's deformation buffer, three floats per vertex, resized here when the vertex count has
// changed. Callers treat a null result as having no storage and leave the mesh alone.
float* ScratchMap(QTV_Mesh* mesh) {
  QTV_VertexMap3D& map = mesh->GetMorphContainer().GetDeformationBuffer();
  if (map.GetCount() != mesh->GetVertexCount()) map.SetCount(mesh->GetVertexCount(), false, true);
  return map.GetData();
}

void ZeroScratchMap(QTV_Mesh* mesh) {
  float* map = ScratchMap(mesh);
  if (map) std::memset(map, 0, sizeof(float) * 3 * static_cast<size_t>(mesh->GetVertexCount()));
}

// The factor between map and displayed positions. Without a current morph it is 0, so a step then
// leaves the positions where they are.
float CurrentMorphStrength(QTV_Mesh* mesh) {
  QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
  return morph ? morph->Strength : 0.0f;
}

// The axes a displacement keeps: 0 for each locked axis when the current
// tool has the lock switches, 1 otherwise. Read once per step.
struct AxisLocks {
  float keep[3] = {1.0f, 1.0f, 1.0f};
  bool any = false;
  explicit AxisLocks(QTV_Tool* self) {
    QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
    QTV_Tool* current = tools.GetCurrentTool();
    // With no current tool the deformer's own flag decides. A tool without the flag ignores the
    // switches even when they are on.
    if (!(current ? current : self)->HasFlag(QTV_Tool::kAxisLocks)) return;
    for (int32_t axis = 0; axis < 3; ++axis)
      if (*tools.LockSwitch(axis)) {
        keep[axis] = 0.0f;
        any = true;
      }
  }
  void Apply(float out[3]) const {
    if (!any) return;
    for (int k = 0; k < 3; ++k)
      if (keep[k] == 0.0f) out[k] = 0.0f;
  }
};

// Used at the press to warn that the drag will have no effect, because AxisLocks would zero all
// three components.
bool AllLocksOn() {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  return *tools.LockSwitch(0) && *tools.LockSwitch(1) && *tools.LockSwitch(2);
}

bool IsVertexShown(QTV_Mesh* mesh, int32_t v) {
  return !mesh->GetFlagsContainer().IsVertexFlagSet(v, eVertexFlag_Hidden | eVertexFlag_Locked);
}

// The displayed box grown by p (kept in locals by the caller: stores into
// the mesh's record at every vertex cannot be held in registers).
void GrowMeshBounds(float minimum[3], float maximum[3], const float* p) {
  // The box can only grow here; a vertex moving inwards leaves it as large as it was.
  for (int i = 0; i < 3; ++i) {
    minimum[i] = std::min(minimum[i], p[i]);
    maximum[i] = std::max(maximum[i], p[i]);
  }
}


}  // namespace

// ---------------------------------------------------------------------------
// Per-vertex formulas

void QTV_BulgeDisplacement(const float normal[3], float weight, float amount, float out[3]) {
  // The normal is used at the length it comes with: a unit normal, weight 0.5 and amount 2 move
  // the vertex by 1.
  const float k = weight * amount;
  for (int i = 0; i < 3; ++i) out[i] = normal[i] * k;
}

void QTV_MoveDisplacement(const float offset[3], float weight, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = weight * offset[i];
}

void QTV_RotateDisplacement(const float tableA[100][16], const float tableB[100][16], const float p[3], float weight,
                            float out[3]) {
  // The weight selects how far the vertex turns by interpolating in the tables; it does not scale
  // the finished displacement. A partly selected vertex so follows the rotation itself instead of
  // a straight line towards its end. The clamp keeps the table position within 0 to 1.
  const float g = std::clamp(weight, 0.0f, 1.0f);
  float a[16], b[16], m[16], q[3];
  InterpolateRotationMatrixSteps(tableA, a, g);
  InterpolateRotationMatrixSteps(tableB, b, g);
  // The product b a applies the rotation from tableA first and the one from tableB second;
  // swapping them would change the result.
  Multiply(b, a, m);
  CarryPoint(m, p, q);
  for (int i = 0; i < 3; ++i) out[i] = q[i] - p[i];
}

// Scales along the axes of a rotated frame centred on the reference: into the frame, times the
// factors, and back. Without rotation, with factors (2, 1, 1), the reference at the origin and p =
// (3, 0, 0), the scaled point is (6, 0, 0), so weight 0.5 gives a displacement of (1.5, 0, 0).
void QTV_ScaleDisplacement(const float rotation[16], const float inverseRotation[16], const float factors[3],
                           const float reference[3], const float p[3], float weight, float out[3]) {
  float d[3] = {p[0] - reference[0], p[1] - reference[1], p[2] - reference[2]}, v[3];
  CarryPoint(rotation, d, v);
  for (int i = 0; i < 3; ++i) v[i] *= factors[i];
  CarryPoint(inverseRotation, v, d);
  for (int i = 0; i < 3; ++i) out[i] = (d[i] + reference[i] - p[i]) * weight;
}

void QTV_FlattenDisplacement(const float reference[3], const float normal[3], const float p[3], float amount,
                             float weight, float out[3]) {
  // With a unit normal the bracket is the signed distance from p to the plane through the
  // reference. A point 2 above a plane facing up, with amount 0.5 and weight 1, gets e = -1 and
  // goes half way down; amount times weight of 1 lands it on the plane.
  const float e = ((reference[0] - p[0]) * normal[0] + (reference[1] - p[1]) * normal[1] +
                   (reference[2] - p[2]) * normal[2]) *
                  amount * weight;
  for (int i = 0; i < 3; ++i) out[i] = e * normal[i];
}

void QTV_UnmorphDisplacement(const float delta[3], float amount, float weight, float out[3]) {
  // Amount 0.25 at weight 0.5 gives c = -0.125, an eighth of the delta removed. A negative amount
  // makes c positive and adds to the delta, with no upper limit here.
  float c = -amount * weight;
  if (!(c > -1.0f)) c = -1.0f;  // never more than the whole delta, also for NaN
  for (int i = 0; i < 3; ++i) out[i] = c * delta[i];
}

// Splits the rigidness between three curves, two at a time, with shares that add up to 1.
// Rigidness 0 is pure peak, 0.25 half peak and half linear, 0.5 pure linear, 0.75 half linear and
// half flat, and 1 pure flat. The share a branch does not set keeps the struct's default.
QTV_RigidnessBlend QTV_MakeRigidnessBlend(float rigidness, float maximumSelection) {
  QTV_RigidnessBlend blend;
  const double r = rigidness;
  if (r < 0.5) {
    blend.peak = static_cast<float>(1.0 - 2.0 * r);
    blend.linear = static_cast<float>(2.0 * r);
  } else {
    blend.linear = static_cast<float>(2.0 - 2.0 * r);
    blend.flat = static_cast<float>(2.0 * r - 1.0);
  }
  blend.maximum = maximumSelection;
  return blend;
}

float QTV_RigidnessFactor(const QTV_RigidnessBlend& blend, float s) {
  const double ds = s;
  // Vertices within 0.01 of the maximum count as the peak, so small differences in painted
  // selection do not drop them from it.
  const float peak = ds > static_cast<double>(blend.maximum) - 0.01 ? blend.maximum : 0.0f;
  const float flat = ds > 0.01 ? 1.0f : 0.0f;
  return blend.peak * peak + blend.linear * s + blend.flat * flat;
}

float QTV_HintDigitsForPixel(float pixelLength) {
  constexpr float kMostDigits = 6.0f;
  // Written as a negated comparison so that NaN also takes this exit, along with zero and negative
  // lengths.
  if (!(pixelLength > 0.0f) || !std::isfinite(pixelLength)) return kMostDigits;
  // Smaller pixels give more digits: 0.005 has log10 of about -2.3, truncated to -2, which gives
  // 3. A length of 250 gives -1, raised to 0 by the clamp.
  const float digits = 1.0f - std::trunc(std::log10(pixelLength));
  return std::clamp(digits, 0.0f, kMostDigits);
}

// The chunk's range counts floats, not vertices. The restrict qualifiers require that target and
// source do not overlap.
int VertexMapSubtract_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* job = static_cast<QTV_VertexMapSubtractJob*>(chunk->data);
  float* __restrict a = job->target;
  const float* __restrict b = job->source;
  for (int32_t i = chunk->first; i < chunk->end; ++i) a[i] -= b[i];
  return 0;
}

int VertexMapSubtractWithWeight_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* job = static_cast<QTV_VertexMapSubtractJob*>(chunk->data);
  float* __restrict a = job->target;
  const float* __restrict b = job->source;
  const float w = job->weight;
  for (int32_t i = chunk->first; i < chunk->end; ++i) a[i] -= w * b[i];
  return 0;
}

void QTV_SubtractVertexMap(float* target, const float* source, int32_t count, float weight) {
  if (!target || !source || count < 1) return;
  // The job lives on this stack frame, so the chunks have to be finished with it by the time
  // QTV_ThreadCrunch returns.
  QTV_VertexMapSubtractJob job{target, source, weight};
  // A weight of 1 within float precision takes the loop without the multiplication.
  if (std::fabs(weight - 1.0f) <= kEpsilon)
    QTV_ThreadCrunch(count, &VertexMapSubtract_ThreadFunc, &job, "VertexMapSubtract_ThreadFunc", 100);
  else
    QTV_ThreadCrunch(count, &VertexMapSubtractWithWeight_ThreadFunc, &job, "VertexMapSubtractWithWeight_ThreadFunc",
                     100);
}

// ---------------------------------------------------------------------------
// The deformer

QTV_Deformer::QTV_Deformer() {
  SetFlag(kSymmetry, true);
  SetFlag(kAxisLocks, true);
  iconTexture = QTV_GL_FindTexture("Deformer");
  SetUnwarpMode(1);
  // Gives the camera matrices defined values until the first press fills them through
  // SnapshotCamera.
  for (float* m : {viewMatrix, projectionMatrix, projectionViewMatrix, inverseViewMatrix, inverseProjectionMatrix,
                   inverseProjectionViewMatrix, cameraRotation, inverseCameraRotation})
    SetIdentityMatrix(m);
}

bool QTV_Deformer::IsSnapToClosestVertexOn() {
  // The deformer's own permission comes first, so the engine-wide switch has no effect on a tool
  // that does not allow snapping. Without an engine, snapping is off.
  if (!AllowsSnapToClosestVertex()) return false;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->snapToClosestVertex;
}

// Getter, setter and slider row go through RigidnessValue, so they stay on the same storage
// whichever pointer it hands out.
float QTV_Deformer::GetRigidness() { return *RigidnessValue(); }

float* QTV_Deformer::RigidnessValue() { return QTV_SharedRigidnessValue(); }

void QTV_Deformer::SetRigidness(float value) { *RigidnessValue() = value; }

// ---- Rows ----

void QTV_Deformer::AddToolParameters() {
  AddSliderParameter(Text(112), Text(113), StrengthValue(), 0.01f, 10.0f);
  AddSliderParameter(Text(1323), Text(1324), RigidnessValue(), 0.0f, 1.0f);
  // UsesPostUnwarp also decides in ApplyScratchMap whether the relaxation runs, so the slider is
  // not offered where it would do nothing.
  if (HasPostUnwarpRow() && UsesPostUnwarp()) AddSliderParameter(Text(1978), Text(1979), PostUnwarpValue(), 0.0f, 1.0f);
}

void QTV_Deformer::AddDepthParameters() {
  if (!ShowsDepthRows()) return;
  AddSeparator();
  AddChoiceParameter(Text(144), Text(145), &QTV_Deformer::DepthModeCallback, false);
  QTV_Parameter* depth = AddSliderParameter(Text(146), Text(147), &Depth, 0.0f, 1.0f);
  // The Depth slider matters in mode 4, Variable, where ComputeDepthReference reads it; in the
  // other modes it is shown disabled.
  if (depth) depth->enabled = depthMode == 4;
}

// Answers the choice row's questions by event ID: the label of an index, the current mode, a new
// mode, and the number of modes. The label order must match the mode numbers tested in
// ComputeDepthReference.
bool QTV_Deformer::DepthModeCallback(QTVEvent& event) {
  static const char* const kLabels[] = {"Center", "Surface", "Closest", "Farthest", "Variable"};
  QTV_Deformer* deformer = ChoiceOwner<QTV_Deformer>(event);
  if (!deformer) return false;
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL: {
      const int32_t i = event.GetIntValue();
      event.AddStringParameter(i >= 0 && i < 5 ? kLabels[i] : "ERROR", 0);
      return true;
    }
    case QTV_CHOICE_CURRENT: event.SetIntValue(deformer->depthMode); return true;
    case QTV_CHOICE_SET:
      deformer->depthMode = event.GetIntValue();
      // The Depth slider's enabled state is set when the rows are built, so the page has to be
      // rebuilt after a mode change.
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT: event.SetIntValue(5); return true;
    default: return false;
  }
}

// ---- Hints ----

void QTV_Deformer::ShowDeformHint(QTV_Mesh* mesh, const char* label, float blend, float* values, int32_t count,
                                  float fineDigits, float coarseDigits) {
  const float t = std::clamp(blend, 0.0f, 1.0f);
  // The number of digits moves from coarse to fine with the blend: fine 3, coarse 1 and blend 0.5
  // give 2.
  const float g = (1.0f - t) * coarseDigits + t * fineDigits;
  // Decimals beyond what a float holds are not shown; the power stays representable.
  const float f = std::clamp(std::round(g), 0.0f, 9.0f);
  const float k = std::round(std::pow(10.0f, f));
  // Rounds the caller's array in place, before the count check below. With two digits k is 100, so
  // 0.1234 becomes 0.12.
  for (int32_t i = 0; i < count && values; ++i) values[i] = std::round(values[i] * k) / k;
  if (count < 1 || count > 3) return;

  // The label goes in as an argument, never as part of the format.
  const int decimals = std::max(static_cast<int>(f) - 2, 0);
  // The values are printed times 100, which uses up two of the digits: f = 3 leaves one decimal.
  // The percent sign goes in as a character, so the result is itself a format such as %.1f.
  const QTV_String number = QTV_String::Format("%c.%df", '%', decimals);
  std::string format("%s = {");
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) format += ", ";
    format += number.c_str();
  }
  format += "}";
  const float v0 = values[0] * 100.0f;
  const float v1 = count > 1 ? values[1] * 100.0f : 0.0f;
  const float v2 = count > 2 ? values[2] * 100.0f : 0.0f;
  // Three numbers are passed whatever the count; the format has a place for count of them, and
  // printf-style formatting ignores the surplus.
  PrintToolHint(mesh, format.c_str(), label ? label : "", v0, v1, v2);
}

void QTV_Deformer::PrintToolHint(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  // The cast chooses the overload that takes a mesh, since a bare nullptr would also fit a const
  // char pointer.
  PrintToolHint(static_cast<QTV_Mesh*>(nullptr), format, QTV_PRINTF_ARGS);
}

// The mesh argument is not used: the names come from the deformable objects. One object is shown
// with its morph and object name; any other number, including none, shows a morph name and the
// count.
void QTV_Deformer::PrintToolHint(QTV_Mesh*, const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  const QTV_String text = QTV_String::Format(format ? format : "", QTV_PRINTF_ARGS);
  std::string morphName = Text(447);
  std::string objectName = Text(448);
  int32_t count = 0;
  bool differs = false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Morph* morph = object->GetMesh()->GetMorphContainer().GetCurrentMorph();
    const std::string name = morph ? morph->GetName() : std::string();
    if (count++ == 0) {
      morphName = name;
      objectName = object->GetName();
    } else if (!differs && StrCmpNoCase(name.c_str(), morphName.c_str()) != 0) {
      // Morph names that differ, ignoring case, are replaced by one common text. The flag then
      // stops further comparisons, because morphName no longer holds a morph's name.
      morphName = Text(672);
      differs = true;
    }
  }
  if (count == 1)
    QTV_OS::PrintHint(Text(949), morphName.c_str(), objectName.c_str(), text);
  else
    QTV_OS::PrintHint(Text(1171), morphName.c_str(), count, text);
}

// Drops zero IDs and those that no longer lead to a morph, keeping the order of the rest. The list
// is written back only when something was dropped.
void QTV_Deformer::GetLiveMorphIDs(QTV_List<uint32_t>& ids) {
  if (ids.empty()) return;
  QTV_List<uint32_t> live;
  for (uint32_t id : QTV_List<uint32_t>(ids))
    if (id != 0 && dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(id))) live.push_back(id);
  if (live.size() != ids.size()) ids = live;
}

// ---- Objects of a drag ----

std::vector<QTV_Object*> QTV_Deformer::CollectDeformableObjects() {
  std::vector<QTV_Object*> result;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return result;
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  // Besides collecting, this selects the current morph on the meshes it visits, so the test below
  // sees an up-to-date morph. Objects without a mesh, without a current morph or with a read-only
  // one are left out.
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    if (morphs) morphs->SelectCurrentMorphOnMesh(mesh);
    QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
    if (morph && !morph->IsReadOnly()) result.push_back(object);
  }
  return result;
}

// Saves the vertex normals as they are now in a property on the mesh, so later steps of a drag can
// use directions that do not change with the surface. The property's count is in vertices, though
// the array holds three floats for each.
void QTV_Deformer::StoreInitNormals(QTV_Object* object) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return;
  const int32_t vertices = mesh->GetVertexCount();
  int32_t count = 0;
  float* array = mesh->GetCustomPropertyFloatArray(kInitNormals, &count);
  if (!array || count != vertices) {
    // A fresh array of the mesh's size; the property takes it over.
    array = static_cast<float*>(QTV_Malloc(sizeof(float) * 3 * static_cast<size_t>(std::max(vertices, 1))));
    if (!array) return;
  }
  const float* normals = mesh->GetVertexNormals().GetData();
  // With too few normals the array is filled with zeros, so a displacement along or across a
  // stored normal comes out as zero instead of reading past the end.
  if (normals && mesh->GetVertexNormals().GetCount() >= vertices)
    std::memcpy(array, normals, sizeof(float) * 3 * static_cast<size_t>(vertices));
  else
    std::memset(array, 0, sizeof(float) * 3 * static_cast<size_t>(vertices));
  mesh->SetCustomPropertyFloatArray(kInitNormals, array, vertices);
}

void QTV_Deformer::FetchInitNormals(QTV_Object* object) {
  // Cleared first, so that a failure leaves null and not the array of the object handled before.
  TempInitNormals = nullptr;
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return;
  int32_t count = 0;
  float* array = mesh->GetCustomPropertyFloatArray(kInitNormals, &count);
  // A missing array, or one of another size after the vertex count changed, is stored again from
  // the normals of this moment, which may already differ from those at the press.
  if (!array || count != mesh->GetVertexCount()) {
    StoreInitNormals(object);
    array = mesh->GetCustomPropertyFloatArray(kInitNormals, &count);
  }
  if (!array || count != mesh->GetVertexCount()) {
    QTV_OS::PrintWarningNoRepeat("TempInitNormals is NULL");
    return;
  }
  TempInitNormals = array;
}

void QTV_Deformer::SelectUnionMorphsAsCurrent() {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!morphs) return;
  QTV_SafePtr<QTV_MorphUnion> current = morphs->GetCurrentMorphUnion();
  QTV_MorphUnion* morphUnion = current;
  if (!morphUnion) return;
  // The member list is pruned before it is walked, and the walk uses a copy. When two members
  // belong to the same mesh, the later one ends up as its current morph.
  morphUnion->ApplyStrengthToMorphs();
  GetLiveMorphIDs(morphUnion->members);
  for (uint32_t id : QTV_List<uint32_t>(morphUnion->members)) {
    auto* morph = dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(id));
    if (!morph) continue;
    QTV_Mesh* mesh = QTV_MeshFromID(morph->owningMeshID);
    if (mesh) mesh->GetMorphContainer().SetCurrentMorph(morph);
  }
}

// ---- Rigidness ----

void QTV_Deformer::SetupRigidness() {
  // One maximum is taken over the objects together. With rigidness 0, a mesh selected up to 0.5
  // therefore gets no weight when another reaches 1.0, since the peak lies on the other mesh.
  float maximum = 0.0f;
  for (QTV_Object* object : CollectDeformableObjects())
    maximum = std::max(maximum, object->GetMesh()->GetHotSelectionContainer().GetMaxVertexSelection());
  rigidness = QTV_MakeRigidnessBlend(GetRigidness(), maximum);
}

// Builds the affected list with a weight per entry. Without partners it walks the driving vertices
// and lists each one's mirror with the same weight. With partners every selected vertex is
// considered, but its weight comes from its partner's selection, so both sides still match.
bool QTV_Deformer::PrepareRigidness(QTV_Mesh* mesh, bool includePartners) {
  QTV_AffectedList::Begin(mesh);
  // Which vertices are listed already: a byte per vertex, kept between steps.
  // The bytes the last step set are exactly its entries (the apply marks
  // only listed ones): only those are cleared, unless they are so many that
  // clearing every byte at once is cheaper.
  const size_t vertexCount = static_cast<size_t>(mesh->GetVertexCount());
  // Two meshes with equal vertex counts can share the array in turn, because gathered_ still names
  // the bytes that the previous mesh set.
  if (listed_.size() != vertexCount) {
    listed_.assign(vertexCount, 0);
  } else if (gathered_.size() >= vertexCount / 8) {
    std::fill(listed_.begin(), listed_.end(), uint8_t{0});
  } else {
    for (const QTV_AffectedList::AffectedPoint& entry : gathered_) listed_[static_cast<size_t>(entry.index)] = 0;
  }
  gathered_.clear();
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t selected = selection.GetSelectedVertexCount();
  for (int32_t i = 0; i < selected; ++i) {
    const int32_t c = selection.GetSelectedVertex(i);
    int32_t d = c;
    if (includePartners) {
      d = symmetry.GetPartnerVertex(c);
    } else if (symmetry.GetPartnerVertex(c) != c) {
      continue;
    }
    const float w = QTV_RigidnessFactor(rigidness, selection.GetVertexSelection(d));
    // A hidden or locked vertex is dropped together with its mirror, because the mirror is added
    // further down in the same pass.
    if (!IsVertexShown(mesh, c)) continue;
    const int32_t mirror = symmetry.GetReversePartnerVertex(c);
    // Each byte is set only once its entry is kept, so the bytes set are
    // always those of the gathered entries.
    if (!listed_[c]) {
      gathered_.push_back({c, w});
      listed_[c] = 1;
    }
    if (mirror != c && mirror >= 0 && !listed_[mirror]) {
      gathered_.push_back({mirror, w});
      listed_[mirror] = 1;
    }
  }
  QTV_AffectedList::AddVertices(gathered_.data(), static_cast<int32_t>(gathered_.size()));
  OnAffectedListBuilt(mesh);
  return true;
}

// ---- The per-vertex step ----

void QTV_Deformer::DeformSelectedVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3],
                                          const float reference[3], const float direction[3], bool includePartners,
                                          bool zeroOnPlane) {
  // The order matters: the list supplies the vertices and weights, the map takes their
  // displacements, and the apply moves the positions by the map.
  if (!PrepareRigidness(mesh, includePartners)) return;
  DeformAffectedVertices(mesh, viewport, drag, reference, direction, includePartners, zeroOnPlane);
  ApplyScratchMap(mesh);
}

void QTV_Deformer::DeformAffectedVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3],
                                          const float reference[3], const float direction[3], bool includePartners,
                                          bool zeroOnPlane) {
  // BeforeDeformVertices works on this copy, so a change to the reference reaches DeformVertex but
  // not the caller's point.
  float local[3] = {reference[0], reference[1], reference[2]};
  BeforeDeformVertices(local, viewport, drag);
  const bool sym = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh);
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
  float* map = ScratchMap(mesh);
  if (!map) return;
  const AxisLocks locks(this);
  // A concavity cache that is off clears every mark before its next use.
  const bool concavityCached = mesh->GetConcaveContainer().IsEnabled();
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t count = list.Count();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = list[i].index;
    if (!IsVertexEnabled(mesh, v)) continue;
    // Mirrored vertices are passed over because ApplyScratchMapToPositions writes their map
    // entries from the driving side.
    if (!includePartners && symmetry.GetPartnerVertex(v) != v) continue;
    float* out = map + 3 * static_cast<size_t>(v);
    DeformVertex(mesh, viewport, v, drag, list[i].weight, local, direction, out);
    if (concavityCached) mesh->GetConcaveContainer().InvalidateVertex(v);
    // A vertex on the symmetry plane loses its movement across the plane. Otherwise it would leave
    // the plane and the two halves would no longer meet there.
    if (sym && zeroOnPlane && mesh->GetFlagsContainer().IsVertexFlagSet(v, eVertexFlag_OnSymmetryPlane))
      out[axis] = 0.0f;
    // The locks come last, so they hold whatever DeformVertex wrote.
    locks.Apply(out);
  }
}

// Fills the map for the whole mesh at weight 1, without the affected list, the enabled test or the
// symmetry handling. It does not move the positions; that is left to the caller.
void QTV_Deformer::DeformAllVertices(QTV_Mesh* mesh, QTV_Viewport* viewport, const float drag[3],
                                     const float reference[3], const float direction[3]) {
  float* map = ScratchMap(mesh);
  if (!map) return;
  const AxisLocks locks(this);
  const bool concavityCached = mesh->GetConcaveContainer().IsEnabled();
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
    float* out = map + 3 * static_cast<size_t>(v);
    DeformVertex(mesh, viewport, v, drag, 1.0f, reference, direction, out);
    if (concavityCached) mesh->GetConcaveContainer().InvalidateVertex(v);
    locks.Apply(out);
  }
}

void QTV_Deformer::ApplyScratchMapToPositions(QTV_Mesh* mesh) {
  float* map = ScratchMap(mesh);
  float* positions = mesh->GetDisplayedPositions().GetData();
  if (!map || !positions) return;
  // The positions take the map times the morph strength, while the map itself stays unscaled, as
  // the deltas need it. OnMotion relies on the same strength to take the step back.
  const float s = CurrentMorphStrength(mesh);
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
  QTV_MeshBounds& bounds = mesh->GetBounds();
  float lo[3], hi[3];
  std::copy(bounds.displayedMinimum, bounds.displayedMinimum + 3, lo);
  std::copy(bounds.displayedMaximum, bounds.displayedMaximum + 3, hi);
  // Which entries reached the positions (2), when the list of this step is
  // known. Only listed vertices are marked: the check below reads entries
  // only, and a byte left set on a vertex not listed would keep it out of
  // the next step's list.
  const bool tracked = listed_.size() == static_cast<size_t>(mesh->GetVertexCount());
  const int32_t selected = selection.GetSelectedVertexCount();
  for (int32_t i = 0; i < selected; ++i) {
    const int32_t v = selection.GetSelectedVertex(i);
    // A mirrored vertex is moved along with its driving vertex below; handling it here as well
    // would move it twice.
    if (symmetry.GetPartnerVertex(v) != v) continue;
    float* p = positions + 3 * static_cast<size_t>(v);
    const float* m = map + 3 * static_cast<size_t>(v);
    for (int k = 0; k < 3; ++k) p[k] += s * m[k];
    GrowMeshBounds(lo, hi, p);
    if (tracked) listed_[v] = listed_[v] != 0 ? 2 : 0;
    const int32_t mirror = symmetry.GetReversePartnerVertex(v);
    if (mirror == v || mirror < 0) continue;
    float* mm = map + 3 * static_cast<size_t>(mirror);
    float* mp = positions + 3 * static_cast<size_t>(mirror);
    // The mirror's map entry is overwritten, not just its position, so undo and commit cover it
    // too. With axis 0, (1, 2, 3) becomes (-1, 2, 3), and at strength 0.5 the mirror moves by
    // (-0.5, 1, 1.5).
    for (int k = 0; k < 3; ++k) mm[k] = k == axis ? -m[k] : m[k];
    for (int k = 0; k < 3; ++k) mp[k] += s * mm[k];
    GrowMeshBounds(lo, hi, mp);
    if (tracked) listed_[mirror] = listed_[mirror] != 0 ? 2 : 0;
  }
  std::copy(lo, lo + 3, bounds.displayedMinimum);
  std::copy(hi, hi + 3, bounds.displayedMaximum);
  // An entry the positions did not take (a mirrored-side vertex whose driving
  // vertex is not selected) must not reach the deltas at the release either.
  if (!tracked) return;
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const int32_t v = list[i].index;
    // Without this the next motion would subtract a displacement that the positions had not
    // received.
    if (listed_[v] != 2) std::fill(map + 3 * static_cast<size_t>(v), map + 3 * static_cast<size_t>(v) + 3, 0.0f);
  }
}

// Moves the positions first, because the relaxation works on the deformed shape. It keeps its
// changes in the positions and adds them to the scratch map as well, so the next motion removes
// them and the release commits them.
void QTV_Deformer::ApplyScratchMap(QTV_Mesh* mesh) {
  ApplyScratchMapToPositions(mesh);
  if (UsesPostUnwarp()) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    ApplyPostUnwarp(mesh, ScratchMap(mesh), dragAmount, up, true);
  }
  mesh->FinishDeformation();
}

// Adds the finished drag to the morph's deltas and empties the map. The map is cleared even when
// there is no morph to take it, so calling this twice does not add the drag twice.
void QTV_Deformer::CommitScratchMap(QTV_Mesh* mesh) {
  float* map = ScratchMap(mesh);
  if (!map) return;
  float* deltas = mesh->GetMorphContainer().GetCurrentMorph() ? mesh->GetCurrentDeltas() : nullptr;
  const int32_t vertices = mesh->GetVertexCount();
  if (deltas) {
    const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
    // The map is in scene space and the deltas are in mesh space. For a mesh scaled by 2 without
    // rotation, a scene displacement of 2 becomes a delta of 1.
    if (UsesMeshTransform() && !transform.scaleRotationIsIdentity) {
      // The exact inverse of the scale-rotation: R^T S'.
      const float* m = transform.inverseRotationScale;
      for (int32_t i = 0; i < vertices; ++i) {
        const float* s = map + 3 * static_cast<size_t>(i);
        float* d = deltas + 3 * static_cast<size_t>(i);
        d[0] += m[0] * s[0] + m[4] * s[1] + m[8] * s[2];
        d[1] += m[1] * s[0] + m[5] * s[1] + m[9] * s[2];
        d[2] += m[2] * s[0] + m[6] * s[1] + m[10] * s[2];
      }
    } else {
      for (int32_t i = 0; i < 3 * vertices; ++i) deltas[i] += map[i];
    }
    mesh->GetMorphContainer().GetCurrentMorph()->MarkChanged();
  }
  ZeroScratchMap(mesh);
}

// ---- Camera and reference point ----

void QTV_Deformer::SnapshotCamera(QTV_Viewport* viewport) {
  // Taken at the press, so the projections during the drag refer to one fixed camera. The matrices
  // filled here are read by the reference point, the snapping and the pixel length, so this has to
  // run before them.
  QTV_ViewportCamera camera;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  viewports.GetViewportCamera(viewport, camera);
  std::memcpy(viewMatrix, camera.view, sizeof(viewMatrix));
  std::memcpy(projectionMatrix, camera.projection, sizeof(projectionMatrix));
  std::memcpy(cameraRotation, camera.rotation, sizeof(cameraRotation));
  // For a pure rotation the transpose is the inverse, so no general inversion is needed.
  TransposeMatrix(inverseCameraRotation, cameraRotation);
  // The view matrix is applied to a point first, then the projection.
  Multiply(projectionMatrix, viewMatrix, projectionViewMatrix);
  Invert(viewMatrix, inverseViewMatrix);
  Invert(projectionMatrix, inverseProjectionMatrix);
  Invert(projectionViewMatrix, inverseProjectionViewMatrix);
  farClip = camera.farClip;
  QTV_ViewportInfo info;
  // A failed query or an empty viewport gives width 1, which keeps the division in PixelLength
  // defined.
  viewportWidth = viewports.GetViewportInfo(viewport, info) && info.width > 0 ? info.width : 1;
}

void QTV_Deformer::ViewAxis(int32_t axis, float out[3]) const {
  // An axis outside 0 to 2 leaves this vector zero.
  const float unit[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
  CarryPoint(inverseCameraRotation, unit, out);
}

float QTV_Deformer::PixelLength() const {
  float a0[3], a1[3];
  // Device x runs from -1 to 1, so one pixel is 2 / width: 0.002 for a viewport 1000 pixels wide.
  // The scene distance between the two carried points is the result.
  const float origin[3] = {0.0f, 0.0f, 0.0f}, step[3] = {2.0f / static_cast<float>(viewportWidth), 0.0f, 0.0f};
  CarryPoint(inverseProjectionViewMatrix, origin, a0);
  CarryPoint(inverseProjectionViewMatrix, step, a1);
  return std::sqrt((a1[0] - a0[0]) * (a1[0] - a0[0]) + (a1[1] - a0[1]) * (a1[1] - a0[1]) +
                   (a1[2] - a0[2]) * (a1[2] - a0[2]));
}

// Walks the selection once for everything a reference point can need: the weighted centroid and
// its depth, the average normal, the boxes in scene and view space, and the depth range. The
// members are reset first, so an empty selection leaves zeros in them.
void QTV_Deformer::GatherSelection(float centroid[3], float& centreDepth) {
  std::fill(selectionBox, selectionBox + 6, 0.0f);
  std::fill(viewSelectionBox, viewSelectionBox + 6, 0.0f);
  std::fill(averageNormal, averageNormal + 3, 0.0f);
  closestDepth_ = farthestDepth_ = 0.0f;
  double sum[3] = {0.0, 0.0, 0.0};
  double weights = 0.0;
  float deviceBox[6] = {};
  bool boxed = false;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // This takes the selected vertices of the queued objects whether or not they have a morph to
  // edit, unlike CollectDeformableObjects.
  for (QTV_RootClassQueue<QTV_Object*> queue = objects ? objects->GetObjectQueue(1) : QTV_RootClassQueue<QTV_Object*>();
       !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
    const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    const float* positions = mesh->GetDisplayedPositions().GetData();
    const float* normals = mesh->GetVertexNormals().GetData();
    const bool haveNormals = normals && mesh->GetVertexNormals().GetCount() == mesh->GetVertexCount();
    for (int32_t i = 0; i < selection.GetSelectedVertexCount(); ++i) {
      const int32_t v = selection.GetSelectedVertex(i);
      // Counting the driving side alone keeps the centroid on that side; with both halves included
      // it would be drawn to the symmetry plane.
      if (!IsVertexShown(mesh, v) || symmetry.GetPartnerVertex(v) != v) continue;
      const float w = selection.GetVertexSelection(v);
      const float* p = positions + 3 * static_cast<size_t>(v);
      for (int k = 0; k < 3; ++k) {
        sum[k] += static_cast<double>(w) * p[k];
        if (haveNormals) averageNormal[k] += w * normals[3 * static_cast<size_t>(v) + k];
      }
      weights += w;
      // Weakly selected vertices still pull on the centroid according to their weight, but they do
      // not widen the boxes or the depth range.
      if (w > 0.0499f) {
        float d[3];
        ProjectPoint(projectionViewMatrix, p, d);
        // The first vertex sets the boxes and the depths outright; starting from the zeros above
        // would stretch them to the origin.
        if (!boxed) {
          for (int k = 0; k < 3; ++k) {
            selectionBox[k] = selectionBox[k + 3] = p[k];
            deviceBox[k] = deviceBox[k + 3] = d[k];
          }
          closestDepth_ = farthestDepth_ = d[2];
          boxed = true;
        } else {
          for (int k = 0; k < 3; ++k) {
            selectionBox[k] = std::min(selectionBox[k], p[k]);
            selectionBox[k + 3] = std::max(selectionBox[k + 3], p[k]);
            deviceBox[k] = std::min(deviceBox[k], d[k]);
            deviceBox[k + 3] = std::max(deviceBox[k + 3], d[k]);
          }
          closestDepth_ = std::min(closestDepth_, d[2]);
          farthestDepth_ = std::max(farthestDepth_, d[2]);
        }
      }
    }
  }
  QTV_NormalizeApprox(averageNormal);
  if (boxed) {
    // The view-space box comes from carrying the two extreme corners of the device box back, not
    // from transforming the vertices one by one.
    ProjectPoint(inverseProjectionMatrix, deviceBox, viewSelectionBox);
    ProjectPoint(inverseProjectionMatrix, deviceBox + 3, viewSelectionBox + 3);
  }
  // A vertex at x = 0 with weight 1 and one at x = 4 with weight 0.25 give 1 / 1.25 = 0.8. With
  // next to no weight the sum, itself near zero, is used undivided.
  for (int k = 0; k < 3; ++k)
    centroid[k] = static_cast<float>(weights > kEpsilon ? sum[k] / weights : sum[k]);
  float device[3];
  ProjectPoint(projectionViewMatrix, centroid, device);
  centreDepth = device[2];
}

// Going to device space and back returns the centroid, apart from rounding, when the matrix can be
// inverted. The call also refreshes the boxes, depths and average normal.
void QTV_Deformer::ComputeCentroidReference(QTV_Viewport*, float out[3]) {
  float centroid[3], depth = 0.0f, device[3];
  GatherSelection(centroid, depth);
  ProjectPoint(projectionViewMatrix, centroid, device);
  ProjectPoint(inverseProjectionViewMatrix, device, out);
}

// Keeps the screen position x, y and looks for a depth to go with it; the pair is then carried
// back into the scene. Deformers without the depth option use the depth of the selection's centre.
void QTV_Deformer::ComputeDepthReference(QTV_Viewport* viewport, float x, float y, float out[3]) {
  float centroid[3], centre = 0.0f;
  GatherSelection(centroid, centre);
  float depth = centre;
  if (UsesDepthOption()) {
    bool stop = false;
    if (IsSnapToClosestVertexOn() || depthMode == 1) {
      float hit[3];
      if (PickSurfaceDepth(viewport, x, y, hit)) {
        depth = hit[2];
      } else if (depthMode == 1) {
        // A press that misses the surface in Surface mode falls back to the centre depth set
        // above.
        stop = true;
      }
    }
    if (!stop) {
      switch (depthMode) {
        case 0: depth = centre; break;
        case 2: depth = closestDepth_; break;
        case 3: depth = farthestDepth_; break;
        case 4:
          // Depth runs from the farthest point through the centre to the closest: 0 is farthest,
          // 0.25 half way to the centre, 0.5 the centre, 0.75 half way on to the closest, and 1
          // the closest.
          if (Depth < 0.5f) {
            depth = (1.0f - 2.0f * Depth) * farthestDepth_ + 2.0f * Depth * centre;
          } else {
            const float u = 2.0f * (Depth - 0.5f);
            depth = (1.0f - u) * centre + u * closestDepth_;
          }
          break;
        default: break;  // Surface: the hit depth
      }
    }
  }
  const float device[3] = {x, y, depth};
  ProjectPoint(inverseProjectionViewMatrix, device, out);
}

bool QTV_Deformer::PickSurfaceDepth(QTV_Viewport* viewport, float x, float y, float device[3]) {
  float hit[3];
  if (!GetClickedOnPoint(hit, viewport, x, y, IsSnapToClosestVertexOn())) return false;
  ProjectPoint(projectionViewMatrix, hit, device);
  return true;
}

bool QTV_Deformer::SnapPressPoint(QTV_Viewport* viewport, float x, float y) {
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  // A press beside the surface is no failure: it returns true and the press point stays where it
  // was.
  if (!QTV_ViewportManagerInterface::Get().PickSurfacePoint(viewport, x, y, &mesh, &polygon)) return true;
  if (!mesh) return false;
  QTV_Object* owner = mesh->GetUtilitiesContainer().GetObject();
  // From here on the object's own mesh is used, the one the drag works on. The vertex found is
  // checked against that mesh's count before its position is read.
  if (owner && owner->GetMesh()) mesh = owner->GetMesh();
  // The visible corner of the picked polygon nearest to the press on the screen.
  int32_t vertex = -1, other = -1;
  float screenA[3], screenB[3];
  GetClosestEdgeOrVertexFromViewport(mesh, viewport, polygon, x, y, &vertex, &other, screenA, screenB, true, false);
  if (vertex < 0 || vertex >= mesh->GetVertexCount()) return true;
  float d[3];
  ProjectPoint(projectionViewMatrix, mesh->GetDisplayedPositions()[vertex], d);
  // Moving the press point onto the vertex makes the reference point and the drag distance start
  // there and not at the cursor.
  pressX = d[0];
  pressY = d[1];
  return true;
}

// ---- The drag ----

bool QTV_Deformer::RefusePress() {
  // Returns true when the press must be refused. The union's morphs are made current before the
  // objects are collected, because the collection looks at the current morph of each mesh.
  if (!QTV_PrepareCurrentMorphOrAsk()) return true;
  SelectUnionMorphsAsCurrent();
  const std::vector<QTV_Object*> deformable = CollectDeformableObjects();
  for (QTV_Object* object : deformable) DropDisplayListsAroundSelection(object->GetMesh());
  // Stored now, before the first step moves a vertex, so the whole drag can refer to the
  // undeformed surface.
  if (keepsInitNormals)
    for (QTV_Object* object : deformable) StoreInitNormals(object);
  return false;
}

// Deletes the cached display lists of the octree nodes that contain a polygon touching the
// selection, from the leaf up to the root. A list left in place would go on drawing the old shape.
void QTV_Deformer::DropDisplayListsAroundSelection(QTV_Mesh* mesh) {
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  if (!octree.IsBuilt()) return;
  // Marks left from an earlier press would end the climb below too early, so they are cleared
  // first.
  QTV_OctreeMeshContainer::ClearNodeMarks(octree.GetRootNode());
  mesh->NewMarkPass(eCFlag_Channel_User01);
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  for (int32_t i = 0; i < selection.GetSelectedVertexCount(); ++i) {
    const int32_t v = selection.GetSelectedVertex(i);
    if (v < 0 || v >= vertexPolygons.GetRowCount()) continue;
    const int32_t* row = vertexPolygons.GetRow(v);
    // The first number of a row is its length; the polygons follow from index 1.
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t polygon = row[k];
      if (mesh->IsPolygonHiddenOrLocked(polygon) || mesh->IsPolygonMarked(eCFlag_Channel_User01, polygon)) continue;
      mesh->MarkPolygon(eCFlag_Channel_User01, polygon);
      // The climb stops at a marked node, because whatever marked it has already gone on through
      // its ancestors.
      for (QTV_OctreeMeshContainer::Node* node = octree.GetPolygonLeaf(polygon); node && !node->mark;
           node = node->parent) {
        node->mark = true;
        if (node->displayList) node->displayList->Delete();
      }
    }
  }
}

// Phase 1 is the release and phase 0 the press; other phases go straight to the base tool. A press
// passes a chain of checks, and dragActive is set near the end, so OnMotion ignores the drag of a
// press that was turned down.
bool QTV_Deformer::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (newPhase == 1) return Release(viewport, buttonCode, x, y);
  if (newPhase != 0) return QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y);

  dragActive = false;
  if (RefusePress()) return false;
  // Comes before snapping and the reference point, which project with these matrices.
  SnapshotCamera(viewport);
  const std::vector<QTV_Object*> deformable = CollectDeformableObjects();
  int64_t selected = 0;
  for (QTV_Object* object : deformable)
    selected += object->GetMesh()->GetHotSelectionContainer().GetSelectedVertexCount();
  if (selected == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1538));
    return false;
  }
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_SafePtr<QTV_MorphUnion> current = morphs->GetCurrentMorphUnion();
  QTV_MorphUnion* morphUnion = current;
  if (!morphUnion) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1245));
    QTV_PostEvent(eEventShowManagerPage);
    QTV_PostEvent(eEventUpdateInterfaceNow);
    return false;
  }
  // The margin below 1 lets a strength that is full apart from rounding through.
  if (morphUnion->Strength < 0.999f) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1993));
    return false;
  }
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (tools) tools->SetDeforming(true);
  pressX = x;
  pressY = y;
  if (IsSnapToClosestVertexOn() && !SnapPressPoint(viewport, x, y)) return false;

  for (QTV_Object* object : deformable) {
    QTV_Mesh* mesh = object->GetMesh();
    if (GetStrength() < kEpsilon) QTV_OS::PrintWarning(Text(1081), GetName().c_str());
    if (std::fabs(CurrentMorphStrength(mesh)) < 0.1f) {
      QTV_OS::PrintWarning("%s", Text(1080));
      continue;
    }
    if (HasFlag(kAxisLocks) && AllLocksOn()) QTV_OS::PrintWarningNoRepeat("%s", Text(796));
    ZeroScratchMap(mesh);
  }
  if (tools) tools->BeforeDeform(GetName().c_str(), false);
  // The rigidness blend is fixed here for the drag; moving the slider meanwhile does not change
  // this blend.
  SetupRigidness();
  dragActive = true;
  if (ReferencesPressPoint())
    ComputeDepthReference(viewport, pressX, pressY, referencePoint);
  else
    ComputeCentroidReference(viewport, referencePoint);
  return true;
}

bool QTV_Deformer::Release(QTV_Viewport* viewport, int32_t buttonCode, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, 1, x, y)) return false;
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetDeforming(false);
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    // The commit comes before the strength test, so a morph with a low strength still receives its
    // deltas; just the refresh of normals, octree and viewports is skipped for it.
    CommitScratchMap(mesh);
    if (std::fabs(CurrentMorphStrength(mesh)) < 0.1f) continue;
    if (keepsInitNormals) RemoveInitNormalsEverywhere();
    mesh->CalculateNormals(true);
    mesh->GetOctreeContainer().OctreeBoundsChanged();
    QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  }
  return true;
}

// Removes the stored normals from the meshes in the manager's queue, not just those of this drag.
// TempInitNormals must be fetched again before its next use.
void QTV_Deformer::RemoveInitNormalsEverywhere() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Mesh*> queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front())
    static_cast<QTV_Mesh*>(queue)->RemoveCustomProperty(kInitNormals);
}

// Puts the displayed positions back to where they were at the press, so a step starts from there
// and steps do not pile up. Derived deformers call this first and then write the new step.
bool QTV_Deformer::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y) || !dragActive) return false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    if (mesh->GetHotSelectionContainer().GetSelectedVertexCount() == 0) continue;
    float* map = ScratchMap(mesh);
    // At strength 0.5 a map entry of 2 moved its vertex by 1, and the same product is taken off
    // here. The count is in floats, three per vertex.
    QTV_SubtractVertexMap(mesh->GetDisplayedPositions().GetData(), map, 3 * mesh->GetVertexCount(),
                          CurrentMorphStrength(mesh));
    // Entries that the coming step does not write must be zero, or the apply would add the old
    // displacement again.
    ZeroScratchMap(mesh);
  }
  return true;
}

void QTV_Deformer::AfterMouseUp() {
  QTV_Tool::AfterMouseUp();
  // The drag steps only grow the displayed boxes, so the objects' bounds are brought up to date
  // once the drag has ended.
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->UpdateBoundsAfterEdit();
  QTV_ViewportManagerInterface::Get().UpdateLinkedViewports();
}
