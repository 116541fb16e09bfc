// DAZ Studio content in the assembled program: a hand-made DUF scene of two
// nodes referring to a DSF file written from spot's quadrangulated mesh (with
// its UVs) becomes two placed objects with that geometry and those UVs; then
// a DSF morph file imported onto the current object adds its morph union.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembled_program.h"
#include "daz/QTV_DazImport.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "qtv_test_data.h"

namespace {

// The parts of an OBJ file a DSF carries: positions, UVs, and per polygon
// its corners' vertex and UV indices (from 0).
struct ObjFile {
  std::vector<std::string> vertices, uvs;
  std::vector<std::vector<std::pair<int, int>>> polygons;
};

ObjFile ReadObj(const std::string& path) {
  ObjFile obj;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::string rest;
    std::getline(words, rest);
    if (key == "v") {
      std::istringstream n(rest);
      double x, y, z;
      n >> x >> y >> z;
      std::ostringstream text;
      text << x << ", " << y << ", " << z;
      obj.vertices.push_back(text.str());
    } else if (key == "vt") {
      std::istringstream n(rest);
      double u, v;
      n >> u >> v;
      std::ostringstream text;
      text << u << ", " << v;
      obj.uvs.push_back(text.str());
    } else if (key == "f") {
      std::istringstream corners(rest);
      std::string corner;
      std::vector<std::pair<int, int>> polygon;
      while (corners >> corner) {
        const int v = std::stoi(corner) - 1;
        const size_t slash = corner.find('/');
        const int t = slash == std::string::npos ? v : std::stoi(corner.substr(slash + 1)) - 1;
        polygon.emplace_back(v, t);
      }
      obj.polygons.push_back(polygon);
    }
  }
  return obj;
}

std::string Lines(const std::vector<std::string>& elements, const char* indent) {
  std::string text;
  for (size_t i = 0; i < elements.size(); ++i)
    text += std::string(indent) + "[ " + elements[i] + " ]" + (i + 1 < elements.size() ? ",\n" : "\n");
  return text;
}

std::string SpotDsf(const ObjFile& obj) {
  std::vector<std::string> polygons, overrides;
  for (size_t p = 0; p < obj.polygons.size(); ++p) {
    std::string text = "0, 0";
    for (const auto& [v, t] : obj.polygons[p]) {
      text += ", " + std::to_string(v);
      overrides.push_back(std::to_string(p) + ", " + std::to_string(v) + ", " + std::to_string(t));
    }
    polygons.push_back(text);
  }
  std::string dsf = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"geometry_library\" : [\n\t\t{\n";
  dsf += "\t\t\t\"id\" : \"spot\",\n\t\t\t\"vertices\" : {\n\t\t\t\t\"count\" : " + std::to_string(obj.vertices.size()) +
         ",\n\t\t\t\t\"values\" : [\n" + Lines(obj.vertices, "\t\t\t\t\t") + "\t\t\t\t]\n\t\t\t},\n";
  dsf += "\t\t\t\"polygon_material_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Spot\"\n\t\t\t\t]\n\t\t\t},\n";
  dsf += "\t\t\t\"polylist\" : {\n\t\t\t\t\"count\" : " + std::to_string(polygons.size()) + ",\n\t\t\t\t\"values\" : [\n" +
         Lines(polygons, "\t\t\t\t\t") + "\t\t\t\t]\n\t\t\t},\n";
  dsf += "\t\t\t\"default_uv_set\" : \"#spot_uvs\"\n\t\t}\n\t],\n";
  dsf += "\t\"uv_set_library\" : [\n\t\t{\n\t\t\t\"id\" : \"spot_uvs\",\n\t\t\t\"uvs\" : {\n\t\t\t\t\"count\" : " +
         std::to_string(obj.uvs.size()) + ",\n\t\t\t\t\"values\" : [\n" + Lines(obj.uvs, "\t\t\t\t\t") +
         "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_vertex_indices\" : [\n" + Lines(overrides, "\t\t\t\t") + "\t\t\t]\n\t\t}\n\t]\n}\n";
  return dsf;
}

std::string SceneNode(const char* label, const char* x) {
  return std::string("\t\t\t{\n\t\t\t\t\"id\" : \"spot-") + label + "\",\n\t\t\t\t\"url\" : \"#spot\",\n\t\t\t\t\"label\" : \"" +
         label + "\",\n\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"spot\",\n" +
         "\t\t\t\t\t\t\"url\" : \"/data/Spot/spot.dsf#spot\"\n\t\t\t\t\t}\n\t\t\t\t],\n" +
         "\t\t\t\t\"translation\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"x\",\n\t\t\t\t\t\t\"current_value\" : " + x +
         "\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}";
}

class DazProgramTest : public AssembledProgram {
 protected:
  std::string Write(const std::string& relative, const std::string& text) {
    const std::string path = root_ + "/Content/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  QTV_Object* FindObject(const char* name) {
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (std::string(object->GetName().c_str()) == name) return object;
    }
    return nullptr;
  }
};

TEST_F(DazProgramTest, ADufSceneOfSpotThenAMorphOntoTheCurrentObject) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  const ObjFile spot = ReadObj(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj"));
  ASSERT_FALSE(spot.polygons.empty());
  Write("data/Spot/spot.dsf", SpotDsf(spot));
  const std::string scene = Write("Scenes/spots.duf", "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n" +
                                                          SceneNode("Left", "-1.5") + ",\n" + SceneNode("Right", "1.5") +
                                                          "\n\t\t]\n\t}\n}\n");
  ASSERT_TRUE(QTV_ImportDazContent(*io, 8, scene)) << log_.warnings.size();

  for (const auto& [name, x] : {std::pair{"Left", -1.5f}, std::pair{"Right", 1.5f}}) {
    SCOPED_TRACE(name);
    QTV_Object* object = FindObject(name);
    ASSERT_NE(object, nullptr);
    QTV_Mesh* mesh = object->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTransformContainer().translation[0], x);
    EXPECT_EQ(mesh->GetVertexCount(), static_cast<int32_t>(spot.vertices.size()));
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int32_t>(spot.polygons.size()));
    EXPECT_EQ(mesh->GetTextureVertexCount(), static_cast<int32_t>(spot.uvs.size()));
    // Every corner carries the OBJ's UV.
    int wrong = 0;
    for (size_t p = 0; p < spot.polygons.size(); ++p)
      for (size_t c = 0; c < spot.polygons[p].size(); ++c)
        if (mesh->GetPolygonCornerTextureVertex(static_cast<int32_t>(p), static_cast<int32_t>(c)) !=
            spot.polygons[p][c].second)
          ++wrong;
    EXPECT_EQ(wrong, 0);
  }

  // A morph file made for spot, onto the current object.
  objects_->SetCurrentObject(FindObject("Left"));
  const std::string morph = Write(
      "data/Spot/Morphs/ears.dsf",
      "{\n\t\"modifier_library\" : [\n\t\t{\n\t\t\t\"id\" : \"ears\",\n\t\t\t\"name\" : \"Ears Up\",\n\t\t\t\"morph\" : {\n"
      "\t\t\t\t\"vertex_count\" : " + std::to_string(spot.vertices.size()) +
      ",\n\t\t\t\t\"deltas\" : {\n\t\t\t\t\t\"count\" : 2,\n\t\t\t\t\t\"values\" : [\n"
      "\t\t\t\t\t\t[ 0, 0, 0.1, 0 ],\n\t\t\t\t\t\t[ 5, 0, 0.2, 0 ]\n\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t]\n}\n");
  ASSERT_TRUE(QTV_ImportDazContent(*io, 10, morph));
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(QTV_GetMorphManager()->GetUnionTree(), false, unions);
  QTV_MorphUnion* ears = nullptr;
  for (QTV_MorphUnion* u : unions)
    if (std::string(u->GetName().c_str()) == "Ears Up") ears = u;
  ASSERT_NE(ears, nullptr);
  EXPECT_FALSE(ears->members.empty());
}

}  // namespace
