// The subdivision manager: subdivision levels.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;
class QTV_Object;

class QTV_SubDManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SubDManagerInterface& Get() { return QTV_Managers::Get<QTV_SubDManagerInterface>(QTV_Managers::eSubD); }

  QTV_SubDManagerInterface() = default;
  ~QTV_SubDManagerInterface() override = default;

  // ---- utility tools ----
  // Whether this manager subdivides at all; the neutral default answers false,
  // and callers refuse before they change anything.
  virtual bool IsSubdivisionAvailable() { return false; }
  // Starts the subdivision of the mesh with a controller whose smoothing flag is `smooth`.
  virtual void StartSubdivision(QTV_Mesh* mesh, bool smooth);
  // Subdivides the object's mesh into a new object; with replace the source object is deleted.
  virtual void SubdivideMesh(QTV_Object* object, bool replace);
  // The same, answering the new object, or null when none was made (the
  // object's mesh has no levels). The neutral default makes none.
  virtual QTV_Object* SubdivideIntoNewObject(QTV_Object* object, bool replace) { return nullptr; }
};
