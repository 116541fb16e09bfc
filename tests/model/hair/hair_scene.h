// The scene of the hair model tests: the meshes of hair_mesh_data.h as
// objects of the object scene with the real layer manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hair/QTV_HairElements.h"
#include "hair/QTV_HairRootDistances.h"
#include "model/hair/hair_mesh_data.h"
#include "model/layers/layer_scene.h"
#include "objects/QTV_Object.h"

class HairScene : public LayerScene {
 protected:
  // An object of the scene whose mesh holds `hair`; its display-group flags sized.
  QTV_Mesh* AddHairObject(const char* name, const HairMeshData& hair) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildHairMesh(mesh, hair);
    object->SetName(name);
    manager_->GetObjectTree()->AddMember(object);
    layers_->ResizeDisplayGroupFlags();
    return mesh;
  }
  static QTV_Material* MaterialOf(QTV_Mesh* mesh, int index) {
    return mesh->GetMaterialContainer().GetMaterialAt(index);
  }
  // The root-distance map as a vector (empty without one).
  static std::vector<float> Map(QTV_Mesh* mesh) {
    int32_t count = 0;
    const float* map = mesh->GetCustomPropertyFloatArray(kHairRootDistanceMap, &count);
    return map ? std::vector<float>(map, map + count) : std::vector<float>();
  }
  // Every vertex weight of the mesh set to `weight`, lists invalid.
  static void SelectAll(QTV_Mesh* mesh, float weight) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int v = 0; v < mesh->GetVertexCount(); ++v) hot.SetVertexSelection(v, weight);
    hot.OnSelectionChanged();
  }
};
