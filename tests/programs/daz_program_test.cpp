// DAZ Studio content in the assembled program: a hand-made DUF scene of two
// nodes referring to a DSF file written from spot's quadrangulated mesh (with
// its UVs) becomes two placed objects with that geometry and those UVs; then
// a DSF morph file imported onto the current object adds its morph union.
// The scene and its DSF file re-saved in other JSON layouts (on one line, one
// value a line, keys reversed) import alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembled_program.h"
#include "daz_files.h"
#include "daz/QTV_DazImport.h"
#include "io/daz/daz_layouts.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "qtv_test_data.h"

namespace {

using namespace daz_files;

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
  // The scene's two spots, placed, with the OBJ's geometry and UVs.
  void ExpectSpots(const ObjFile& spot) {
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
  }
};

std::string SpotsDuf() {
  return "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n" + SceneNode("Left", "-1.5") + ",\n" +
         SceneNode("Right", "1.5") + "\n\t\t]\n\t}\n}\n";
}

TEST_F(DazProgramTest, ADufSceneOfSpotThenAMorphOntoTheCurrentObject) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  const ObjFile spot = ReadObjParts(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj"));
  ASSERT_FALSE(spot.polygons.empty());
  Write("data/Spot/spot.dsf", SpotDsf(spot));
  const std::string scene = Write("Scenes/spots.duf", SpotsDuf());
  ASSERT_TRUE(QTV_ImportDazContent(*io, 8, scene)) << log_.warnings.size();
  ExpectSpots(spot);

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

TEST_F(DazProgramTest, ADufSceneOfSpotInEveryJsonLayout) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  const ObjFile spot = ReadObjParts(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj"));
  ASSERT_FALSE(spot.polygons.empty());
  for (const daz_layouts::Layout layout : daz_layouts::kLayouts) {
    SCOPED_TRACE(daz_layouts::LayoutName(layout));
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    Write("data/Spot/spot.dsf", daz_layouts::Relaid(SpotDsf(spot), layout));
    const std::string scene = Write("Scenes/spots.duf", daz_layouts::Relaid(SpotsDuf(), layout));
    std::string warnings;
    for (const std::string& w : log_.warnings) warnings += w + "\n";
    ASSERT_TRUE(QTV_ImportDazContent(*io, 8, scene)) << warnings;
    ExpectSpots(spot);
  }
}

}  // namespace
