// The layer manager: owns every display group of the scene in its display-
// group group ("All Polygons", "Hidden Layer", "Locked Layer" at positions 0,
// 1 and 2, the user's groups after them), numbers them by position, keeps the
// shown and user lists, answers which group a polygon is drawn in and saves
// and loads the groups' memberships.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"

class QTV_LayerGroup;

class QTV_LayerManager : public QTV_LayerManagerInterface {
 public:
  // The most display groups a scene holds; further "layer" blocks of a file
  // are skipped.
  static constexpr int32_t kMaxDisplayGroups = 4096;

  // Names the group "Display Groups" and makes the fixed groups.
  QTV_LayerManager();
  // Deletes every display group.
  ~QTV_LayerManager() override;

  // The running engine's layer manager when it is this class, else null.
  static QTV_LayerManager* GetActive();

  // "All Polygons" current.
  void ResetToDefaults() override;

  // ---- Groups and lists ----
  QTV_DisplayGroupGroup& GetDisplayGroupGroup() { return *group_; }
  QTV_DisplayGroup* GetAllPolygonsGroup() override { return GetDisplayGroupByIndex(0); }
  QTV_DisplayGroup* GetHiddenGroup() override { return GetDisplayGroupByIndex(1); }
  QTV_DisplayGroup* GetLockedGroup() override { return GetDisplayGroupByIndex(2); }
  QTV_DisplayGroup* GetDisplayGroupByIndex(int32_t index) override;
  QTV_DisplayGroup* FindDisplayGroupByName(const char* name) override;
  void GetShownDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) override;
  void GetUserDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) override;
  int32_t GetUserDisplayGroupCount() override;
  int32_t GetDisplayGroupCount() override;
  // Renumbers every group by position and refills the shown and user lists.
  void RebuildLayerLists() override;
  // Deletes every display group (undo steps hold copies) and makes the
  // three fixed ones, "All Polygons" current.
  void CreateDefaultDisplayGroups();
  void RecreateDefaultDisplayGroups() override { CreateDefaultDisplayGroups(); }
  // A display group with the defaults appended to the list; no rebuild.
  QTV_DisplayGroup* AddNewDisplayGroup();
  // Every mesh's flags sized to the group count, one row per polygon.
  void ResizeDisplayGroupFlags() override;
  // The fixed groups' names, states and marks put back.
  void RepairFixedDisplayGroups() override;

  // ---- Current group ----
  QTV_DisplayGroup* GetCurrentDisplayGroup() override;
  bool SetCurrentDisplayGroup(QTV_DisplayGroup* group, bool post) override;
  // The Current flags and the group's current layer only.
  void MakeDisplayGroupCurrent(QTV_DisplayGroup* group);
  void SelectAllPolygonsGroup() override;

  // ---- Polygons ----
  QTV_DisplayGroup* GetDisplayGroupOfPolygon(QTV_Mesh* mesh, uint32_t polygon) override;
  bool IsPolygonInUserDisplayGroup(QTV_Mesh* mesh, uint32_t polygon) override;

  // ---- Names ----
  std::string MakeUniqueImageLayerName(const char* name) override;
  void GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& names) override;
  void GetDisplayGroups(std::vector<QTV_DisplayGroupState>& groups) override;
  bool HasDisplayGroupIncludedInSave() override;

  // ---- Undo copies ----
  std::unique_ptr<QTV_DisplayGroupCopies> CopyDisplayGroups() override;
  void TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies> copies) override;

  // ---- Saved form (QTV_LayerFlags.cpp) ----
  // The mesh's flags as the block "LayerFlags"; false (nothing written) for
  // a mesh without polygons.
  bool SaveLayerFlags(FILE* file, QTV_Mesh* mesh);
  // A "LayerFlags" block merged into the mesh's flags; false when nothing was.
  bool LoadObjectLayerData(FILE* file, QTV_Mesh* mesh);
  // A legacy "PolygonLayerFlags" block written into the mesh's flags.
  bool LoadObjectLayerFlags(FILE* file, QTV_Mesh* mesh);
  void WriteLayerFlags(QTV_Mesh* mesh, FILE* file) override { SaveLayerFlags(file, mesh); }
  bool ReadLayerFlags(QTV_Mesh* mesh, FILE* file, bool polygonFlags) override;
  QTV_DisplayGroup* ResolveLoadedDisplayGroup(int32_t index) override;
  void WriteDisplayGroupBlocks(FILE* file, bool outputtingTemplate) override;
  bool ReadDisplayGroupBlock(FILE* file, int32_t index) override;
  // Of equally named user groups only the last stays; it first takes the
  // memberships of the ones deleted.
  void RemoveDuplicateDisplayGroups() override;

  // ---- Deletion ----
  // The current group and every highlighted user group deleted, their
  // columns removed from every mesh; a fixed current group is refused.
  void DeleteDisplayGroups(bool recordUndo) override;

  // ---- States (QTV_LayerStates.cpp) ----
  void SetLayerState(QTV_LayerDefinition* layer, int32_t state) override;
  void SetDisplayGroupState(QTV_DisplayGroup* group, int32_t state) override;
  void CycleLayerState(QTV_LayerDefinition* layer, bool applyToHighlighted) override;
  void CycleDisplayGroupState(QTV_DisplayGroup* group, bool applyToHighlighted) override;
  // The flags, bounds, views and selections follow the display groups' states.
  void OnDisplayGroupStateChanged(QTV_DisplayGroup* group);
  // The polygons hidden / locked through the selection leave the fixed
  // group; on request the hidden / locked groups are released too.
  void ShowAll() override;
  void UnlockAll() override;

  // ---- Creation (QTV_DisplayGroupOperations.cpp) ----
  // A new display group (null name: "New Display Group" made unique), made
  // current, in a new colour; with moveSelection the selected polygons join
  // it, with report it is announced.
  QTV_BaseClass* CreateNewDisplayGroup(const char* name, bool moveSelection, bool report) override;
  // A colour far from the shown groups', white and the marking colours.
  void PickNewDisplayGroupColor(float color[3]);
  // The selected polygons (flag 64) of every selected object join the group
  // and, for a user group, the highlighted user groups.
  void AddSelectionToDisplayGroup(QTV_DisplayGroup* group, bool recordUndo, bool announce, const char* undoText);
  void AddSelectionToCurrentDisplayGroup() override;
  // One display group per polygon group / material of each object (of each
  // object with a selection when there are several), holding its polygons.
  void CreateDisplayGroupsFromGroups() override { CreateDisplayGroupsFromSources(false); }
  void CreateDisplayGroupsFromMaterials() override { CreateDisplayGroupsFromSources(true); }
  void CreateDisplayGroupsFromSources(bool materials);
  // The selected surface (weight above 0.299) joins the group alone.
  void AddSelectedSurfaceToDisplayGroup(QTV_DisplayGroup* group, bool allowFixed, const char* undoText, bool announce);
  void HideSelection() override;
  void LockSelection() override;
  // Every polygon of the current and highlighted objects joins / leaves the
  // current group and the highlighted user groups.
  void AddObjectsToLayer() override;
  void RemoveObjectsFromLayer() override;
  void OnDisplayGroupColorChanged() override;
  // The selected polygons (flag 16) leave the current group and, for a user
  // group, the highlighted user groups.
  void RemoveSelectionFromCurrentDisplayGroup() override;
  // Whether the polygon is in the group or (alsoHighlighted) a highlighted
  // user group.
  bool IsPolygonInDisplayGroups(QTV_Mesh* mesh, uint32_t polygon, QTV_DisplayGroup* group, bool alsoHighlighted);
  // The surface of the current group and the highlighted user groups takes
  // the weight (polygons in polygon mode; in vertex mode the vertices, border
  // vertices only with rigid edges), with a selection undo step.
  void SetDisplayGroupSelection(float weight, const char* undoText, const char* messageFormat);
  void SelectLayer() override;
  void UnselectLayer() override;
  bool IsCommandAvailable(const char* action) override;

  // ---- Hair strands (QTV_DisplayGroupOperations.cpp) ----
  QTV_DisplayGroup* FindManagedDisplayGroupByName(const char* name) override;
  QTV_DisplayGroup* CreateNewDisplayGroup(const char* name) override;
  int32_t GetDisplayGroupFlagBit(QTV_DisplayGroup* group) override { return group ? group->Number : -1; }
  int32_t GetDisplayGroupState(QTV_DisplayGroup* group) override { return group ? group->GetState() : 0; }
  bool StoreDisplayGroupState(QTV_DisplayGroup* group, int32_t state) override;
  void MarkDisplayGroupReadOnly(QTV_DisplayGroup* group) override;

  // ---- Image layers ----
  bool CanCreateImageLayers() override;
  // A new image layer (null name: "New Layer") at the end of the image-layer
  // group, current and the only highlighted item.
  bool CreateImageLayer(const char* name) override;
  // "Background" first while there is no image layer, then a "New Layer".
  void CreateNewImageLayer() override;
  // The layer (highlighted first, as a click would) and every highlighted
  // layer of its group take the blend type / the strength.
  void OnImageMapLayerBlendTypeSelected(QTV_MapLayer* layer, int32_t blendType) override;
  void OnImageMapLayerStrengthChanged(QTV_MapLayer* layer, float strength) override;
  // Highlights the layer in its group as a click would (Shift extends, Alt
  // toggles); every other tree loses its highlights.
  void HighlightLayer(QTV_LayerDefinition* layer);
  void ClearImageMapLayers() override;
  // The highlighted image layers deleted after a confirmation; the undo and
  // redo lists emptied. With no layer left every map becomes the secondary
  // paint colour without a mask.
  void DeleteImageMapLayers() override;
  void DeleteHighlightedLayers(QTV_LayerGroup* group);
  // The visible image layers replaced, after a confirmation, by one layer
  // "Merged Layers" at the end of the stack that holds, for every map, the
  // plain composite of those layers (straight colour, alpha in its mask);
  // the undo and redo lists emptied. Hidden layers stay.
  void MergeVisibleImageLayers() override;

  // ---- Layer types ----
  int32_t GetLayerTypeCount(QTV_LayerDefinition* layer) override;
  std::string GetLayerTypeName(QTV_LayerDefinition* layer, int32_t type) override;

 private:
  // The highlighted user groups that share a change of `current` (none for the fixed groups).
  std::vector<QTV_DisplayGroup*> HighlightedCompanions(const QTV_DisplayGroup* current);
  // Drops and deletes every display group and every child group.
  void DeleteAllDisplayGroups();

  std::unique_ptr<QTV_DisplayGroupGroup> group_;
  std::vector<uint32_t> userIDs_;   // the user groups, by id, in list order
  std::vector<uint32_t> shownIDs_;  // "All Polygons" and the user groups
  // The groups by column as the last rebuild found them (null for a member
  // that is no display group), and the current group then.
  std::vector<QTV_DisplayGroup*> columns_;
  std::vector<const int32_t*> states_;  // each column's group's State, or null
  uint32_t currentID_ = 0;
  QTV_DisplayGroup* currentGroup_ = nullptr;
};

// A name not among the given names: the name itself when no name equals it
// (without case); else "name (m + 1)" where m is the highest number n of the
// names "name (n)" from the first equal one on. The number after the name is
// read by hand: a blank run, "(", blanks, an optional sign and digits.
std::string QTV_MakeUniqueLayerName(const char* name, const std::vector<std::string>& existing);

// Registers the layer manager's factory (QTV_RegisterModelLibrary).
void QTV_RegisterLayerManager();
