// What subsystems below its library ask of the map manager (model library): image maps and their map sources.
// The library's manager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include <cstdio>
#include <string>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ImageMap;
class QTV_LayerGroup;
class QTV_Material;
class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_TreeGroup;

class QTV_MapManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MapManagerInterface& Get() { return QTV_Managers::Get<QTV_MapManagerInterface>(QTV_Managers::eMap); }

  QTV_MapManagerInterface() = default;
  ~QTV_MapManagerInterface() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;

  // ---- Map and general-operation events ----
  // Every map source of the manager's tree is told that it changed. Nothing by default.
  virtual void OnAllMapsChanged() {}

  // ---- Objects and their meshes ----
  // The material-map bindings of some mesh changed. Neutral: nothing.
  virtual void OnMapBindingsChanged();
  // Every mesh drops its stale bindings (after maps were deleted). Neutral: nothing.
  virtual void CleanUpAllMapBindings();
  // The tree of map sources. Neutral: null (no maps).
  virtual QTV_TreeGroup* GetMapTree();
  // No loaded map has the name. Neutral: true.
  virtual bool IsMapNameAvailable(const char* name);
  // Binds the source to the named channel of the mesh's material. Neutral: nothing.
  virtual void AssignMapToMaterialChannel(QTV_Mesh* mesh, QTV_MaterialMapSource* source, QTV_Material* material,
                                          const char* channel);
  // The source's whole map changed: it counts the change and every viewport
  // redraws. False when no map manager took the change (neutral): the caller
  // then marks the map changed itself.
  virtual bool OnMapChanged(QTV_MaterialMapSource* source);

  // ---- The mesh's text block ----
  // Creates a material-map binding for the mesh and reads the "map" block
  // whose key line was just read into its map source; true when the block
  // was consumed. Neutral: false (the block is skipped).
  virtual bool ReadMapBlock(QTV_Mesh* mesh, FILE* file, const char* value);

  // ---- Binding the maps of an imported object ----
  // "Import Textures": an imported object's channels load the image files
  // they name. Neutral: false (the channels' bindings are cleared).
  virtual bool IsImportTexturesOn();
  // "utility/tagImportedMaps": maps loaded for an import are tagged. Neutral: false.
  virtual bool IsTagImportedMapsOn();
  // The name itself when no loaded map other than `ignore` uses it, else
  // "%s (%d).%s". Neutral: the name itself.
  virtual std::string MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource* ignore);

  // ---- Map sources ----
  // The image-layer group ("Image Map Layers") every map source follows. Neutral: null.
  virtual QTV_LayerGroup* GetImageLayerGroup() { return nullptr; }
  // The map's work buffer, if the manager keeps one, is out of date. Nothing by default.
  virtual void InvalidateMapBuffer(QTV_ImageMap* map) {}

  // ---- Engine ----
  // Removes every map source (the scene reset, after the image-map layers).
  virtual void ClearMapSources() {}
  // Pages out the pixels of every map source whose touched mark is clear. Runs
  // on whatever thread the engine's memory release runs on.
  virtual void PageOutUntouchedMaps() {}

  // ---- Overdraw buffers ----
  // The image-layer refresh of a map-bindings refresh. Nothing by default.
  virtual void OnImageLayersChanged() {}
  // The "TEST_FOR_OVERLAP" every mesh gets at a refresh (true at start).
  void SetTestForOverlapDefault(bool on) { testForOverlapDefault_ = on; }
  bool GetTestForOverlapDefault() const { return testForOverlapDefault_; }
  // Whether a refresh requests the coverage of the bound maps (true at
  // start); off, every overdraw buffer is 255 throughout after the pass.
  void SetOverlapTestEnabled(bool on) { overlapTestEnabled_ = on; }
  bool IsOverlapTestEnabled() const { return overlapTestEnabled_; }
  // Waits until the overdraw worker has finished the buffer, unless the
  // calling thread is the worker's own (the render manager answers both).
  virtual void WaitForOverdrawBuffer(QTV_ImageMap* buffer);

 private:
  bool testForOverlapDefault_ = true;
  bool overlapTestEnabled_ = true;
};
