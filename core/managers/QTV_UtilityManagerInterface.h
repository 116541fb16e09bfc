// The utility manager: operations across objects.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "base/QTV_String.h"
#include <cstdint>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_BaseClass;
class QTV_Mesh;
class QTV_TopTreeGroup;

// The maker a copy's name is passed through (MakeCopyName).
enum class QTV_NameMaker : int32_t {
  eNone = 0,      // the copy name itself
  eGroup,         // MakeUniqueGroupName
  eDisplayGroup,  // MakeUniqueDisplayGroupName
  eMaterial,      // MakeUniqueMaterialName
  eMorph,         // the morph manager's unique morph name
  eSelection,     // MakeUniqueSelectionName
};

class QTV_UtilityManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UtilityManagerInterface& Get() { return QTV_Managers::Get<QTV_UtilityManagerInterface>(QTV_Managers::eUtility); }

  QTV_UtilityManagerInterface() = default;
  ~QTV_UtilityManagerInterface() override = default;

  void OnIdle() override;

  // ---- weld tool ----
  // The weld threshold, saved with the manager's settings as "WeldThreshold":
  // the weld tool's Precision row is bound to it and its buttons weld with
  // it. 8 at start.
  virtual float* GetWeldThreshold();

  // ---- Selections ----
  // The base itself when no stored selection of any object bears it (case
  // ignored); else "base (n)", n one above the largest number read with the
  // pattern "base (%d)" from that selection and every later one, in object
  // order. Names come from the selection manager.
  virtual QTV_String MakeUniqueSelectionName(const char* base);
  // ---- Unique names ----
  // A wanted name that is taken gets " (n)" appended, n one above the highest
  // number already in use after it; names compare without case, as they will
  // be stored (SetName turns ':', '\\', '/' and '%' into '_'). Neutral: the
  // name itself (every name is free).
  // Among the polygon groups of the meshes with a selected polygon.
  virtual QTV_String MakeUniqueGroupName(const char* name);
  // Among the display groups, in list order.
  virtual QTV_String MakeUniqueDisplayGroupName(const char* name);
  // Among the materials (the material manager's maker).
  virtual QTV_String MakeUniqueMaterialName(const char* name);
  // The name without a trailing "(...)" and ending in " Copy", passed through the maker.
  virtual QTV_String MakeCopyName(const char* name, QTV_NameMaker maker);

  // ---- Name checks ----
  // Whether a name may be given to the item (the rename dialogue): false
  // when another item of its kind has it. The item's own name is free. The
  // name is compared as it will be stored. Neutral: true (free).
  virtual bool IsObjectNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  virtual bool IsMorphNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  virtual bool IsSelectionNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  // Within a mesh that has a highlighted material.
  virtual bool IsMaterialNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  // Within a mesh that has a highlighted polygon group.
  virtual bool IsGroupNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  // Among the image layers.
  virtual bool IsMapLayerNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  virtual bool IsDisplayGroupNameAvailable(const char* name, QTV_BaseClass* item) { return true; }
  // A known map extension (PNG, BMP, JPG, TGA, TIF) and no other map of the
  // same base name. For an unknown extension the message, when given, is
  // interface text 491 followed by the supported extensions.
  virtual bool IsMapNameAvailable(const char* fileName, QTV_BaseClass* item, QTV_String* message) { return true; }
  // Preset trees: the name must be free in the tree, so a preset's own name
  // is not free for it.
  virtual bool IsBrushTilePresetNameAvailable(const char* name) { return true; }
  virtual bool IsViewportPresetNameAvailable(const char* name) { return true; }
  virtual bool IsToolPresetNameAvailable(const char* name) { return true; }

  // Prints interface text 1222 ("%s for %d objects") with the message and the
  // number of objects that pass the filters, 1223 with the message and the
  // name of the one object, or 1224 when none passes. Counts come from the
  // object manager.
  virtual void PrintMessageForObjects(const char* message, bool onlyHighlighted, bool onlyCurrent,
                                      bool onlyWithSelection);
  // ---- Manager tree panel ----
  // The object ids of the items selected in the manager tree panel, in
  // order. Neutral: none.
  virtual std::vector<uint32_t> GetSelectedItemIDs() { return {}; }

  // ---- Engine ----
  // Empties the utility group tree recursively (its groups list per-object
  // items: the scene reset and every object's deletion call it).
  virtual void EmptyGroupTree() {}

  // ---- Undo ----
  // An asset (object, map source, morph union) was changed by an edit that
  // can be undone. Nothing by default.
  virtual void OnFixedAssetModified(class QTV_BaseClass* asset) {}

  // ---- Meshes ----
  // Fits the morphs and stored selections of the mesh to its counts (the
  // mesh calls it after a raw build). Nothing by default.
  virtual void EnforceMorphAndSelectionSizes(QTV_Mesh* mesh) {}
  // Deletes the vertices marked in mark channel 6 of the chosen objects'
  // meshes, with the polygons that use them. Without the utility library:
  // a warning, nothing changes.
  virtual void DeleteMarkedVertices();
  // Welds the chosen objects' meshes at 10^-GetWeldThreshold() (the weld
  // tool's buttons). Without the utility library: a warning, nothing changes.
  virtual void WeldVertices(bool permanent);

  // ---- Selection extents and object scope ----
  // The box around the selected vertices (weight above 0.0499) of the chosen
  // objects, carried by the column-major matrix when given, of the mirror
  // image of the selection when mirrored. Neutral: false.
  virtual bool GetSelectionBounds(float minimum[3], float maximum[3], bool mirrored, const float* matrix) {
    return false;
  }
  // The selection-weighted normal and centre of the chosen objects.
  // Neutral: false, the outputs (0, 0, 1) and (0, 0, 0).
  virtual bool GetSelectionNormalAndCentre(float normal[3], float centre[3], bool mirrored);
  // Whether an operation covers all objects, the highlighted ones or the
  // current one (asking or warning with the caller's texts). Neutral: false.
  virtual bool ChooseObjectScope(bool& onlyHighlighted, bool& onlyCurrent, const char* question,
                                 bool requireHighlight, const char* warning);

  // ---- Manager panel ----
  // The items the user picked in the manager panel.
  virtual void ClearInspectedItems() {}
  virtual void AddInspectedItem(uint32_t id) {}
  // Counts the picked items that still exist into the caller's counters
  // (groups: tree groups; others: the rest); the first such item, or null.
  virtual QTV_BaseClass* CountInspectedItems(int32_t& others, int32_t& groups, int32_t& total) { return nullptr; }
  // Rebuilds the per-object folders and members of the material tree and of
  // the polygon-group tree. Nothing by default.
  virtual void RebuildObjectGroups() {}
  // The tree of all objects' polygon groups. Neutral: none.
  virtual QTV_TopTreeGroup* GetGroupsTree() { return nullptr; }
  // Prints "<actionText> for <n> objects", "... for the object "<name>"" or
  // that no object applies, counting the objects whose mesh has a selected
  // vertex. By default the same through PrintMessageForObjects.
  virtual void ReportApplicableObjects(const char* actionText);

  // ---- Program ----
  // The program's version numbers.
  static constexpr int kVersionMajor = 8, kVersionMinor = 0, kVersionRevision = 0, kVersionBuild = 0;
  // "8.0.0.0", or "v8.0.0.0" with the prefix.
  virtual QTV_String GetVersionString(bool withPrefix);

 protected:
  float weldThreshold_ = 8.0f;
};
