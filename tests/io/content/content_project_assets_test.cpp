// A picture a project keeps as a fixed asset comes back on load only from the
// project's own folder or the content roots: a recorded path elsewhere (an
// absolute one, one that climbs) is looked up there by its name and, when it
// is not found, reported with the project that named it; the file outside is
// never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/QTV_SearchPaths.h"
#include "io/daz/daz_scene.h"
#include "io/project/project_text_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_test_data.h"

namespace fs = std::filesystem;

namespace {

class ContentProjectAssetsTest : public ProjectTextScene {
 protected:
  std::vector<QTV_MaterialMapSource*> MapSources() {
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), queue, false);
    std::vector<QTV_MaterialMapSource*> out;
    for (; !queue.empty(); queue.pop_front()) out.push_back(queue);
    return out;
  }
  void RemoveMapSources() {
    for (QTV_MaterialMapSource* source : MapSources())
      QTV_TreeGroup::RemoveAndDeleteMember(QTV_GetMapManager()->GetMapTree(), source);
  }
};

TEST_F(ContentProjectAssetsTest, AFixedAssetPictureComesBackOnlyFromInsideTheRoots) {
  fs::create_directories(root_ + "/project");
  fs::create_directories(root_ + "/elsewhere");
  const std::string picture = QTV_TestDataFile("/models/spot/spot_texture.png");
  const std::string beside = root_ + "/project/skin.png";
  fs::copy_file(picture, beside);
  fs::copy_file(picture, root_ + "/elsewhere/far.png");

  QTV_MaterialMapSource* source = io_->ImportImageMap(beside.c_str());
  ASSERT_NE(source, nullptr) << Warnings();
  source->SetCustomPropertyBool("isFixedAsset", true, 2);
  const std::string saved = Content(Save("project/p.ternvale"));
  ASSERT_NE(saved.find(beside), std::string::npos) << saved;

  const struct {
    std::string recorded;
    std::string loaded;  // the picture read, empty: none
  } cases[] = {
      {root_ + "/elsewhere/far.png", ""},
      {root_ + "/project/../elsewhere/far.png", ""},
      {"../elsewhere/far.png", ""},
      {"C:\\Users\\Someone\\Pictures\\far.png", ""},
      {"/somewhere/else/skin.png", beside},  // by its name, beside the project
      {beside, beside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    RemoveMapSources();
    std::string text = saved;
    text.replace(text.find(beside), beside.size(), c.recorded);
    const std::string path = WriteFile("project/p.ternvale", text);
    log_.warnings.clear();
    QTV_OSScript script;  // asked to find the picture, the user declines
    ASSERT_TRUE(io_->LoadProject_v2(path.c_str())) << Warnings();
    std::vector<std::string> read;
    for (QTV_MaterialMapSource* s : MapSources())
      if (!s->GetMapFileName().empty()) read.push_back(s->GetMapFileName().c_str());
    if (c.loaded.empty()) {
      EXPECT_TRUE(read.empty()) << read.front();
      EXPECT_TRUE(WarnedWith("Cannot locate the file")) << Warnings();
      EXPECT_TRUE(WarnedWith("named in " + path)) << Warnings();
    } else {
      ASSERT_EQ(read.size(), 1u);
      EXPECT_EQ(read[0], c.loaded);
    }
  }
}

}  // namespace

namespace {

// An object a project keeps as a fixed asset comes back on load only from a
// file inside the content roots: a recorded path that climbs out, an absolute
// one elsewhere or an escaped climb is refused by name, the project opens
// without that object, and the file outside is never read (it holds a
// triangle, which would show as an object of three vertices).
class ContentProjectObjectsTest : public ProjectTextScene {
 protected:
  struct Loaded {
    std::string name;
    int32_t vertices;
  };
  std::vector<Loaded> Objects() {
    std::vector<Loaded> out;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      out.push_back({queue->GetName().c_str(), queue->GetMesh() ? queue->GetMesh()->GetVertexCount() : -1});
    return out;
  }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }
};

TEST_F(ContentProjectObjectsTest, AFixedAssetObjectComesBackOnlyFromInsideTheRoots) {
  // The library, one the user listed, with the project's folder beside its
  // Runtime folder ("Projects" is no folder of a figure library: without the
  // listing, the Runtime folder beside it would be out of the project's reach).
  fs::create_directories(root_ + "/lib/Runtime/Geometries");
  fs::create_directories(root_ + "/lib/Projects");
  fs::create_directories(root_ + "/outside");
  ASSERT_NE(engine_->savedSearchPaths, nullptr);
  engine_->savedSearchPaths->AddSearchPath((root_ + "/lib/").c_str());
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "usemtl skin\nf 1/1 2/2 3/3 4/4\n";
  const std::string box = WriteFile("lib/Runtime/Geometries/box.obj", quad);
  const std::string outside =
      WriteFile("outside/secret.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl skin\nf 1 2 3\n");

  const bool maps = io_->ImportMaps;
  io_->ImportMaps = false;
  QTV_Object* object = io_->ImportObjFile(box.c_str());
  io_->ImportMaps = maps;
  ASSERT_NE(object, nullptr) << Warnings();
  object->SetName("Box");
  object->SetCustomPropertyBool("isFixedAsset", true, 2);
  const std::string saved = Content(Save("lib/Projects/p.ternvale"));
  ASSERT_NE(saved.find("meshReference"), std::string::npos) << saved;
  ASSERT_NE(saved.find(box), std::string::npos) << saved;

  const struct {
    std::string recorded;
    bool loads;  // the box comes back; else the object is left out
  } cases[] = {
      {box, true},
      {"Runtime/Geometries/box.obj", true},
      {"/somewhere/else/box.obj", true},  // by its name, inside the roots
      {root_ + "/lib/Runtime/Geometries/../../../outside/secret.obj", false},
      {"../../outside/secret.obj", false},
      {"../../../outside/secret.obj", false},
      {outside, false},
      {"%2e%2e/%2e%2e/outside/secret.obj", false},
      {root_ + "/lib/Runtime/Geometries/%2e%2e/%2e%2e/%2e%2e/outside/secret.obj", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    objects_->RemoveAllObjects();
    const std::string path = WriteFile("lib/Projects/p.ternvale", Replace(saved, box, c.recorded));
    log_.warnings.clear();
    QTV_OSScript script;  // asked to find the file, the user declines
    ASSERT_TRUE(io_->LoadProject_v2(path.c_str())) << Warnings();
    const std::vector<Loaded> loaded = Objects();
    for (const Loaded& l : loaded) EXPECT_NE(l.vertices, 3) << "the file outside the roots was read";
    if (c.loads) {
      EXPECT_EQ(loaded.size(), 1u) << Warnings();
      if (loaded.size() != 1u) continue;
      EXPECT_EQ(loaded[0].name, "Box");
      EXPECT_EQ(loaded[0].vertices, 4);
    } else {
      EXPECT_TRUE(loaded.empty()) << loaded.front().name;
      EXPECT_EQ(log_.warnings.size(), 1u) << Warnings();
      EXPECT_TRUE(WarnedWith("The object 'Box' was left out")) << Warnings();
      EXPECT_TRUE(WarnedWith(c.recorded)) << Warnings();
      EXPECT_TRUE(WarnedWith(path)) << Warnings();
    }
  }
}

// A DSON geometry and its UV set, recorded as library URLs, come back the
// same way: both files only from inside the roots.
TEST_F(ContentProjectObjectsTest, AFixedAssetDsonGeometryAndItsUVSetComeBackOnlyFromInsideTheRoots) {
  fs::create_directories(root_ + "/lib/data/quad");
  fs::create_directories(root_ + "/lib/Runtime");
  fs::create_directories(root_ + "/lib/Projects");
  fs::create_directories(root_ + "/outside");
  const std::string box = WriteFile("lib/data/quad/box.obj",
                                    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                    "usemtl m\nf 1/1 2/2 3/3 4/4\n");
  WriteFile("lib/data/quad/quad.dsf", QuadDsf());
  const std::string outside = WriteFile("outside/secret.dsf", QuadDsf());

  QTV_Object* object = io_->ImportObjFile(box.c_str());
  ASSERT_NE(object, nullptr) << Warnings();
  object->SetName("Box");
  object->SetCustomPropertyBool("isFixedAsset", true, 2);
  object->SetCustomPropertyString("fixedAsset/uvset/path", "@UVSET@", 2);
  const std::string saved = Content(Save("lib/Projects/p.ternvale"));
  ASSERT_NE(saved.find("@UVSET@"), std::string::npos) << saved;

  const struct {
    std::string geometry, uvSet;
    bool loads;
  } cases[] = {
      {"/data/quad/quad.dsf#geo", "/data/quad/quad.dsf#uvs", true},
      {"/data/quad/qu%61d.dsf#geo", "/DATA/Quad/quad.dsf#uvs", true},
      {outside + "#geo", "/data/quad/quad.dsf#uvs", false},
      {"/data/../../outside/secret.dsf#geo", "/data/quad/quad.dsf#uvs", false},
      {"/data/%2e%2e/%2e%2e/outside/secret.dsf#geo", "/data/quad/quad.dsf#uvs", false},
      {"/data/quad/quad.dsf#geo", outside + "#uvs", false},
      {"/data/quad/quad.dsf#geo", "../../outside/secret.dsf#uvs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.geometry + " " + c.uvSet);
    objects_->RemoveAllObjects();
    const std::string text = Replace(Replace(saved, box, c.geometry), "@UVSET@", c.uvSet);
    const std::string path = WriteFile("lib/Projects/p.ternvale", text);
    log_.warnings.clear();
    QTV_OSScript script;  // asked to find the file, the user declines
    ASSERT_TRUE(io_->LoadProject_v2(path.c_str())) << Warnings();
    const std::vector<Loaded> loaded = Objects();
    if (c.loads) {
      EXPECT_EQ(loaded.size(), 1u) << Warnings();
      if (loaded.size() != 1u) continue;
      EXPECT_EQ(loaded[0].name, "Box");
      EXPECT_EQ(loaded[0].vertices, 4);
    } else {
      EXPECT_TRUE(loaded.empty()) << "the file outside the roots was read";
      EXPECT_TRUE(WarnedWith("The object 'Box' was left out")) << Warnings();
      EXPECT_TRUE(WarnedWith(path)) << Warnings();
    }
  }
}

}  // namespace
