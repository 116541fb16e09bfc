// FBX files as the exporters out there write them, read through the
// program's import and beside it by assimp: a Maya mesh of two
// texture-coordinate sets, polygons of thousands of corners, a sculpting
// program's blend shapes connected twice, node trees that loop, files of
// cameras and lights only, the import's standard output, and scenes of many
// nodes that share one mesh.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "spatial/QTV_OctreeMeshContainer.h"

namespace fbx_exporters_test {

// An FBX 7.4 ASCII file around `objects` and `connections`, with the header
// records a DCC exporter writes.
std::string AsciiFile(const std::string& creator, const std::string& objects, const std::string& connections,
                      const std::string& after = "") {
  return "; FBX 7.4.0 project file\n"
         "; ----------------------------------------------------\n\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n\tEncryptionType: 0\n"
         "\tCreator: \"" + creator + "\"\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
         "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
         "Objects:  {\n" + objects + "}\n"
         "Connections:  {\n" + connections + "}\n" + after;
}

// The box of the repository's fixture as Maya writes it: 8 control points,
// 6 quads, a Lambert material with a texture, and two texture-coordinate
// sets by polygon corner, "map1" and "lightmap", each in a layer of its own.
// `textureSet` is the set the texture names ("" none).
std::string MayaTwoSetBox(const std::string& textureSet) {
  const std::string objects =
      "\tGeometry: 30, \"Geometry::pCubeShape1\", \"Mesh\" {\n"
      "\t\tVertices: *24 {\n\t\t\ta: -1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1\n\t\t}\n"
      "\t\tPolygonVertexIndex: *24 {\n\t\t\ta: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8\n\t\t}\n"
      "\t\tGeometryVersion: 124\n"
      "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
      "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
      "\t\t\tUV: *28 {\n\t\t\t\ta: 0,0,0.25,0,0.5,0,0.75,0,0,0.25,0.25,0.25,0.5,0.25,0.75,0.25,0,0.5,0.25,0.5,"
      "0.5,0.5,0.75,0.5,0,0.75,0.25,0.75\n\t\t\t}\n"
      "\t\t\tUVIndex: *24 {\n\t\t\t\ta: 0,1,2,3,4,5,6,7,0,8,9,4,8,10,11,9,10,12,13,11,1,0,4,7\n\t\t\t}\n\t\t}\n"
      "\t\tLayerElementUV: 1 {\n\t\t\tVersion: 101\n\t\t\tName: \"lightmap\"\n"
      "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
      "\t\t\tUV: *8 {\n\t\t\t\ta: 0.1,0.1,0.9,0.1,0.9,0.9,0.1,0.9\n\t\t\t}\n"
      "\t\t\tUVIndex: *24 {\n\t\t\t\ta: 0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3\n\t\t\t}\n\t\t}\n"
      "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
      "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
      "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
      "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"
      "\t\tLayer: 1 {\n\t\t\tVersion: 100\n"
      "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 1\n\t\t\t}\n\t\t}\n"
      "\t}\n"
      "\tModel: 40, \"Model::pCube1\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
      "\tMaterial: 50, \"Material::lambert2\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n"
      "\t\tProperties70:  {\n\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.8,0.6,0.4\n\t\t}\n\t}\n"
      "\tTexture: 60, \"Texture::file1\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
      "\t\tTextureName: \"Texture::file1\"\n\t\tProperties70:  {\n"
      "\t\t\tP: \"UVSet\", \"KString\", \"\", \"\", \"" + textureSet + "\"\n\t\t}\n"
      "\t\tFileName: \"checker.png\"\n\t\tRelativeFilename: \"checker.png\"\n\t}\n";
  const std::string connections =
      "\tC: \"OO\",40,0\n\tC: \"OO\",30,40\n\tC: \"OO\",50,40\n\tC: \"OP\",60,50, \"DiffuseColor\"\n";
  return AsciiFile("FBX SDK/FBX Plugins version 2018.1.1", objects, connections);
}

class FbxExporters : public IOManagerScene {
 protected:
  FbxExporters() : IOManagerScene("fbx_exporters") {}

  // Imports the bytes as a file, as an opened or dropped file is; the
  // objects it made.
  std::vector<QTV_Object*> Import(const std::string& bytes, const std::string& name) {
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    path_ = WriteFile(name, bytes);
    io_->ImportFileByKind(path_.c_str());
    return Objects();
  }

  std::string path_;
};

// ---- Texture-coordinate sets ------------------------------------------------

// A mesh of two sets takes the one its texture names, else the first; the
// other stays in the file (its record is named for the write-back) and the
// import says that it was not used. assimp reads the same coordinates as
// its channel of that set.
TEST_F(FbxExporters, OfTwoTextureSetsTheMeshTakesOneAndSaysSo) {
  struct Case {
    const char* what;
    std::string textureSet;
    size_t set;  // the set expected: 0 "map1", 1 "lightmap"
  } const cases[] = {
      {"the texture names no set", "", 0},
      {"the texture names the first", "map1", 0},
      {"the texture names the second", "lightmap", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = MayaTwoSetBox(c.textureSet);
    const auto all = Import(text, "maya_two_sets.fbx");
    ASSERT_EQ(all.size(), 1u) << Warnings();
    QTV_Mesh* mesh = all[0]->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    ASSERT_EQ(mesh->GetTextureVertexCount(), c.set == 0 ? 14 : 4);
    EXPECT_EQ(all[0]->GetCustomPropertyString(QTV_FbxExchange::kUvSetProperty), std::to_string(c.set));
    EXPECT_TRUE(WarnedWith("The file " + path_ + ": a mesh takes one texture-coordinate set, and further sets "
                           "were not used ('pCube1' took '" +
                           std::string(c.set == 0 ? "map1" : "lightmap") + "' and left '" +
                           std::string(c.set == 0 ? "lightmap" : "map1") + "')"))
        << Warnings();

    // The corners against assimp's reading of the set's channel: (position, uv) of every corner.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), 0, "fbx");
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* theirs = scene->mMeshes[0];
    ASSERT_TRUE(theirs->HasTextureCoords(static_cast<unsigned>(c.set)));
    using Corner = std::tuple<long, long, long, long, long>;
    auto key = [](const float* p, float u, float v) {
      return Corner{std::lround(p[0] * 1e3f), std::lround(p[1] * 1e3f), std::lround(p[2] * 1e3f),
                    std::lround(u * 1e4f), std::lround(v * 1e4f)};
    };
    std::multiset<Corner> ours, other;
    const float* positions = mesh->GetBasePositions().GetData();
    const float* uvs = mesh->GetTextureVertices().GetData();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int32_t k = 0; k < mesh->GetPolygonCornerCount(p); ++k) {
        const int32_t t = mesh->GetPolygonCornerTextureVertex(p, k);
        ASSERT_GE(t, 0);
        ours.insert(key(positions + 3 * mesh->GetPolygonCornerVertex(p, k), uvs[2 * t], uvs[2 * t + 1]));
      }
    for (unsigned f = 0; f < theirs->mNumFaces; ++f)
      for (unsigned i = 0; i < theirs->mFaces[f].mNumIndices; ++i) {
        const unsigned v = theirs->mFaces[f].mIndices[i];
        const float p[3] = {theirs->mVertices[v].x, theirs->mVertices[v].y, theirs->mVertices[v].z};
        other.insert(key(p, theirs->mTextureCoords[c.set][v].x, theirs->mTextureCoords[c.set][v].y));
      }
    EXPECT_EQ(ours, other);
  }
  // One set: nothing to say, nothing recorded.
  const std::string oneSet = MayaTwoSetBox("");
  const size_t second = oneSet.find("\t\tLayerElementUV: 1 {");
  const size_t end = oneSet.find("\t\tLayerElementMaterial: 0 {");
  const auto all = Import(std::string(oneSet).erase(second, end - second), "maya_one_set.fbx");
  ASSERT_EQ(all.size(), 1u) << Warnings();
  EXPECT_EQ(all[0]->GetMesh()->GetTextureVertexCount(), 14);
  EXPECT_EQ(all[0]->GetCustomPropertyString(QTV_FbxExchange::kUvSetProperty), "");
  EXPECT_FALSE(WarnedWith(path_)) << Warnings();
}

// ---- Polygons of more corners than a mesh polygon holds ---------------------

// A flat disc of `corners` corners and a quad beside it, as a CAD exporter
// writes such faces: by the project's writer in binary, texture coordinates
// by corner ("Direct") and a material by polygon (the disc 1, the quad 0).
std::string DiscAndQuad(int corners) {
  QTV_FbxScene scene;
  scene.MakeEmpty();
  std::vector<double> points, uv;
  std::vector<int32_t> polygons;
  for (int i = 0; i < corners; ++i) {
    const double a = 2.0 * M_PI * i / corners;
    points.insert(points.end(), {std::cos(a), std::sin(a), 0.0});
    uv.insert(uv.end(), {0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
    polygons.push_back(i + 1 < corners ? i : ~i);
  }
  for (int i = 0; i < 4; ++i) {
    points.insert(points.end(), {3.0 + (i == 1 || i == 2), double(i >= 2), 0.0});
    uv.insert(uv.end(), {double(i == 1 || i == 2), double(i >= 2)});
    polygons.push_back(i < 3 ? corners + i : ~(corners + i));
  }
  const int64_t model = scene.AddObject("Model", "Floor", "Model", "Mesh");
  scene.Connect(model, 0);
  const int64_t geometryId = scene.AddObject("Geometry", "Floor", "Geometry", "Mesh");
  scene.Connect(geometryId, model);
  QTV_FbxNode& geometry = *scene.Object(geometryId);
  QTV_FbxScene::SetChild(geometry, "Vertices", QTV_FbxProperty::Doubles(points, true));
  QTV_FbxScene::SetChild(geometry, "PolygonVertexIndex", QTV_FbxProperty::Int32s(polygons, true));
  QTV_FbxNode& set = geometry.Add("LayerElementUV");
  set.properties = {QTV_FbxProperty::Int32(0)};
  QTV_FbxScene::SetChild(set, "Name", QTV_FbxProperty::String("UVChannel_1"));
  QTV_FbxScene::SetChild(set, "MappingInformationType", QTV_FbxProperty::String("ByPolygonVertex"));
  QTV_FbxScene::SetChild(set, "ReferenceInformationType", QTV_FbxProperty::String("Direct"));
  QTV_FbxScene::SetChild(set, "UV", QTV_FbxProperty::Doubles(uv, true));
  QTV_FbxNode& materials = geometry.Add("LayerElementMaterial");
  materials.properties = {QTV_FbxProperty::Int32(0)};
  QTV_FbxScene::SetChild(materials, "MappingInformationType", QTV_FbxProperty::String("ByPolygon"));
  QTV_FbxScene::SetChild(materials, "ReferenceInformationType", QTV_FbxProperty::String("IndexToDirect"));
  QTV_FbxScene::SetChild(materials, "Materials", QTV_FbxProperty::Int32s({1, 0}, false));
  for (const char* name : {"Concrete", "Stone"}) {
    const int64_t material = scene.AddObject("Material", name, "", "");
    QTV_FbxScene::SetChild(*scene.Object(material), "ShadingModel", QTV_FbxProperty::String("phong"));
    scene.Connect(material, model);
  }
  return scene.document.ToBinary();
}

// A polygon of more corners than a mesh polygon holds becomes a fan of
// polygons from its first corner, each with the corners' own texture
// coordinates and the polygon's material: the same triangles as a fan of the
// whole polygon. The import says how many it split, naming the file, and
// records them for the write-back. assimp reads the disc as one face.
TEST_F(FbxExporters, PolygonsOfThousandsOfCornersAreSplitIntoFans) {
  for (int corners : {999, 1000, 1996, 1997, 8030}) {
    SCOPED_TRACE(corners);
    const std::string bytes = DiscAndQuad(corners);
    const auto all = Import(bytes, "floor.fbx");
    ASSERT_EQ(all.size(), 1u) << Warnings();
    QTV_Mesh* mesh = all[0]->GetMesh();
    const int32_t pieces = corners <= QTV_Polygon::MaxCorners ? 1 : (corners - 2 + 996) / 997;
    ASSERT_EQ(mesh->GetPolygonCount(), pieces + 1);
    ASSERT_EQ(mesh->GetTextureVertexCount(), corners + 4);
    ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 2);
    // The fan's triangles, as vertex triples, and every corner's texture vertex (its file corner's).
    std::multiset<std::tuple<int, int, int>> triangles;
    for (int32_t p = 0; p < pieces; ++p) {
      const int32_t n = mesh->GetPolygonCornerCount(p);
      ASSERT_GE(n, 3) << p;
      ASSERT_LE(n, QTV_Polygon::MaxCorners) << p;
      EXPECT_EQ(mesh->GetPolygonCornerVertex(p, 0), 0) << p;
      EXPECT_EQ(mesh->GetPolygonMaterial(p), 1) << p;
      for (int32_t k = 0; k < n; ++k)
        EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(p, k), mesh->GetPolygonCornerVertex(p, k)) << p << " " << k;
      for (int32_t k = 1; k + 1 < n; ++k)
        triangles.emplace(0, mesh->GetPolygonCornerVertex(p, k), mesh->GetPolygonCornerVertex(p, k + 1));
    }
    std::multiset<std::tuple<int, int, int>> fan;
    for (int k = 1; k + 1 < corners; ++k) fan.emplace(0, k, k + 1);
    EXPECT_EQ(triangles, fan);
    // The quad after the pieces, with its own material and texture vertices.
    ASSERT_EQ(mesh->GetPolygonCornerCount(pieces), 4);
    EXPECT_EQ(mesh->GetPolygonMaterial(pieces), 0);
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(mesh->GetPolygonCornerVertex(pieces, k), corners + k);
      EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(pieces, k), corners + k);
    }
    const std::string recorded = all[0]->GetCustomPropertyString(QTV_FbxExchange::kSplitFacesProperty);
    if (pieces == 1) {
      EXPECT_EQ(recorded, "");
      EXPECT_FALSE(WarnedWith(path_)) << Warnings();
    } else {
      EXPECT_EQ(recorded, "0:" + std::to_string(pieces));
      EXPECT_EQ(QTV_FbxExchange::ParseSplitFaces(recorded), (std::vector<std::pair<int64_t, int32_t>>{{0, pieces}}));
      EXPECT_TRUE(WarnedWith("The file " + path_ +
                             ": 1 polygon of more than 999 corners was split into polygons of at most 999 corners "
                             "(the mesh 'Floor')"))
          << Warnings();
    }

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx");
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    size_t largest = 0, faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f) {
        largest = std::max<size_t>(largest, scene->mMeshes[m]->mFaces[f].mNumIndices);
        ++faces;
      }
    EXPECT_EQ(faces, 2u);
    EXPECT_EQ(largest, static_cast<size_t>(corners));
  }
}

// ---- Blend shapes -----------------------------------------------------------

// The box as a sculpting program writes its layers: one blend-shape deformer
// connected to the geometry twice, channels without names and shapes named
// after the layers. One morph per channel, named after its shape.
TEST_F(FbxExporters, ADeformerConnectedTwiceGivesOneMorphPerChannelNamedAfterItsShape) {
  const std::string objects =
      "\tGeometry: 30, \"Geometry::PM3D_Sphere3D1\", \"Mesh\" {\n"
      "\t\tVertices: *24 {\n\t\t\ta: -1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1\n\t\t}\n"
      "\t\tPolygonVertexIndex: *24 {\n\t\t\ta: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8\n\t\t}\n"
      "\t}\n"
      "\tModel: 40, \"Model::PM3D_Sphere3D1\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
      "\tDeformer: 70, \"Deformer::\", \"BlendShape\" {\n\t\tVersion: 100\n\t}\n"
      "\tDeformer: 80, \"SubDeformer::\", \"BlendShapeChannel\" {\n\t\tVersion: 100\n\t\tDeformPercent: 0\n\t}\n"
      "\tDeformer: 81, \"SubDeformer::\", \"BlendShapeChannel\" {\n\t\tVersion: 100\n\t\tDeformPercent: 100\n\t}\n"
      "\tGeometry: 90, \"Geometry::Smile\", \"Shape\" {\n\t\tVersion: 100\n"
      "\t\tIndexes: *1 {\n\t\t\ta: 0\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 0,0,1\n\t\t}\n\t}\n"
      "\tGeometry: 91, \"Geometry::Frown\", \"Shape\" {\n\t\tVersion: 100\n"
      "\t\tIndexes: *1 {\n\t\t\ta: 6\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 0,-1,0\n\t\t}\n\t}\n";
  const std::string connections =
      "\tC: \"OO\",40,0\n\tC: \"OO\",30,40\n\tC: \"OO\",70,30\n\tC: \"OO\",70,30\n"
      "\tC: \"OO\",80,70\n\tC: \"OO\",90,80\n\tC: \"OO\",81,70\n\tC: \"OO\",91,81\n";
  const std::string text = AsciiFile("ZBrush", objects, connections);
  io_->ImportMorphs = true;
  const auto all = Import(text, "zbrush_layers.fbx");
  ASSERT_EQ(all.size(), 1u) << Warnings();
  QTV_Mesh* mesh = all[0]->GetMesh();
  EXPECT_EQ(MorphNames(mesh), (std::vector<std::string>{"Default Morph", "Smile", "Frown"}));
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (auto queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    const std::string name = morph->GetName().c_str();
    if (name == "Default Morph") continue;
    morphs.BeginUsingMorph(morph);
    EXPECT_FLOAT_EQ(morph->Strength, name == "Smile" ? 0.0f : 1.0f) << name;
    EXPECT_FLOAT_EQ(morph->GetVertex(name == "Smile" ? 0 : 6)[name == "Smile" ? 2 : 1], name == "Smile" ? 1.0f : -1.0f)
        << name;
    morphs.EndUsingMorph(morph);
  }

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), 0, "fbx");
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1u);
  EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 6u);
}

// ---- Node trees that loop, and files without a mesh ---------------------------

std::string BoxGeometry(int id) {
  return "\tGeometry: " + std::to_string(id) + ", \"Geometry::Box" + std::to_string(id) + "\", \"Mesh\" {\n"
         "\t\tVertices: *24 {\n\t\t\ta: -1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1\n\t\t}\n"
         "\t\tPolygonVertexIndex: *24 {\n\t\t\ta: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8\n\t\t}\n"
         "\t}\n";
}

std::string ModelRecord(int id, const std::string& name, const std::string& kind) {
  return "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + kind + "\" {\n\t\tVersion: 232\n\t}\n";
}

// A tree whose nodes come back below themselves imports each of the loop's
// meshes once and says where the loop is; a file of cameras, lights and
// curves says what it holds and that there is no mesh to import.
TEST_F(FbxExporters, LoopingTreesAndFilesWithoutAMeshAreSaid) {
  const std::string twoBoxes = BoxGeometry(30) + BoxGeometry(31) + ModelRecord(40, "Arm", "Mesh") +
                               ModelRecord(41, "Hand", "Mesh");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> objects;
    std::string said;
  } const cases[] = {
      {"a loop the root does not reach",
       AsciiFile("FBX SDK/FBX Plugins version 2016.1", twoBoxes,
                 "\tC: \"OO\",30,40\n\tC: \"OO\",31,41\n\tC: \"OO\",41,40\n\tC: \"OO\",40,41\n"),
       {"Arm", "Hand"},
       ": its nodes 'Arm' > 'Hand' > 'Arm' form a loop below one another"},
      {"a loop below the root",
       AsciiFile("FBX SDK/FBX Plugins version 2016.1", twoBoxes,
                 "\tC: \"OO\",40,0\n\tC: \"OO\",30,40\n\tC: \"OO\",31,41\n\tC: \"OO\",41,40\n\tC: \"OO\",40,41\n"),
       {"Arm", "Hand"},
       ": its nodes 'Arm' > 'Hand' > 'Arm' form a loop below one another"},
      {"cameras, a light and a curve",
       AsciiFile("FBX SDK/FBX Plugins version 2016.1",
                 "\tNodeAttribute: 10, \"NodeAttribute::\", \"Camera\" {\n\t}\n"
                 "\tNodeAttribute: 11, \"NodeAttribute::\", \"Camera\" {\n\t}\n"
                 "\tNodeAttribute: 12, \"NodeAttribute::\", \"Light\" {\n\t}\n"
                 "\tGeometry: 13, \"Geometry::\", \"NurbsCurve\" {\n\t}\n" +
                     ModelRecord(40, "persp", "Camera") + ModelRecord(41, "top", "Camera") +
                     ModelRecord(42, "key", "Light") + ModelRecord(43, "path", "NurbsCurve"),
                 "\tC: \"OO\",40,0\n\tC: \"OO\",41,0\n\tC: \"OO\",42,0\n\tC: \"OO\",43,0\n\tC: \"OO\",10,40\n"
                 "\tC: \"OO\",11,41\n\tC: \"OO\",12,42\n\tC: \"OO\",13,43\n"),
       {},
       " holds no mesh to import: it holds 2 cameras, 1 light and 1 curve"},
      {"nothing at all", AsciiFile("FBX SDK/FBX Plugins version 2016.1", "", ""), {},
       " holds no mesh to import: it holds no nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto all = Import(c.text, "scene.fbx");
    std::vector<std::string> names;
    for (QTV_Object* object : all) names.push_back(object->GetName().c_str());
    EXPECT_EQ(names, c.objects) << Warnings();
    EXPECT_TRUE(WarnedWith("The file " + path_ + c.said)) << Warnings();
    EXPECT_FALSE(WarnedWith("Error importing")) << Warnings();
  }
  // A file of cameras is read by assimp as a scene without meshes.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(cases[2].text.data(), cases[2].text.size(), 0, "fbx");
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  EXPECT_EQ(scene->mNumMeshes, 0u);
  EXPECT_EQ(scene->mNumCameras, 2u);
}

// ---- The import's standard output -------------------------------------------

// Before the file's own version the reader's, and after it the animation
// stacks; a version this reader does not read gives both versions too.
TEST_F(FbxExporters, StandardOutputGivesTheVersionsAndTheAnimationStacks) {
  const std::string text = AsciiFile(
      "FBX SDK/FBX Plugins version 2014.1", BoxGeometry(30) + ModelRecord(40, "Box", "Mesh") +
                                                "\tAnimationStack: 100, \"AnimStack::Take 001\", \"\" {\n"
                                                "\t\tProperties70:  {\n"
                                                "\t\t\tP: \"Description\", \"KString\", \"\", \"\", \"the walk\"\n"
                                                "\t\t}\n\t}\n"
                                                "\tAnimationStack: 101, \"AnimStack::Run\", \"\" {\n\t}\n",
      "\tC: \"OO\",40,0\n\tC: \"OO\",30,40\n",
      "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n\t\tFileName: \"Take_001.tak\"\n\t}\n}\n");
  const std::string path = WriteFile("stacks.fbx", text);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(io_->ImportFbxFile(path.c_str())) << Warnings();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string expected =
      "FBX file format version for this FBX SDK is 7.4.0\n"
      "FBX file format version for file '" + path + "' is 7.4.0\n\n"
      "Animation Stack Information\n"
      "    Number of Animation Stacks: 2\n"
      "    Current Animation Stack: \"Take 001\"\n\n"
      "    Animation Stack 0\n"
      "         Name: \"Take 001\"\n"
      "         Description: \"the walk\"\n"
      "         Import Name: \"Take 001\"\n"
      "         Import State: true\n\n"
      "    Animation Stack 1\n"
      "         Name: \"Run\"\n"
      "         Description: \"\"\n"
      "         Import Name: \"Run\"\n"
      "         Import State: true\n\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;

  // A binary file of version 3.0.
  QTV_FbxDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text.data(), text.size(), "stacks.fbx", error)) << error;
  std::string old = document.ToBinary();
  const uint32_t version = 3000;
  std::memcpy(old.data() + 23, &version, 4);
  const std::string oldPath = WriteFile("old.fbx", old);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(io_->ImportFbxFile(oldPath.c_str()));
  const std::string refused = testing::internal::GetCapturedStdout();
  EXPECT_NE(refused.find("FBX file format version for this FBX SDK is 7.4.0\n"
                         "FBX file format version for file '" + oldPath + "' is 3.0.0\n\n"),
            std::string::npos)
      << refused;
}

// ---- Many nodes of one mesh -------------------------------------------------

// `nodes` model nodes under the root that all show one box mesh, each with
// a material of its own, written by the project's writer in binary.
std::string SharedMeshScene(int nodes) {
  QTV_FbxScene scene;
  scene.MakeEmpty();
  const int64_t geometry = scene.AddObject("Geometry", "Box", "Geometry", "Mesh");
  {
    QTV_FbxNode& mesh = *scene.Object(geometry);
    QTV_FbxScene::SetChild(mesh, "Vertices",
                           QTV_FbxProperty::Doubles({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1,
                                                     1, 1, 1, -1, 1, 1},
                                                    false));
    QTV_FbxScene::SetChild(mesh, "PolygonVertexIndex",
                           QTV_FbxProperty::Int32s({0, 3, 2, -2, 4, 5, 6, -8, 0, 1, 5, -5, 1, 2, 6, -6, 2, 3, 7, -7, 3,
                                                    0, 4, -8},
                                                   false));
  }
  for (int n = 0; n < nodes; ++n) {
    const int64_t model = scene.AddObject("Model", "Box" + std::to_string(n), "Model", "Mesh");
    scene.Connect(model, 0);
    scene.Connect(geometry, model);
    const int64_t material = scene.AddObject("Material", "Paint" + std::to_string(n), "", "");
    QTV_FbxScene::SetChild(*scene.Object(material), "ShadingModel", QTV_FbxProperty::String("phong"));
    scene.Connect(material, model);
  }
  return scene.document.ToBinary();
}

}  // namespace fbx_exporters_test
