// The engine with the model, render and io libraries, a content library
// folder (holding "data") for hand-made DUF and DSF files, and a small DSF
// file of one quad whose parts a test replaces.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "daz/QTV_DazImporters.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_daz_texts.h"

// ---------------------------------------------------------------------------
// Scenes of the quad

// A scene node of the quad: @LABEL@, @GEOID@ and @X@ replaced.
inline const char* kQuadNode = R"(			{
				"id" : "Figure-1",
				"url" : "#Figure",
				"name" : "body_1",
				@LABEL@
				"geometries" : [
					{
						"id" : "@GEOID@",
						"url" : "/data/quad/quad%2Edsf#geo-1"
					}
				],
				"translation" : [
					{
						"id" : "x",
						"current_value" : @X@
					},
					{
						"id" : "w",
						"current_value" : 7
					}
				]
			})";

// The label is a whole JSON member with its comma, such as "label" : "Quad", or empty to leave the
// member out. The other two are bare values: geometryId lands inside quotes, while x must be the
// text of a number.
inline std::string QuadNode(const std::string& label, const std::string& geometryId, const std::string& x) {
  return Replaced(kQuadNode, {{"@LABEL@", label}, {"@GEOID@", geometryId}, {"@X@", x}});
}

// Each argument is the inside of a list without its brackets, so a caller with several nodes has
// to put the commas between them. Empty materials or modifiers leave out the whole key, while the
// nodes list is written even when empty.
inline std::string SceneDuf(const std::string& nodes, const std::string& materials = "", const std::string& modifiers = "") {
  std::string text = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n" + nodes + "\n\t\t]";
  // The comma leads each optional list because the nodes list always stands before it; that keeps
  // the JSON valid whichever of the two are present.
  if (!materials.empty()) text += ",\n\t\t\"materials\" : [\n" + materials + "\n\t\t]";
  if (!modifiers.empty()) text += ",\n\t\t\"modifiers\" : [\n" + modifiers + "\n\t\t]";
  return text + "\n\t}\n}\n";
}

// A scene material of the quad's material "m" for the instance @GEO@.
inline const char* kQuadMaterial = R"(			{
				"id" : "m-3",
				"url" : "#m",
				"geometry" : "#@GEO@",
				@UVSET@
				"diffuse" : {
					"channel" : {
						"id" : "diffuse",
						"type" : "color",
						"current_value" : [ 0.8, 0.7, 0.6 ]
					}
				},
				"extra" : [
					{
						"type" : "studio/material/uber_iray",
						"channels" : [
							{
								"channel" : {
									"id" : "Cutout Opacity",
									"type" : "float",
									"current_value" : 0.25
								}
							}
						]
					}
				]
			})";

// ---------------------------------------------------------------------------
// Self-contained scenes

// A grid of kGridSide x kGridSide vertices.
inline constexpr int kGridSide = 16;

// Every line but the last gets a comma. Comparing i + 1 with the size avoids size() - 1, which
// would wrap round for an empty list; an empty list gives an empty string.
inline std::string JoinGridLines(const std::vector<std::string>& lines, const char* indent) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += indent + lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return text;
}

// UVs run from 0 to scale across the grid, so with scale 0.5 the last one is (0.5, 0.5). The extra
// UVs follow after the grid's own, the first at index 16 * 16 = 256.
inline std::string GridUVSet(const std::string& id, float scale, int extra) {
  std::vector<std::string> uvs;
  // Row by row, the same order as the vertices of SelfContainedGridScene, so UV i belongs to
  // vertex i and no override is needed for the plain grid. Scale is a float, so the division by 15
  // is not an integer one.
  for (int y = 0; y < kGridSide; ++y)
    for (int x = 0; x < kGridSide; ++x)
      uvs.push_back("[ " + std::to_string(scale * x / (kGridSide - 1)) + ", " + std::to_string(scale * y / (kGridSide - 1)) + " ]");
  for (int i = 0; i < extra; ++i) uvs.push_back("[ 0.99, 0.01 ]");
  // The count is taken after the extras were added: 256 for the plain set, 257 with one extra.
  std::string text = "\t\t{\n\t\t\t\"id\" : \"" + id + "\",\n\t\t\t\"uvs\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(uvs.size()) + ",\n\t\t\t\t\"values\" : [\n" + JoinGridLines(uvs, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_vertex_indices\" : [\n";
  // The extra UV on the first quad's first corner (vertex 0).
  if (extra) text += "\t\t\t\t[ 0, 0, " + std::to_string(kGridSide * kGridSide) + " ]\n";
  // Without extras the override list is written empty, and each corner keeps the UV of its vertex.
  return text + "\t\t\t]\n\t\t}";
}

// A prop exported as one file: its grid geometry, two UV sets (the scene's
// material picks the second), a morph that lifts the middle row, and its
// material's colour in the file's material library.
inline std::string SelfContainedGridScene() {
  // With a side of 16 these end up with 256 vertices, 15 * 15 = 225 polygons and 16 deltas. The
  // counts in the text come from the list sizes and follow a change of kGridSide.
  std::vector<std::string> vertices, polygons, deltas;
  for (int y = 0; y < kGridSide; ++y)
    for (int x = 0; x < kGridSide; ++x) vertices.push_back("[ " + std::to_string(x) + ", " + std::to_string(y) + ", 0 ]");
  // Both loops stop one short of the side, because each quad also uses the next row and the next
  // column.
  for (int y = 0; y + 1 < kGridSide; ++y)
    for (int x = 0; x + 1 < kGridSide; ++x) {
      const int v = y * kGridSide + x;
      // The two leading zeros pick the only polygon group and the only material group. The corners
      // go round the quad: the first is 0, 1, 17, 16, and the last is 238, 239, 255, 254, so its
      // third corner is the last vertex.
      polygons.push_back("[ 0, 0, " + std::to_string(v) + ", " + std::to_string(v + 1) + ", " +
                         std::to_string(v + kGridSide + 1) + ", " + std::to_string(v + kGridSide) + " ]");
    }
  // Row 8 holds vertices 128 to 143, each raised by 0.5 in z. The row is fixed, so kGridSide has
  // to stay above 8 or the deltas would point past the vertices.
  for (int x = 0; x < kGridSide; ++x) deltas.push_back("[ " + std::to_string(8 * kGridSide + x) + ", 0, 0, 0.5 ]");
  std::string text = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"asset_info\" : {\n\t\t\"id\" : \"/Props/grid.duf\",\n"
                     "\t\t\"type\" : \"prop\"\n\t},\n\t\"geometry_library\" : [\n\t\t{\n\t\t\t\"id\" : \"grid\",\n"
                     "\t\t\t\"name\" : \"grid\",\n\t\t\t\"vertices\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(vertices.size()) + ",\n\t\t\t\t\"values\" : [\n" + JoinGridLines(vertices, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Plate\"\n\t\t\t\t]\n"
                     "\t\t\t},\n\t\t\t\"polygon_material_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Metal\"\n\t\t\t\t]\n"
                     "\t\t\t},\n\t\t\t\"polylist\" : {\n\t\t\t\t\"count\" : " +
                     std::to_string(polygons.size()) + ",\n\t\t\t\t\"values\" : [\n" + JoinGridLines(polygons, "\t\t\t\t\t") +
                     "\t\t\t\t]\n\t\t\t},\n\t\t\t\"default_uv_set\" : \"#uv_plain\"\n\t\t}\n\t],\n";
  // The two sets are easy to tell apart after a load: uv_plain has 256 UVs ending at 1.0, uv_half
  // has 257 and its grid ends at 0.5. The geometry names uv_plain as its default, so getting
  // uv_half proves that the material's choice won.
  text += "\t\"uv_set_library\" : [\n" + GridUVSet("uv_plain", 1.0f, 0) + ",\n" + GridUVSet("uv_half", 0.5f, 1) + "\n\t],\n";
  // vertex_count is that of the whole mesh (256) and must agree with the geometry, while the count
  // under deltas covers only the 16 moved vertices.
  text += "\t\"modifier_library\" : [\n\t\t{\n\t\t\t\"id\" : \"lift\",\n\t\t\t\"name\" : \"Lift\",\n\t\t\t\"morph\" : {\n"
          "\t\t\t\t\"vertex_count\" : " + std::to_string(vertices.size()) +
          ",\n\t\t\t\t\"deltas\" : {\n\t\t\t\t\t\"count\" : " + std::to_string(deltas.size()) +
          ",\n\t\t\t\t\t\"values\" : [\n" + JoinGridLines(deltas, "\t\t\t\t\t\t") + "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t],\n";
  // The colour stands only here: the scene's material of the same id, "Metal-1", carries none, so
  // the import has to join the two.
  text += "\t\"material_library\" : [\n\t\t{\n\t\t\t\"id\" : \"Metal-1\",\n\t\t\t\"diffuse\" : {\n\t\t\t\t\"channel\" : {\n"
          "\t\t\t\t\t\"id\" : \"diffuse\",\n\t\t\t\t\t\"type\" : \"color\",\n\t\t\t\t\t\"current_value\" : [ 0.1, 0.2, 0.3 ]\n"
          "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t],\n";
  // Every url starts with "#" and so points back into this text. The ids "grid", "uv_half" and
  // "lift" must match the libraries above, and "#grid-1" the geometry id in the node. The y
  // translation of 2 and the morph strength of 0.75 exist only in the scene part.
  text += "\t\"scene\" : {\n\t\t\"nodes\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"grid-1\",\n\t\t\t\t\"url\" : \"#grid\",\n"
          "\t\t\t\t\"label\" : \"Grid\",\n\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"grid-1\",\n"
          "\t\t\t\t\t\t\"url\" : \"#grid\"\n\t\t\t\t\t}\n\t\t\t\t],\n\t\t\t\t\"translation\" : [\n\t\t\t\t\t{\n"
          "\t\t\t\t\t\t\"id\" : \"y\",\n\t\t\t\t\t\t\"current_value\" : 2\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t],\n"
          "\t\t\"materials\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"Metal-1\",\n\t\t\t\t\"url\" : \"#Metal\",\n"
          "\t\t\t\t\"geometry\" : \"#grid-1\",\n\t\t\t\t\"uv_set\" : \"#uv_half\"\n\t\t\t}\n\t\t],\n"
          "\t\t\"modifiers\" : [\n\t\t\t{\n\t\t\t\t\"id\" : \"lift-1\",\n\t\t\t\t\"url\" : \"#lift\",\n"
          "\t\t\t\t\"channel\" : {\n\t\t\t\t\t\"id\" : \"value\",\n\t\t\t\t\t\"current_value\" : 0.75\n\t\t\t\t}\n"
          "\t\t\t}\n\t\t]\n\t}\n}\n";
  return text;
}

class DazScene : public IOManagerScene {
 protected:
  explicit DazScene(const char* name = "daz") : IOManagerScene(name) {}
  // A fixture that overrides this has to call it first, since library_ is empty until then.
  void SetUp() override {
    IOManagerScene::SetUp();
    // The base may have stopped at a failed ASSERT, and root_ would then not be fit to build paths
    // from.
    if (HasFatalFailure()) return;
    library_ = root_ + "/lib";
    std::filesystem::create_directories(library_ + "/data");
  }

  // A file below the library folder.
  std::string WriteLibraryFile(const std::string& relative, const std::string& text) {
    // The path is relative, without a leading slash. Writing the same name again replaces the
    // file, which the tests use to try one variant after another.
    const std::string path = library_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before its path is returned. Binary mode keeps compressed text byte for byte.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A new object in the scene's tree (removed with the scene).
  QTV_Object* AddObject(const char* name = "target") {
    auto* object = new QTV_Object();
    object->SetName(name);
    // The tree takes the object over, so callers must not delete it.
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // An object of the scene holding the quad of `dsf`, made current; its mesh.
  QTV_Mesh* AddQuadObject(const std::string& dsf, const char* name = "quad") {
    // The file stays in the library afterwards and is the one that the url in kQuadNode names,
    // with %2E for the dot. Each call overwrites it.
    const std::string path = WriteLibraryFile("data/quad/quad.dsf", dsf);
    QTV_Object* object = AddObject(name);
    {
      DsfFileImporter importer;
      // An ASSERT cannot be used in a function that returns a value, so a failed load is only
      // recorded here, and the null check below ends the call.
      EXPECT_TRUE(importer.LoadGeometry(path.c_str(), "geo", object)) << importer.GetErrorText();
    }
    if (!object->GetMesh()) return nullptr;
    // The geometry was loaded directly through the importer, so this step is made by hand before
    // the object becomes current.
    object->GetMesh()->AfterRawBuild();
    objects_->SetCurrentObject(object);
    return object->GetMesh();
  }
  // An empty result means that nothing was logged; back() on an empty list would be undefined.
  std::string LastWarning() const { return log_.warnings.empty() ? std::string() : log_.warnings.back(); }

  // Has no trailing slash, so paths are built as library_ + "/...".
  std::string library_;
};
