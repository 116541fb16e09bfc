/*
 * Keeps one partner calculator per mesh id and decides when a mesh's partners are recalculated
 * before its symmetry container gets a mode. A settings change runs through RefreshMeshSymmetry to
 * ApplySymmetryMode, which asks EnsureSymmetryCalculated for partners only while symmetry is
 * active. InvalidateSymmetry merely clears the calculator's finished mark, so the new run waits
 * until the partners are next needed. CalculateSymmetry starts a run without looking at that mark
 * and returns after waiting for it.
 */
#include "symmetry/QTV_SymmetryManager.h"

#include <cmath>

#include "base/QTV_Trace.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr uint32_t kToolSupportsSymmetry = 0x10;
constexpr int32_t kAsymmetricVerticesText = 432;
// Multiplied by the mesh's diagonal, so the report's tolerance grows with the model: a diagonal of
// 200 allows a distance of 0.0002.
constexpr float kAsymmetryScale = 1e-6f;

QTV_Manager* CreateSymmetryManager(QTV_Managers& registry) {
  QTV_SymmetryManager* manager = new QTV_SymmetryManager;  // the managed-object allocation: null when memory ran out
  registry.symmetryManager = manager;
  return manager;
}

// The container's precision within 3..10; a value that is not a number is the default 6.
float ClampedPrecision(float precision) {
  // Both comparisons below are false for a NaN, which would pass through the clamp unchanged;
  // hence the test comes first.
  if (std::isnan(precision)) return 6.0f;
  return precision < 3.0f ? 3.0f : (precision > 10.0f ? 10.0f : precision);
}

// Calls f(object, mesh) for every object of the scene that has a mesh, in queue order.
template <class F>
void ForEachSceneMesh(F&& f) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (QTV_Mesh* mesh = object->GetMesh()) f(object, mesh);
  }
}

}  // namespace

QTV_SymmetryManager::~QTV_SymmetryManager() { DeleteAllCalculators(); }

void QTV_SymmetryManager::Initialize() { DeleteAllCalculators(); }

// The calculators stay registered, so a later calculation finds them again instead of creating new
// ones.
void QTV_SymmetryManager::StopBackgroundWork() {
  for (auto& [id, calculator] : calculators_) calculator->RequestStop(true);
}

QTV_SymmetryCalculator* QTV_SymmetryManager::CreateCalculator(QTV_Mesh* mesh) {
  if (!mesh) return nullptr;
  if (QTV_SymmetryCalculator* existing = FindCalculator(mesh)) return existing;
  auto* calculator = new QTV_SymmetryCalculator;  // the managed-object allocation: null when memory ran out
  if (!calculator) return nullptr;
  // Only a non-null calculator enters the map, and the loops over the map rely on that when they
  // call through the pointer untested.
  calculators_[mesh->GetID()] = calculator;
  return calculator;
}

QTV_SymmetryCalculator* QTV_SymmetryManager::FindCalculator(QTV_Mesh* mesh) {
  if (!mesh) return nullptr;
  auto it = calculators_.find(mesh->GetID());
  return it == calculators_.end() ? nullptr : it->second;
}

void QTV_SymmetryManager::RemoveCalculator(QTV_Mesh* mesh) {
  if (!mesh) return;
  auto it = calculators_.find(mesh->GetID());
  if (it == calculators_.end()) return;
  QTV_SymmetryCalculator* calculator = it->second;
  // The entry goes first, so a lookup by id cannot return a calculator that is being stopped and
  // deleted.
  calculators_.erase(it);
  calculator->RequestStop(true);
  delete calculator;
}

void QTV_SymmetryManager::DeleteAllCalculators() {
  std::map<uint32_t, QTV_SymmetryCalculator*> calculators;
  // After the swap the member map is already empty, so the loop walks a private map while
  // calculators are stopped and deleted.
  calculators.swap(calculators_);
  for (auto& [id, calculator] : calculators) {
    calculator->RequestStop(true);
    delete calculator;
  }
}

void QTV_SymmetryManager::CalculateSymmetry(QTV_Mesh* mesh, int32_t axis) {
  QTV_TRACE("QTV_SymmetryManager::CalculateSymmetry", 1);
  QTV_SymmetryCalculator* calculator = CreateCalculator(mesh);
  if (!calculator) return;
  calculator->Start(mesh, axis, ClampedPrecision(mesh->GetSymmetryContainer().symmetryPrecision));
  // The worker only computes; the partners reach the mesh on the thread that waits here, through
  // the calculator's OnFinished.
  calculator->FinishWorkIfNecessary();
}

// A finished calculator is accepted without comparing axis or precision. After either of them
// changes, InvalidateSymmetry must run first or the old partners stay in use.
void QTV_SymmetryManager::EnsureSymmetryCalculated(QTV_Mesh* mesh) {
  if (!mesh) return;
  QTV_SymmetryCalculator* calculator = FindCalculator(mesh);
  if (calculator && calculator->IsFinished()) return;
  CalculateSymmetry(mesh, mesh->GetSymmetryContainer().symmetryAxis);
  if (QTV_SymmetryCalculator* done = FindCalculator(mesh)) done->FinishWorkIfNecessary();
}

void QTV_SymmetryManager::InvalidateSymmetry(QTV_Mesh* mesh) {
  // No calculator is created here: a mesh without one already counts as not calculated.
  if (QTV_SymmetryCalculator* calculator = FindCalculator(mesh)) calculator->Invalidate();
}

bool QTV_SymmetryManager::IsSymmetryActiveFor(QTV_Mesh* mesh) {
  uint32_t flags = 0;
  if (!QTV_ToolManagerInterface::Get().GetCurrentToolFlags(flags)) return false;
  // Without a mesh the answer rests on the tool and the switch alone; a mesh without an object is
  // treated as enabled.
  if (mesh) {
    const QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
    if (object && !object->SymmetryEnabled) return false;
  }
  return (flags & kToolSupportsSymmetry) != 0 && UseSymmetry;
}

void QTV_SymmetryManager::ApplySymmetryMode(QTV_Mesh* mesh) {
  if (!mesh) return;
  const bool active = IsSymmetryActiveFor(mesh);
  // The partners come before the mode, so that an active mode is not set over missing or
  // invalidated ones.
  if (active) EnsureSymmetryCalculated(mesh);
  mesh->GetSymmetryContainer().SetSymmetryMode(FlipSymmetry, !active);
}

void QTV_SymmetryManager::ApplySymmetryModeToAll() {
  ForEachSceneMesh([this](QTV_Object*, QTV_Mesh* mesh) { ApplySymmetryMode(mesh); });
}

void QTV_SymmetryManager::RefreshMeshSymmetry(QTV_Mesh* mesh, bool invalidate) {
  if (!mesh) return;
  // This must precede ApplySymmetryMode, which recalculates only when the calculator is not
  // finished.
  if (invalidate) InvalidateSymmetry(mesh);
  mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
  // Vertex factors are computed from the partner vertex, so factors cached with the earlier
  // partners or mode must not be reused. This reaches the records of all meshes, not just this
  // one.
  QTV_VertexWeightManagerInterface::Get().InvalidateAll();
  QTV_CullingManager::Get().Reset();
  ApplySymmetryMode(mesh);
}

void QTV_SymmetryManager::OnSymmetrySettingsChanged(bool invalidate) {
  QTV_TRACE("QTV_SymmetryManager::OnSymmetrySettingsChanged", 1);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  ForEachSceneMesh([this, invalidate](QTV_Object*, QTV_Mesh* mesh) { RefreshMeshSymmetry(mesh, invalidate); });
}

void QTV_SymmetryManager::ReportAsymmetricVertices() {
  QTV_TRACE("QTV_SymmetryManager::ReportAsymmetricVertices", 1);
  ForEachSceneMesh([this](QTV_Object* object, QTV_Mesh* mesh) {
    const float threshold = kAsymmetryScale * mesh->GetBounds().diagonal;
    QTV_SymmetryCalculator* calculator = FindCalculator(mesh);
    QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    // The report needs partners even while symmetry is inactive, when ApplySymmetryMode would not
    // calculate them.
    if (!calculator || !calculator->IsFinished()) CalculateSymmetry(mesh, symmetry.symmetryAxis);
    ApplySymmetryMode(mesh);
    const int32_t vertices = mesh->GetVertexCount();
    const QTV_BucketTable& rows = mesh->GetVertexPolygons();
    const QTV_VertexMap3D& positions = mesh->GetBasePositions();
    int32_t asymmetric = 0;
    for (int32_t v = 0; v < vertices && v < rows.GetRowCount(); ++v) {
      // A row starts with its polygon count, so vertices that no polygon uses are skipped, though
      // they remain in the total that the warning prints.
      if (rows.GetRow(v)[0] <= 0) continue;
      const float* p = positions[symmetry.GetPartnerVertex(v)];
      float q[3];
      symmetry.GetMirroredPosition(v, q);
      const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
      // With a diagonal of 100 the threshold is 0.0001; a partner that is off by 0.0003 in x and
      // 0.0004 in y lies 0.0005 away and is counted.
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > threshold) ++asymmetric;
    }
    if (asymmetric > 0)
      QTV_OS::PrintWarning(QTV_UITextTable::GetText(kAsymmetricVerticesText), object->GetName().c_str(), asymmetric,
                           vertices);
  });
}

void QTV_RegisterSymmetryManager() { QTV_Managers::SetFactory(QTV_Managers::eSymmetry, &CreateSymmetryManager); }
