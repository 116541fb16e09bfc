// The object manager: owns every scene object in a tree of folders, keeps
// the current object, hands out filtered walks of objects and meshes, turns
// shape and surface changes into mesh and viewport refreshes and keeps the
// scene box the cameras frame.
//
// The walk (GetObjectQueue, GetMeshQueue and every internal walk): folders
// depth first in pre-order, each folder's live members in list order, taken
// under the trees' lock (QTV_TreeGroup::GetTreeLock) and tested afterwards,
// so workers may walk while the interface thread adds objects.
//
// The model library registers the manager's factory with the registry:
// QTV_RegisterObjectManager must run before the engine is created.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/QTV_Lists.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "base/QTV_String.h"
#include "objects/QTV_TreeGroup.h"

class QTV_Mesh;
class QTV_Object;
class QTV_ObjectManager;
class QTV_Viewport;

// Flag word of the object walk; the bits combine, 0 takes every object.
enum QTV_ObjectQueueFlags : int32_t {
  OBJECT_QUEUE_WITH_SELECTION = 1,  // not completely locked, and the mesh has a selected vertex
  OBJECT_QUEUE_SKIP_LOCKED = 2,     // not completely locked ("COMPLETELY_LOCKED")
  OBJECT_QUEUE_HIGHLIGHTED = 4,     // highlighted in the manager tree
};

// A folder of the objects tree. Nested "group" blocks become object folders,
// "object" blocks new objects, "objectReference" blocks are applied to an
// object already in the scene.
class QTV_ObjectTreeGroup : public QTV_TopTreeGroup {
 public:
  QTV_ObjectTreeGroup() = default;
  ~QTV_ObjectTreeGroup() override = default;
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // The manager that owns the tree (the root's owner), or null.
  QTV_ObjectManager* GetManager();

 private:
  bool LoadObjectBlock(FILE* file);
  bool LoadObjectReferenceBlock(FILE* file);
};

class QTV_ObjectManager : public QTV_ObjectManagerInterface {
 public:
  // The root folder "Objects": block name "objects", not collapsed, "manager/noRename".
  QTV_ObjectManager();
  // Deletes the tree with every object in it.
  ~QTV_ObjectManager() override;

  // Scene box -1..1, centre 0, scene radius 2, largest mesh radius 1. The
  // tree and the current object are left alone.
  void ResetToDefaults() override;

  // ---- Walks ----
  QTV_RootClassQueue<QTV_Object*> GetObjectQueue(int32_t flags);
  // The meshes of the accepted objects; objects without a mesh are left out.
  QTV_RootClassQueue<QTV_Mesh*> GetMeshQueue(int32_t flags);
  int32_t GetObjectCount();
  // The number of objects with a mesh; with `showMessage` and none, a warning.
  int32_t CheckApplicableObjects(bool showMessage);
  int32_t CountObjects(bool onlyHighlighted, bool onlyCurrent, bool onlyWithSelection, QTV_String* name) override;

  // ---- The current object ----
  // Null when none; a stale id is reset to 0.
  QTV_SafePtr<QTV_Object> GetCurrentObject();
  QTV_Mesh* GetCurrentMesh();
  uint32_t GetCurrentObjectID() const { return currentObjectID; }
  // Moves the Current flag; a real change refreshes every object's shape and
  // the new mesh's symmetry mapping. Null: no current object.
  void SetCurrentObject(QTV_Object* object);
  // As SetCurrentObject, for an object whose mesh has just been rebuilt: its
  // normals are those a full pass works out from the displayed positions it
  // holds. When those are its base positions, nothing is hidden and its
  // shape, resolved on the way, is those positions still, the normals are
  // kept instead of worked out again.
  void SetCurrentObjectAfterRebuild(QTV_Object* object);

  // ---- Change notifications ----
  void OnShapeChanged(QTV_Object* object, bool redraw, bool resolve, bool normals);
  void OnShapeChanged(bool redraw, bool resolve, bool normals);
  // OnShapeChanged (resolve and normals) after morph deltas changed and
  // nothing else: each mesh recalculates the normals and refits the octree
  // around the vertices that moved only, where its octree can tell them.
  void OnDeltasChanged(bool redraw);
  void OnFullSurfaceChanged();
  void OnPartialSurfaceChanged();
  void UpdateOwnerIDs();

  // ---- Display groups and bounds (QTV_ObjectManagerBounds.cpp) ----
  void UpdateDisplayGroupFlags();
  // The hide bits from the display groups, the scene box, and every mesh's
  // visible lists, normals and octree worked out again. With
  // `keepCurrentFits` (the end of a project load) a mesh keeps the normals
  // and the octree layout its rebuild made when they start from the same
  // positions and hide bits; a kept octree is refitted to moved positions.
  void CalculateBounds(bool keepCurrentFits = false);
  void UpdateBoundsAfterEdit();

  // ---- Creating and removing ----
  QTV_SafePtr<QTV_Object> CreateObject();
  // Also the engine's scene reset.
  void RemoveAllObjects() override;
  void DeleteHighlightedObjects();
  // The delete command (QTV_ObjectManagerDelete.cpp).
  void DeleteHighlighted(bool askUser);

  // ---- Tools ----
  void PickObjectForPainting(QTV_Viewport* viewport, float x, float y, bool checkPaintable, bool noteSelection,
                             bool warnSymmetry);
  void ImportImageAsReferenceObject(QTV_Viewport* viewport, const char* path, int32_t x, int32_t y);

  QTV_ObjectTreeGroup* GetObjectTree() const { return objectTree; }

  // ---- Engine ----
  // A plain mesh of the object.
  QTV_Mesh* CreateMesh(QTV_Object* object) override;
  // QTV_Mesh::CompactCornerPools.
  void CompactPolygonCornerPools() override;

  // ---- Fields, in this order ----
  uint32_t currentObjectID = 0;
  QTV_ObjectTreeGroup* objectTree = nullptr;  // owned
  bool boundsFound = false;
  float sceneMinimum[3] = {-1.0f, -1.0f, -1.0f};
  float sceneMaximum[3] = {1.0f, 1.0f, 1.0f};
  float sceneCentre[3] = {0.0f, 0.0f, 0.0f};
  float sceneRadius = 2.0f;
  float largestMeshRadius = 1.0f;

 private:
  // The mesh of SetCurrentObjectAfterRebuild while it runs, when its
  // displayed positions were its base positions as it began.
  QTV_Mesh* rebuiltMesh_ = nullptr;
};

// Registers the manager's factory in the object slot of the registry.
void QTV_RegisterObjectManager();
// The engine's object manager, or null before the engine exists.
QTV_ObjectManager* QTV_GetObjectManager();
