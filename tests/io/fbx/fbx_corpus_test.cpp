// The real-file corpus: every FBX and OBJ file of Debian's assimp test models,
// imported as an opened or dropped file is, compared with assimp's own reading
// of the same file. assimp splits a mesh by material and gives every polygon
// corner its own vertex, so the comparison is of what both keep: polygons
// (faces of three corners or more, summed over the file), the corners of
// those polygons, the positions they use, the materials they use, whether
// they carry texture coordinates, and a sample of corners (position and
// texture coordinate) found in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "io/manager/io_manager_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

namespace {

const char kModels[] = "/usr/share/assimp/models/";

// What a reader made of one file.
struct Reading {
  bool read = false;
  size_t objects = 0;     // ours: scene objects; assimp: nodes that hold meshes
  size_t polygons = 0;    // of three corners or more
  size_t corners = 0;     // of those polygons
  size_t positions = 0;   // distinct positions those corners use
  size_t materials = 0;   // distinct materials those polygons use
  bool textured = false;  // the polygons carry texture coordinates
  bool mapped = false;    // a polygon shows a colour map (ours); the file embeds a picture (assimp)
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  // The polygons' corners as (position, texture coordinate).
  std::vector<std::array<float, 5>> sample;
};

// Positions compared to a thousandth of the model's size.
using Key = std::tuple<long, long, long>;
Key KeyOf(const float* p, float step) {
  return {std::lround(p[0] / step), std::lround(p[1] / step), std::lround(p[2] / step)};
}

void Widen(Reading& r, const float* p, bool first) {
  for (int a = 0; a < 3; ++a) {
    r.low[a] = first ? p[a] : std::min(r.low[a], p[a]);
    r.high[a] = first ? p[a] : std::max(r.high[a], p[a]);
  }
}

float Step(const Reading& r) {
  float size = 0;
  for (int a = 0; a < 3; ++a) size = std::max(size, r.high[a] - r.low[a]);
  return size > 0 ? size * 1e-4f : 1e-4f;
}

// assimp's reading: each node's meshes in the node tree (a mesh a node
// holds twice counts twice, as the node is a second object).
Reading ReadWithAssimp(const std::string& path, std::string& error) {
  Reading r;
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (!scene || !scene->mRootNode) {
    error = importer.GetErrorString();
    return r;
  }
  r.read = true;
  r.mapped = scene->mNumTextures > 0;
  std::vector<const aiNode*> nodes{scene->mRootNode};
  std::set<std::string> materials;
  std::vector<std::array<float, 3>> used;
  bool textured = true, anyPolygon = false;
  for (size_t n = 0; n < nodes.size(); ++n) {
    const aiNode* node = nodes[n];
    for (unsigned c = 0; c < node->mNumChildren; ++c) nodes.push_back(node->mChildren[c]);
    if (node->mNumMeshes > 0) ++r.objects;
    for (unsigned m = 0; m < node->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
      bool meshPolygons = false;
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 3) continue;
        meshPolygons = true;
        ++r.polygons;
        r.corners += face.mNumIndices;
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
          const aiVector3D& v = mesh->mVertices[face.mIndices[i]];
          used.push_back({v.x, v.y, v.z});
          std::array<float, 5> corner{v.x, v.y, v.z, 0, 0};
          if (mesh->HasTextureCoords(0)) {
            corner[3] = mesh->mTextureCoords[0][face.mIndices[i]].x;
            corner[4] = mesh->mTextureCoords[0][face.mIndices[i]].y;
          }
          r.sample.push_back(corner);
        }
      }
      if (!meshPolygons) continue;
      anyPolygon = true;
      // Of two or more texture-coordinate sets both readings take the first.
      textured = textured && mesh->HasTextureCoords(0);
      aiString name;
      scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
      materials.insert(name.C_Str());
    }
  }
  r.textured = anyPolygon && textured;
  r.materials = materials.size();
  for (size_t i = 0; i < used.size(); ++i) Widen(r, used[i].data(), i == 0);
  std::set<Key> distinct;
  for (const auto& p : used) distinct.insert(KeyOf(p.data(), Step(r)));
  r.positions = distinct.size();
  return r;
}

class FbxCorpus : public IOManagerScene {
 protected:
  FbxCorpus() : IOManagerScene("fbx_corpus") {}

  // Our reading, through the import of an opened or dropped file.
  Reading ReadWithUs(const std::string& path) {
    Reading r;
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    io_->ImportFileByKind(path.c_str());
    std::vector<std::array<float, 3>> used;
    std::set<std::string> materials;
    bool textured = true;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      QTV_Mesh* mesh = object->GetMesh();
      if (!mesh) continue;
      ++r.objects;
      const float* positions = mesh->GetBasePositions().GetData();
      const float* uvs = mesh->GetTextureVertices().GetData();
      const int32_t uvCount = mesh->GetTextureVertexCount();
      bool polygons = false;
      for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
        if (mesh->GetMaterialContainer().GetPolygonColorMapSource(p)) r.mapped = true;
        const int32_t n = mesh->GetPolygonCornerCount(p);
        if (n < 3) continue;
        polygons = true;
        ++r.polygons;
        r.corners += static_cast<size_t>(n);
        const int32_t material = mesh->GetPolygonMaterial(p);
        if (material >= 0 && material < mesh->GetMaterialContainer().GetMaterialListCount())
          materials.insert(mesh->GetMaterialContainer().GetMaterialAt(material)->GetName().c_str());
        for (int32_t c = 0; c < n; ++c) {
          const int32_t v = mesh->GetPolygonCornerVertex(p, c), t = mesh->GetPolygonCornerTextureVertex(p, c);
          const float* at = positions + 3 * v;
          used.push_back({at[0], at[1], at[2]});
          std::array<float, 5> corner{at[0], at[1], at[2], 0, 0};
          if (t >= 0 && t < uvCount) {
            corner[3] = uvs[2 * t];
            corner[4] = uvs[2 * t + 1];
          } else {
            textured = false;
          }
          r.sample.push_back(corner);
        }
      }
      if (polygons && uvCount == 0) textured = false;
    }
    r.read = r.objects > 0;
    r.textured = r.polygons > 0 && textured;
    r.materials = materials.size();
    for (size_t i = 0; i < used.size(); ++i) Widen(r, used[i].data(), i == 0);
    std::set<Key> distinct;
    for (const auto& p : used) distinct.insert(KeyOf(p.data(), Step(r)));
    r.positions = distinct.size();
    return r;
  }
};

std::string Line(const char* who, const Reading& r) {
  if (!r.read) return std::string(who) + ": refused";
  char text[256];
  std::snprintf(text, sizeof text, "%s: %zu objects, %zu polygons, %zu corners, %zu positions, %zu materials, %s%s",
                who, r.objects, r.polygons, r.corners, r.positions, r.materials, r.textured ? "UV" : "no UV",
                r.mapped ? ", map" : "");
  return text;
}

// The corners as keys: position, and the texture coordinate when both readings have them.
std::set<std::array<long, 5>> CornerKeys(const Reading& r, float step, bool uv) {
  std::set<std::array<long, 5>> keys;
  for (const auto& c : r.sample)
    keys.insert({std::lround(c[0] / step), std::lround(c[1] / step), std::lround(c[2] / step),
                 uv ? std::lround(c[3] * 1e4f) : 0, uv ? std::lround(c[4] * 1e4f) : 0});
  return keys;
}

std::string Text(const std::array<long, 5>& key) {
  std::string text;
  for (long v : key) text += std::to_string(v) + " ";
  return text;
}

enum class Expect {
  Same,            // read by both with the same polygons, corners, positions, materials and coordinates
  SameButOurUvs,   // the same, except that corners without texture indices in a file that has texture
                   // vertices take texture vertex 0 by our reading rule, where assimp keeps none
  NoPolygons,      // assimp finds no polygon (points, lines, nothing); ours refuses naming the file
  BothRefuse,      // damaged: both refuse it, ours naming the file
  OursKeepsValid,  // faces past the vertex list: assimp refuses the file; ours keeps the valid faces
                   // and says, naming the file, that it dropped the others
};

struct CorpusFile {
  const char* file;
  Expect expect;
  size_t polygons = 0;  // OursKeepsValid: the faces kept
  // The file whose assimp reading ours is held against, when not the same.
  const char* assimpFile = nullptr;
  // The file's material shows a picture that the file embeds (and names where it is not).
  bool embedsItsPicture = false;
};

const CorpusFile kCorpus[] = {
    {"FBX/animation_with_skeleton.fbx", Expect::Same},
    {"FBX/box.fbx", Expect::Same},
    {"FBX/boxWithCompressedCTypeArray.FBX", Expect::Same},
    {"FBX/boxWithUncompressedCTypeArray.FBX", Expect::Same},
    {"FBX/box_orphant_embedded_texture.fbx", Expect::Same},
    {"FBX/close_to_identity_transforms.fbx", Expect::Same},
    {"FBX/cubes_nonames.fbx", Expect::Same},
    {"FBX/cubes_with_mirroring_and_pivot.fbx", Expect::Same},
    {"FBX/cubes_with_names.fbx", Expect::Same},
    // A control point's coordinate written with 75 digits, which assimp
    // reads as another number: held against the same scene written short.
    {"FBX/cubes_with_outofrange_float.fbx", Expect::Same, 0, "FBX/cubes_nonames.fbx"},
    {"FBX/embedded_ascii/box.FBX", Expect::Same, 0, nullptr, true},
    {"FBX/embedded_ascii/box_embedded_texture_fragmented.fbx", Expect::Same, 0, nullptr, true},
    {"FBX/global_settings.fbx", Expect::Same},
    {"FBX/huesitos.fbx", Expect::Same},
    {"FBX/maxPbrMaterial_metalRough.fbx", Expect::Same},
    {"FBX/maxPbrMaterial_specGloss.fbx", Expect::Same},
    {"FBX/phong_cube.fbx", Expect::Same},
    {"FBX/spider.fbx", Expect::Same},
    {"FBX/transparentTest.fbx", Expect::BothRefuse},
    {"OBJ/WusonOBJ.obj", Expect::Same},
    {"OBJ/box.obj", Expect::Same},
    {"OBJ/box_UTF16BE.obj", Expect::NoPolygons},
    {"OBJ/box_longline.obj", Expect::Same},
    {"OBJ/box_mat_with_spaces.obj", Expect::Same},
    {"OBJ/box_without_lineending.obj", Expect::Same},
    {"OBJ/concave_polygon.obj", Expect::Same},
    {"OBJ/cube_mtllib_after_g.obj", Expect::Same},
    {"OBJ/cube_usemtl.obj", Expect::Same},
    {"OBJ/cube_with_vertexcolors.obj", Expect::Same},
    {"OBJ/cube_with_vertexcolors_uni.obj", Expect::Same},
    {"OBJ/empty_mat.obj", Expect::Same},
    {"OBJ/multiple_spaces.obj", Expect::SameButOurUvs},
    {"OBJ/number_formats.obj", Expect::Same},
    {"OBJ/point_cloud.obj", Expect::NoPolygons},
    {"OBJ/regr01.obj", Expect::SameButOurUvs},
    {"OBJ/regr_3429812.obj", Expect::Same},
    {"OBJ/space_in_material_name.obj", Expect::Same},
    {"OBJ/spider.obj", Expect::Same},
    {"OBJ/testline.obj", Expect::NoPolygons},
    {"OBJ/testmixed.obj", Expect::Same},
    {"OBJ/testpoints.obj", Expect::NoPolygons},
    {"invalid/empty.obj", Expect::BothRefuse},
    {"invalid/malformed.obj", Expect::OursKeepsValid, 4},
    {"invalid/malformed2.obj", Expect::Same},
};

TEST_F(FbxCorpus, EveryFileReadsAsAssimpReadsIt) {
  const bool table = std::getenv("TERNVALE_CORPUS_TABLE") != nullptr;
  size_t fbxRead = 0, fbx = 0;
  for (const CorpusFile& entry : kCorpus) {
    const std::string path = std::string(kModels) + entry.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path))
        << path << " is missing: the real-file corpus comes with the package assimp-testmodels";
    SCOPED_TRACE(entry.file);
    const bool isFbx = std::string(entry.file).rfind("FBX/", 0) == 0;
    std::string error;
    const Reading theirs =
        ReadWithAssimp(entry.assimpFile ? std::string(kModels) + entry.assimpFile : path, error);
    const Reading ours = ReadWithUs(path);
    if (isFbx) {
      ++fbx;
      fbxRead += ours.read ? 1 : 0;
    }
    if (table) std::printf("%-55s | %s | %s\n", entry.file, Line("ours", ours).c_str(), Line("assimp", theirs).c_str());
    const bool namesTheFile = WarnedWith(path);
    switch (entry.expect) {
      case Expect::Same:
      case Expect::SameButOurUvs: {
        ASSERT_TRUE(theirs.read) << error;
        ASSERT_TRUE(ours.read) << Warnings();
        if (entry.embedsItsPicture) {
          EXPECT_TRUE(theirs.mapped);
          EXPECT_TRUE(ours.mapped) << "the embedded picture is not shown: " << Warnings();
          EXPECT_FALSE(WarnedWith("cannot be found")) << Warnings();
        }
        // OBJ files make one object whatever their groups; assimp makes a node of each.
        if (isFbx) {
          EXPECT_EQ(ours.objects, theirs.objects);
        }
        EXPECT_EQ(ours.polygons, theirs.polygons);
        EXPECT_EQ(ours.corners, theirs.corners);
        EXPECT_EQ(ours.positions, theirs.positions);
        EXPECT_EQ(ours.materials, theirs.materials);
        const bool uv = entry.expect == Expect::Same;
        if (uv) {
          EXPECT_EQ(ours.textured, theirs.textured);
        }
        const float step = Step(theirs);
        for (int a = 0; a < 3; ++a) {
          EXPECT_NEAR(ours.low[a], theirs.low[a], step) << a;
          EXPECT_NEAR(ours.high[a], theirs.high[a], step) << a;
        }
        const auto mine = CornerKeys(ours, step, uv && theirs.textured);
        const auto other = CornerKeys(theirs, step, uv && theirs.textured);
        std::vector<std::array<long, 5>> onlyOurs, onlyTheirs;
        std::set_difference(mine.begin(), mine.end(), other.begin(), other.end(), std::back_inserter(onlyOurs));
        std::set_difference(other.begin(), other.end(), mine.begin(), mine.end(), std::back_inserter(onlyTheirs));
        EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
            << "the corners' positions and texture coordinates differ: " << onlyOurs.size() << " only ours, "
            << onlyTheirs.size() << " only assimp's, first "
            << (onlyOurs.empty() ? std::string("-") : Text(onlyOurs[0])) << " against "
            << (onlyTheirs.empty() ? std::string("-") : Text(onlyTheirs[0]));
        break;
      }
      case Expect::NoPolygons:
        EXPECT_EQ(theirs.polygons, 0u);
        EXPECT_FALSE(ours.read);
        EXPECT_TRUE(namesTheFile) << Warnings();
        break;
      case Expect::BothRefuse:
        EXPECT_FALSE(theirs.read);
        EXPECT_FALSE(ours.read);
        EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << Warnings();
        break;
      case Expect::OursKeepsValid:
        EXPECT_FALSE(theirs.read);
        EXPECT_TRUE(ours.read) << Warnings();
        EXPECT_EQ(ours.polygons, entry.polygons);
        EXPECT_TRUE(namesTheFile) << "no word of the faces dropped: " << Warnings();
        break;
    }
  }
  EXPECT_EQ(fbx, 19u);
  EXPECT_EQ(fbxRead, 18u);
}

}  // namespace
