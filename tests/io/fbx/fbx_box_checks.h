// What the FBX import tests share: a scene that imports FBX bytes as a file
// of its own, and the box of the fixtures (box.fbx, and cube61.fbx in the
// form of 6.1) as the import makes its mesh.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"

class FbxFileScene : public IOManagerScene {
 protected:
  explicit FbxFileScene(const char* name) : IOManagerScene(name) {}

  // Imports the bytes as a file; the one object it made (null when not one).
  QTV_Object* Import(const std::string& bytes, const char* name = "box.fbx") {
    objects_->RemoveAllObjects();
    path_ = WriteFile(name, bytes);
    imported_ = io_->ImportFbxFile(path_.c_str());
    const auto all = Objects();
    return all.size() == 1 ? all[0] : nullptr;
  }
  static QTV_Morph* MorphNamed(QTV_Mesh* mesh, const std::string& name) {
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      if (name == morph->GetName().c_str()) return morph;
    }
    return nullptr;
  }

  std::string path_;
  bool imported_ = false;
};

// The 8 corners of [-1, 1]³, 6 quads and 14 texture vertices through 24
// indexes, taken from the files by hand: every quad's corners and texture
// vertices in the file's order, texture vertex 13 at (0.25, 0.75) and
// vertex 6 at z = 1. Call through ASSERT_NO_FATAL_FAILURE: a wrong count
// ends the checks.
inline void ExpectFbxBoxMesh(QTV_Mesh* mesh) {
  static const int kCorners[24] = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
  static const int kUvIndex[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 4, 8, 10, 11, 9, 10, 12, 13, 11, 1, 0, 4, 7};
  ASSERT_EQ(mesh->GetVertexCount(), 8);
  ASSERT_EQ(mesh->GetPolygonCount(), 6);
  ASSERT_EQ(mesh->GetTextureVertexCount(), 14);
  for (int p = 0; p < 6; ++p) {
    ASSERT_EQ(mesh->GetPolygonCornerCount(p), 4);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(mesh->GetPolygonCornerVertex(p, c), kCorners[4 * p + c]) << p << "," << c;
      EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(p, c), kUvIndex[4 * p + c]) << p << "," << c;
    }
  }
  EXPECT_FLOAT_EQ(mesh->GetTextureVertices().GetData()[2 * 13], 0.25f);
  EXPECT_FLOAT_EQ(mesh->GetTextureVertices().GetData()[2 * 13 + 1], 0.75f);
  EXPECT_FLOAT_EQ(mesh->GetBasePositions().GetData()[3 * 6 + 2], 1.0f);
}
