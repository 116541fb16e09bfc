// Character files imported: the geometry file the figure names, the figure's
// name, and the morph targets of its actors, parts of one full-body dial
// joined into one morph.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_TreeGroup.h"

namespace fs = std::filesystem;

namespace {

// Three separate quads side by side, groups hip, chest and abdomen; the
// quads of hip and chest meet at x = 1 with vertices of their own there.
const char* kFigureObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "v 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
    "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\n"
    "g hip\nf 1 2 3 4\ng chest\nf 5 6 7 8\ng abdomen\nf 9 10 11 12\n";

// One actor's morph: a targetGeom block with its deltas, optionally feeding
// the BODY channel `channel` with `factor`.
std::string Target(const std::string& morph, const std::string& channel, const char* factor, int numbDeltas,
                   const std::vector<std::string>& deltas, int indexes = -1) {
  std::string text = "\t\ttargetGeom " + morph + "\n\t\t\t{\n\t\t\tname " + morph + "\n";
  if (!channel.empty()) {
    text += "\t\t\tvalueOpDeltaAdd\n\t\t\t\tFigure 1\n\t\t\t\tBODY:1\n\t\t\t\t" + channel + "\n";
    if (factor) text += std::string("\t\t\tdeltaAddDelta ") + factor + "\n";
  }
  text += "\t\t\tindexes " + std::to_string(indexes < 0 ? static_cast<int>(deltas.size()) : indexes) + "\n";
  text += "\t\t\tnumbDeltas " + std::to_string(numbDeltas) + "\n\t\t\tdeltas\n\t\t\t\t{\n";
  for (const std::string& d : deltas) text += "\t\t\t\td " + d + "\n";
  return text + "\t\t\t\t}\n\t\t\t}\n";
}

std::string Actor(const std::string& name, const std::string& body) {
  return "actor " + name + "\n\t{\n\tchannels\n\t\t{\n" + body + "\t\t}\n\t}\n";
}

class CR2ImportScene : public IOManagerScene {
 protected:
  CR2ImportScene() : IOManagerScene("cr2_import") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    if (HasFatalFailure()) return;
    dir_ = root_ + "/content";
    fs::create_directories(dir_);
    io_->ImportMorphs = true;
    io_->ImportMaps = false;
  }
  void TearDown() override {
    io_->SetCustomPropertyString("import/CR2/importAltObject", "", 0);
    IOManagerScene::TearDown();
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A character file naming figure.obj beside it, with its actors.
  std::string Character(const std::string& actors, const std::string& name = "figure.cr2") {
    Put("figure.obj", kFigureObj);
    return Put(name, "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile figure.obj\n" + actors +
                         "figure\n\t{\n\tname Figure 1\n\troot BODY:1\n\t}\n}\n");
  }
  QTV_Object* Current() { return objects_->GetCurrentObject(); }
  static QTV_Morph* FindMorph(QTV_Mesh* mesh, const char* name) {
    return QTV_MorphTreeGroup::FindMorphByName(mesh->GetMorphContainer().GetMorphGroup(), name);
  }
  static QTV_TreeGroup* ChildGroup(QTV_TreeNode* parent, const char* name) {
    for (QTV_TreeNode* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
      if (auto* group = dynamic_cast<QTV_TreeGroup*>(child); group && group->GetName() == name) return group;
    return nullptr;
  }
  // The morph's delta at the mesh vertex.
  static std::vector<float> Delta(QTV_Morph* morph, int vertex) {
    const float* d = morph->GetVertex(vertex);
    return {d[0], d[1], d[2]};
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& w : log_.warnings)
      if (w.find(text) != std::string::npos) ++n;
    return n;
  }

  std::string dir_;
};

TEST_F(CR2ImportScene, FullBodyMorphJoinsTheActorsPartsWithTheirFactors) {
  // Three actors feed the BODY channel Shape:1; chest enters at half length.
  const std::string actors =
      Actor("hip:1", Target("Shape", "Shape:1", nullptr, 4, {"0 0 0 1", "1 0 0 1", "2 0 0 1", "3 0 0 1"})) +
      Actor("chest:1", Target("Shape", "Shape:1", "0.5", 4, {"0 0 0 2", "1 0 0 2", "2 0 0 2", "3 0 0 2"})) +
      Actor("abdomen:1", Target("Shape", "Shape:1", "1.0", 4, {"0 0 0 3", "1 0 0 3", "2 0 0 3", "3 0 0 3"}) +
                             Target("Alone", "", nullptr, 4, {"0 1 0 0"}));
  const std::string path = Character(actors);
  ASSERT_TRUE(io_->ImportGeometryFile(nullptr, path.c_str(), QTV_ImportSource::eImportSource_CR2,
                                      QTV_IOManager::eImportSource_Raw))
      << Warnings();
  QTV_Object* object = Current();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "Figure 1");
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertexCount(), 12);

  QTV_MorphTreeGroup* root = mesh->GetMorphContainer().GetMorphGroup();
  QTV_Morph* shape = FindMorph(mesh, "Shape_1");
  ASSERT_NE(shape, nullptr) << "one full-body morph named after the channel";
  EXPECT_EQ(shape->Strength, 0.0f);
  bool inRoot = false;
  for (QTV_BaseClass* member : root->GetMembers()) inRoot = inRoot || member == shape;
  EXPECT_TRUE(inRoot);
  // hip's quad at 1, chest's halved to 1, abdomen's at 3; on the seam at x = 1
  // the longer delta (chest's 1 against hip's 1: equal, so hip's first) stays.
  EXPECT_EQ(Delta(shape, 0), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Delta(shape, 5), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Delta(shape, 9), (std::vector<float>{0, 0, 3}));
  // The parts are gone, and the actor groups they left empty with them; the
  // file's group stays, abdomen's keeps its own morph.
  EXPECT_EQ(FindMorph(mesh, "Shape"), nullptr);
  QTV_TreeGroup* file = ChildGroup(root, "figure.cr2");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ChildGroup(file, "hip_1"), nullptr);
  EXPECT_EQ(ChildGroup(file, "chest_1"), nullptr);
  QTV_TreeGroup* abdomen = ChildGroup(file, "abdomen_1");
  ASSERT_NE(abdomen, nullptr);
  ASSERT_EQ(abdomen->GetMembers().size(), 1u);
  EXPECT_NE(FindMorph(mesh, "Alone"), nullptr);
  // The weld the join needed is undone exactly.
  EXPECT_FALSE(mesh->GetWeldContainer().IsWelded());
  for (int v = 0; v < mesh->GetVertexCount(); ++v) EXPECT_EQ(mesh->GetWeldContainer().GetWeldRepresentative(v), v);
}

TEST_F(CR2ImportScene, ADialWithOnePartStaysTheActorsMorphInItsPlace) {
  // hip's Solo feeds a BODY channel no other actor feeds: it stays hip's own
  // morph, between the two morphs read around it, with its vertex 0 named
  // twice (the later delta counts); chest's two Pair parts are joined.
  const std::string actors =
      Actor("hip:1", Target("Before", "", nullptr, 4, {"1 0 1 0"}) +
                         Target("Solo", "Solo:1", "0.5", 4, {"0 0 0 1", "2 0 2 0", "0 0 0 5"}) +
                         Target("After", "", nullptr, 4, {"3 1 0 0"})) +
      Actor("chest:1", Target("Pair", "Pair:1", nullptr, 4, {"2 0 0 1"}) + Target("Pair", "Pair:1", nullptr, 4, {"3 0 0 2"}));
  ASSERT_TRUE(io_->LoadCR2File(Character(actors).c_str())) << Warnings();
  QTV_Mesh* mesh = Current()->GetMesh();
  QTV_TreeGroup* file = ChildGroup(mesh->GetMorphContainer().GetMorphGroup(), "figure.cr2");
  ASSERT_NE(file, nullptr);
  QTV_TreeGroup* hip = ChildGroup(file, "hip_1");
  ASSERT_NE(hip, nullptr);
  std::vector<std::string> names;
  for (QTV_BaseClass* member : hip->GetMembers())
    if (auto* morph = dynamic_cast<QTV_Morph*>(member)) names.push_back(morph->GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"Before", "Solo", "After"}));
  QTV_Morph* solo = FindMorph(mesh, "Solo");
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(solo->GetVertexCount(), 12);
  EXPECT_EQ(solo->Strength, 0.0f);
  EXPECT_EQ(Delta(solo, 0), (std::vector<float>{0, 0, 5})) << "unscaled: the factor is the join's";
  EXPECT_EQ(Delta(solo, 2), (std::vector<float>{0, 2, 0}));
  EXPECT_EQ(Delta(solo, 1), (std::vector<float>{0, 0, 0}));
  QTV_Morph* pair = FindMorph(mesh, "Pair_1");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Delta(pair, 6), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Delta(pair, 7), (std::vector<float>{0, 0, 2}));
  EXPECT_EQ(ChildGroup(file, "chest_1"), nullptr);
  EXPECT_EQ(FindMorph(mesh, "Pair"), nullptr);
}

TEST_F(CR2ImportScene, OnAWeldedSeamTheLongerScaledDeltaWins) {
  // hip's and chest's vertices at x = 1 weld together: chest's 3 beats hip's 1.
  const std::string actors =
      Actor("hip:1", Target("Lift", "Lift", nullptr, 4, {"0 0 0 1", "1 0 0 1", "2 0 0 1", "3 0 0 1"})) +
      Actor("chest:1", Target("Lift", "Lift", nullptr, 4, {"0 0 0 3", "1 0 0 3", "2 0 0 3", "3 0 0 3"}));
  ASSERT_TRUE(io_->LoadCR2File(Character(actors).c_str())) << Warnings();
  QTV_Morph* lift = FindMorph(Current()->GetMesh(), "Lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(Delta(lift, 1), (std::vector<float>{0, 0, 3})) << "hip's seam vertex";
  EXPECT_EQ(Delta(lift, 4), (std::vector<float>{0, 0, 3})) << "chest's seam vertex";
  EXPECT_EQ(Delta(lift, 0), (std::vector<float>{0, 0, 1})) << "hip away from the seam";
}

TEST_F(CR2ImportScene, OnAWeldedSeamOfEqualLengthsTheEarlierPartWins) {
  // Both parts move their seam vertices by 1, in other directions: the part
  // read first gives the seam its delta, whichever holds the lower vertices.
  const std::string hip = Actor("hip:1", Target("Lift", "Lift", nullptr, 4, {"0 0 0 1", "1 0 0 1", "2 0 0 1", "3 0 0 1"}));
  const std::string chest = Actor("chest:1", Target("Lift", "Lift", nullptr, 4, {"0 0 1 0", "1 0 1 0", "2 0 1 0", "3 0 1 0"}));
  const std::vector<float> up{0, 0, 1}, side{0, 1, 0};
  struct Case {
    const char* what;
    std::string actors;
    std::vector<float> seam;
  };
  const Case cases[] = {{"hip first", hip + chest, up}, {"chest first", chest + hip, side}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects_->RemoveAllObjects();
    ASSERT_TRUE(io_->LoadCR2File(Character(c.actors).c_str())) << Warnings();
    QTV_Morph* lift = FindMorph(Current()->GetMesh(), "Lift");
    ASSERT_NE(lift, nullptr);
    // hip's seam vertices 1 and 2, chest's 4 and 7.
    for (int v : {1, 2, 4, 7}) EXPECT_EQ(Delta(lift, v), c.seam) << "seam vertex " << v;
    EXPECT_EQ(Delta(lift, 0), up) << "hip away from the seam";
    EXPECT_EQ(Delta(lift, 5), side) << "chest away from the seam";
  }
}

TEST_F(CR2ImportScene, AFailedImportLeavesTheSceneAsItWas) {
  // A figure of the scene before: it stays, and stays current.
  ASSERT_TRUE(io_->LoadCR2File(Character("").c_str())) << Warnings();
  QTV_Object* before = Current();
  ASSERT_NE(before, nullptr);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.cr2", ""},
      {"braces.cr2", "{\n}\n"},
      {"cut.crz", std::string("\x1f\x8b\x08\x00garbage", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.warnings.clear();
    const std::string path = Put(c.name, c.bytes);
    EXPECT_FALSE(io_->ImportGeometryFile(nullptr, path.c_str(), QTV_ImportSource::eImportSource_CR2,
                                         QTV_IOManager::eImportSource_Raw));
    EXPECT_EQ(CountObjects(), 1);
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(Count("Error importing the file " + path), 1) << Warnings();
  }
}

TEST_F(CR2ImportScene, CountsRestartAtEveryTargetAndMismatchesAreReported) {
  // Smile states 500 vertices for chest's 4. Frown, after Wink, states no
  // numbDeltas of its own and must not take Wink's.
  std::string frown = Target("Frown", "", nullptr, 4, {"0 0 1 0"});
  frown.replace(frown.find("\t\t\tnumbDeltas 4\n"), std::string("\t\t\tnumbDeltas 4\n").size(), "");
  const std::string actors = Actor("chest:1", Target("Smile", "", nullptr, 500, {"0 0 0 1"}) +
                                                  Target("Wink", "", nullptr, 4, {"1 0 0 1"}) + frown);
  ASSERT_TRUE(io_->LoadCR2File(Character(actors).c_str()));
  QTV_Mesh* mesh = Current()->GetMesh();
  EXPECT_EQ(Count("The morph 'Smile' in 'chest:1' is out of sync. It may not work properly as a result."), 1)
      << Warnings();
  EXPECT_EQ(Count("Not all CR2 files are supported."), 1);
  EXPECT_EQ(FindMorph(mesh, "Smile"), nullptr);
  EXPECT_EQ(FindMorph(mesh, "Frown"), nullptr) << "a morph without its own numbDeltas reads nothing";
  EXPECT_NE(FindMorph(mesh, "Wink"), nullptr);
}

TEST_F(CR2ImportScene, ReplacementPartsAreSkippedAndCountedOnce) {
  const std::string actors = "actor hip:1\n\t{\n\tgeomCustom\n\t\t{\n\t\tnumbVerts 0\n\t\t}\n\t}\n" +
                             Actor("hip:1", "\t\tname hip\n" + Target("Bend", "", nullptr, 4, {"0 1 0 0"})) +
                             Actor("chest:1", Target("Twist", "", nullptr, 4, {"0 1 0 0"}));
  ASSERT_TRUE(io_->LoadCR2File(Character(actors).c_str()));
  QTV_Mesh* mesh = Current()->GetMesh();
  EXPECT_EQ(FindMorph(mesh, "Bend"), nullptr);
  EXPECT_NE(FindMorph(mesh, "Twist"), nullptr);
  EXPECT_EQ(Count("This file contains 1 replacement body part(s)"), 1) << Warnings();
}

TEST_F(CR2ImportScene, TheFigureTakesTheNearestGeometryLineBeforeIt) {
  Put("other.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  Put("figure.obj", kFigureObj);
  struct Case {
    const char* name;
    const char* text;
    int vertices;  // 0: no object
  };
  const Case cases[] = {
      {"two.cr2", "{\nfigureResFile other.obj\nfigureResFile figure.obj\nfigure\n\t{\n\tname F\n\t}\n}\n", 12},
      {"after.cr2", "{\nactor BODY:1\n\t{\n\t}\nfigure\n\t{\n\tname F\n\t}\nfigureResFile figure.obj\n}\n", 0},
  };
  for (const Case& c : cases) {
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    // Without a geometry line before the figure nothing is imported, and the
    // import says so in its answer too.
    EXPECT_EQ(io_->LoadCR2File(Put(c.name, c.text).c_str()), c.vertices != 0) << c.name;
    EXPECT_EQ(CountObjects(), c.vertices ? 1 : 0) << c.name;
    if (c.vertices) {
      ASSERT_NE(Current(), nullptr);
      EXPECT_EQ(Current()->GetMesh()->GetVertexCount(), c.vertices) << c.name;
    } else {
      EXPECT_EQ(Count("Cannot find an OBJ/OBZ referenced in this CR2 file, therefore, it cannot be opened."), 1)
          << c.name << Warnings();
    }
  }
}

TEST_F(CR2ImportScene, AnAlternativeObjectKeepsTheFiguresGeometryAsItsAsset) {
  dir_ = root_ + "/Content";
  Put("Runtime/Geometries/Some/figure.obj", kFigureObj);
  const std::string alternative = Put("elsewhere/alt.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string path = Put("Runtime/Libraries/Character/Some/figure.cr2",
                               "{\nfigureResFile :Runtime:Geometries:Some:figure.obj\nfigure\n\t{\n\t}\n}\n");
  io_->SetCustomPropertyString("import/CR2/importAltObject", alternative.c_str(), 0);
  ASSERT_TRUE(io_->LoadCR2File(path.c_str())) << Warnings();
  QTV_Object* object = Current();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetMesh()->GetVertexCount(), 3);
  EXPECT_EQ(std::string(object->OBJFileName.c_str()), alternative);
  EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/path"), "/Runtime/Geometries/Some/figure.obj");
  EXPECT_STREQ(object->GetName().c_str(), "New Object") << "a figure without a name line";
}

// The figure's geometry only from inside the content library: a reference
// that climbs out, names an absolute or drive path, or goes out through a
// link makes no object; the import answers false and says which file named what.
TEST_F(CR2ImportScene, AGeometryFileOutsideTheLibraryIsNeverTheFigure) {
  const std::string outside = root_ + "/outside/far.obj";
  fs::create_directories(root_ + "/outside");
  std::ofstream(outside) << kFigureObj;
  Put("Runtime/Geometries/inside.obj", kFigureObj);
  fs::create_directories(dir_ + "/Runtime/Geometries/Links");
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "/Runtime/Geometries/Links/far.obj").c_str()), 0);
  const struct {
    std::string reference;
    bool found;
  } cases[] = {
      {outside, false},
      {"\"" + outside + "\"", false},
      {"../../../../outside/far.obj", false},
      {":Runtime:..:..:..:outside:far.obj", false},
      {"C:\\..\\..\\outside\\far.obj", false},
      {"/C:/../../outside/far.obj", false},
      {":Runtime:Geometries:Links:far.obj", false},
      {"missing.obj", false},
      {":Runtime:Geometries:inside.obj", true},
      {":runtime:GEOMETRIES:Inside.obj", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    objects_->RemoveAllObjects();
    log_.warnings.clear();
    const std::string path =
        Put("Runtime/Libraries/Character/c.cr2",
            "{\nfigureResFile " + c.reference + "\nfigure\n\t{\n\tname Figure 1\n\troot BODY:1\n\t}\n}\n");
    EXPECT_EQ(io_->LoadCR2File(path.c_str()), c.found) << Warnings();
    EXPECT_EQ(CountObjects(), c.found ? 1 : 0);
    if (c.found) continue;
    EXPECT_EQ(Count("Cannot find an OBJ/OBZ referenced in this CR2 file, therefore, it cannot be opened."), 1) << Warnings();
    EXPECT_EQ(Count("named in " + path), 1) << Warnings();
  }
}

// With the fixed-asset option on, OBJ geometry becomes a fixed asset; a
// character file's object never does.
TEST_F(CR2ImportScene, ACharacterObjectIsNeverAFixedAsset) {
  io_->SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", true, 0);
  ASSERT_TRUE(io_->LoadCR2File(Character("").c_str())) << Warnings();
  ASSERT_NE(Current(), nullptr);
  EXPECT_FALSE(Current()->GetCustomPropertyBool("isFixedAsset"));
  EXPECT_EQ(Current()->GetCustomPropertyString("fixedAsset/path"), dir_ + "/figure.obj");
  io_->SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", false, 0);
}

}  // namespace
