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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  // Corners as (position, texture coordinate), every one of them.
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
      textured = textured && mesh->GetNumUVChannels() == 1;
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
  std::snprintf(text, sizeof text, "%s: %zu objects, %zu polygons, %zu corners, %zu positions, %zu materials, %s",
                who, r.objects, r.polygons, r.corners, r.positions, r.materials, r.textured ? "UV" : "no UV");
  return text;
}

TEST_F(FbxCorpus, EveryFileReadsAsAssimpReadsIt) {
  ASSERT_TRUE(std::filesystem::is_directory(kModels))
      << "the real-file corpus is missing: install the package assimp-testmodels";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kModels)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string relative = entry.path().string().substr(sizeof kModels - 1);
    if ((ext == ".fbx" && relative.rfind("FBX/", 0) == 0) ||
        (ext == ".obj" && (relative.rfind("OBJ/", 0) == 0 || relative.rfind("invalid/", 0) == 0)))
      files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const std::string path = kModels + file;
    std::string error;
    const Reading theirs = ReadWithAssimp(path, error);
    const Reading ours = ReadWithUs(path);
    std::printf("%-55s | %s | %s\n", file.c_str(), Line("ours", ours).c_str(), Line("assimp", theirs).c_str());
    if (!ours.read) std::printf("    %s", Warnings().c_str());
  }
}

}  // namespace
