// What subsystems below its library ask of the object manager (model library): the scene objects.
// The library's QTV_ObjectManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;

class QTV_ObjectManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ObjectManagerInterface& Get() { return QTV_Managers::Get<QTV_ObjectManagerInterface>(QTV_Managers::eObject); }

  // ---- The mesh's weld container ----
  // Refreshes the mesh's object after its weld was suspended or resumed
  // (redraw, re-resolve, normals). False when the manager leaves the refresh
  // to the caller (the neutral answer); the weld container then resolves the
  // mesh's morphs and recomputes its normals itself.
  virtual bool OnMeshShapeChanged(QTV_Mesh* mesh) { return false; }
};
