// The subdivision manager: builds a stack of subdivision levels on a mesh
// (level 0 the mesh fanned into quads, each further level one step of the one
// below, until the polygon budget "TargetMaxSubDPolygonCount" is reached) and
// turns the top level into a new scene object with the source's groups,
// materials, map bindings and display-group memberships, beside the source or
// in its place. The levels hang on the mesh as the pointer properties
// "SUBD_LEVEL_%d" with the top index in "ActualMaxSubD"; the manager keeps no
// state. Interface thread only.
#pragma once

#include <cstdint>

#include "managers/QTV_SubDManagerInterface.h"

class QTV_SubDController;
class QTV_SubDMesh;

class QTV_SubDManager : public QTV_SubDManagerInterface {
 public:
  QTV_SubDManager() = default;
  ~QTV_SubDManager() override = default;

  bool IsSubdivisionAvailable() override { return true; }
  // Builds the levels with a controller whose smoothing flag is `smooth`.
  void StartSubdivision(QTV_Mesh* mesh, bool smooth) override;
  // Builds the levels of a mesh that has none; a mesh that already has level
  // 0 keeps its levels. Without texture vertices: the warning "UV mapping is
  // necessary for this feature to function." and no level.
  void StartSubdivision(QTV_Mesh* mesh, QTV_SubDController& controller);
  // Builds level k (0 from the mesh, else a step from level k - 1) and
  // stores it; null when the step refuses.
  QTV_SubDMesh* BuildLevel(QTV_Mesh* mesh, int32_t k, QTV_SubDController& controller);
  void SubdivideMesh(QTV_Object* object, bool replace) override;
  // A new object from the top level of the object's mesh, whose levels are
  // then released; with `replace` it takes the source's name and settings
  // and the source is deleted, otherwise it is named from "subD". Either way
  // it becomes the current object. Null, with nothing changed, when the mesh
  // has no levels (or a top level without polygons).
  QTV_Object* SubdivideIntoNewObject(QTV_Object* object, bool replace) override;

  // Deletes every level of the mesh; "ActualMaxSubD" becomes 0.
  static void ReleaseLevels(QTV_Mesh* mesh);
  // The mesh's level k, or null.
  static QTV_SubDMesh* GetLevel(QTV_Mesh* mesh, int32_t k);
};

// Registers the manager's factory in the subdivision slot of the registry.
void QTV_RegisterSubDManager();
