// What subsystems below its library ask of the object manager (model library): the scene objects.
// The library's QTV_ObjectManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;
class QTV_BaseClassA;
class QTV_Object;
class QTV_TopTreeGroup;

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

  // ---- Utilities ----
  // The number of objects that pass the filters (highlighted ones; only the
  // current one; only those whose mesh has a selected vertex); `name` gets
  // the name of the last one counted. Neutral: 0.
  virtual int32_t CountObjects(bool /*onlyHighlighted*/, bool /*onlyCurrent*/, bool /*onlyWithSelection*/,
                               QTV_String* /*name*/) {
    return 0;
  }

  // ---- Engine ----
  // A new mesh for an object, registered with the symmetry manager (an
  // object reads its "mesh" block into it); null: the caller makes a plain mesh.
  virtual QTV_Mesh* CreateMesh(QTV_Object* /*object*/) { return nullptr; }
  // Removes and deletes every scene object (the scene reset).
  virtual void RemoveAllObjects() {}
  // Frees the corner-pool blocks that no polygon uses (the last steps of the exit).
  virtual void CompactPolygonCornerPools() {}
  // Appends the eleven top tree groups, in panel order, to the emptied list.
  virtual void CollectTopTreeGroups(QTV_List<QTV_TopTreeGroup*>& /*groups*/) {}
  // The first group of the list whose tree holds the item (members included); null when none.
  virtual QTV_TopTreeGroup* FindTopTreeGroup(const QTV_List<QTV_TopTreeGroup*>& /*groups*/,
                                             QTV_BaseClassA* /*item*/) {
    return nullptr;
  }
};
