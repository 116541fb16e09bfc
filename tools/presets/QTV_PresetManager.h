// The preset manager: one group tree per preset kind (brush tile, viewport,
// tool) with the create, delete and use commands the named actions call, and
// the three store flags that decide which shared settings a new tool preset
// records. The presets are saved with the project file; the manager stores
// nothing of its own. Everything runs on the interface thread.
//
// The brush tile and viewport preset classes live with their subsystems,
// which register a maker per kind (SetPresetMaker); until they do, creating
// a preset of that kind does nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "managers/QTV_PresetManagerInterface.h"

class QTV_BaseClass;
class QTV_Preset;
class QTV_TopTreeGroup;
class QTV_TreeNode;

class QTV_PresetManager : public QTV_PresetManagerInterface {
 public:
  enum Kind : int32_t { eBrushTile = 0, eViewport = 1, eTool = 2, eKindCount = 3 };
  using PresetMaker = QTV_Preset* (*)();

  // The groups "Brush Tile Presets", "Viewport Presets" and "Tool Presets",
  // each marked "manager/noRename"; the store flags cleared.
  QTV_PresetManager();
  // Deletes the three groups with their presets.
  ~QTV_PresetManager() override;

  // Clears the three store flags; the presets stay.
  void ResetToDefaults() override;

  void CreateBrushTilePreset();
  // Nothing without a current tool; the brush tile set-up tool gets an error box.
  void CreateToolPreset();
  void CreateViewportPreset();
  void DeleteBrushTilePreset();
  void DeleteToolPreset();
  void DeleteViewportPreset();
  void UseBrushTilePreset();
  void UseToolPreset();
  void UseViewportPreset();

  // Builds a new preset of the kind, names it "New" + the kind's name made
  // unique in its group, captures it, appends it, expands the group and makes
  // it the only highlighted item. Null when the kind has no maker.
  QTV_Preset* CreatePreset(Kind kind);
  // Deletes the highlighted presets of the group after one confirmation.
  void DeleteHighlightedPresets(QTV_TopTreeGroup* group);
  // Applies the first highlighted preset of the group, then refreshes the views.
  void UseHighlightedPreset(QTV_TopTreeGroup* group);

  // The preset of the kind whose name equals `name` ignoring case, or else a
  // new one of that name appended to the group (not captured). Null when the
  // kind has no maker.
  QTV_Preset* FindOrAddPresetForLoading(Kind kind, const char* name);
  // The project reader's entry for a preset block whose title line has been
  // read: the preset FindOrAddPresetForLoading gives reads the block. When its
  // "Name" line gives the name of another preset of the group (ignoring case),
  // it is numbered, so that the next load does not read the two into one.
  // Null (the block left unread) when the kind has no maker.
  QTV_Preset* ReadPresetBlock(Kind kind, FILE* file, const char* title);

  // Searches of a preset group tree, depth first: a group's live members in
  // list order, then each child group's whole subtree in child order; null
  // when nothing in the tree passes (or the node is not a group). The
  // hotkey table binds and finds its preset hotkeys with them.
  // The first member whose highlight flag is set.
  static QTV_BaseClass* FindHighlightedPreset(QTV_TreeNode* group);
  // The first member whose name equals `name` ignoring case.
  static QTV_BaseClass* FindPresetByName(QTV_TreeNode* group, std::string name);

  // The engine's preset manager; without an engine the one built last and still alive.
  static QTV_PresetManager* GetActive();

  QTV_TopTreeGroup* GetGroup(Kind kind) const;
  QTV_TopTreeGroup* GetPresetTree(int32_t kind) override { return GetGroup(static_cast<Kind>(kind)); }
  QTV_TopTreeGroup* GetBrushTilePresets() const { return groups_[eBrushTile]; }
  QTV_TopTreeGroup* GetViewportPresets() const { return groups_[eViewport]; }
  QTV_TopTreeGroup* GetToolPresets() const { return groups_[eTool]; }

  // The maker of a kind's presets (null: the kind cannot be created). The
  // tool kind's maker is built in.
  static void SetPresetMaker(Kind kind, PresetMaker maker);
  static PresetMaker GetPresetMaker(Kind kind);

  // The store flags of new tool presets.
  bool storeFadeByAngle = false;
  bool storeHiddenSurfaceRemoval = false;
  bool storeLockAlpha = false;

 private:
  QTV_TopTreeGroup* groups_[eKindCount] = {};
};
