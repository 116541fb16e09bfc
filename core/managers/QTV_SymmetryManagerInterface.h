// The symmetry manager: mirror partners computed by background calculators.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

#include <cstdint>

class QTV_Mesh;
class QTV_Workhorse;

class QTV_SymmetryManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SymmetryManagerInterface& Get() { return QTV_Managers::Get<QTV_SymmetryManagerInterface>(QTV_Managers::eSymmetry); }

  QTV_SymmetryManagerInterface() = default;
  ~QTV_SymmetryManagerInterface() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;

  // ---- General-operation events and the mesh's symmetry container ----
  // The symmetry settings changed; the partners are calculated again when
  // asked. Nothing by default.
  virtual void OnSymmetrySettingsChanged(bool recalculate) {}
  // Makes sure the mesh's partner tables are calculated, waiting for the
  // calculator when needed. Nothing by default.
  virtual void EnsureSymmetryCalculated(QTV_Mesh* mesh) {}

  // ---- tools ----
  // Brings the mirror partners of every mesh up to date after a tool change
  // (ApplySymmetryModeToAll).
  virtual void UpdateAllMeshSymmetry();
  // Whether the mesh uses symmetry now; false without a symmetry manager.
  virtual bool IsSymmetryActiveFor(QTV_Mesh* mesh);

  // ---- Objects and their meshes ----
  // The mesh became current: its mirror partners are brought up to date
  // (ApplySymmetryMode).
  virtual void UpdateMeshSymmetry(QTV_Mesh* mesh);

  // ---- Partner calculation per mesh ----
  // The mesh's calculator, created when missing; nothing is started. Null by default.
  virtual QTV_Workhorse* CreateCalculator(QTV_Mesh* mesh) { return nullptr; }
  // Stops and deletes the mesh's calculator. Nothing by default.
  virtual void RemoveCalculator(QTV_Mesh* mesh) {}
  // Calculates the mesh's partners along the axis and waits for the result. Nothing by default.
  virtual void CalculateSymmetry(QTV_Mesh* mesh, int32_t axis) {}
  // The mesh's partners are stale: the next request calculates them again. Nothing by default.
  virtual void InvalidateSymmetry(QTV_Mesh* mesh) {}
  // Sets the mesh's symmetry mode from the switches, the current tool and the
  // object; UpdateMeshSymmetry is the same operation. Nothing by default.
  virtual void ApplySymmetryMode(QTV_Mesh* mesh) {}
  // ApplySymmetryMode for the mesh of every object; UpdateAllMeshSymmetry is
  // the same operation. Nothing by default.
  virtual void ApplySymmetryModeToAll() {}
  // Refresh of one mesh after an import (stale partners when `invalidate`). Nothing by default.
  virtual void RefreshMeshSymmetry(QTV_Mesh* mesh, bool invalidate) {}
  // Calculates every object's partners and warns about asymmetric vertices. Nothing by default.
  virtual void ReportAsymmetricVertices() {}

  // The global switches: symmetric editing on, and its direction reversed.
  bool UseSymmetry = false;
  bool FlipSymmetry = false;
};
