// The material manager: the commands that create, delete, copy and paste
// materials, give selected polygons to a material, and edit the channels of
// the highlighted materials. It owns no materials (each mesh's material list
// does), only the "Materials" group the manager panel shows. Commands act on
// the items highlighted in the manager trees, over all objects, report
// through QTV_OS with interface texts and post the interface events; none
// returns an error. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "managers/QTV_MaterialManagerInterface.h"
#include "objects/QTV_TreeGroup.h"

class QTV_Material;
class QTV_MaterialChannel;
class QTV_MaterialMapSource;
class QTV_Mesh;

class QTV_MaterialManager : public QTV_MaterialManagerInterface {
 public:
  // The "Materials" group (interface text 346, "manager/noRename").
  QTV_MaterialManager();
  // The group goes; the materials it lists stay with their meshes.
  ~QTV_MaterialManager() override;

  // ---- Engine ----
  QTV_BaseClass* CreateMaterialClipboard() override;
  void EmptyGroupTree() override;
  // Every material and channel of every object except `item` (null: all) loses its highlight.
  void ClearHighlightsExcept(QTV_BaseClassA* item) override;

  // ---- Material commands ----
  // The selected polygons (weight above 0.299) of the mesh that owns the one
  // highlighted material take that material.
  void AssignMaterialToSelection();
  // Every object with a selection gets a new material of that name (null:
  // "New Material" made unique), highlighted alone, holding its polygons
  // whose corners are all selected above 0.299.
  void CreateNewMaterial(const char* name = nullptr);
  // Removes the highlighted materials; their polygons go to the first
  // material that remains in their mesh, and a mesh left without material
  // gets a "default" one.
  void DeleteMaterials();
  // The first highlighted material into the engine's material clipboard.
  void CopyMaterial();
  // Every highlighted material becomes a copy of the clipboard material,
  // keeping its own name; its maps are shown through its own mesh's bindings.
  void PasteMaterial();
  // The group under which the manager tree shows the current object's
  // materials: the child group named after it, else the materials group.
  QTV_TreeGroup* GetCurrentObjectMaterialGroup();

  // ---- Channel editing ----
  // The colour dialog starts from the first selected channel's colour; the
  // chosen colour goes to every channel selected in the manager tree.
  void OnMaterialChannelColorChanged();
  // Every highlighted channel shows the map (through its own mesh's binding)
  // or, for null, no map. `channel` is not used. Quiet: no refresh, no
  // events, no question.
  void OnMaterialChannelMapSelected(QTV_MaterialChannel* channel, QTV_MaterialMapSource* source, bool quiet);
  // The map a channel row's "Map" choice names: 0 none, k the k-th map
  // source of the map manager's whole "Image Maps" tree (each group's maps,
  // then its folders', as CollectMapSources lists them; from 1); none past
  // the end.
  static QTV_MaterialMapSource* MapSourceFromChoice(int32_t index);
  // Every highlighted channel takes the value unchanged. `channel` is not used.
  void OnMaterialChannelOffsetChanged(QTV_MaterialChannel* channel, float value);
  void OnMaterialChannelStrengthChanged(QTV_MaterialChannel* channel, float value);

  QTV_TopTreeGroup& GetMaterialsGroup() { return materialsGroup_; }

  // "New Material" when no material of any object bears it (without case),
  // else the first free "New Material (n)", n from 1.
  static std::string MakeUniqueMaterialName(const char* base);
  // The live materials of the mesh's list, in list order; none for null.
  static std::vector<QTV_Material*> GetMeshMaterials(QTV_Mesh* mesh);

 private:
  QTV_TopTreeGroup materialsGroup_;
};

// Registers the manager's factory in the material slot of the registry.
void QTV_RegisterMaterialManager();
// The engine's material manager, or null before the engine exists or when
// the slot holds another manager.
QTV_MaterialManager* QTV_GetMaterialManager();
