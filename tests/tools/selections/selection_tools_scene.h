// A scene for the selection tool tests: the selection scene (object and
// selection managers, recording undo and viewport stand-ins) with a tool
// manager stand-in whose mirror switches the tests set, meshes in normalised
// screen coordinates (no current view: a vertex's x and y are its screen
// position), the remembered modifier keys, and the brush settings put back.
#pragma once

#include <vector>

#include "framework/QTV_Parameter.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "model/selections/selection_scene.h"
#include "selections/QTV_SelectionBrush.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"

class MirrorToolManager : public QTV_ToolManagerInterface {
 public:
  bool IsMirrorHorizontal() override { return mirrorX; }
  bool IsMirrorVertical() override { return mirrorY; }
  bool mirrorX = false, mirrorY = false;
};

// Answers every leaf of the octree for any screen region (the tools test
// each vertex against their box themselves).
class LeafViewportManager : public TestViewportManager {
 public:
  void CollectPolygonsInScreenRegion(QTV_Viewport*, QTV_Mesh*, QTV_OctreeNode<int>* root, const float*, const float*,
                                     bool, std::vector<QTV_OctreeNode<int>*>& leaves) override {
    if (!root) return;
    if (!root->HasChildren()) {
      leaves.push_back(root);
      return;
    }
    for (QTV_OctreeNode<int>* child : root->children) CollectPolygonsInScreenRegion(nullptr, nullptr, child, nullptr, nullptr, false, leaves);
  }
};

// Notes the first vertex weight of the object's mesh at each undo step.
class WeightNotingUndo : public TestUndoManager {
 public:
  void AddUndoStep(QTV_Object* object, int32_t kind, const char* message) override {
    TestUndoManager::AddUndoStep(object, kind, message);
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    firstWeights.push_back(mesh && mesh->GetVertexCount() > 0 ? mesh->GetHotSelectionContainer().GetVertexSelection(0)
                                                               : -1.0f);
  }
  std::vector<float> firstWeights;
};

class SelectionToolsTest : public SelectionSceneTest {
 protected:
  void RegisterManagers() override {
    SelectionSceneTest::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eViewport, [](QTV_Managers& r) -> QTV_Manager* {
      auto* manager = new LeafViewportManager;
      r.viewportManager = manager;
      return manager;
    });
    QTV_Managers::SetFactory(QTV_Managers::eUndo,
                             [](QTV_Managers& r) -> QTV_Manager* { return r.undoManager = new WeightNotingUndo; });
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new MirrorToolManager; });
  }
  void SetUp() override {
    SelectionSceneTest::SetUp();
    if (HasFatalFailure()) return;
    QTV_CullingManager::Get().SetMethod(QTV_CULL_NONE);
    strength_ = *QTV_BrushFamilySettings().strength;
    v4Strength_ = *QTV_ToolFamilySettings().strength;
  }
  void TearDown() override {
    Keys(false, false);
    *QTV_BrushFamilySettings().strength = strength_;
    *QTV_ToolFamilySettings().strength = v4Strength_;
    QTV_PathSelectionBrush::pathHardness = 1.0f;
    QTV_AffectedList::Release();
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    SelectionSceneTest::TearDown();
  }

  WeightNotingUndo& NotingUndo() { return dynamic_cast<WeightNotingUndo&>(Undo()); }
  static MirrorToolManager& Mirrors() { return dynamic_cast<MirrorToolManager&>(QTV_ToolManagerInterface::Get()); }
  static void Keys(bool shift, bool alt) {
    QTV_OS::SetShiftPressed(shift);
    QTV_OS::SetAltPressed(alt);
  }
  static void PolygonMode(bool on) { QTV_Engine::GetInstance()->SetSelectionMode(on ? 1 : 0); }

  // side × side vertices spread evenly over -1..1 (step 2 / (side - 1)).
  QTV_Object* Grid(const char* name, int side) {
    MeshData data = QuadGrid(side);
    const float step = 2.0f / static_cast<float>(side - 1);
    for (auto& p : data.positions) {
      p[0] = p[0] * step - 1.0f;
      p[1] = p[1] * step - 1.0f;
    }
    QTV_Object* object = AddObject(name, data);
    object->GetMesh()->CalculateNormals(false);
    return object;
  }
  // Two disconnected unit cubes, the second 3 units along x.
  QTV_Object* Cubes(const char* name) {
    MeshData data;
    for (int cube = 0; cube < 2; ++cube) {
      const float dx = 3.0f * static_cast<float>(cube);
      for (int i = 0; i < 8; ++i)
        data.positions.push_back({dx + static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                                  static_cast<float>((i >> 2) & 1)});
      const int b = 8 * cube;
      const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
      for (const auto& f : faces) data.polygons.push_back({b + f[0], b + f[1], b + f[2], b + f[3]});
    }
    return AddObject(name, data);
  }
  static std::vector<float> Weights(QTV_Object* object) {
    QTV_MeshHotSelectionContainer& hot = Hot(object);
    std::vector<float> out;
    for (int32_t v = 0; v < object->GetMesh()->GetVertexCount(); ++v) out.push_back(hot.GetVertexSelection(v));
    return out;
  }
  static void SetWeights(QTV_Object* object, float w) {
    for (int32_t v = 0; v < object->GetMesh()->GetVertexCount(); ++v) Hot(object).SetVertexSelection(v, w);
  }
  // The text a choice row's callback answers for a request, "(declined)" when it declines.
  static std::string ListText(QTV_Parameter* row, int32_t request, int32_t index) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), request);
    event.SetIntValue(index);
    if (!row->callback(event)) return "(declined)";
    const char* text = event.GetStringParameter(0);
    return text ? text : "";
  }
  std::vector<std::string> UndoMessages() {
    std::vector<std::string> out;
    for (const auto& step : Undo().steps) out.push_back(step.message);
    return out;
  }

  float strength_ = 1.0f, v4Strength_ = 1.0f;
};
