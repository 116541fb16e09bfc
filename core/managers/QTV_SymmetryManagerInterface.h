// The symmetry manager: mirror partners computed by background calculators.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;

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
  // Brings the mirror partners of every mesh up to date after a tool change.
  virtual void UpdateAllMeshSymmetry();
  // Whether the mesh uses symmetry now; false without a symmetry manager.
  virtual bool IsSymmetryActiveFor(QTV_Mesh* mesh);

  // ---- Objects and their meshes ----
  // The mesh became current: its mirror partners are brought up to date. Neutral: nothing.
  virtual void UpdateMeshSymmetry(QTV_Mesh* mesh);
};
