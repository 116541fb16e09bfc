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

// The text with each pair's first text replaced by its second (every occurrence).
inline std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// One quad over four vertices: groups "a" and "b", material "m", the polygon
// in group 1; a UV set "uvs" of four UVs with one corner override; a morph
// "smile" of two deltas. Marked parts (@NAME@) are what tests replace.
inline const char* kQuadDsf = R"({
	"file_version" : "0.6.0.0",
	"geometry_library" : [
		{
			"id" : "geo",
			"name" : "geo",
			"vertices" : {
				"count" : @VCOUNT@,
				"values" : [
					[ 0, 0, 0 ],
					[ 1, 0, 0 ],
					[ 1, 1, 0 ],
					[ 0, 1, 0 ]
				]
			},
@GROUPS@
			"polylist" : {
				"count" : @PCOUNT@,
				"values" : [
					@POLYGON@
				]
			},
			"default_uv_set" : "@DEFAULTUV@"
		}
	],
	"uv_set_library" : [
		{
			"id" : "uvs",
			"uvs" : {
				"count" : @UVCOUNT@,
				"values" : [
					[ 0, 0 ],
					[ 1, 0 ],
					[ 1, 1 ],
					[ 0, 1 ]
				]
			},
@OVERRIDES@
		}
	],
	"modifier_library" : [
		{
			"id" : "smile",
			"name" : "smile",
			"morph" : {
				"vertex_count" : @MORPHVCOUNT@,
				"deltas" : {
					"count" : @DCOUNT@,
					"values" : [
						[ 0, 0.1, 0, 0 ],
						@DELTA@
					]
				}
			}
		}
	]
}
)";

inline const char* kQuadGroups = R"(			"polygon_groups" : {
				"count" : 2,
				"values" : [
					"a",
					"b"
				]
			},
			"polygon_material_groups" : {
				"count" : 1,
				"values" : [
					"m"
				]
			},)";

inline const char* kQuadOverrides = R"(			"polygon_vertex_indices" : [
				[ 0, 3, 1 ]
			])";

inline std::string QuadDsf(std::vector<std::pair<std::string, std::string>> changes = {}) {
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"@VCOUNT@", "4"},       {"@GROUPS@", kQuadGroups}, {"@PCOUNT@", "1"},           {"@POLYGON@", "[ 1, 0, 0, 1, 2, 3 ]"},
      {"@DEFAULTUV@", "#uvs"}, {"@UVCOUNT@", "4"},        {"@OVERRIDES@", kQuadOverrides}, {"@MORPHVCOUNT@", "4"},
      {"@DCOUNT@", "2"},       {"@DELTA@", "[ 3, 0, 0.2, 0 ]"},
  };
  std::string text = Replaced(kQuadDsf, changes);
  return Replaced(text, defaults);
}

class DazScene : public IOManagerScene {
 protected:
  explicit DazScene(const char* name = "daz") : IOManagerScene(name) {}
  void SetUp() override {
    IOManagerScene::SetUp();
    if (HasFatalFailure()) return;
    library_ = root_ + "/lib";
    std::filesystem::create_directories(library_ + "/data");
  }

  // A file below the library folder.
  std::string WriteLibraryFile(const std::string& relative, const std::string& text) {
    const std::string path = library_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A new object in the scene's tree (removed with the scene).
  QTV_Object* AddObject(const char* name = "target") {
    auto* object = new QTV_Object();
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // An object of the scene holding the quad of `dsf`, made current; its mesh.
  QTV_Mesh* AddQuadObject(const std::string& dsf, const char* name = "quad") {
    const std::string path = WriteLibraryFile("data/quad/quad.dsf", dsf);
    QTV_Object* object = AddObject(name);
    {
      DsfFileImporter importer;
      EXPECT_TRUE(importer.LoadGeometry(path.c_str(), "geo", object)) << importer.GetErrorText();
    }
    if (!object->GetMesh()) return nullptr;
    object->GetMesh()->AfterRawBuild();
    objects_->SetCurrentObject(object);
    return object->GetMesh();
  }
  std::string LastWarning() const { return log_.warnings.empty() ? std::string() : log_.warnings.back(); }

  std::string library_;
};
