// A scene with the model's object and map managers and a scripted tool
// manager (paint-channel switches and the current tool's viewport
// dependence), with helpers that make small maps and bind them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"
#include "objects/QTV_TreeGroup.h"

// A quad whose UVs span u0..u1 across the whole height.
inline MeshData UVStrip(float u0, float u1) {
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  data.uvs = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}

class ScriptedPaintTools : public QTV_ToolManagerInterface {
 public:
  bool IsCurrentToolViewportDependent() override { return viewportDependent; }
  bool viewportDependent = false;
};

class RecordingMapUndo : public QTV_UndoManagerInterface {
 public:
  void AddMapSourceUndo(QTV_MaterialMapSource* source, bool) override { sources.push_back(source); }
  std::vector<QTV_MaterialMapSource*> sources;
};

class MapManagerScene : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterMapManager();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new ScriptedPaintTools; });
    QTV_Managers::SetFactory(QTV_Managers::eUndo, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* undo = new RecordingMapUndo;
      registry.undoManager = undo;
      return undo;
    });
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    maps_ = QTV_GetMapManager();
    ASSERT_NE(maps_, nullptr);
    tools_ = dynamic_cast<ScriptedPaintTools*>(QTV_Managers::Find(QTV_Managers::eTool));
    undo_ = dynamic_cast<RecordingMapUndo*>(QTV_Managers::Find(QTV_Managers::eUndo));
    ASSERT_NE(tools_, nullptr);
    ASSERT_NE(undo_, nullptr);
  }
  void TearDown() override {
    ObjectSceneTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eUndo, nullptr);
  }

  // A map source of the tree, resized to side x side.
  QTV_MaterialMapSource* NewMap(const char* name, int32_t side = 16) {
    QTV_MaterialMapSource* source = maps_->CreateMapSource();
    source->SetDimensions(side, side, 3);
    source->SetName("%s", name);
    return source;
  }
  // A material of the object's mesh that every polygon uses.
  QTV_Material* AddMaterial(QTV_Object* object, const char* name) {
    QTV_Mesh* mesh = object->GetMesh();
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p)->material = index;
    return material;
  }
  QTV_MaterialMapBinding* Bind(QTV_Object* object, QTV_Material* material, QTV_MaterialMapSource* source,
                               const char* channel) {
    maps_->AssignMapToMaterialChannel(object->GetMesh(), source, material, channel);
    return maps_->FindMapBinding(object->GetMesh(), source, false);
  }
  // Warnings of both kinds (plain and no-repeat), in order of kind.
  static std::vector<std::string> Warnings() {
    std::vector<std::string> all = log_.warnings;
    all.insert(all.end(), log_.repeats.begin(), log_.repeats.end());
    return all;
  }
  static QTV_TreeGroup* Tree(QTV_MapManager* maps) { return maps->GetMapTree(); }
  std::vector<QTV_BaseClass*> TopMembers() {
    const auto& members = maps_->GetMapTree()->GetMembers();
    return std::vector<QTV_BaseClass*>(members.begin(), members.end());
  }

  QTV_MapManager* maps_ = nullptr;
  ScriptedPaintTools* tools_ = nullptr;
  RecordingMapUndo* undo_ = nullptr;
};
