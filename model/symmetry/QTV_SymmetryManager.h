// The symmetry manager: the switches UseSymmetry and FlipSymmetry, one
// partner calculator per mesh (keyed by the mesh's id), the test whether an
// edit on a mesh is mirrored, the mode of every mesh's symmetry container,
// and the report of vertices that are not symmetric.
//
// Everything runs on the caller's thread (the interface thread); a
// calculation starts the mesh's calculator and waits for it, so the partners
// are ready when the call returns. IsSymmetryActiveFor only reads and is also
// asked from worker threads. The model library registers the manager's
// factory (QTV_RegisterSymmetryManager).
#pragma once

#include <cstdint>
#include <map>

#include "managers/QTV_SymmetryManagerInterface.h"
#include "symmetry/QTV_SymmetryCalculator.h"

class QTV_SymmetryManager : public QTV_SymmetryManagerInterface {
 public:
  QTV_SymmetryManager() = default;
  // Deletes every calculator.
  ~QTV_SymmetryManager() override;

  // DeleteAllCalculators.
  void Initialize() override;
  // Stops every calculator and waits for it; a stopped run is not applied.
  void StopBackgroundWork() override;

  // The mesh's calculator, created and registered when missing; null without a mesh.
  QTV_SymmetryCalculator* CreateCalculator(QTV_Mesh* mesh) override;
  QTV_SymmetryCalculator* FindCalculator(QTV_Mesh* mesh);
  void RemoveCalculator(QTV_Mesh* mesh) override;
  void DeleteAllCalculators();

  // Runs the mesh's calculator (precision clamped to 3..10) and waits until
  // its result is applied.
  void CalculateSymmetry(QTV_Mesh* mesh, int32_t axis) override;
  // CalculateSymmetry along the container's axis unless the calculator is finished.
  void EnsureSymmetryCalculated(QTV_Mesh* mesh) override;
  void InvalidateSymmetry(QTV_Mesh* mesh) override;

  // False without a current tool, for an object whose SymmetryEnabled is off,
  // and unless the tool has flag 0x10 and UseSymmetry is on.
  bool IsSymmetryActiveFor(QTV_Mesh* mesh) override;
  // Mode 0 when not active; otherwise partners calculated first, then mode 1
  // (FlipSymmetry) or 2.
  void ApplySymmetryMode(QTV_Mesh* mesh) override;
  void ApplySymmetryModeToAll() override;
  // Stale partners when `invalidate`, selection lists, vertex weights and
  // culling reset, then ApplySymmetryMode.
  void RefreshMeshSymmetry(QTV_Mesh* mesh, bool invalidate) override;
  // The full-surface change, then RefreshMeshSymmetry for every object's mesh.
  void OnSymmetrySettingsChanged(bool invalidate) override;
  // Calculates every object's partners and warns (text 432) about the
  // vertices whose partner is not at the mirrored place.
  void ReportAsymmetricVertices() override;

 private:
  std::map<uint32_t, QTV_SymmetryCalculator*> calculators_;  // owned, by mesh id
};

// Registers the manager's factory in the symmetry slot of the registry.
void QTV_RegisterSymmetryManager();
