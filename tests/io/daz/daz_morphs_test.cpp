// DSF morphs onto the current object through the DAZ import entry (kind 10):
// unique names, skipped and refused modifiers, one warning per failure, and
// no union left behind by a morph that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "daz/QTV_DazImport.h"
#include "daz/QTV_DazImporters.h"
#include "io/daz/daz_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"

namespace {

class DazMorphsTest : public DazScene {
 protected:
  DazMorphsTest() : DazScene("daz_morphs") {}

  // Names come back in the order in which the unions were collected, and the tests compare that
  // order too.
  std::vector<std::string> UnionNames() {
    std::vector<std::string> names;
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(QTV_GetMorphManager()->GetUnionTree(), false, unions);
    // The mesh's own "Default Morph" joins a union of its name after every load.
    for (QTV_MorphUnion* u : unions)
      if (std::string(u->GetName().c_str()) != "Default Morph") names.push_back(u->GetName().c_str());
    return names;
  }
  // The morph goes onto the current object, so AddQuadObject has to run first. Both logs are
  // cleared, which means that a second call leaves only its own messages to check.
  bool ImportMorphs(const std::string& dsf, const char* file = "data/morphs/smile.dsf") {
    log_.warnings.clear();
    log_.messages.clear();
    return QTV_ImportDazContent(*io_, 10, WriteLibraryFile(file, dsf));
  }
};

TEST_F(DazMorphsTest, EachLoadAddsAMorphAndAUnionOfAUniqueName) {
  QTV_Mesh* mesh = AddQuadObject(QuadDsf());
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(ImportMorphs(QuadDsf()));
  EXPECT_TRUE(log_.warnings.empty());
  EXPECT_TRUE(ImportMorphs(QuadDsf()));
  // The second load of the same file must not replace or join the first; it gets the suffix "
  // (1)".
  EXPECT_EQ(UnionNames(), (std::vector<std::string>{"smile", "smile (1)"}));
  const std::vector<std::string> morphs = MorphNames(mesh);
  // The mesh's morph carries the same name as its union, and each name must occur exactly once.
  EXPECT_EQ(std::count(morphs.begin(), morphs.end(), "smile"), 1);
  EXPECT_EQ(std::count(morphs.begin(), morphs.end(), "smile (1)"), 1);
  // The progress lines of the morph import.
  const std::string path = library_ + "/data/morphs/smile.dsf";
  EXPECT_NE(std::find(log_.messages.begin(), log_.messages.end(), "Importing the file " + path), log_.messages.end());
  EXPECT_NE(std::find(log_.messages.begin(), log_.messages.end(), "Loading morph smile (1)"), log_.messages.end());
}

TEST_F(DazMorphsTest, TheDeltasLandOnTheirVertices) {
  QTV_Mesh* mesh = AddQuadObject(QuadDsf());
  ASSERT_TRUE(ImportMorphs(QuadDsf()));
  QTV_Morph* smile = nullptr;
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    // The queue converts to the morph at its front, and pop_front in the loop header moves on to
    // the next.
    QTV_Morph* morph = queue;
    if (std::string(morph->GetName().c_str()) == "smile") smile = morph;
  }
  ASSERT_NE(smile, nullptr);
  // Loading alone must not deform the mesh, so the morph starts at strength 0.
  EXPECT_EQ(smile->Strength, 0.0f);
  EXPECT_FLOAT_EQ(smile->GetVertex(0)[0], 0.1f);
  EXPECT_FLOAT_EQ(smile->GetVertex(3)[1], 0.2f);
  // Vertex 1 has no delta in the file and must read as zero, not as a neighbour's value.
  EXPECT_FLOAT_EQ(smile->GetVertex(1)[0], 0.0f);
}

TEST_F(DazMorphsTest, FailuresLeaveNoUnionAndOneWarning) {
  // The changes replace markers in the quad's DSF; the warning is only the expected beginning of
  // the text.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string warning;
  };
  const std::string path = library_ + "/data/morphs/smile.dsf";
  // The quad has vertices 0 to 3, so index 4 is the first one out of range. A vertex count of
  // 1000000000 still parses and fails as a mismatch with 4, while the twenty-digit one does not
  // fit 64 bits and is reported as a bad count with its digits intact.
  const Case cases[] = {
      {"no delta", {{"@DCOUNT@", "0"}}, "DUF Importer : No morph could be loaded from " + path},
      {"another figure", {{"@MORPHVCOUNT@", "5"}},
       "DUF Importer : Vertex counts do not match ( wrong character? ) in smile.dsf "},
      {"vertex past the count", {{"@DELTA@", "[ 4, 0, 0.2, 0 ]"}}, "DUF Importer : Vertex out of range in smile.dsf ( 4, 4 )"},
      {"bad delta", {{"@DELTA@", "[ 3, 0, \"x\", 0 ]"}}, "DUF Importer : Invalid delta(s) in smile.dsf"},
      {"negative count", {{"@DCOUNT@", "-2"}}, "DUF Importer : The count -2 of 'deltas' in " + path},
      {"count past the file", {{"@DCOUNT@", "100000000"}}, "DUF Importer : The count 100000000 of 'deltas' in " + path},
      {"negative vertex count", {{"@MORPHVCOUNT@", "-4"}}, "DUF Importer : The count -4 of 'vertex_count' in " + path},
      {"vertex count past the file", {{"@MORPHVCOUNT@", "1000000000"}},
       "DUF Importer : Vertex counts do not match ( wrong character? ) in smile.dsf "},
      {"vertex count past 64 bits", {{"@MORPHVCOUNT@", "99999999999999999999"}},
       "DUF Importer : The count 99999999999999999999 of 'vertex_count' in " + path},
  };
  QTV_Mesh* mesh = AddQuadObject(QuadDsf());
  // The mesh can already hold a morph of its own, so the cases compare with this count and not
  // with zero. All cases share the one mesh, so anything left by an early case would also fail the
  // later ones.
  const size_t morphsBefore = MorphNames(mesh).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ImportMorphs(QuadDsf(c.changes)));
    EXPECT_TRUE(UnionNames().empty());
    EXPECT_EQ(MorphNames(mesh).size(), morphsBefore);
    ASSERT_EQ(log_.warnings.size(), 1u);
    // rfind with position 0 tests only whether the warning starts with the expected text.
    EXPECT_EQ(log_.warnings[0].rfind(c.warning, 0), 0u) << log_.warnings[0];
  }
}

TEST_F(DazMorphsTest, WithoutACurrentObjectNothingIsRead) {
  AddQuadObject(QuadDsf());
  // AddQuadObject makes its object current, so the choice has to be undone afterwards; the object
  // itself stays in the scene.
  objects_->SetCurrentObject(nullptr);
  EXPECT_FALSE(ImportMorphs(QuadDsf()));
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "Please choose a current object in the manager ( with red indicator )");
  EXPECT_TRUE(UnionNames().empty());
}

TEST_F(DazMorphsTest, ARequestedIdLoadsOnlyThatModifier) {
  QTV_Mesh* mesh = AddQuadObject(QuadDsf());
  const std::string path = WriteLibraryFile("data/morphs/smile.dsf", QuadDsf());
  {
    DsfFileImporter importer;
    // An id that matches no modifier gives false with an empty error text, so callers can tell
    // "not found" from a file that failed.
    EXPECT_FALSE(importer.LoadMorphs(mesh, path.c_str(), "frown", 0.5f));
    EXPECT_TRUE(importer.GetErrorText().empty());
  }
  DsfFileImporter importer;
  // The id matches without regard to case. The single union expected below also shows that the
  // "frown" attempt left none behind.
  EXPECT_TRUE(importer.LoadMorphs(mesh, path.c_str(), "SMILE", 0.5f));
  EXPECT_EQ(UnionNames(), std::vector<std::string>{"smile"});
}

}  // namespace
