// The utility manager: operations that cut across objects. It keeps the items
// picked in the manager panel, the tree of every object's polygon groups
// (and the per-object folders of the material tree), the ids of fixed assets
// edited since the last idle pass and the weld precision; it creates,
// assigns and deletes polygon groups, fits morphs and selections to rebuilt
// meshes, welds, deletes marked vertices and measures the selection.
//
// Everything runs on the interface thread except OnFixedAssetModified, which
// undo recorders may call from the paint-undo worker: the fixed-asset map has
// its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/QTV_Locks.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "objects/QTV_TreeGroup.h"

class QTV_Mesh;
class QTV_Object;

// An ordered map from id to id with its own lock.
class QTV_BaseClassByIDMap {
 public:
  ThreadLocker& GetLock() { return lock_; }
  std::map<uint32_t, uint32_t>& GetEntries() { return entries_; }

 private:
  ThreadLocker lock_;
  std::map<uint32_t, uint32_t> entries_;
};

class QTV_UtilityManager : public QTV_UtilityManagerInterface {
 public:
  // The groups tree "Groups" (not renamed by the panel), weld precision 8.
  QTV_UtilityManager();
  // Empties the groups tree's member lists first: the meshes own the groups.
  ~QTV_UtilityManager() override;

  // The base's idle work, then ReportFixedAssetEdits.
  void OnIdle() override;
  // The weld precision (weldPrecision), bound to the weld tool's Precision row.
  float* GetWeldThreshold() override { return &weldPrecision; }

  // ---- Manager panel ----
  void ClearInspectedItems() override { inspectedItemIDs.clear(); }
  // Appended when not 0 and an object of that id exists.
  void AddInspectedItem(uint32_t id) override;
  std::vector<uint32_t> GetSelectedItemIDs() override { return inspectedItemIDs; }
  QTV_BaseClass* CountInspectedItems(int32_t& others, int32_t& groups, int32_t& total) override;
  void ReportApplicableObjects(const char* actionText) override;

  // ---- Group and folder operations (QTV_UtilityGroups.cpp) ----
  QTV_TopTreeGroup* GetGroupsTree() override { return &groupsTree; }
  // The folder and member passes over the material tree, then the groups
  // tree; passed over when everything they read is as it was after passes
  // that changed nothing (ObjectGroupInputs).
  void RebuildObjectGroups() override;
  // One per-object folder per object when there are several objects, none otherwise.
  void RebuildObjectFolders(QTV_TreeGroup* root);
  void FillPolygonGroupTree(QTV_TreeGroup* root);
  void FillMaterialTree(QTV_TreeGroup* root);
  // The groups tree's folders and every mesh's polygon groups, except the item.
  void ClearHighlightsExcept(QTV_BaseClassA* item) override;
  // Drops the groups tree's members and folders (the meshes own the groups).
  void EmptyGroupTree() override;
  // A highlighted "New Folder" in the tree's top group, or in the group of the
  // one picked item.
  QTV_TreeGroup* CreateNewFolder(QTV_TopTreeGroup* tree);
  // A new polygon group in every object with selected vertices, holding the
  // polygons whose corners are all selected above 0.299. Null name: "New Group", made unique.
  void CreateNewGroup(const char* name = nullptr);
  void AssignGroupToSelection();
  void DeleteGroups();
  // Records the undo step of a group operation for the object.
  void RecordGroupUndo(QTV_Object* object, int32_t kind, const char* message);

  // ---- Unique names and name checks (QTV_UtilityNames.cpp) ----
  QTV_String MakeUniqueGroupName(const char* name) override;
  QTV_String MakeUniqueDisplayGroupName(const char* name) override;
  // The material manager's maker.
  QTV_String MakeUniqueMaterialName(const char* name) override;
  // Among the stored selections of every mesh, in object order.
  QTV_String MakeUniqueSelectionName(const char* name) override;
  QTV_String MakeCopyName(const char* name, QTV_NameMaker maker) override;
  bool IsObjectNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsMorphNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsSelectionNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsMaterialNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsGroupNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsMapLayerNameAvailable(const char* name, QTV_BaseClass* item) override;
  bool IsDisplayGroupNameAvailable(const char* name, QTV_BaseClass* item) override;
  // Against the map sources of the map manager's tree.
  bool IsMapNameAvailable(const char* fileName, QTV_BaseClass* item, QTV_String* message) override;
  bool IsBrushTilePresetNameAvailable(const char* name) override;
  bool IsViewportPresetNameAvailable(const char* name) override;
  bool IsToolPresetNameAvailable(const char* name) override;

  // ---- Meshes ----
  void EnforceMorphAndSelectionSizes(QTV_Mesh* mesh) override;
  // Deletes the vertices marked in channel 6 (QTV_DeleteMarkedVertices.cpp).
  void DeleteMarkedVertices() override;
  void WeldVertices(bool permanent) override;

  // ---- Fixed assets ----
  void OnFixedAssetModified(QTV_BaseClass* item) override;
  // One warning for the edited fixed assets that still exist, then the map is emptied.
  void ReportFixedAssetEdits();

  // ---- Selection extents and object scope (QTV_SelectionExtents.cpp) ----
  bool GetSelectionBounds(float minimum[3], float maximum[3], bool mirrored, const float* matrix) override;
  bool GetSelectionNormalAndCentre(float normal[3], float centre[3], bool mirrored) override;
  bool ChooseObjectScope(bool& onlyHighlighted, bool& onlyCurrent, const char* question, bool requireHighlight,
                         const char* warning) override;

  // ---- Fields ----
  std::vector<uint32_t> inspectedItemIDs;  // picked in the manager panel, in picking order
  QTV_BaseClassByIDMap* fixedAssetIDs;     // edited fixed assets since the last idle pass
  QTV_TopTreeGroup groupsTree;             // every object's polygon groups
  float weldPrecision = 8.0f;              // the weld tolerance is 10^-weldPrecision

 private:
  // Everything the passes of RebuildObjectGroups read, as bytes: the objects
  // (ids, names, meshes and the meshes' material and group lists) and both
  // trees (folders, their object ids and names, every member list).
  void ObjectGroupInputs(std::string& out);
  // The inputs of the last passes that changed nothing; empty: none known.
  std::string unchangedGroupInputs_;
};

// Registers the manager's factory (the model library's entry calls it).
void QTV_RegisterUtilityManager();
// The running engine's utility manager; null without one.
QTV_UtilityManager* QTV_GetUtilityManager();
