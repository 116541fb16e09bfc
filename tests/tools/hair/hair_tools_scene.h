// The scene of the hair tool tests: the selection tool scene (object and
// selection managers, recording undo and viewport stand-ins, remembered
// modifier keys) with the model's utility manager, hair meshes as objects,
// and presses on a chosen polygon through the viewport stand-in.
#pragma once

#include <string>
#include <vector>

#include "hair/QTV_HairElements.h"
#include "hair/QTV_HairPickers.h"
#include "hair/QTV_HairRootDistances.h"
#include "model/hair/hair_mesh_data.h"
#include "objects/QTV_Object.h"
#include "tools/selections/selection_tools_scene.h"
#include "utilities/QTV_UtilityManager.h"

class HairToolsTest : public SelectionToolsTest {
 protected:
  void RegisterManagers() override {
    SelectionToolsTest::RegisterManagers();
    QTV_RegisterUtilityManager();
    QTV_Managers::SetFactory(QTV_Managers::eSymmetry, [](QTV_Managers& r) -> QTV_Manager* {
      auto* manager = new TestSymmetryManager;
      r.symmetryManager = manager;
      return manager;
    });
  }
  void SetUp() override {
    SelectionToolsTest::SetUp();
    if (HasFatalFailure()) return;
    // The selection brushes' first-press hint is not what these tests read.
    firstPressWarned_ = QTV_SelectionBrush::firstPressWarned;
    QTV_SelectionBrush::firstPressWarned = true;
    size_ = *QTV_BrushFamilySettings().size;
    hardness_ = *QTV_BrushFamilySettings().hardness;
    lastOrigin_ = QTV_HairPickerBase::lastClickedOrigin;
  }
  void TearDown() override {
    QTV_SelectionBrush::firstPressWarned = firstPressWarned_;
    *QTV_BrushFamilySettings().size = size_;
    *QTV_BrushFamilySettings().hardness = hardness_;
    QTV_HairPickerBase::lastClickedOrigin = lastOrigin_;
    SelectionToolsTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eSymmetry, nullptr);
  }

  QTV_Object* AddHair(const char* name, const HairMeshData& hair) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildHairMesh(mesh, hair);
    object->SetName(name);
    manager_->GetObjectTree()->AddMember(object);
    return object;
  }
  // A press (phase 0) or release (1) of `button` with the cursor on the polygon.
  bool Mouse(QTV_Tool& tool, QTV_Object* object, int32_t polygon, int32_t phase, int32_t button = 0) {
    Viewports().pickedMesh = object ? object->GetMesh() : nullptr;
    Viewports().pickedPolygon = polygon;
    return tool.OnMouse(TestViewport(0), button, phase, 0.0f, 0.0f);
  }
  bool Click(QTV_Tool& tool, QTV_Object* object, int32_t polygon) {
    return Mouse(tool, object, polygon, 0) && Mouse(tool, object, polygon, 1);
  }
  // Weights of the vertices first .. first + count - 1.
  static void SetRange(QTV_Object* object, int first, int count, float weight) {
    for (int v = first; v < first + count; ++v) Hot(object).SetVertexSelection(v, weight);
    Hot(object).OnSelectionChanged();
  }
  // The corners' texture coordinates of every polygon, in order.
  static std::vector<std::array<float, 2>> CornerUVs(QTV_Mesh* mesh, int firstPolygon, int count) {
    std::vector<std::array<float, 2>> out;
    for (int p = firstPolygon; p < firstPolygon + count; ++p)
      for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        const int t = mesh->GetPolygonCornerTextureVertex(p, c);
        out.push_back({mesh->GetTextureVertices()[t][0], mesh->GetTextureVertices()[t][1]});
      }
    return out;
  }
  std::vector<std::string>& Warnings() { return log_.warnings; }
  static TestSymmetryManager& Symmetry() {
    return dynamic_cast<TestSymmetryManager&>(QTV_SymmetryManagerInterface::Get());
  }

 private:
  bool firstPressWarned_ = false;
  float size_ = 0.0f, hardness_ = 0.0f, lastOrigin_ = 1.0f;
};
