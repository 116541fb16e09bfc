// FBX import into the scene: the box fixture (a mesh under a skeleton node
// with a Phong material, a texture and a blend channel) and its variants.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "threads/QTV_ThreadCruncher.h"
#include "io/fbx/fbx_bomb_file.h"
#include "io/fbx/fbx_box_checks.h"
#include "model/formats/allocation_watch.h"
#include "qtv_fbx_grid_scene.h"
#include "qtv_test_data.h"

namespace {

std::string Fixture() {
  std::ifstream in(QTV_TestDataFile("/models/fbx/box.fbx"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class FbxImportScene : public FbxFileScene {
 protected:
  FbxImportScene() : FbxFileScene("fbx_import") {}
};

TEST_F(FbxImportScene, BoxComesInWithItsPolygonsTexturesMaterialAndMorph) {
  io_->ImportMorphs = true;
  io_->UseTransparencyColor = false;
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  QTV_Object* box = Import(Replaced(Fixture(), "FileName: \"skin.png\"", "FileName: \"" + texture + "\""));
  ASSERT_TRUE(imported_) << Warnings();
  ASSERT_NE(box, nullptr) << "one object, nothing for the skeleton node";
  EXPECT_STREQ(box->GetName().c_str(), "Box");
  EXPECT_EQ(box->GetCustomPropertyString("ORIGINAL_FBX_FILE"), path_);
  QTV_Mesh* mesh = box->GetMesh();
  ASSERT_NO_FATAL_FAILURE(ExpectFbxBoxMesh(mesh));

  ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
  QTV_Material* skin = mesh->GetMaterialContainer().GetMaterialAt(0);
  EXPECT_STREQ(skin->GetName().c_str(), "Skin");
  EXPECT_FLOAT_EQ(skin->Glossy->Strength, 0.5f);
  EXPECT_FLOAT_EQ(skin->Transparency->Strength, 0.9f);
  EXPECT_FLOAT_EQ(skin->Color->color[1], 0.6f);
  EXPECT_NE(mesh->GetMaterialContainer().GetPolygonColorMapSource(0), nullptr) << "the texture is loaded and bound";
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  for (int p = 0; p < 6; ++p) EXPECT_EQ(mesh->GetPolygonMaterial(p), 0);

  QTV_Morph* lift = MorphNamed(mesh, "Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_FLOAT_EQ(lift->Strength, 0.5f);
  mesh->GetMorphContainer().BeginUsingMorph(lift);
  for (int v = 0; v < 8; ++v)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(lift->GetVertex(v)[a], v == 0 && a == 2 ? 1.0f : 0.0f) << v << "," << a;
  mesh->GetMorphContainer().EndUsingMorph(lift);
  objects_->RemoveAllObjects();
  QTV_GetMapManager()->DeleteAllMapSources();
}

TEST_F(FbxImportScene, MaterialStrengthsFollowTheirRules) {
  struct Case {
    const char* what;
    std::string from, to;
    bool useTransparencyColor;
    float glossy, transparency;
  } const cases[] = {
      {"exponent 1024", "ShininessExponent\", \"Number\", \"\", \"A\",32", "ShininessExponent\", \"Number\", \"\", \"A\",1024", false, 1.0f, 0.9f},
      {"exponent 0.5", "ShininessExponent\", \"Number\", \"\", \"A\",32", "ShininessExponent\", \"Number\", \"\", \"A\",0.5", false, 0.0f, 0.9f},
      {"exponent 0", "ShininessExponent\", \"Number\", \"\", \"A\",32", "ShininessExponent\", \"Number\", \"\", \"A\",0", false, 0.0f, 0.9f},
      {"exponent 5000", "ShininessExponent\", \"Number\", \"\", \"A\",32", "ShininessExponent\", \"Number\", \"\", \"A\",5000", false, 1.0f, 0.9f},
      {"transparency from the colour", "\"phong\"", "\"phong\"", true, 0.5f, 0.5f},
      {"Lambert ignores the colour", "\"phong\"", "\"lambert\"", true, 0.1f, 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    io_->UseTransparencyColor = c.useTransparencyColor;
    QTV_Object* box = Import(Replaced(Fixture(), c.from, c.to));
    ASSERT_NE(box, nullptr) << Warnings();
    QTV_Material* material = box->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
    EXPECT_FLOAT_EQ(material->Glossy->Strength, c.glossy);
    EXPECT_FLOAT_EQ(material->Transparency->Strength, c.transparency);
  }
}

TEST_F(FbxImportScene, ShaderMaterialsAndTexturesOff) {
  // An HLSL implementation on the material: no material of it; the mesh gets
  // one named after the object.
  const std::string hlsl = Replaced(
      Replaced(Fixture(), "\tTexture: 60,",
               "\tImplementation: 55, \"Implementation::Fx\", \"\" {\n\t\tProperties70:  {\n"
               "\t\t\tP: \"ShaderLanguage\", \"KString\", \"\", \"\", \"HLSL\"\n\t\t}\n\t}\n\tTexture: 60,"),
      "\tC: \"OO\",70,30", "\tC: \"OO\",55,50\n\tC: \"OO\",70,30");
  QTV_Object* box = Import(hlsl);
  ASSERT_NE(box, nullptr) << Warnings();
  ASSERT_EQ(box->GetMesh()->GetMaterialContainer().GetMaterialListCount(), 1);
  EXPECT_STREQ(box->GetMesh()->GetMaterialContainer().GetMaterialAt(0)->GetName().c_str(), "Box");

  io_->ImportMaps = false;
  box = Import(Fixture());
  ASSERT_NE(box, nullptr);
  QTV_Material* skin = box->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
  EXPECT_EQ(skin->Color->GetImportMapFileName(), "");
  EXPECT_FLOAT_EQ(skin->Color->color[0], 0.8f);
}

TEST_F(FbxImportScene, AllSameGivesEveryPolygonTheFirstEntrysMaterial) {
  // Three Phong materials on the model; "AllSame" names the third.
  std::string text = Replaced(Fixture(), "\tTexture: 60,",
                              "\tMaterial: 51, \"Material::A\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
                              "\tMaterial: 52, \"Material::B\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n\tTexture: 60,");
  text = Replaced(text, "\tC: \"OO\",50,40", "\tC: \"OO\",50,40\n\tC: \"OO\",51,40\n\tC: \"OO\",52,40");
  text = Replaced(text, "Materials: *1 {\n\t\t\t\ta: 0", "Materials: *1 {\n\t\t\t\ta: 2");
  QTV_Object* box = Import(text);
  ASSERT_NE(box, nullptr) << Warnings();
  ASSERT_EQ(box->GetMesh()->GetMaterialContainer().GetMaterialListCount(), 3);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(box->GetMesh()->GetPolygonMaterial(p), 2) << p;
}

TEST_F(FbxImportScene, BlendShapesByDeformerThenChannel) {
  io_->ImportMorphs = true;
  // A second channel on the first deformer and a second deformer of two channels.
  std::string text = Replaced(
      Fixture(), "\tGeometry: 90,",
      "\tDeformer: 81, \"SubDeformer::Wide\", \"BlendShapeChannel\" {\n\t\tDeformPercent: 0\n\t}\n"
      "\tDeformer: 71, \"Deformer::Second\", \"BlendShape\" {\n\t}\n"
      "\tDeformer: 82, \"SubDeformer::Tall\", \"BlendShapeChannel\" {\n\t\tDeformPercent: 100\n\t}\n"
      "\tDeformer: 83, \"SubDeformer::Far\", \"BlendShapeChannel\" {\n\t\tDeformPercent: 25\n\t}\n"
      "\tGeometry: 91, \"Geometry::Far\", \"Shape\" {\n\t\tIndexes: *2 {\n\t\t\ta: 7,100\n\t\t}\n"
      "\t\tVertices: *6 {\n\t\t\ta: 1,0,0,5,5,5\n\t\t}\n\t}\n"
      "\tGeometry: 90,");
  text = Replaced(text, "\tC: \"OO\",90,80",
                  "\tC: \"OO\",90,80\n\tC: \"OO\",81,70\n\tC: \"OO\",90,81\n\tC: \"OO\",71,30\n\tC: \"OO\",82,71\n"
                  "\tC: \"OO\",90,82\n\tC: \"OO\",83,71\n\tC: \"OO\",91,83");
  QTV_Object* box = Import(text);
  ASSERT_NE(box, nullptr) << Warnings();
  QTV_Mesh* mesh = box->GetMesh();
  EXPECT_EQ(MorphNames(mesh), (std::vector<std::string>{"Default Morph", "Lift", "Wide", "Tall", "Far"}));
  EXPECT_FLOAT_EQ(MorphNamed(mesh, "Wide")->Strength, 0.0f);
  EXPECT_FLOAT_EQ(MorphNamed(mesh, "Far")->Strength, 0.25f);
  // A shape point past the mesh's vertices is not written.
  QTV_Morph* far = MorphNamed(mesh, "Far");
  mesh->GetMorphContainer().BeginUsingMorph(far);
  EXPECT_EQ(far->GetVertex(7)[0], 1.0f);
  EXPECT_EQ(far->GetVertexCount(), 8);
  mesh->GetMorphContainer().EndUsingMorph(far);

  io_->ImportMorphs = false;
  box = Import(Fixture());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MorphNamed(box->GetMesh(), "Lift"), nullptr);
}

// More channels than are filled at once: every morph in channel order with
// its own deltas; a vertex a shape names twice keeps the later delta.
TEST_F(FbxImportScene, ManyChannelsKeepTheirOrderAndDeltas) {
  io_->ImportMorphs = true;
  constexpr int kChannels = 70;
  std::string objects, connections;
  std::vector<std::string> names = {"Default Morph", "Lift"};
  for (int k = 0; k < kChannels; ++k) {
    const std::string channel = std::to_string(1000 + k), shape = std::to_string(2000 + k);
    const std::string name = "Ch" + std::to_string(k);
    names.push_back(name);
    const std::string x = std::to_string(k + 1);
    objects += "\tDeformer: " + channel + ", \"SubDeformer::" + name +
               "\", \"BlendShapeChannel\" {\n\t\tDeformPercent: 10\n\t}\n"
               "\tGeometry: " + shape + ", \"Geometry::" + name + "\", \"Shape\" {\n"
               "\t\tIndexes: *3 {\n\t\t\ta: " + std::to_string(k % 8) + ",5,5\n\t\t}\n"
               "\t\tVertices: *9 {\n\t\t\ta: " + x + ",0,0,0,9,0,0,0," + x + "\n\t\t}\n\t}\n";
    connections += "\n\tC: \"OO\"," + channel + ",70\n\tC: \"OO\"," + shape + "," + channel;
  }
  std::string text = Replaced(Fixture(), "\tGeometry: 90,", objects + "\tGeometry: 90,");
  text = Replaced(text, "\tC: \"OO\",90,80", "\tC: \"OO\",90,80" + connections);
  QTV_Object* box = Import(text);
  ASSERT_NE(box, nullptr) << Warnings();
  QTV_Mesh* mesh = box->GetMesh();
  EXPECT_EQ(MorphNames(mesh), names);
  for (int k = 0; k < kChannels; ++k) {
    QTV_Morph* morph = MorphNamed(mesh, "Ch" + std::to_string(k));
    ASSERT_NE(morph, nullptr) << k;
    EXPECT_FLOAT_EQ(morph->Strength, 0.1f) << k;
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    for (int v = 0; v < 8; ++v) {
      const float* d = morph->GetVertex(v);
      const float x = v == k % 8 && v != 5 ? static_cast<float>(k + 1) : 0.0f;
      EXPECT_FLOAT_EQ(d[0], x) << k << " " << v;
      EXPECT_FLOAT_EQ(d[1], 0.0f) << k << " " << v;
      EXPECT_FLOAT_EQ(d[2], v == 5 ? static_cast<float>(k + 1) : 0.0f) << k << " " << v;
    }
    mesh->GetMorphContainer().EndUsingMorph(morph);
  }
}

TEST_F(FbxImportScene, EmptyScenesAndDamagedFiles) {
  // No model: read, nothing made.
  EXPECT_EQ(Import("; FBX 7.4.0 project file\nObjects:  {\n}\nConnections:  {\n}\n"), nullptr);
  EXPECT_TRUE(imported_);
  EXPECT_EQ(CountObjects(), 0);
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"corner past the control points", Replaced(Fixture(), "a: 0,3,2,-2,", "a: 0,3,9,-2,")},
      {"texture index past the coordinates", Replaced(Fixture(), "a: 0,1,2,3,4,5,6,7,0,8,", "a: 0,1,2,3,4,5,6,7,0,80,")},
      {"password", Replaced(Fixture(), "EncryptionType: 0", "EncryptionType: 1")},
      {"not FBX at all", "v 0 0 0\nf 1 2 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.warnings.clear();
    EXPECT_EQ(Import(c.text, "bad.fbx"), nullptr);
    EXPECT_FALSE(imported_);
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_TRUE(WarnedWith("Error importing the file " + path_)) << Warnings();
  }
}

// "PolygonVertexIndex" ends each polygon with a negative entry; corners after
// the last end form one more polygon.
TEST_F(FbxImportScene, PolygonsSplitAtTheirEndsAndAnOpenLastPolygon) {
  const struct {
    const char* what;
    const char* count;
    const char* corners;
    std::vector<std::vector<int>> polygons;
  } cases[] = {
      {"every polygon ended", "*24", "a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8",
       {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"the last one open", "*24", "a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,7",
       {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"a triangle, then the last one open", "*23", "a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,-8,3,0,4,7",
       {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7}, {3, 0, 4, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Replaced(Fixture(), "PolygonVertexIndex: *24", std::string("PolygonVertexIndex: ") + c.count);
    QTV_Object* box = Import(Replaced(text, "a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8", c.corners));
    ASSERT_NE(box, nullptr) << Warnings();
    QTV_Mesh* mesh = box->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int32_t>(c.polygons.size()));
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      std::vector<int> corners;
      for (int32_t k = 0; k < mesh->GetPolygonCornerCount(p); ++k) corners.push_back(mesh->GetPolygonCornerVertex(p, k));
      EXPECT_EQ(corners, c.polygons[static_cast<size_t>(p)]) << p;
    }
  }
}

// A grid large enough that its polygons are split, and its indices checked,
// in many ranges on the threads: binary, compressed, triangles and quads in
// turn, the last polygon open; every corner lands where the file puts it.
TEST_F(FbxImportScene, LargeGridSplitsIntoItsPolygonsAcrossRanges) {
  constexpr int kSide = 300;
  QTV_FbxScene scene;
  scene.MakeEmpty();
  std::vector<double> points;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) points.insert(points.end(), {double(x), double(y), 0.0});
  std::vector<std::vector<int>> polygons;
  std::vector<int32_t> corners;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int a = y * (kSide + 1) + x;
      if ((x + y) % 3 == 0) {
        polygons.push_back({a, a + 1, a + kSide + 2});
        polygons.push_back({a, a + kSide + 2, a + kSide + 1});
      } else {
        polygons.push_back({a, a + 1, a + kSide + 2, a + kSide + 1});
      }
    }
  for (size_t p = 0; p < polygons.size(); ++p)
    for (size_t c = 0; c < polygons[p].size(); ++c) {
      const bool last = c + 1 == polygons[p].size() && p + 1 < polygons.size();
      corners.push_back(last ? ~polygons[p][c] : polygons[p][c]);
    }
  const int64_t model = scene.AddObject("Model", "Grid", "Model", "Mesh");
  scene.Connect(model, 0);
  const int64_t geometry = scene.AddObject("Geometry", "Grid", "Geometry", "Mesh");
  scene.Connect(geometry, model);
  QTV_FbxScene::SetChild(*scene.Object(geometry), "Vertices", QTV_FbxProperty::Doubles(points, true));
  QTV_FbxScene::SetChild(*scene.Object(geometry), "PolygonVertexIndex", QTV_FbxProperty::Int32s(corners, true));
  QTV_Object* grid = Import(scene.document.ToBinary(), "grid.fbx");
  ASSERT_NE(grid, nullptr) << Warnings();
  QTV_Mesh* mesh = grid->GetMesh();
  ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int32_t>(polygons.size()));
  int wrong = 0;
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> found;
    for (int32_t k = 0; k < mesh->GetPolygonCornerCount(p); ++k) found.push_back(mesh->GetPolygonCornerVertex(p, k));
    if (found != polygons[static_cast<size_t>(p)] && ++wrong <= 3) ADD_FAILURE() << "polygon " << p;
  }
  EXPECT_EQ(wrong, 0);
  // The control points, more than one piece of the decoding, each in its place.
  ASSERT_EQ(mesh->GetVertexCount(), static_cast<int32_t>(points.size() / 3));
  int moved = 0;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k)
      if (mesh->GetBasePositions()[v][k] != static_cast<float>(points[3 * static_cast<size_t>(v) + k]) && ++moved <= 3)
        ADD_FAILURE() << "vertex " << v << " axis " << k;
  EXPECT_EQ(moved, 0);

  // One corner past the points, near the start, inside a whole range of the
  // check further on, or far into the list: refused, nothing made.
  const int32_t past = static_cast<int32_t>(points.size() / 3);
  for (const auto& [at, value] : {std::pair<size_t, int32_t>{5, past}, std::pair<size_t, int32_t>{70001, past},
                                  std::pair<size_t, int32_t>{140000, INT32_MAX},
                                  std::pair<size_t, int32_t>{corners.size() - 7, past}}) {
    SCOPED_TRACE("corner " + std::to_string(at) + " = " + std::to_string(value));
    std::vector<int32_t> damaged = corners;
    damaged[at] = value;
    QTV_FbxScene::SetChild(*scene.Object(geometry), "PolygonVertexIndex", QTV_FbxProperty::Int32s(damaged, true));
    EXPECT_EQ(Import(scene.document.ToBinary(), "grid.fbx"), nullptr);
    EXPECT_FALSE(imported_);
    EXPECT_EQ(CountObjects(), 0);
  }
}

// FNV-1a over everything an imported mesh holds that its passes compute:
// positions, texture vertices, polygons with their materials and groups,
// morph deltas, the vertex-polygon rows, the vertex and polygon flags
// (open edges and seams), the visible lists in the octree's order, the
// octree's leaves with their ranges and boxes, and the normals.
uint64_t ImportedMeshPrint(QTV_Mesh* mesh) {
  uint64_t value = 1469598103934665603ull;
  auto bytes = [&value](const void* data, size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ at[i]) * 1099511628211ull;
  };
  auto word = [&bytes](int64_t v) { bytes(&v, sizeof v); };
  const int32_t vertices = mesh->GetVertexCount(), textures = mesh->GetTextureVertexCount(),
                polygons = mesh->GetPolygonCount();
  word(vertices);
  word(textures);
  word(polygons);
  bytes(mesh->GetBasePositions().GetData(), 12 * static_cast<size_t>(vertices));
  if (textures > 0) bytes(mesh->GetTextureVertices().GetData(), 8 * static_cast<size_t>(textures));
  for (int32_t j = 0; j < polygons; ++j) {
    const QTV_Polygon* polygon = mesh->GetPolygon(j);
    word(polygon->cornerCount);
    for (int32_t c = 0; c < polygon->cornerCount; ++c) {
      word(polygon->corners[c].vertex);
      word(polygon->corners[c].textureVertex);
    }
    word(mesh->GetPolygonMaterial(j));
    word(mesh->GetPolygonGroup(j));
    word(mesh->GetPolygonFlags(j));
  }
  for (int32_t v = 0; v < vertices; ++v) word(mesh->GetVertexFlags(v));
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (auto list = morphs.GetMorphQueue(); !list.empty(); list.pop_front()) {
    QTV_Morph* morph = list;
    morphs.BeginUsingMorph(morph);
    for (int32_t v = 0; v < vertices; ++v) bytes(morph->GetVertex(v), 12);
    morphs.EndUsingMorph(morph);
  }
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  word(rows.GetRowCount());
  for (int32_t v = 0; v < rows.GetRowCount(); ++v) {
    const int32_t* row = rows.GetRow(v);
    bytes(row, sizeof(int32_t) * (static_cast<size_t>(row[0]) + 1));
  }
  const int32_t visibleVertices = mesh->GetVisibleVertexCount(), visiblePolygons = mesh->GetVisiblePolygonCount();
  word(visibleVertices);
  word(visiblePolygons);
  for (int32_t i = 0; i < visibleVertices; ++i) word(mesh->GetVisibleVertex(i));
  for (int32_t i = 0; i < visiblePolygons; ++i) word(mesh->GetVisiblePolygon(i));
  for (const QTV_OctreeNode<int>* leaf : mesh->GetOctreeContainer().GetLeaves()) {
    for (int32_t v : {leaf->polygonBegin, leaf->polygonEnd, leaf->vertexBegin, leaf->vertexEnd}) word(v);
    bytes(leaf->cellMin, sizeof leaf->cellMin);
    bytes(leaf->cellMax, sizeof leaf->cellMax);
  }
  bytes(mesh->GetVertexNormals().GetData(), 12 * static_cast<size_t>(mesh->GetVertexNormals().GetCount()));
  bytes(mesh->GetPolygonNormals().GetData(), 12 * static_cast<size_t>(mesh->GetPolygonNormals().GetCount()));
  return value;
}

// A grid large enough for every pass of the import to share its work out
// (a file read in pieces, arrays inflated and shapes checked on the
// reader's threads, the rebuild's passes in ranges): it comes in the same,
// bit for bit, whatever number of threads the import's runs may use, from
// the calling thread alone to all of them.
TEST_F(FbxImportScene, LargeGridWithShapesComesInAlikeOnAnyNumberOfThreads) {
  constexpr int kSide = 420;
  constexpr int kShapes = 6;
  constexpr int kPoints = (kSide + 1) * (kSide + 1);
  QTV_FbxScene scene;
  scene.MakeEmpty();
  std::vector<double> points, uv;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      points.insert(points.end(), {x / double(kSide), y / double(kSide), ((x * 7 + y * 13) % 17) * 0.01});
      uv.insert(uv.end(), {x / double(kSide), y / double(kSide)});
    }
  std::vector<int32_t> corners, uvIndex;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int a = y * (kSide + 1) + x;
      std::vector<std::vector<int>> pieces;
      if ((x + 2 * y) % 5 == 0) pieces = {{a, a + 1, a + kSide + 2}, {a, a + kSide + 2, a + kSide + 1}};
      else pieces = {{a, a + 1, a + kSide + 2, a + kSide + 1}};
      for (const std::vector<int>& piece : pieces)
        for (size_t c = 0; c < piece.size(); ++c) {
          corners.push_back(c + 1 == piece.size() ? ~piece[c] : piece[c]);
          uvIndex.push_back(piece[c]);
        }
    }
  // The control points and texture arrays stored plain (a file of some ten
  // megabytes, read in pieces), the corners compressed.
  const int64_t geometryId = QTV_AddFbxGridMesh(scene, points, corners, uv, uvIndex, false, false);
  const int64_t blend = QTV_AddFbxBlendShape(scene, geometryId);
  for (int s = 0; s < kShapes; ++s) {
    std::vector<int32_t> indexes;
    std::vector<double> deltas;
    const int first = (s * 7919) % kPoints, count = kPoints / 8;
    for (int k = 0; k < count; ++k) {
      indexes.push_back((first + 3 * k) % kPoints);
      deltas.insert(deltas.end(), {0.001 * (k % 7), 0.0, 0.0001 * ((k * (s + 3)) % 101)});
    }
    QTV_AddFbxShape(scene, blend, "Shape " + std::to_string(s), s == 1 ? 40.0 : 0.0, indexes, deltas);
  }
  const std::string bytes = scene.document.ToBinary();
  ASSERT_GT(bytes.size(), size_t(9) << 20) << "the file is to be read in several pieces";
  io_->ImportMorphs = true;
  // The threads an import may use at most: 1 is the calling thread alone,
  // 0 no limit of the caller's own.
  uint64_t alone = 0;
  for (const int slots : {1, 2, 3, 5, 0}) {
    SCOPED_TRACE("at most " + std::to_string(slots) + " threads");
    uint64_t print = 0;
    {
      const QTV_CruncherScope scope(slots);
      QTV_Object* grid = Import(bytes, "grid.fbx");
      ASSERT_NE(grid, nullptr) << Warnings();
      ASSERT_EQ(grid->GetMesh()->GetPolygonCount(), static_cast<int32_t>(std::count_if(
                                                        corners.begin(), corners.end(), [](int32_t c) { return c < 0; })));
      print = ImportedMeshPrint(grid->GetMesh());
      // What the file holds, value for value: the control points, and each
      // corner's vertex and texture vertex in the file's order.
      QTV_Mesh* mesh = grid->GetMesh();
      ASSERT_EQ(mesh->GetVertexCount(), kPoints);
      int wrong = 0;
      for (int32_t v = 0; v < kPoints; ++v)
        for (int k = 0; k < 3; ++k)
          if (mesh->GetBasePositions()[v][k] != static_cast<float>(points[3 * static_cast<size_t>(v) + k]) &&
              ++wrong <= 3)
            ADD_FAILURE() << "vertex " << v << " axis " << k;
      size_t at = 0;
      for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c, ++at)
          if (at >= corners.size() || mesh->GetPolygonCornerVertex(p, c) != (corners[at] < 0 ? ~corners[at] : corners[at]) ||
              mesh->GetPolygonCornerTextureVertex(p, c) != uvIndex[at]) {
            if (++wrong <= 3) ADD_FAILURE() << "polygon " << p << " corner " << c;
          }
      EXPECT_EQ(at, corners.size());
      EXPECT_EQ(wrong, 0);
    }
    if (slots == 1) alone = print;
    else EXPECT_EQ(print, alone) << "the mesh differs from the one the calling thread alone imports";
  }
  objects_->RemoveAllObjects();
}

// `scene` made anew with one model "Grid" whose mesh has `points`,
// `corners` and one texture-coordinate set "map" of `uvs`, mapped as
// `mapping` (direct), its arrays compressed or stored plain; the mesh's record.
QTV_FbxNode& MakeGridWithCoordinates(QTV_FbxScene& scene, const std::vector<double>& points,
                                     const std::vector<int32_t>& corners, const std::vector<double>& uvs,
                                     const char* mapping, bool compressed) {
  scene.MakeEmpty();
  const int64_t model = scene.AddObject("Model", "Grid", "Model", "Mesh");
  scene.Connect(model, 0);
  const int64_t geometry = scene.AddObject("Geometry", "Grid", "Geometry", "Mesh");
  scene.Connect(geometry, model);
  QTV_FbxNode& mesh = *scene.Object(geometry);
  QTV_FbxScene::SetChild(mesh, "Vertices", QTV_FbxProperty::Doubles(points, compressed));
  QTV_FbxScene::SetChild(mesh, "PolygonVertexIndex", QTV_FbxProperty::Int32s(corners, compressed));
  QTV_FbxNode& set = QTV_FbxScene::SetChild(mesh, "LayerElementUV", QTV_FbxProperty::Int32(0));
  QTV_FbxScene::SetChild(set, "Name", QTV_FbxProperty::String("map"));
  QTV_FbxScene::SetChild(set, "MappingInformationType", QTV_FbxProperty::String(mapping));
  QTV_FbxScene::SetChild(set, "ReferenceInformationType", QTV_FbxProperty::String("Direct"));
  QTV_FbxScene::SetChild(set, "UV", QTV_FbxProperty::Doubles(uvs, compressed));
  return mesh;
}

// A grid whose positions, texture coordinates, flag words and corner
// arrays fill several 2 MiB stretches of addresses and end inside one,
// filled on the workers a stretch each: every value lands where the file
// puts it, with its texture coordinates by vertex and by corner, from the
// binary form (arrays inflated into place) and the text form (arrays copied
// in pieces); a damaged corner far into the list is still refused with the
// file named.
TEST_F(FbxImportScene, GridFillingSeveralAddressStretchesComesInWhole) {
  constexpr int kSide = 600;
  std::vector<double> points, uvs;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      points.insert(points.end(), {double(x), double(y), double((x * 7 + y * 3) % 11)});
      uvs.insert(uvs.end(), {double(x) / kSide, double(y) / kSide});
    }
  std::vector<std::vector<int>> polygons;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int a = y * (kSide + 1) + x;
      if ((x * 5 + y) % 7 == 0) {
        polygons.push_back({a, a + 1, a + kSide + 2});
        polygons.push_back({a, a + kSide + 2, a + kSide + 1});
      } else {
        polygons.push_back({a, a + 1, a + kSide + 2, a + kSide + 1});
      }
    }
  std::vector<int32_t> corners;
  std::vector<double> cornerUvs;
  for (const auto& polygon : polygons)
    for (size_t c = 0; c < polygon.size(); ++c) {
      corners.push_back(c + 1 == polygon.size() ? ~polygon[c] : polygon[c]);
      // By corner: the vertex's coordinates turned about, so that they differ from the by-vertex set.
      cornerUvs.insert(cornerUvs.end(), {uvs[2 * size_t(polygon[c]) + 1], uvs[2 * size_t(polygon[c])]});
    }
  const struct {
    bool byCorner, ascii;
  } forms[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& [byCorner, ascii] : forms) {
    SCOPED_TRACE(std::string(byCorner ? "texture coordinates by corner" : "texture coordinates by vertex") +
                 (ascii ? ", text form" : ", binary form"));
    QTV_FbxScene scene;
    QTV_FbxNode& mesh = MakeGridWithCoordinates(scene, points, corners, byCorner ? cornerUvs : uvs,
                                                byCorner ? "ByPolygonVertex" : "ByVertice", true);
    log_.warnings.clear();
    QTV_Object* grid = Import(ascii ? scene.document.ToAscii() : scene.document.ToBinary(), "stretches.fbx");
    ASSERT_NE(grid, nullptr) << Warnings();
    QTV_Mesh* imported = grid->GetMesh();
    ASSERT_EQ(imported->GetVertexCount(), static_cast<int32_t>(points.size() / 3));
    ASSERT_EQ(imported->GetPolygonCount(), static_cast<int32_t>(polygons.size()));
    ASSERT_EQ(imported->GetTextureVertexCount(), static_cast<int32_t>((byCorner ? cornerUvs : uvs).size() / 2));
    int wrong = 0;
    for (int32_t v = 0; v < imported->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k)
        if (imported->GetBasePositions()[v][k] != static_cast<float>(points[3 * size_t(v) + k]) && ++wrong <= 3)
          ADD_FAILURE() << "vertex " << v << " axis " << k;
    const std::vector<double>& texture = byCorner ? cornerUvs : uvs;
    for (int32_t t = 0; t < imported->GetTextureVertexCount(); ++t)
      for (int k = 0; k < 2; ++k)
        if (imported->GetTextureVertices()[t][k] != static_cast<float>(texture[2 * size_t(t) + k]) && ++wrong <= 3)
          ADD_FAILURE() << "texture vertex " << t << " axis " << k;
    int32_t fileCorner = 0;
    for (int32_t p = 0; p < imported->GetPolygonCount(); ++p) {
      const auto& polygon = polygons[size_t(p)];
      if (imported->GetPolygonCornerCount(p) != static_cast<int32_t>(polygon.size())) {
        if (++wrong <= 3) ADD_FAILURE() << "polygon " << p;
        fileCorner += static_cast<int32_t>(polygon.size());
        continue;
      }
      for (int32_t k = 0; k < static_cast<int32_t>(polygon.size()); ++k, ++fileCorner)
        if ((imported->GetPolygonCornerVertex(p, k) != polygon[size_t(k)] ||
             imported->GetPolygonCornerTextureVertex(p, k) != (byCorner ? fileCorner : polygon[size_t(k)])) &&
            ++wrong <= 3)
          ADD_FAILURE() << "polygon " << p << " corner " << k;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(imported->GetFlagsContainer().GetVertexFlagCount(), imported->GetVertexCount());
    EXPECT_EQ(imported->GetFlagsContainer().GetPolygonFlagCount(), imported->GetPolygonCount());
    EXPECT_FALSE(WarnedWith("Error importing")) << Warnings();
    objects_->RemoveAllObjects();

    // One corner past the points near the end of the list: refused, named, nothing made.
    std::vector<int32_t> damaged = corners;
    damaged[damaged.size() - 5] = static_cast<int32_t>(points.size() / 3);
    QTV_FbxScene::SetChild(mesh, "PolygonVertexIndex", QTV_FbxProperty::Int32s(damaged, true));
    log_.warnings.clear();
    const std::string path = WriteFile("stretches.fbx", ascii ? scene.document.ToAscii() : scene.document.ToBinary());
    EXPECT_FALSE(io_->ImportFbxFile(path.c_str()));
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << Warnings();
    EXPECT_TRUE(WarnedWith("names a control point it does not have")) << Warnings();
  }
}

// The control points and texture coordinates of a binary file, compressed
// or stored plain, are made floats as they inflate (in runs through a
// small window, a double split between runs too): the mesh takes the
// bits the text form of the same file gives, whose doubles are made floats
// after they are read. Doubles that round either way, lie beyond a float's
// range or below its smallest, negative zero; grids small and large enough
// for their arrays to pass through the window many times.
TEST_F(FbxImportScene, ControlPointsAndCoordinatesMadeFloatsAsTheyInflateAreThoseOfTheTextForm) {
  const double odd[] = {1.0 / 3.0,  0.1,     -2.7182818284590452, 1e39,  -1e39,   3.4028235677973366e38,
                        1e-40,      -1e-42,  1e-50,               -0.0,  0.0,     16777217.0,
                        0.49999997, 1e-45,   123456.789,          -7.25, 2.0e-38, 1.401298464324817e-45};
  constexpr size_t kOdd = sizeof odd / sizeof odd[0];
  for (const int side : {4, 300}) {
    std::vector<double> points, uvs;
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x) {
        const size_t v = static_cast<size_t>(y) * (side + 1) + x;
        points.insert(points.end(), {x + odd[v % kOdd], y + odd[(v + 5) % kOdd] * 1e-3, odd[(3 * v + 1) % kOdd]});
        uvs.insert(uvs.end(), {odd[(v + 2) % kOdd], double(x) / 3.0});
      }
    std::vector<int32_t> corners;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int a = y * (side + 1) + x;
        corners.insert(corners.end(), {a, a + 1, a + side + 2, ~(a + side + 1)});
      }
    struct Taken {
      std::vector<uint32_t> positions, texture;
    };
    auto importOnce = [&](const char* form) {
      const bool text = std::string(form) == "text", compressed = std::string(form) == "compressed";
      QTV_FbxScene scene;
      MakeGridWithCoordinates(scene, points, corners, uvs, "ByVertice", compressed);
      Taken taken;
      QTV_Object* grid = Import(text ? scene.document.ToAscii() : scene.document.ToBinary(), "narrowed.fbx");
      EXPECT_NE(grid, nullptr) << form << ": " << Warnings();
      if (!grid) return taken;
      const QTV_Mesh* imported = grid->GetMesh();
      taken.positions.resize(3 * static_cast<size_t>(imported->GetVertexCount()));
      taken.texture.resize(2 * static_cast<size_t>(imported->GetTextureVertexCount()));
      if (!taken.positions.empty())
        std::memcpy(taken.positions.data(), imported->GetBasePositions().GetData(), taken.positions.size() * 4);
      if (!taken.texture.empty())
        std::memcpy(taken.texture.data(), imported->GetTextureVertices().GetData(), taken.texture.size() * 4);
      objects_->RemoveAllObjects();
      return taken;
    };
    Taken plain = importOnce("text");
    ASSERT_EQ(plain.positions.size(), points.size()) << side;
    ASSERT_EQ(plain.texture.size(), uvs.size()) << side;
    // The text form reads a texture coordinate of negative zero as zero;
    // the binary form keeps its sign, as a double made a float does.
    for (size_t i = 0; i < uvs.size(); ++i)
      if (uvs[i] == 0.0 && std::signbit(uvs[i])) plain.texture[i] = 0x80000000u;
    for (const char* form : {"compressed", "stored plain"}) {
      SCOPED_TRACE(std::string(form) + ", side " + std::to_string(side));
      const Taken narrowed = importOnce(form);
      EXPECT_TRUE(narrowed.positions == plain.positions);
      EXPECT_TRUE(narrowed.texture == plain.texture);
    }
  }
}

// `scene` made anew with one model "Grid" of the mesh of `vertices` and
// `corners` (compressed arrays) and a blend-shape deformer on it, without
// channels yet; the deformer's id.
int64_t MakeGridWithBlendShapes(QTV_FbxScene& scene, const std::vector<double>& vertices,
                                const std::vector<int32_t>& corners) {
  scene.MakeEmpty();
  const int64_t model = scene.AddObject("Model", "Grid", "Model", "Mesh");
  scene.Connect(model, 0);
  const int64_t geometry = scene.AddObject("Geometry", "Grid", "Geometry", "Mesh");
  scene.Connect(geometry, model);
  QTV_FbxScene::SetChild(*scene.Object(geometry), "Vertices", QTV_FbxProperty::Doubles(vertices, true));
  QTV_FbxScene::SetChild(*scene.Object(geometry), "PolygonVertexIndex", QTV_FbxProperty::Int32s(corners, true));
  const int64_t blend = scene.AddObject("Deformer", "Morpher", "Deformer", "BlendShape");
  scene.Connect(blend, geometry);
  return blend;
}

// A binary grid with compressed arrays and blend shapes, small or large
// enough for its arrays to inflate on the threads (the shapes' arrays are
// then checked while the file is read): every morph holds the point plus its delta, as a
// float, less the point as a float, at the vertices its shape names (the later
// delta of a vertex named twice, none past the points, runs of consecutive
// points as single ones); a shape that two
// channels share gives both its deltas; shapes of other array types or
// stored plain alike. The shape, bounds and normals the import leaves are
// those worked out again from scratch. A file with one damaged array, of a
// shape or of the mesh, makes nothing.
TEST_F(FbxImportScene, CompressedShapesComeInWithTheirDeltasAndADamagedOneMakesNothing) {
  io_->ImportMorphs = true;
  struct Shape {
    std::vector<int32_t> indexes;
    std::vector<double> deltas;
    bool floats = false, compressed = true;
  };
  for (const int side : {6, 180}) {
    SCOPED_TRACE(side);
    const int points = (side + 1) * (side + 1);
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    std::vector<double> vertices;
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x)
        vertices.insert(vertices.end(), {x + (next() % 1000) * 1e-4, y + (next() % 1000) * 1e-4, (next() % 977) * 1.3e-3});
    std::vector<int32_t> corners;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int a = y * (side + 1) + x;
        corners.insert(corners.end(), {a, a + 1, a + side + 2, ~(a + side + 1)});
      }
    // Shapes 0, 2 and 3 name runs of consecutive points, one of which
    // reaches the last point and goes on at point 0 (shape 0: on past the
    // points); shape 1 every seventh.
    std::vector<Shape> shapes(4);
    for (size_t s = 0; s < shapes.size(); ++s) {
      const int start = points - points / 6 + static_cast<int>(s);
      for (int k = 0; k < points / 3 + 2; ++k) {
        shapes[s].indexes.push_back(
            static_cast<int32_t>(s == 1 ? (k * 7 + s * 31) % points : (start + k) % points));
        for (int a = 0; a < 3; ++a) shapes[s].deltas.push_back((next() % 2001) * 1e-3 - 1.0);
      }
      shapes[s].indexes[1] = shapes[s].indexes[0];  // named twice: the later delta stays
      shapes[s].indexes[2] = points;                 // past the points
      shapes[s].indexes[3] = -4;
    }
    // Past the points just after shape 0's run reaches the last one.
    shapes[0].indexes[static_cast<size_t>(points / 6)] = points;
    shapes[2].floats = true;
    shapes[3].compressed = false;
    QTV_FbxScene scene;
    const int64_t blend = MakeGridWithBlendShapes(scene, vertices, corners);
    // Channels 0 to 3 with their shapes; channel 4 shares shape 1.
    std::vector<int64_t> shapeIds;
    const double percents[5] = {50, 0, 100, 25, 10};
    for (int c = 0; c < 5; ++c) {
      const int64_t channel = scene.AddObject("Deformer", "C" + std::to_string(c), "SubDeformer", "BlendShapeChannel");
      QTV_FbxScene::SetChild(*scene.Object(channel), "DeformPercent", QTV_FbxProperty::Double(percents[c]));
      scene.Connect(channel, blend);
      if (c < 4) {
        const Shape& shape = shapes[static_cast<size_t>(c)];
        const int64_t id = scene.AddObject("Geometry", "C" + std::to_string(c), "Geometry", "Shape");
        QTV_FbxNode& node = *scene.Object(id);
        QTV_FbxScene::SetChild(node, "Indexes", QTV_FbxProperty::Int32s(shape.indexes, shape.compressed));
        if (shape.floats)
          QTV_FbxScene::SetChild(node, "Vertices",
                                 QTV_FbxProperty::Floats(std::vector<float>(shape.deltas.begin(), shape.deltas.end()), true));
        else
          QTV_FbxScene::SetChild(node, "Vertices", QTV_FbxProperty::Doubles(shape.deltas, shape.compressed));
        shapeIds.push_back(id);
      }
      scene.Connect(shapeIds[c < 4 ? static_cast<size_t>(c) : 1], channel);
    }
    const std::string bytes = scene.document.ToBinary();
    QTV_Object* grid = Import(bytes, "grid.fbx");
    ASSERT_NE(grid, nullptr) << Warnings();
    QTV_Mesh* mesh = grid->GetMesh();
    ASSERT_EQ(mesh->GetVertexCount(), points);
    for (int c = 0; c < 5; ++c) {
      SCOPED_TRACE(c);
      const Shape& shape = shapes[static_cast<size_t>(c < 4 ? c : 1)];
      std::vector<float> expected(3 * static_cast<size_t>(points), 0.0f);
      for (size_t k = 0; k < shape.indexes.size(); ++k) {
        const int32_t j = shape.indexes[k];
        if (j < 0 || j >= points) continue;
        for (int a = 0; a < 3; ++a) {
          const double point = vertices[3 * static_cast<size_t>(j) + a];
          const double delta = shape.floats ? static_cast<float>(shape.deltas[3 * k + a]) : shape.deltas[3 * k + a];
          expected[3 * static_cast<size_t>(j) + a] = static_cast<float>(point + delta) - static_cast<float>(point);
        }
      }
      QTV_Morph* morph = MorphNamed(mesh, "C" + std::to_string(c));
      ASSERT_NE(morph, nullptr);
      EXPECT_FLOAT_EQ(morph->Strength, static_cast<float>(percents[c] / 100.0));
      mesh->GetMorphContainer().BeginUsingMorph(morph);
      ASSERT_EQ(morph->GetVertexCount(), points);
      EXPECT_EQ(std::memcmp(morph->GetPointerToExpandedArray(), expected.data(), expected.size() * sizeof(float)), 0);
      mesh->GetMorphContainer().EndUsingMorph(morph);
    }
    // The state the import left, against the shape, bounds and normals worked out again.
    auto copy = [](const QTV_VertexMap3D& map) {
      return std::vector<float>(map.GetData(), map.GetData() + 3 * static_cast<size_t>(map.GetCount()));
    };
    const std::vector<float> displayed = copy(mesh->GetDisplayedPositions());
    const std::vector<float> vertexNormals = copy(mesh->GetVertexNormals());
    const std::vector<float> polygonNormals = copy(mesh->GetPolygonNormals());
    const QTV_MeshBounds bounds = mesh->GetBounds();
    EXPECT_NE(displayed, copy(mesh->GetBasePositions())) << "the morphs of non-zero strength move the shape";
    mesh->GetMorphContainer().InvalidateResolvedMorphs();
    grid->UpdateShape(true);
    mesh->CalculateNormals(false);
    EXPECT_EQ(displayed, copy(mesh->GetDisplayedPositions()));
    EXPECT_EQ(vertexNormals, copy(mesh->GetVertexNormals()));
    EXPECT_EQ(polygonNormals, copy(mesh->GetPolygonNormals()));
    EXPECT_EQ(std::memcmp(&bounds, &mesh->GetBounds(), sizeof bounds), 0);

    // A compressed array of a shape or of the mesh damaged in the middle, or
    // only in its checksum's last byte: refused, nothing made.
    auto packedBytes = [](const void* data, size_t size) {
      std::vector<uint8_t> packed(compressBound(static_cast<uLong>(size)));
      uLongf length = static_cast<uLongf>(packed.size());
      EXPECT_EQ(compress2(packed.data(), &length, static_cast<const Bytef*>(data), static_cast<uLong>(size),
                          Z_DEFAULT_COMPRESSION),
                Z_OK);
      return std::string(reinterpret_cast<const char*>(packed.data()), length);
    };
    const struct {
      const char* what;
      std::string packed;
    } arrays[] = {
        {"a shared shape's deltas", packedBytes(shapes[1].deltas.data(), shapes[1].deltas.size() * 8)},
        {"a shape's indexes", packedBytes(shapes[0].indexes.data(), shapes[0].indexes.size() * 4)},
        {"the control points", packedBytes(vertices.data(), vertices.size() * 8)},
        {"the polygon corners", packedBytes(corners.data(), corners.size() * 4)},
    };
    for (const auto& array : arrays)
      for (const bool checksum : {false, true}) {
        SCOPED_TRACE(std::string(array.what) + (checksum ? ", checksum" : ", middle"));
        std::string damaged = bytes;
        const size_t at = damaged.find(array.packed);
        ASSERT_NE(at, std::string::npos);
        const size_t length = array.packed.size();
        if (checksum)
          damaged[at + length - 1] = static_cast<char>(damaged[at + length - 1] ^ 1);
        else
          for (size_t i = length / 3; i < length / 3 + 8; ++i) damaged[at + i] = static_cast<char>(0xff);
        log_.warnings.clear();
        EXPECT_EQ(Import(damaged, "grid.fbx"), nullptr);
        EXPECT_FALSE(imported_);
        EXPECT_EQ(CountObjects(), 0);
        EXPECT_TRUE(WarnedWith("Error importing the file " + path_)) << Warnings();
      }
  }
}

// A morph's deltas are worked out from its shape's arrays when they are
// first read: those of a zero strength are still waiting once the import is
// done, those that move the shape were read by it. Read first on several
// threads at once, a morph gives each the same deltas, the file's.
TEST_F(FbxImportScene, ShapesOfZeroStrengthAreWorkedOutWhenTheirMorphIsFirstRead) {
  io_->ImportMorphs = true;
  constexpr int kSide = 60;
  constexpr int kPoints = (kSide + 1) * (kSide + 1);
  std::vector<double> vertices;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) vertices.insert(vertices.end(), {x * 0.1 + 1e-9 * y, y * 0.1, 0.3 + 1e-9 * x});
  std::vector<int32_t> corners;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int a = y * (kSide + 1) + x;
      corners.insert(corners.end(), {a, a + 1, a + kSide + 2, ~(a + kSide + 1)});
    }
  QTV_FbxScene scene;
  const int64_t blend = MakeGridWithBlendShapes(scene, vertices, corners);
  const double percents[3] = {0, 40, 0};
  std::vector<std::vector<float>> expected(3, std::vector<float>(3 * static_cast<size_t>(kPoints), 0.0f));
  for (int c = 0; c < 3; ++c) {
    std::vector<int32_t> indexes;
    std::vector<double> deltas;
    for (int k = 0; k < kPoints / 4; ++k) {
      const int32_t j = (k * (c + 2) + 5 * c) % kPoints;
      indexes.push_back(j);
      for (int a = 0; a < 3; ++a) {
        const double delta = 0.01 * ((k + a + c) % 17) - 0.08;
        deltas.push_back(delta);
        const double point = vertices[3 * static_cast<size_t>(j) + a];
        expected[c][3 * static_cast<size_t>(j) + a] = static_cast<float>(point + delta) - static_cast<float>(point);
      }
    }
    const int64_t channel = scene.AddObject("Deformer", "C" + std::to_string(c), "SubDeformer", "BlendShapeChannel");
    QTV_FbxScene::SetChild(*scene.Object(channel), "DeformPercent", QTV_FbxProperty::Double(percents[c]));
    scene.Connect(channel, blend);
    const int64_t shape = scene.AddObject("Geometry", "C" + std::to_string(c), "Geometry", "Shape");
    QTV_FbxScene::SetChild(*scene.Object(shape), "Indexes", QTV_FbxProperty::Int32s(indexes, true));
    QTV_FbxScene::SetChild(*scene.Object(shape), "Vertices", QTV_FbxProperty::Doubles(deltas, true));
    scene.Connect(shape, channel);
  }
  QTV_Object* grid = Import(scene.document.ToBinary(), "grid.fbx");
  ASSERT_NE(grid, nullptr) << Warnings();
  QTV_Mesh* mesh = grid->GetMesh();
  for (int c = 0; c < 3; ++c) {
    QTV_Morph* morph = MorphNamed(mesh, "C" + std::to_string(c));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->HasDeltaSource(), percents[c] == 0) << c;
  }
  for (int c : {0, 2}) {
    SCOPED_TRACE(c);
    QTV_Morph* morph = MorphNamed(mesh, "C" + std::to_string(c));
    constexpr int kThreads = 4;
    std::vector<int> same(kThreads, 0);
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ++waiting;
        while (waiting < kThreads) std::this_thread::yield();
        const float* deltas = morph->GetPointerToExpandedArray();
        same[t] = std::memcmp(deltas, expected[c].data(), expected[c].size() * sizeof(float)) == 0;
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(same, std::vector<int>(kThreads, 1));
    EXPECT_FALSE(morph->HasDeltaSource());
  }
  QTV_Morph* moving = MorphNamed(mesh, "C1");
  mesh->GetMorphContainer().BeginUsingMorph(moving);
  EXPECT_EQ(std::memcmp(moving->GetPointerToExpandedArray(), expected[1].data(), expected[1].size() * sizeof(float)), 0);
  mesh->GetMorphContainer().EndUsingMorph(moving);
}

// The normals, polygon normals and corner normals a mesh holds, as bits.
std::vector<float> HeldNormals(QTV_Mesh* mesh) {
  std::vector<float> all;
  const QTV_VertexMap3D* maps[] = {&mesh->GetVertexNormals(), &mesh->GetPolygonNormals(),
                                   &mesh->GetDiscontinuousNormalsContainer().GetCornerNormals()};
  for (const QTV_VertexMap3D* map : maps) {
    const float* p = map->GetData();
    if (p) all.insert(all.end(), p, p + 3 * static_cast<size_t>(map->GetCount()));
    all.push_back(static_cast<float>(map->GetCount()));
  }
  return all;
}

// The first import's normals, kept from the mesh's rebuild when making the
// object current changed nothing they are made of, and worked out again
// when it did: the morph of the file's strength or the model's placement
// moves the displayed positions after the rebuild. Either way they are
// those a plain pass gives the imported mesh, through the import command
// and through the reader alone; and the import leaves no note of them
// behind that a later change would check.
TEST_F(FbxImportScene, FirstImportsNormalsAreThoseOfAPlainPass) {
  io_->ImportMorphs = true;
  struct Case {
    const char* what;
    std::string from, to;
  } const cases[] = {
      {"the morph at half strength", "DeformPercent: 50", "DeformPercent: 50"},
      {"nothing moves", "DeformPercent: 50", "DeformPercent: 0"},
      {"a moved model", "\"Lcl Translation\", \"\", \"A\",0,0,0",
       "\"Lcl Translation\", \"\", \"A\",1,2,3\n\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",30,45,0"},
      {"a scaled model", "\"Lcl Translation\", \"\", \"A\",0,0,0",
       "\"Lcl Translation\", \"\", \"A\",0,0,0\n\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,3,0.5"},
  };
  for (const Case& c : cases) {
    for (const bool command : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (command ? ", import command" : ", reader alone"));
      const std::string bytes = Replaced(Fixture(), c.from, c.to);
      QTV_Object* box = nullptr;
      if (command) {
        box = Import(bytes);
        ASSERT_TRUE(imported_) << Warnings();
      } else {
        objects_->RemoveAllObjects();
        path_ = WriteFile("box.fbx", bytes);
        QTV_FbxExchange exchange;
        exchange.SetImportTextures(false);
        ASSERT_TRUE(exchange.ImportFile(path_)) << exchange.FailureReason();
        box = exchange.CurrentObject;
      }
      ASSERT_NE(box, nullptr);
      QTV_Mesh* mesh = box->GetMesh();
      EXPECT_FALSE(QTV_Mesh::AreFitNotesMade());
      EXPECT_FALSE(mesh->AreNormalsCurrent()) << "no note is left";
      const std::vector<float> imported = HeldNormals(mesh);
      mesh->CalculateNormals(false);
      const std::vector<float> plain = HeldNormals(mesh);
      ASSERT_EQ(imported.size(), plain.size());
      EXPECT_EQ(std::memcmp(imported.data(), plain.data(), plain.size() * sizeof(float)), 0);
    }
  }
  objects_->RemoveAllObjects();
  QTV_GetMapManager()->DeleteAllMapSources();
}

// The box as another program's ASCII writer gives it: assimp reads the
// fixture (one vertex per polygon corner), its material is made Phong "Skin"
// of exponent 32, and its FBX ASCII exporter writes the scene. That writer
// keeps the blend channel but writes DeformPercent 0.
TEST_F(FbxImportScene, BoxWrittenByAnotherWriterImportsWithItsGeometryMaterialAndMorph) {
  Assimp::Importer reader;
  ASSERT_NE(reader.ReadFile(QTV_TestDataFile("/models/fbx/box.fbx"), 0), nullptr) << reader.GetErrorString();
  std::unique_ptr<aiScene> scene(reader.GetOrphanedScene());
  ASSERT_EQ(scene->mNumMeshes, 1u);
  ASSERT_EQ(scene->mMeshes[0]->mNumAnimMeshes, 1u);
  ASSERT_GE(scene->mNumMaterials, 1u);
  aiMaterial* material = scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
  material->Clear();
  const aiString skin("Skin");
  const int phong = aiShadingMode_Phong;
  const float exponent = 32.0f;
  material->AddProperty(&skin, AI_MATKEY_NAME);
  material->AddProperty(&phong, 1, AI_MATKEY_SHADING_MODEL);
  material->AddProperty(&exponent, 1, AI_MATKEY_SHININESS);
  const std::string path = root_ + "/box_by_assimp.fbx";
  Assimp::Exporter writer;
  ASSERT_EQ(writer.Export(scene.get(), "fbxa", path), AI_SUCCESS) << writer.GetErrorString();

  io_->ImportMorphs = true;
  objects_->RemoveAllObjects();
  ASSERT_TRUE(io_->ImportFbxFile(path.c_str())) << Warnings();
  const auto all = Objects();
  ASSERT_EQ(all.size(), 1u);
  QTV_Object* box = all[0];
  EXPECT_STREQ(box->GetName().c_str(), "Box");
  QTV_Mesh* mesh = box->GetMesh();
  // Every corner its own vertex, in the fixture's corner order.
  const int corners[24] = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
  const int uvIndex[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 4, 8, 10, 11, 9, 10, 12, 13, 11, 1, 0, 4, 7};
  const float box8[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const float uvs[14][2] = {{0, 0},       {0.25f, 0},     {0.5f, 0},     {0.75f, 0},    {0, 0.25f},
                            {0.25f, 0.25f}, {0.5f, 0.25f}, {0.75f, 0.25f}, {0, 0.5f},     {0.25f, 0.5f},
                            {0.5f, 0.5f}, {0.75f, 0.5f},  {0, 0.75f},    {0.25f, 0.75f}};
  ASSERT_EQ(mesh->GetVertexCount(), 24);
  ASSERT_EQ(mesh->GetPolygonCount(), 6);
  ASSERT_EQ(mesh->GetTextureVertexCount(), 14);
  const float* positions = mesh->GetBasePositions().GetData();
  const float* texture = mesh->GetTextureVertices().GetData();
  for (int p = 0; p < 6; ++p) {
    ASSERT_EQ(mesh->GetPolygonCornerCount(p), 4);
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(testing::Message() << "polygon " << p << " corner " << c);
      const int v = mesh->GetPolygonCornerVertex(p, c), t = mesh->GetPolygonCornerTextureVertex(p, c);
      ASSERT_EQ(v, 4 * p + c);
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(positions[3 * v + a], box8[corners[4 * p + c]][a]) << a;
      ASSERT_EQ(t, uvIndex[4 * p + c]);
      EXPECT_FLOAT_EQ(texture[2 * t], uvs[t][0]);
      EXPECT_FLOAT_EQ(texture[2 * t + 1], uvs[t][1]);
    }
  }
  ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
  QTV_Material* imported = mesh->GetMaterialContainer().GetMaterialAt(0);
  EXPECT_STREQ(imported->GetName().c_str(), "Skin");
  EXPECT_FLOAT_EQ(imported->Glossy->Strength, 0.5f);

  // "Lift" moves the three corners of the fixture's point 0 by (0, 0, 1).
  QTV_Morph* lift = MorphNamed(mesh, "Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_FLOAT_EQ(lift->Strength, 0.0f);
  mesh->GetMorphContainer().BeginUsingMorph(lift);
  for (int v = 0; v < 24; ++v) {
    const bool moved = corners[v] == 0;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(lift->GetVertex(v)[a], moved && a == 2 ? 1.0f : 0.0f) << v << "," << a;
  }
  mesh->GetMorphContainer().EndUsingMorph(lift);
}

// The binary form of the box (as the document layer writes it) imports as the
// ASCII one does, and an independent reader finds the same mesh in it.
TEST_F(FbxImportScene, BinaryFormOfTheBoxImportsAlikeAndAnotherReaderReadsIt) {
  const std::string text = Fixture();
  QTV_FbxDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text.data(), text.size(), "box.fbx", error)) << error;
  for (uint32_t version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    document.SetVersion(version);
    const std::string binary = document.ToBinary();
    io_->ImportMorphs = true;
    QTV_Object* box = Import(binary, "box_binary.fbx");
    ASSERT_NE(box, nullptr) << Warnings();
    EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 6);
    EXPECT_EQ(box->GetMesh()->GetTextureVertexCount(), 14);
    EXPECT_NE(MorphNamed(box->GetMesh(), "Lift"), nullptr);

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(binary.data(), binary.size(), 0, "fbx");
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_GE(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 6u);
    EXPECT_TRUE(scene->mMeshes[0]->HasTextureCoords(0));
  }
}

// Texture-coordinate sets: an element without its "UV" record counts as no
// set; a set referenced "Index" is indexed through its "UVIndex" as
// "IndexToDirect" is.
TEST_F(FbxImportScene, TextureSetsWithoutCoordinatesCountAsNoneAndIndexSetsAreIndexed) {
  const std::string uvRecords =
      "\t\t\tUV: *28 {\n\t\t\t\ta: 0,0,0.25,0,0.5,0,0.75,0,0,0.25,0.25,0.25,0.5,0.25,0.75,0.25,0,0.5,0.25,0.5,0.5,0.5,"
      "0.75,0.5,0,0.75,0.25,0.75\n\t\t\t}\n\t\t\tUVIndex: *24 {\n\t\t\t\ta: 0,1,2,3,4,5,6,7,0,8,9,4,8,10,11,9,10,12,"
      "13,11,1,0,4,7\n\t\t\t}\n";
  const std::string emptySet =
      "\t\tLayerElementUV: 1 {\n\t\t\tName: \"Empty\"\n\t\t\tMappingInformationType: \"ByVertice\"\n"
      "\t\t\tReferenceInformationType: \"Direct\"\n\t\t}\n\t\tLayerElementMaterial: 0 {";
  const int uvIndex[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 4, 8, 10, 11, 9, 10, 12, 13, 11, 1, 0, 4, 7};
  const struct {
    const char* what;
    std::string text;
    bool textured;
  } cases[] = {
      {"the one set without coordinates", Replaced(Fixture(), uvRecords, ""), false},
      {"a second set without coordinates", Replaced(Fixture(), "\t\tLayerElementMaterial: 0 {", emptySet), true},
      {"a set referenced \"Index\"",
       Replaced(Fixture(), "ReferenceInformationType: \"IndexToDirect\"", "ReferenceInformationType: \"Index\""),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.warnings.clear();
    QTV_Object* box = Import(c.text);
    ASSERT_TRUE(imported_) << Warnings();
    ASSERT_NE(box, nullptr) << Warnings();
    QTV_Mesh* mesh = box->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    EXPECT_EQ(mesh->GetTextureVertexCount(), c.textured ? 14 : 0);
    for (int p = 0; p < 6; ++p)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(p, k), c.textured ? uvIndex[4 * p + k] : -1) << p << "," << k;
    EXPECT_FALSE(WarnedWith(path_)) << Warnings();
  }
}

// A refused file is named in the user's warning with the reason, through
// the import of a chosen file and through that of an opened or dropped one.
TEST_F(FbxImportScene, RefusalsNameTheFileAndTheReason) {
  QTV_FbxDocument document;
  std::string error;
  const std::string text = Fixture();
  ASSERT_TRUE(document.Parse(text.data(), text.size(), "box.fbx", error)) << error;
  const std::string binary = document.ToBinary();
  // A value of a type not known here in the mesh's control points, and in
  // a record of the header the import does not read.
  auto withUnknownType = [&](const std::string& record, char type) {
    std::string bytes = binary;
    const std::string marker = std::string(1, static_cast<char>(record.size())) + record + type;
    const size_t at = bytes.find(marker);
    EXPECT_NE(at, std::string::npos) << record;
    if (at != std::string::npos) bytes[at + marker.size() - 1] = 'Q';
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a record without a name", "; FBX 7.4.0 project file\nObjects:  {\n\t\"Box\"\n}\n", "is damaged: a record has no name"},
      {"a binary file cut short", binary.substr(0, binary.size() / 2), "is damaged: "},
      {"a password", Replaced(text, "EncryptionType: 0", "EncryptionType: 1"), "is protected by a password"},
      {"a corner past the control points", Replaced(text, "a: 0,3,2,-2,", "a: 0,3,9,-2,"),
       "cannot be imported: a polygon of the mesh 'Box' names a control point it does not have"},
      {"an unknown value type in the control points", withUnknownType("Vertices", 'd'),
       "its record 'Vertices' holds a value of a type"},
  };
  for (const auto& c : cases)
    for (bool byKind : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byKind ? ", opened" : ", chosen"));
      objects_->RemoveAllObjects();
      log_.warnings.clear();
      const std::string path = WriteFile("refused.fbx", c.bytes);
      if (byKind) io_->ImportFileByKind(path.c_str());
      else EXPECT_FALSE(io_->ImportFbxFile(path.c_str()));
      EXPECT_EQ(CountObjects(), 0);
      ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
      EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << Warnings();
      EXPECT_TRUE(WarnedWith(std::string("The file ") + path + " ")) << Warnings();
      EXPECT_TRUE(WarnedWith(c.reason)) << Warnings();
    }
  // The same value type in a record the import does not need: read.
  log_.warnings.clear();
  QTV_Object* box = Import(withUnknownType("FBXHeaderVersion", 'I'), "header.fbx");
  EXPECT_TRUE(imported_) << Warnings();
  ASSERT_NE(box, nullptr) << Warnings();
  EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 6);
  EXPECT_FALSE(WarnedWith("Error importing")) << Warnings();
}

// An export that writes back into its original file, when that file cannot
// be read, names it and says why.
TEST_F(FbxImportScene, WriteBackIntoAnUnreadableOriginalNamesItAndTheReason) {
  QTV_Object* box = Import(Fixture());
  ASSERT_NE(box, nullptr) << Warnings();
  // The original is damaged after the import.
  WriteFile("box.fbx", "; FBX 7.4.0 project file\nObjects:  {\n\t\"Box\"\n}\n");
  log_.warnings.clear();
  QTV_FbxExchange exchange;
  exchange.SetInjectIntoOriginalFile(true);
  exchange.SetExportTextures(false);
  const std::string out = root_ + "/written.fbx";
  EXPECT_FALSE(exchange.ExportToOriginalFile(out));
  EXPECT_TRUE(WarnedWith("The file " + path_ + " is damaged: a record has no name")) << Warnings();
  EXPECT_FALSE(std::ifstream(out).good());
}

// Its arrays claim far more than a file of its size may inflate to: refused
// before anything is inflated, with a warning naming the file, whichever
// way it is imported; the scene is as it was.
TEST_F(FbxImportScene, FileWhoseArraysInflateToGigabytesIsRefused) {
  const std::string bomb = FbxBoxWithCompressedBomb(Fixture());
  ASSERT_LT(bomb.size(), size_t(2) << 20);
  {
    // The stream is a true one: it inflates to the whole GiB.
    QTV_FbxDocument document;
    std::string error;
    ASSERT_TRUE(document.Parse(bomb.data(), bomb.size(), "bomb.fbx", error) ||
                error.find("inflate to") != std::string::npos)
        << error;
    const size_t at = bomb.find(std::string("\x04" "Bombd", 6));
    ASSERT_NE(at, std::string::npos);
    uint32_t length = 0;
    std::memcpy(&length, bomb.data() + at + 6 + 8, 4);
    z_stream stream{};
    ASSERT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bomb.data() + at + 6 + 12));
    stream.avail_in = length;
    std::string piece(size_t(1) << 20, '\0');
    uint64_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = static_cast<uInt>(piece.size());
      result = inflate(&stream, Z_NO_FLUSH);
      total += piece.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(total, uint64_t(8) << 27);
  }
  const std::string path = WriteFile("bomb.fbx", bomb);
  // No block larger than the box needs is given while it is read.
  AllocationWatch watch(size_t(64) << 20);
  for (bool byKind : {false, true}) {
    SCOPED_TRACE(byKind ? "opened" : "chosen");
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    if (byKind) io_->ImportFileByKind(path.c_str());
    else EXPECT_FALSE(io_->ImportFbxFile(path.c_str()));
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << Warnings();
    EXPECT_TRUE(WarnedWith("its compressed arrays claim 1024 MiB")) << Warnings();
  }
  EXPECT_LT(AllocationWatch::Largest(), size_t(64) << 20);
}

// Memory that runs out while a file is read makes a refused import, never
// the end of the program, through either entry; with the memory there the
// same file reads. The file's arrays small enough to be read on the
// importing thread, or large enough to be inflated on the reader's threads.
TEST_F(FbxImportScene, MemoryRunningOutMakesARefusedImport) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "on the reader's threads" : "on the importing thread");
    QTV_FbxDocument document;
    QTV_FbxNode& objects = document.Root().Add("Objects");
    QTV_FbxNode& geometry = objects.Add("Geometry");
    geometry.properties = {QTV_FbxProperty::Int64(30), QTV_FbxProperty::String(std::string("Big\0\x01Geometry", 13)),
                           QTV_FbxProperty::String("Mesh")};
    std::vector<double> points(3 * 400000, 0.0);
    for (size_t i = 0; i < points.size(); ++i)
      points[i] = threaded ? static_cast<double>((i * 7919) % 100003) * 0.001 : static_cast<double>(i % 977);
    geometry.Add("Vertices").properties.push_back(QTV_FbxProperty::Doubles(points, true));
    std::vector<int32_t> corners;
    if (threaded)
      for (int32_t k = 0; k + 2 < 400000; k += 3) corners.insert(corners.end(), {k, k + 1, ~(k + 2)});
    else
      corners = {0, 1, -3};
    geometry.Add("PolygonVertexIndex").properties.push_back(QTV_FbxProperty::Int32s(corners, threaded));
    QTV_FbxNode& model = objects.Add("Model");
    model.properties = {QTV_FbxProperty::Int64(40), QTV_FbxProperty::String(std::string("Big\0\x01Model", 10)),
                        QTV_FbxProperty::String("Mesh")};
    QTV_FbxNode& connections = document.Root().Add("Connections");
    for (auto [child, parent] : {std::pair<int64_t, int64_t>{40, 0}, {30, 40}}) {
      QTV_FbxNode& c = connections.Add("C");
      c.properties = {QTV_FbxProperty::String("OO"), QTV_FbxProperty::Int64(child), QTV_FbxProperty::Int64(parent)};
    }
    const std::string path = WriteFile("big.fbx", document.ToBinary());
    {
      AllocationWatch watch(size_t(4) << 20);  // below the 9.6 MB of the decoded control points
      for (bool byKind : {false, true}) {
        SCOPED_TRACE(byKind ? "opened" : "chosen");
        objects_->RemoveAllObjects();
        log_.warnings.clear();
        if (byKind) io_->ImportFileByKind(path.c_str());
        else EXPECT_FALSE(io_->ImportFbxFile(path.c_str()));
        EXPECT_EQ(CountObjects(), 0);
        EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << Warnings();
        EXPECT_TRUE(WarnedWith("needs more memory than is free")) << Warnings();
      }
    }
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    EXPECT_TRUE(io_->ImportFbxFile(path.c_str())) << Warnings();
    ASSERT_EQ(CountObjects(), 1);
    EXPECT_EQ(Objects()[0]->GetMesh()->GetVertexCount(), 400000);
  }
}

}  // namespace

// The corners' check as they are filled, which lets the rebuild's repair
// pass over them: every corner ends as the repair makes it, whatever the
// texture indices hold (all texture vertices; -1 here and there, at the
// first corner only or the last only, which the repair turns into texture
// vertex 0; no texture set, where -1 stays), on small grids the calling
// thread fills and on large ones the workers fill, on 1 to 8 threads.
TEST_F(FbxImportScene, CornersComeInAsTheRepairMakesThemWhateverTheirTextureIndices) {
  struct Case {
    const char* name;
    int side;
    bool textured;
    std::function<bool(size_t corner, size_t corners)> unset;  // the corner's texture index is -1
  };
  const std::vector<Case> cases = {
      {"small, every index a texture vertex", 20, true, [](size_t, size_t) { return false; }},
      {"small, -1 here and there", 20, true, [](size_t c, size_t) { return c % 37 == 5; }},
      {"small, -1 at the last corner only", 20, true, [](size_t c, size_t n) { return c + 1 == n; }},
      {"small, without texture coordinates", 20, false, [](size_t, size_t) { return false; }},
      {"large, every index a texture vertex", 300, true, [](size_t, size_t) { return false; }},
      {"large, -1 here and there", 300, true, [](size_t c, size_t) { return c % 1009 == 77; }},
      {"large, -1 at the first corner only", 300, true, [](size_t c, size_t) { return c == 0; }},
      {"large, -1 at the last corner only", 300, true, [](size_t c, size_t n) { return c + 1 == n; }},
      {"large, without texture coordinates", 300, false, [](size_t, size_t) { return false; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int points = (k.side + 1) * (k.side + 1);
    std::vector<double> positions, uv;
    for (int y = 0; y <= k.side; ++y)
      for (int x = 0; x <= k.side; ++x) {
        positions.insert(positions.end(), {double(x), double(y), double((x * 3 + y) % 5)});
        uv.insert(uv.end(), {x / double(k.side), y / double(k.side)});
      }
    std::vector<int32_t> corners, uvIndex;
    for (int y = 0; y < k.side; ++y)
      for (int x = 0; x < k.side; ++x) {
        const int a = y * (k.side + 1) + x;
        // Triangles and quads mixed.
        std::vector<std::vector<int>> cell;
        if ((x + y) % 7 == 3) cell = {{a, a + 1, a + k.side + 2}, {a, a + k.side + 2, a + k.side + 1}};
        else cell = {{a, a + 1, a + k.side + 2, a + k.side + 1}};
        for (const std::vector<int>& polygon : cell)
          for (size_t c = 0; c < polygon.size(); ++c) {
            corners.push_back(c + 1 == polygon.size() ? ~polygon[c] : polygon[c]);
            uvIndex.push_back(polygon[c]);
          }
      }
    for (size_t c = 0; c < uvIndex.size(); ++c)
      if (k.unset(c, uvIndex.size())) uvIndex[c] = -1;
    QTV_FbxScene scene;
    scene.MakeEmpty();
    const int64_t geometryId = QTV_AddFbxGridMesh(scene, positions, corners, uv, uvIndex, true, true);
    if (!k.textured) {
      QTV_FbxNode& geometry = *scene.Object(geometryId);
      geometry.children.erase(std::remove_if(geometry.children.begin(), geometry.children.end(),
                                             [](const QTV_FbxNode& child) { return child.name == "LayerElementUV"; }),
                              geometry.children.end());
    }
    const std::string bytes = scene.document.ToBinary();
    for (const int slots : {1, 2, 4, 8}) {
      SCOPED_TRACE("at most " + std::to_string(slots) + " threads");
      const QTV_CruncherScope scope(slots);
      QTV_Object* grid = Import(bytes, "grid.fbx");
      ASSERT_NE(grid, nullptr) << Warnings();
      QTV_Mesh* mesh = grid->GetMesh();
      ASSERT_EQ(mesh->GetVertexCount(), points);
      ASSERT_EQ(mesh->GetTextureVertexCount(), k.textured ? points : 0);
      int wrong = 0;
      size_t at = 0;
      for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c, ++at) {
          const int32_t vertex = at < corners.size() ? (corners[at] < 0 ? ~corners[at] : corners[at]) : -2;
          const int32_t texture = !k.textured ? -1 : at < uvIndex.size() && uvIndex[at] >= 0 ? uvIndex[at] : 0;
          if ((mesh->GetPolygonCornerVertex(p, c) != vertex || mesh->GetPolygonCornerTextureVertex(p, c) != texture) &&
              ++wrong <= 3)
            ADD_FAILURE() << "polygon " << p << " corner " << c << ": " << mesh->GetPolygonCornerVertex(p, c) << ", "
                          << mesh->GetPolygonCornerTextureVertex(p, c) << " for " << vertex << ", " << texture;
        }
      EXPECT_EQ(at, corners.size());
      EXPECT_EQ(wrong, 0);
      objects_->RemoveAllObjects();
    }
  }
}
