// The scene of the deformer tests: the tool manager's scene with the
// catalogue's deformers, 3 x 3 grid objects with chosen selection weights, a
// current morph union over them, and the hints the drag shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "deformers/QTV_Deformers.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "tools/framework/tool_manager_scene.h"

inline QTV_Viewport* DeformViewport() { return TestViewport(0); }

class DeformerScene : public ToolManagerScene {
 protected:
  void SetUp() override {
    ToolManagerScene::SetUp();
    if (HasFatalFailure()) return;
    Hints().clear();
    QTV_OS::SetHintHandler([](const QTV_String& text) { Hints().push_back(text.c_str()); });
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
  }

  static std::vector<std::string>& Hints() {
    static std::vector<std::string> hints;
    return hints;
  }

  // The catalogue's tool of that name, made the current tool.
  template <class T>
  T* Tool(const char* name) {
    T* tool = dynamic_cast<T*>(tools_->FindTool(name));
    EXPECT_NE(tool, nullptr) << name;
    tools_->CurrentTool = tool;
    return tool;
  }

  // An object with a 3 x 3 grid (normals up) whose vertices are selected with the weights given.
  QTV_Object* AddGridObject(const char* name, std::initializer_list<std::pair<int, float>> selection, int side = 3) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, QuadGrid(side));
    mesh->CalculateBounds();
    mesh->CalculateNormals(false);
    for (const auto& [vertex, weight] : selection) mesh->GetHotSelectionContainer().SetVertexSelection(vertex, weight);
    mesh->GetHotSelectionContainer().OnSelectionChanged();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }

  // A current union at `strength` with one member of the given name on each object's mesh.
  QTV_MorphUnion* MakeUnion(std::initializer_list<std::pair<QTV_Object*, const char*>> members, float strength = 1.0f) {
    auto* morphUnion = new QTV_MorphUnion;
    morphUnion->SetName("%s", "Union");
    for (const auto& [object, name] : members) {
      QTV_MeshMorphContainer& container = object->GetMesh()->GetMorphContainer();
      QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
      morph->SetName("%s", name);
      morph->owningMeshID = static_cast<int32_t>(object->GetMesh()->GetID());
      morphUnion->members.push_back(morph->GetID());
    }
    morphs_->GetUnionTree()->AddMember(morphUnion);
    morphs_->ActivateMorphUnion(morphUnion);
    morphUnion->Strength = strength;
    for (const auto& member : members) member.first->GetMesh()->GetMorphContainer().ResolveMorphs(true);
    return morphUnion;
  }

  static std::vector<float> Positions(QTV_Object* object) {
    const QTV_VertexMap3D& map = object->GetMesh()->GetDisplayedPositions();
    return std::vector<float>(map.GetData(), map.GetData() + 3 * map.GetCount());
  }
  static const float* Position(QTV_Object* object, int vertex) {
    return object->GetMesh()->GetDisplayedPositions().GetData() + 3 * vertex;
  }
  static const float* Delta(QTV_Object* object, int vertex) {
    return object->GetMesh()->GetMorphContainer().GetCurrentMorph()->GetVertex(vertex);
  }

  QTV_MorphManager* morphs_ = nullptr;
};
