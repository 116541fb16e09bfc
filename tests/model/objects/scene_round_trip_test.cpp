// A scene written with the managers' own blocks and read back: two real
// meshes in a folder tree of objects, several morphs on each (two of them
// named alike but for letter case), the union tree rebuilt from them and
// filed in folders. The object tree and the union tree go to one file under
// the test's temporary folder, the scene is emptied, and the file is read
// again; objects, folders, morph names, strengths and deltas (bit for bit),
// and union names, strengths and folders must come back unchanged, also when
// a folder or a tree is hidden. Both array encodings of the mesh block are run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Errors.h"
#include "morphs/QTV_MorphManager.h"
#include "formats/QTV_ObjReader.h"
#include "object/QTV_TextBlock.h"
#include "model/objects/object_fixture.h"
#include "qtv_test_data.h"

namespace {

struct MorphShot {
  std::string folder, name;
  uint32_t strength = 0, minStrength = 0, maxStrength = 0;  // bit patterns
  int32_t vertexCount = 0;
  std::vector<float> deltas;
};

struct ObjectShot {
  std::string folder, name, fileName;
  int32_t vertices = 0, textureVertices = 0, polygons = 0;
  std::vector<float> positions;
  std::vector<std::string> morphFolders;
  std::vector<MorphShot> morphs;
};

struct UnionShot {
  std::string folder, name;
  uint32_t strength = 0, minStrength = 0, maxStrength = 0;
  std::vector<std::string> memberObjects;  // the owners' names, in member order
};

struct SceneShot {
  std::vector<std::string> objectFolders, unionFolders;
  std::vector<ObjectShot> objects;
  std::vector<UnionShot> unions;
  size_t meshes = 0;
};

class SceneRoundTripTest : public ObjectSceneTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    QTV_RegisterMorphManager();
    ObjectSceneTest::SetUp();
    morphs_ = QTV_GetMorphManager();
    ASSERT_NE(morphs_, nullptr);
    previousMode_ = QTV_SetErrorThrowMode(true);
    QTV_SetUseBinaryData(false);
    for (const char* flag : {"OUTPUT_MATERIALS", "OUTPUT_GROUPS", "OUTPUT_MORPHS", "OUTPUT_SELECTIONS"})
      IO()->SetCustomPropertyBool(flag, true);
  }
  void TearDown() override {
    QTV_SetUseBinaryData(false);
    QTV_SetErrorThrowMode(previousMode_);
    if (morphs_) morphs_->GetUnionTree()->DeleteChildren();
    ObjectSceneTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eMorph, nullptr);
  }

  QTV_Object* LoadObject(const char* relative, const char* name, QTV_TreeGroup* folder) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    const std::string path = QTV_TestDataFile(relative);
    EXPECT_TRUE(LoadObjFile(path.c_str(), mesh, false)) << path;
    object->SetName(name);
    object->FileName = path.c_str();
    (folder ? folder : manager_->GetObjectTree())->AddMember(object);
    return object;
  }

  // A morph on the object's mesh whose deltas vary per vertex and axis (seeded
  // by `seed`); the first vertices carry -0, the smallest subnormal and a huge
  // value, so that any rounding or clamping on the way shows. With `sparse`
  // only every 97th vertex moves.
  static QTV_Morph* AddMorph(QTV_Object* o, const char* name, float strength, int seed, bool sparse,
                             const char* unionFolder = "") {
    QTV_MeshMorphContainer& c = o->GetMesh()->GetMorphContainer();
    QTV_Morph* m = c.CreateMorph(c.GetMorphGroup());
    c.BeginUsingMorph(m);
    m->SetName("%s", name);
    m->Strength = strength;
    m->MinStrength = -1.0f - 0.25f * static_cast<float>(seed);
    m->MaxStrength = 2.0f + 0.3f * static_cast<float>(seed);
    m->SetOwnedText(unionFolder);
    for (int32_t i = 0; i < m->GetVertexCount(); ++i) {
      float* d = m->GetVertex(i);
      for (int a = 0; a < 3; ++a) {
        const bool moves = !sparse || i % 97 == 0;
        d[a] = moves ? static_cast<float>(std::sin(0.37 * i + 1.7 * seed + a) * 0.01 * (a + 1 + seed)) : 0.0f;
      }
    }
    if (m->GetVertexCount() > 3) {
      m->GetVertex(0)[0] = -0.0f;
      m->GetVertex(1)[1] = 1e-45f;
      m->GetVertex(2)[2] = -3.0e38f;
    }
    c.EndUsingMorph(m);
    return m;
  }

  SceneShot Snapshot() {
    SceneShot shot;
    shot.meshes = manager_->GetMeshQueue(0).size();
    WalkTree(manager_->GetObjectTree(), "", shot.objectFolders, [&](const std::string& folder, QTV_BaseClass* member) {
      auto* object = dynamic_cast<QTV_Object*>(member);
      if (!object) return;
      ObjectShot o;
      o.folder = folder;
      o.name = object->GetName();
      o.fileName = object->FileName.c_str();
      if (QTV_Mesh* mesh = object->GetMesh()) {
        o.vertices = mesh->GetVertexCount();
        o.textureVertices = mesh->GetTextureVertexCount();
        o.polygons = mesh->GetPolygonCount();
        const float* p = mesh->GetBasePositions().GetData();
        if (p) o.positions.assign(p, p + 3 * static_cast<size_t>(o.vertices));
        QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
        WalkTree(container.GetMorphGroup(), "", o.morphFolders, [&](const std::string& mf, QTV_BaseClass* item) {
          auto* morph = dynamic_cast<QTV_Morph*>(item);
          if (!morph) return;
          MorphShot s;
          s.folder = mf;
          s.name = morph->GetName();
          s.strength = Bits(morph->Strength);
          s.minStrength = Bits(morph->MinStrength);
          s.maxStrength = Bits(morph->MaxStrength);
          s.vertexCount = morph->GetVertexCount();
          container.BeginUsingMorph(morph);
          if (const float* d = morph->GetPointerToExpandedArray())
            s.deltas.assign(d, d + 3 * static_cast<size_t>(s.vertexCount));
          container.EndUsingMorph(morph);
          o.morphs.push_back(std::move(s));
        });
      }
      shot.objects.push_back(std::move(o));
    });
    WalkTree(morphs_->GetUnionTree(), "", shot.unionFolders, [&](const std::string& folder, QTV_BaseClass* member) {
      auto* u = dynamic_cast<QTV_MorphUnion*>(member);
      if (!u) return;
      UnionShot s{folder, u->GetName(), Bits(u->Strength), Bits(u->MinStrength), Bits(u->MaxStrength), {}};
      for (uint32_t id : u->members)
        if (QTV_Morph* m = QTV_Union<QTV_Morph>::Resolve(id))
          if (QTV_Mesh* mesh = QTV_MeshFromID(m->owningMeshID))
            if (QTV_Object* owner = mesh->GetOwnerObject()) s.memberObjects.push_back(owner->GetName());
      shot.unions.push_back(std::move(s));
    });
    return shot;
  }

  // The object tree, then the union tree, in one file.
  void WriteScene(const std::string& path) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    const int32_t depth = QTV_TextBlockDepth;
    manager_->GetObjectTree()->SaveToStream_Text(file, true);
    morphs_->GetUnionTree()->SaveToStream_Text(file, true);
    EXPECT_EQ(QTV_TextBlockDepth, depth);
    ASSERT_EQ(fclose(file), 0);
  }
  // Each top-level block goes to the tree its key names.
  void ReadScene(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    char line[1000], key[1000], value[1000];
    std::vector<std::string> keys;
    while (QTV_ReadTextBlockLine(file, line)) {
      if (!line[0]) continue;
      QTV_SplitTextBlockLine(line, key, value);
      keys.push_back(key);
      if (std::strcmp(key, "objects") == 0)
        manager_->GetObjectTree()->LoadFromStream_Text(file, false);
      else if (std::strcmp(key, "morphs") == 0)
        morphs_->GetUnionTree()->LoadFromStream_Text(file, false);
      else
        ADD_FAILURE() << "unexpected top-level line: " << line;
    }
    fclose(file);
    EXPECT_EQ(keys, (std::vector<std::string>{"objects", "morphs"}));
  }

  void ResetScene() {
    morphs_->ActivateMorphUnion(nullptr);
    manager_->RemoveAllObjects();
    morphs_->GetUnionTree()->DeleteChildren();
    ASSERT_EQ(manager_->GetObjectCount(), 0);
    ASSERT_EQ(manager_->GetObjectTree()->GetFirstChild(), nullptr);
    ASSERT_EQ(morphs_->GetUnionTree()->GetFirstChild(), nullptr);
    ASSERT_TRUE(morphs_->GetUnionTree()->GetMembers().empty());
  }

  // Spot at the top level, Beast in "Figures" (beside an empty "Props"
  // folder); morphs on both, two on Spot named alike but for case; the
  // unions rebuilt into "Face", "Face:Eyes" and "Body" folders and the
  // meshes' morph trees filed after them.
  void BuildScene() {
    QTV_TreeGroup* figures = AddFolder(manager_->GetObjectTree(), "Figures");
    AddFolder(figures, "Props");
    QTV_Object* spot = LoadObject("/models/spot/spot_triangulated.obj", "Spot", nullptr);
    QTV_Object* beast = LoadObject("/models/beast/beast.obj", "Beast", figures);
    ASSERT_GT(spot->GetMesh()->GetVertexCount(), 3);
    ASSERT_GT(beast->GetMesh()->GetVertexCount(), 3);
    AddMorph(spot, "Smile", 0.75f, 1, false, "Morphs:Face:");
    AddMorph(spot, "smile", -0.5f, 2, false);
    AddMorph(spot, "Blink", 0.3f, 3, true, "Morphs:Face:Eyes:");
    AddMorph(beast, "Smile", 1.25f, 4, false, "Morphs:Face:");
    AddMorph(beast, "Blink", 0.65f, 5, false, "Morphs:Face:Eyes:");
    AddMorph(beast, "Roar", 0.0f, 6, true, "Morphs:Body:");
    morphs_->RebuildMorphUnions();
    morphs_->RefileMeshMorphTrees();
    manager_->SetCurrentObject(beast);
  }

  // Writes the scene in the encoding asked for, empties the scene and reads
  // the file back; answers the file's bytes.
  std::string WriteResetRead(bool binary) {
    const std::string path = root_ + (binary ? "/scene_binary.txt" : "/scene_text.txt");
    QTV_SetUseBinaryData(binary);
    WriteScene(path);
    QTV_SetUseBinaryData(false);
    ResetScene();
    ReadScene(path);
    // What the loader of a whole project does after reading: the meshes'
    // morphs learn their owner, and the unions take their members again.
    manager_->UpdateOwnerIDs();
    morphs_->RebuildMorphUnions();
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
      char buffer[65536];
      for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, got);
      fclose(file);
    }
    return text;
  }

  QTV_MorphManager* morphs_ = nullptr;
  bool previousMode_ = false;
};

void ExpectSameDeltas(const MorphShot& a, const MorphShot& b, const std::string& where) {
  ASSERT_EQ(a.deltas.size(), b.deltas.size()) << where;
  for (size_t i = 0; i < a.deltas.size(); ++i)
    if (Bits(a.deltas[i]) != Bits(b.deltas[i])) {
      ADD_FAILURE() << where << ": delta " << i / 3 << "." << i % 3 << " was " << a.deltas[i] << ", reads back as "
                    << b.deltas[i];
      return;
    }
}

void ExpectSameScene(const SceneShot& a, const SceneShot& b) {
  EXPECT_EQ(a.meshes, b.meshes);
  EXPECT_EQ(a.objectFolders, b.objectFolders);
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (size_t k = 0; k < a.objects.size(); ++k) {
    const ObjectShot& x = a.objects[k];
    const ObjectShot& y = b.objects[k];
    SCOPED_TRACE("object " + x.name);
    EXPECT_EQ(x.folder, y.folder);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.fileName, y.fileName);
    EXPECT_EQ(x.vertices, y.vertices);
    EXPECT_EQ(x.textureVertices, y.textureVertices);
    EXPECT_EQ(x.polygons, y.polygons);
    EXPECT_TRUE(x.positions.size() == y.positions.size() &&
                std::memcmp(x.positions.data(), y.positions.data(), 4 * x.positions.size()) == 0)
        << "base positions differ";
    EXPECT_EQ(x.morphFolders, y.morphFolders);
    std::vector<std::string> namesA, namesB;
    for (const MorphShot& m : x.morphs) namesA.push_back(m.folder + "/" + m.name);
    for (const MorphShot& m : y.morphs) namesB.push_back(m.folder + "/" + m.name);
    ASSERT_EQ(namesA, namesB);
    for (size_t m = 0; m < x.morphs.size(); ++m) {
      const std::string where = x.name + " morph " + x.morphs[m].name;
      EXPECT_EQ(x.morphs[m].strength, y.morphs[m].strength) << where;
      EXPECT_EQ(x.morphs[m].minStrength, y.morphs[m].minStrength) << where;
      EXPECT_EQ(x.morphs[m].maxStrength, y.morphs[m].maxStrength) << where;
      EXPECT_EQ(x.morphs[m].vertexCount, y.morphs[m].vertexCount) << where;
      ExpectSameDeltas(x.morphs[m], y.morphs[m], where);
    }
  }
  EXPECT_EQ(a.unionFolders, b.unionFolders);
  std::vector<const UnionShot*> unionsA, unionsB;
  std::vector<std::string> namesA, namesB;
  for (const UnionShot& u : a.unions) unionsA.push_back(&u), namesA.push_back(u.folder + "/" + u.name);
  for (const UnionShot& u : b.unions) unionsB.push_back(&u), namesB.push_back(u.folder + "/" + u.name);
  ASSERT_EQ(namesA, namesB);
  for (size_t k = 0; k < unionsA.size(); ++k) {
    const std::string& where = namesA[k];
    EXPECT_EQ(unionsA[k]->strength, unionsB[k]->strength) << where;
    EXPECT_EQ(unionsA[k]->minStrength, unionsB[k]->minStrength) << where;
    EXPECT_EQ(unionsA[k]->maxStrength, unionsB[k]->maxStrength) << where;
    EXPECT_EQ(unionsA[k]->memberObjects, unionsB[k]->memberObjects) << where;
  }
}

TEST_P(SceneRoundTripTest, TwoMeshesWithMorphsAndUnionFoldersReadBackTheSame) {
  const bool binary = GetParam();
  BuildScene();
  if (HasFatalFailure()) return;
  const SceneShot before = Snapshot();
  // The scene is what it should be before anything is written.
  EXPECT_EQ(before.meshes, 2u);
  EXPECT_EQ(before.objectFolders, (std::vector<std::string>{"/Figures", "/Figures/Props"}));
  ASSERT_EQ(before.objects.size(), 2u);
  EXPECT_EQ(before.objects[0].name, "Spot");
  EXPECT_EQ(before.objects[1].folder, "/Figures");
  std::vector<std::string> spotMorphs;
  for (const MorphShot& m : before.objects[0].morphs) {
    spotMorphs.push_back(m.name);
    if (m.name == "Default Morph") continue;
    EXPECT_TRUE(std::any_of(m.deltas.begin(), m.deltas.end(), [](float d) { return d != 0.0f; })) << m.name;
  }
  EXPECT_NE(std::find(spotMorphs.begin(), spotMorphs.end(), "Smile"), spotMorphs.end());
  EXPECT_NE(std::find(spotMorphs.begin(), spotMorphs.end(), "smile"), spotMorphs.end());
  EXPECT_NE(std::find(before.unionFolders.begin(), before.unionFolders.end(), "/Face/Eyes"), before.unionFolders.end());
  std::vector<std::string> unionNames;
  for (const UnionShot& u : before.unions) unionNames.push_back(u.folder + "/" + u.name);
  for (const char* name : {"/Face/Smile", "/smile", "/Face/Eyes/Blink", "/Body/Roar"})
    EXPECT_NE(std::find(unionNames.begin(), unionNames.end(), name), unionNames.end()) << name;

  const std::string text = WriteResetRead(binary);
  if (HasFatalFailure()) return;
  // The switch chose the mesh arrays' encoding.
  EXPECT_EQ(text.find("verticesBinary") != std::string::npos, binary);
  ExpectSameScene(before, Snapshot());
}

// A folder or a whole tree marked hidden is written with its flag and
// everything in it: the objects of a hidden object folder, the morphs of a
// hidden morph tree or morph folder and the unions of a hidden union tree
// read back with the rest of the scene, and hidden again.
TEST_P(SceneRoundTripTest, HiddenFoldersAndTreesKeepEverythingInThem) {
  const bool binary = GetParam();
  // The group to hide, found in the scene as it stands (before and after reading).
  auto child = [](QTV_TreeNode* parent, const char* name) -> QTV_TreeGroup* {
    for (QTV_TreeNode* node = parent ? parent->GetFirstChild() : nullptr; node; node = node->GetNextSibling())
      if (auto* group = dynamic_cast<QTV_TreeGroup*>(node); group && group->GetName() == name) return group;
    return nullptr;
  };
  auto beastMorphs = [this]() -> QTV_TreeGroup* {
    for (auto meshes = manager_->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
      QTV_Mesh* mesh = meshes;
      if (mesh->GetOwnerObject() && mesh->GetOwnerObject()->GetName() == "Beast")
        return mesh->GetMorphContainer().GetMorphGroup();
    }
    return nullptr;
  };
  const struct {
    const char* what;
    std::function<QTV_TreeGroup*()> find;
  } cases[] = {
      {"object folder", [&] { return child(manager_->GetObjectTree(), "Figures"); }},
      {"object tree", [this]() -> QTV_TreeGroup* { return manager_->GetObjectTree(); }},
      {"morph tree", beastMorphs},
      {"morph folder", [&] { return child(beastMorphs(), "Face"); }},
      {"union tree", [this]() -> QTV_TreeGroup* { return morphs_->GetUnionTree(); }},
      {"union folder", [&] { return child(morphs_->GetUnionTree(), "Face"); }},
  };
  const std::string path = root_ + "/scene_hidden.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildScene();
    if (HasFatalFailure()) return;
    QTV_TreeGroup* hidden = c.find();
    ASSERT_NE(hidden, nullptr);
    hidden->hidden = true;
    const SceneShot before = Snapshot();
    QTV_SetUseBinaryData(binary);
    WriteScene(path);
    QTV_SetUseBinaryData(false);
    ResetScene();
    // The roots outlive the reset: only the file may hide them again.
    manager_->GetObjectTree()->hidden = false;
    morphs_->GetUnionTree()->hidden = false;
    ReadScene(path);
    manager_->UpdateOwnerIDs();
    morphs_->RebuildMorphUnions();
    ExpectSameScene(before, Snapshot());
    QTV_TreeGroup* again = c.find();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->hidden);
    again->hidden = false;
    ResetScene();
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SceneRoundTripTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Text"; });

}  // namespace
