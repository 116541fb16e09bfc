// The layer manager: display groups and image-map layers.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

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

class QTV_LayerManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_LayerManager& Get() { return QTV_Managers::Get<QTV_LayerManager>(QTV_Managers::eLayer); }

  QTV_LayerManager() = default;
  ~QTV_LayerManager() override = default;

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

  // ---- The mesh's text block ----
  // Writes the mesh's display-group flags as the compressed block
  // "LayerFlags". Neutral: nothing is written.
  virtual void WriteLayerFlags(QTV_Mesh* mesh, FILE* file);
  // Reads the nested block whose key line ("LayerFlags", or
  // "PolygonLayerFlags" with polygonFlags) was just read; true when the block
  // was consumed. Neutral: false (the block is skipped).
  virtual bool ReadLayerFlags(QTV_Mesh* mesh, FILE* file, bool polygonFlags);

  // ---- Engine ----
  // Empties the "Image Map Layers" (the scene reset, after the preset groups).
  virtual void ClearImageMapLayers() {}
  // Creates the default display groups again (the last clearing step of the scene reset).
  virtual void RecreateDefaultDisplayGroups() {}
};
