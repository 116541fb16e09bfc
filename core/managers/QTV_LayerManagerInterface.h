// The layer manager's interface: display groups and image-map layers.
// Its operations are what other subsystems call; here they do nothing or
// answer the neutral value. The model library derives the real manager
// (model/layers/QTV_LayerManager.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_BaseClass;
class QTV_DisplayGroup;
class QTV_LayerDefinition;
class QTV_MapLayer;
class QTV_Mesh;

// One display group as the display-group passes need it. Membership of a
// polygon is the group's bit in the mesh's display-group flags.
struct QTV_DisplayGroupState {
  int32_t bit = 0;  // column in the mesh's display-group flag table
  bool locked = false;
  bool hidden = false;
  bool rigidEdges = false;  // "displayGroups/rigidEdges"
};

// One display group's id and name, as the name checks and makers read them.
struct QTV_DisplayGroupName {
  uint32_t id = 0;
  std::string name;
};

// Copies of every display group, as the layer manager makes them for the
// undo step that restores them all. Only the layer manager reads them.
class QTV_DisplayGroupCopies {
 public:
  virtual ~QTV_DisplayGroupCopies() = default;
};

class QTV_LayerManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_LayerManagerInterface& Get() { return QTV_Managers::Get<QTV_LayerManagerInterface>(QTV_Managers::eLayer); }

  QTV_LayerManagerInterface() = default;
  ~QTV_LayerManagerInterface() override = default;

  void ResetToDefaults() override;

  // ---- General-operation events ----
  // The image-map layers changed. Nothing by default.
  virtual void OnImageLayersChanged() {}

  // ---- Display groups of the objects ----
  // The display groups in list order, "All Polygons" first. Neutral: none
  // (the callers then take "All Polygons" alone, neither locked nor hidden).
  virtual void GetDisplayGroups(std::vector<QTV_DisplayGroupState>& groups);

  // The display groups' ids and names in list order. Neutral: none (every
  // display-group name is free).
  virtual void GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& names);

  // A copy of every display group in list order. Neutral: none (there are
  // no display groups to copy).
  virtual std::unique_ptr<QTV_DisplayGroupCopies> CopyDisplayGroups();
  // Every display group is deleted and the copies, in their order, become
  // the display groups. Neutral: the copies are dropped.
  virtual void TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies> copies);

  // ---- The display groups themselves ----
  // Every display group lives in the manager's member list: "All Polygons",
  // "Hidden Layer" and "Locked Layer" at positions 0, 1 and 2, the user's
  // groups after them; a group's number is its position and its column in
  // every mesh's display-group flags. Neutral: no groups (null, 0, empty).
  virtual QTV_DisplayGroup* GetAllPolygonsGroup() { return nullptr; }
  virtual QTV_DisplayGroup* GetHiddenGroup() { return nullptr; }
  virtual QTV_DisplayGroup* GetLockedGroup() { return nullptr; }
  // The group at that position; null outside the list.
  virtual QTV_DisplayGroup* GetDisplayGroupByIndex(int32_t index) { return nullptr; }
  // The first group of that name (without case), fixed groups included.
  virtual QTV_DisplayGroup* FindDisplayGroupByName(const char* name) { return nullptr; }
  // The groups the manager panel shows and files save ("All Polygons", then
  // the user's groups) / the user's groups alone, in list order.
  virtual void GetShownDisplayGroups(std::vector<QTV_DisplayGroup*>& groups);
  virtual void GetUserDisplayGroups(std::vector<QTV_DisplayGroup*>& groups);
  virtual int32_t GetUserDisplayGroupCount() { return 0; }
  // The current display group ("All Polygons" when none is recorded).
  virtual QTV_DisplayGroup* GetCurrentDisplayGroup() { return nullptr; }
  // Makes the group (null: "All Polygons") current; true when the current
  // group changed. With post the interface rebuilds its layer rows.
  virtual bool SetCurrentDisplayGroup(QTV_DisplayGroup* group, bool post) { return false; }
  // The group a polygon is drawn in: an earlier locked user group before the
  // current group, the current before the others, else the latest group
  // holding it, else "All Polygons".
  virtual QTV_DisplayGroup* GetDisplayGroupOfPolygon(QTV_Mesh* mesh, uint32_t polygon) { return nullptr; }
  // Whether a user group holds the polygon.
  virtual bool IsPolygonInUserDisplayGroup(QTV_Mesh* mesh, uint32_t polygon) { return false; }
  // The group the index-th "layer" block of the file being loaded goes into
  // (counting from 0), or null: the block is skipped and not counted.
  virtual QTV_DisplayGroup* ResolveLoadedDisplayGroup(int32_t index) { return nullptr; }
  // A name for a new image layer that no image layer has yet.
  virtual std::string MakeUniqueImageLayerName(const char* name) { return name ? name : ""; }

  // ---- Layer states and types ----
  // Normal -> locked -> hidden -> normal for a clicked layer (an image layer
  // or a display group); with applyToHighlighted (the clicked layer is
  // highlighted) every highlighted layer of its group takes its next state.
  virtual void CycleLayerState(QTV_LayerDefinition* layer, bool applyToHighlighted) {}
  virtual void CycleDisplayGroupState(QTV_DisplayGroup* group, bool applyToHighlighted) {}
  // One state (0 normal, 1 locked, 2 hidden) for the layer / the group.
  virtual void SetLayerState(QTV_LayerDefinition* layer, int32_t state) {}
  virtual void SetDisplayGroupState(QTV_DisplayGroup* group, int32_t state) {}
  // A layer's number of types and their names ("undef" outside them).
  virtual int32_t GetLayerTypeCount(QTV_LayerDefinition* layer) { return 0; }
  virtual std::string GetLayerTypeName(QTV_LayerDefinition* layer, int32_t type) { return "undef"; }

  // ---- The mesh's text block ----
  // Writes the mesh's display-group flags as the compressed block
  // "LayerFlags". Neutral: nothing is written.
  virtual void WriteLayerFlags(QTV_Mesh* mesh, FILE* file);
  // Reads the nested block whose key line ("LayerFlags", or
  // "PolygonLayerFlags" with polygonFlags) was just read; true when the block
  // was consumed. Neutral: false (the block is skipped).
  virtual bool ReadLayerFlags(QTV_Mesh* mesh, FILE* file, bool polygonFlags);

  // ---- Project files ----
  // Writes one "layer" block per display group in list order; a template
  // leaves out the groups hidden from the manager. Neutral: nothing written.
  virtual void WriteDisplayGroupBlocks(FILE* file, bool outputtingTemplate) {}
  // Reads the "layer" block whose key line was just read, the `index`-th of
  // the running load, into the display group that receives it; true when the
  // block was consumed. Neutral: false (the caller skips the block).
  virtual bool ReadDisplayGroupBlock(FILE* file, int32_t index) { return false; }
  // The number of display groups. Neutral: 0.
  virtual int32_t GetDisplayGroupCount() { return 0; }
  // Whether a display group does not carry "excludeFromSaving" (a template
  // then keeps every object with a mesh). Neutral: false.
  virtual bool HasDisplayGroupIncludedInSave() { return false; }
  // Makes "All Polygons" the current display group. Neutral: nothing.
  virtual void SelectAllPolygonsGroup() {}
  // After a load: duplicate names removed (the last of each name stays), the
  // groups renumbered and their lists rebuilt, every mesh's flags sized.
  // Neutral: nothing.
  virtual void RemoveDuplicateDisplayGroups() {}
  virtual void RebuildLayerLists() {}
  virtual void ResizeDisplayGroupFlags() {}
  // The three fixed groups repaired: "Hidden Layer" hidden, "Locked Layer"
  // locked, "All Polygons" named, all fixed, "All Polygons" collapsed.
  // Neutral: nothing.
  virtual void RepairFixedDisplayGroups() {}
  // Whether new image layers can be made. Neutral: false.
  virtual bool CanCreateImageLayers() { return false; }
  // A new image layer named `name`, made the current one; false when none
  // was made. Neutral: false.
  virtual bool CreateImageLayer(const char* name) { return false; }

  // ---- Engine ----
  // Empties the "Image Map Layers" (the scene reset, after the preset groups).
  virtual void ClearImageMapLayers() {}
  // Creates the default display groups again (the last clearing step of the scene reset).
  virtual void RecreateDefaultDisplayGroups() {}

  // Whether the manager carries out the interface command of that action
  // name (the interface greys the others). Neutral: none.
  virtual bool IsCommandAvailable(const char* action) { return false; }

  // ---- Display-group commands of the interface ----
  // Each works on the current display group and the current and highlighted
  // objects or groups, and asks, records its undo steps and reports itself.
  // Neutral: nothing (the interface offers none of them without the manager).
  // The polygons of the current and highlighted objects join / leave the
  // current display group.
  virtual void AddObjectsToLayer() {}
  virtual void RemoveObjectsFromLayer() {}
  // A new display group named `name` (null: "New Display Group", made
  // unique), made current; with addSelection the selected polygons join it,
  // with announce it is reported. The new group, or null (neutral).
  virtual QTV_BaseClass* CreateNewDisplayGroup(const char* name, bool addSelection, bool announce) { return nullptr; }
  // One display group per polygon group of the object(s) with a selection.
  virtual void CreateDisplayGroupsFromGroups() {}
  // The current and highlighted display groups deleted ("All Polygons"
  // becomes current); the fixed groups are refused.
  virtual void DeleteDisplayGroups(bool recordUndo) {}
  // A colour dialog for the current display group; the colour goes to it and
  // to every highlighted display group.
  virtual void OnDisplayGroupColorChanged() {}

  // ---- Hair strands ----
  // The services of the hair display groups, which the hair tools find by
  // name and make on demand. Neutral: no group (null, -1), so the hair tools
  // skip their memberships.
  // The first display group of that name (without case) that does not carry
  // "HIDDEN_FROM_MANAGER".
  virtual QTV_DisplayGroup* FindManagedDisplayGroupByName(const char* name) { return nullptr; }
  // A new display group of that name in a colour of its own, made current,
  // with every mesh's flags sized to the new count; no undo step, no report.
  virtual QTV_DisplayGroup* CreateNewDisplayGroup(const char* name) { return nullptr; }
  // The group's column in every mesh's display-group flags.
  virtual int32_t GetDisplayGroupFlagBit(QTV_DisplayGroup* group) { return -1; }
  // The group's State: 0 normal, 1 locked, 2 hidden. Neutral: 0.
  virtual int32_t GetDisplayGroupState(QTV_DisplayGroup* group) { return 0; }
  // Stores a State of 0..2 (no undo step); false, nothing stored, for any
  // other value or no group. Neutral: false.
  virtual bool StoreDisplayGroupState(QTV_DisplayGroup* group, int32_t state) { return false; }
  // "utility/readOnly" and "manager/noRename" true and
  // "displayGroups/rigidEdges" false, all three saved with the group.
  virtual void MarkDisplayGroupReadOnly(QTV_DisplayGroup* group) {}

  // ---- Selection, layer and material commands of the interface ----
  // Each asks, records its undo steps and reports itself. Neutral: nothing
  // (the interface greys them without the manager).
  // The selected polygons join / leave the current display group.
  virtual void AddSelectionToCurrentDisplayGroup() {}
  virtual void RemoveSelectionFromCurrentDisplayGroup() {}
  // The selected polygons go into the fixed hidden / locked display group and
  // every selection is cleared; ShowAll and UnlockAll release them again.
  virtual void HideSelection() {}
  virtual void ShowAll() {}
  virtual void LockSelection() {}
  virtual void UnlockAll() {}
  // The polygons of the highlighted display groups selected at full weight /
  // given weight 0 ("All Polygons" current: events 1015 / 1016).
  virtual void SelectLayer() {}
  virtual void UnselectLayer() {}
  // One new display group per material of the selected objects.
  virtual void CreateDisplayGroupsFromMaterials() {}
  // Image-map layers: a new layer "New Layer"; the highlighted layers
  // deleted; the visible layers merged into one (both empty the undo lists).
  virtual void CreateNewImageLayer() {}
  virtual void DeleteImageMapLayers() {}
  virtual void MergeVisibleImageLayers() {}
  // The layer (highlighted first) and every highlighted layer of its group
  // take the blend type / the strength, each clamped into its own bounds.
  virtual void OnImageMapLayerBlendTypeSelected(QTV_MapLayer* layer, int32_t blendType) {}
  virtual void OnImageMapLayerStrengthChanged(QTV_MapLayer* layer, float strength) {}
};
