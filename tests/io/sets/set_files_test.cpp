// Set files and templates: the writers' count lines, morph and selection
// sets read back onto an object of the same counts, the count checks before
// anything changes, the display-group sets, and a template merged
// into a project that already has maps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/project/project_text_scene.h"
#include "qtv_file_size_limit.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_Material.h"
#include "morphs/QTV_Morph.h"
#include "selections/QTV_Selection.h"
#include "manager/QTV_UndoManager.h"

namespace {

// Works on a quad of 4 vertices and 1 polygon, the numbers expected in the count lines. The
// helpers add morphs and selections to its mesh and turn them into plain vectors and counts, which
// can be compared after a set has been read back.
class SetFiles : public ProjectTextScene {
 protected:
  // Makes the quad the current object, because the set imports and exports take no object and work
  // on the current one. The function returns a value, so it cannot use ASSERT; callers must check
  // for null themselves.
  QTV_Object* Quad(const char* name) {
    QTV_Object* quad = ImportQuad(name);
    EXPECT_NE(quad, nullptr);
    if (quad) objects_->SetCurrentObject(quad);
    return quad;
  }
  static QTV_Morph* AddMorph(QTV_Mesh* mesh, const char* name, float scale) {
    auto* morph = new QTV_Morph(mesh->GetVertexCount(), static_cast<int32_t>(mesh->GetID()));
    // The name goes in as an argument and not as the format, so a percent sign in it stays plain
    // text.
    morph->SetName("%s", name);
    // Each coordinate gets its own delta: with scale 1, vertex 1 has 3/7, 4/7 and 5/7. Such
    // sevenths have no exact binary form, so an equal value after reading means that the float was
    // kept to the last bit.
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      for (int32_t k = 0; k < 3; ++k) morph->GetVertex(v)[k] = scale * static_cast<float>(v * 3 + k) / 7.0f;
    // The morph is handed to the mesh's group here and the tests do not delete it; the returned
    // pointer is for comparing values later.
    mesh->GetMorphContainer().GetMorphGroup()->AddMember(morph);
    return morph;
  }
  static std::vector<QTV_Morph*> Morphs(QTV_Mesh* mesh) {
    std::vector<QTV_Morph*> all;
    // The queue converts to its front element, so push_back(queue) stores the morph at the front
    // before pop_front moves on. The other queue loops here work the same way.
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) all.push_back(queue);
    return all;
  }
  // Names come in queue order, so comparing two of these lists checks the number and order of the
  // morphs as well as their names.
  static std::vector<std::string> MorphNames(QTV_Mesh* mesh) {
    std::vector<std::string> names;
    for (QTV_Morph* morph : Morphs(mesh)) names.push_back(morph->GetName().c_str());
    return names;
  }
  // Lays the deltas out as x, y, z of vertex 0, then of vertex 1, and so on: twelve floats for a
  // quad. Two morphs can then be compared in one expectation, where a different vertex count fails
  // too.
  static std::vector<float> Deltas(QTV_Morph* morph) {
    std::vector<float> all;
    for (int32_t v = 0; v < morph->GetVertexCount(); ++v)
      for (int32_t k = 0; k < 3; ++k) all.push_back(morph->GetVertex(v)[k]);
    return all;
  }
  static int32_t SelectionCount(QTV_Mesh* mesh) {
    int32_t count = 0;
    for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front()) ++count;
    return count;
  }
  static void AddSelection(QTV_Mesh* mesh, const char* name, float weight) {
    auto* selection = new QTV_Selection(mesh->GetVertexCount(), static_cast<int32_t>(mesh->GetID()));
    selection->SetSelectionType(0);
    selection->SetName("%s", name);
    // Only vertex 1 gets a weight, so the mesh needs at least two vertices.
    selection->SetVSelect(1, weight);
    mesh->GetHotSelectionContainer().GetSelectionGroup()->AddMember(selection);
  }
  // The file's text with its count lines replaced.
  std::string WithCounts(const std::string& text, int32_t vertices, int32_t polygons) {
    // Expects the two count lines at the very start. In "verify_vcount 4\nverify_pcount 1\n" the
    // line feeds are at 15 and 31, so the blocks start at 32 and everything before that is
    // replaced.
    const size_t blocks = text.find('\n', text.find('\n') + 1) + 1;
    return "verify_vcount " + std::to_string(vertices) + "\nverify_pcount " + std::to_string(polygons) + "\n" +
           text.substr(blocks);
  }
};

TEST_F(SetFiles, TheWritersPutTheCountLinesFirstAndWriteLineFeedsOnly) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  AddSelection(quad->GetMesh(), "Chin", 0.5f);
  const std::string morphs = root_ + "/quad.MorSet";
  const std::string selections = root_ + "/quad.SelSet";
  ASSERT_TRUE(io_->ExportMorphSet(morphs.c_str())) << Warnings();
  ASSERT_TRUE(io_->ExportSelectionSet(selections.c_str())) << Warnings();
  for (const std::string& path : {morphs, selections}) {
    const std::string text = Content(path);
    EXPECT_EQ(text.rfind("verify_vcount 4\nverify_pcount 1\n", 0), 0u) << text;
    // Every text line ends with a line feed alone (the compressed data aside).
    std::string lines = text;
    // Each turn removes the DATA_BEGIN marker along with its data, so the next search moves on and
    // the loop ends. The data has to go first because compressed bytes may hold a carriage return
    // by chance. Without a DATA_END the rest of the text is erased.
    for (size_t begin; (begin = lines.find("DATA_BEGIN\n")) != std::string::npos;)
      lines.erase(begin, lines.find("\nDATA_END", begin) - begin);
    EXPECT_EQ(lines.find('\r'), std::string::npos) << lines;
  }
  // Position 16 is the start of the second line, as the first takes 15 characters and a line feed.
  // The block must follow the counts directly, with nothing in between.
  EXPECT_EQ(Content(morphs).find("verify_pcount 1\nmorphs\t\n{\n"), 16u);
  EXPECT_NE(Content(selections).find("verify_pcount 1\nselections\t\n{\n"), std::string::npos);
  // The trees keep their keywords.
  EXPECT_EQ(quad->GetMesh()->GetMorphContainer().GetMorphGroup()->blockKeyword, "morphs");
  EXPECT_EQ(quad->GetMesh()->GetHotSelectionContainer().GetSelectionGroup()->blockKeyword, "selections");
}

// The warning names the file and the system's reason.
TEST_F(SetFiles, AFailedWriteWarnsNamingTheFileAndKeepsThePreviousOne) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  const std::string missingFolder = root_ + "/no such folder/quad.MorSet";
  EXPECT_FALSE(io_->ExportMorphSet(missingFolder.c_str()));
  // The whole list is compared, so a second warning for the same failure would also break the
  // test.
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cannot create the file " + missingFolder +
                                                    ": cannot create a temporary file beside it: No such file or "
                                                    "directory"});
  // A folder where the file would go is not replaced.
  const std::string folder = root_ + "/taken.SelSet";
  std::filesystem::create_directory(folder);
  // The log gathers warnings over the whole test; it is cleared before each step so that the exact
  // comparison sees that step's alone.
  log_.warnings.clear();
  EXPECT_FALSE(io_->ExportSelectionSet(folder.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(log_.warnings,
            std::vector<std::string>{"Cannot create the file " + folder + ": it is not a file: Is a directory"});

  // A disk that fills up: the previous file stays, the reason is given.
  for (int k = 0; k < 20; ++k) AddMorph(quad->GetMesh(), ("Morph" + std::to_string(k)).c_str(), 1.0f);
  const std::string full = WriteFile("full.MorSet", "old");
  log_.warnings.clear();
  // The callback turns the export's bool into the int that the helper hands back; 0 means the
  // export reported failure.
  const int written = qtv_test::RunWithFileSizeLimit(64, [&] { return io_->ExportMorphSet(full.c_str()) ? 1 : 0; });
  EXPECT_EQ(written, 0);
  // The old content survives because the set is not written straight into the file: as the first
  // warning in this test shows, a temporary file beside it is used.
  EXPECT_EQ(Content(full), "old");
  EXPECT_EQ(log_.warnings,
            std::vector<std::string>{"Cannot create the file " + full + ": a write failed: File too large"});

  // No current object: nothing written, an existing file untouched.
  const std::string kept = WriteFile("kept.MorSet", "old");
  // Without a current object there is nothing to export, and the call has to fail before it
  // touches the file.
  objects_->SetCurrentObject(nullptr);
  log_.warnings.clear();
  EXPECT_FALSE(io_->ExportMorphSet(kept.c_str()));
  EXPECT_EQ(Content(kept), "old");
}

TEST_F(SetFiles, AMorphSetRestoresTheMorphsOfAnIdenticalObject) {
  QTV_Object* source = Quad("source");
  ASSERT_NE(source, nullptr);
  QTV_Mesh* from = source->GetMesh();
  QTV_Morph* smile = AddMorph(from, "Smile", 1.0f);
  QTV_Morph* frown = AddMorph(from, "Frown", -3.25f);
  frown->Strength = 0.375f;
  const std::string path = root_ + "/face.MorSet";
  ASSERT_TRUE(io_->ExportMorphSet(path.c_str()));

  // Quad makes the target current, so the import below goes to it. The source and its two morphs
  // stay as they were and serve as the values to compare with.
  QTV_Object* target = Quad("target");
  ASSERT_NE(target, nullptr);
  QTV_Mesh* to = target->GetMesh();
  AddMorph(to, "Old", 2.0f);
  // Takes away the events left by the setup, so the count after the import holds nothing but the
  // import's own.
  PumpEvents({});
  io_->ImportMorphSet(path.c_str(), false);
  EXPECT_EQ(PumpEvents({eEventUpdateInterfaceNow}).size(), 1u);  // one deletion
  // Equal lists also mean that "Old" is gone: with merging off, the file's morphs replace those on
  // the mesh.
  EXPECT_EQ(MorphNames(to), MorphNames(from));
  EXPECT_EQ(to->GetMorphContainer().GetCurrentMorph(), nullptr);
  for (QTV_Morph* morph : Morphs(to)) {
    const std::string name = morph->GetName().c_str();
    if (name == "Smile") { EXPECT_EQ(Deltas(morph), Deltas(smile)); }
    if (name == "Frown") {
      EXPECT_EQ(Deltas(morph), Deltas(frown));
      EXPECT_EQ(morph->Strength, 0.375f);
    }
  }
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Importing the Morph Set " + path);

  // Imported by its kind, with the manager's "Merge Set" option off.
  AddMorph(to, "Old", 2.0f);
  // ImportFileByKind takes no merge argument, so the manager's option decides. The "Old" added
  // again above must vanish for the lists to match.
  io_->MergeMorphSet = false;
  io_->ImportFileByKind(path.c_str());
  EXPECT_EQ(MorphNames(to), MorphNames(from));

  // Merged: the morphs there stay, the file's are read in.
  for (QTV_Morph* morph : Morphs(to))
    if (std::string(morph->GetName().c_str()) == "Smile") morph->SetName("%s", "Kept");
  // The mesh's own "Smile" was renamed to "Kept" first. Otherwise a "Smile" in the merged list
  // could be the one already there, and nothing would show that the file's was read.
  io_->ImportMorphSet(path.c_str(), true);
  std::vector<std::string> merged = MorphNames(to);
  EXPECT_NE(std::find(merged.begin(), merged.end(), "Kept"), merged.end());
  EXPECT_NE(std::find(merged.begin(), merged.end(), "Smile"), merged.end());
}

TEST_F(SetFiles, TheCountsAreCheckedBeforeAnythingChanges) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  AddMorph(mesh, "Keep", 1.0f);
  AddSelection(mesh, "Kept", 1.0f);
  const std::string morphPath = root_ + "/quad.MorSet";
  const std::string selectionPath = root_ + "/quad.SelSet";
  ASSERT_TRUE(io_->ExportMorphSet(morphPath.c_str()));
  ASSERT_TRUE(io_->ExportSelectionSet(selectionPath.c_str()));
  const std::string morphText = Content(morphPath);
  const std::string selectionText = Content(selectionPath);
  const std::vector<std::string> names = MorphNames(mesh);

  struct Case {
    const char* what;
    bool morphs;
    std::string text;
    const char* warning;
    bool read;  // the blocks were read
  };
  // The vertex count decides whether a morph or selection set is read: 5 or 3 against the quad's 4
  // refuses it. A wrong polygon count only warns and the blocks are still read. In the third case
  // substr(32) cuts off the two leading count lines and puts a wrong pair at the end, so the whole
  // file must be looked through before the mesh is changed. Unknown keys and blank lines are
  // passed over without a warning.
  const Case cases[] = {
      {"morph vertices", true, WithCounts(morphText, 5, 1),
       "The vertex count used in this morph set does not match the current object.", false},
      {"morph polygons", true, WithCounts(morphText, 4, 2),
       "The polygon count used in this morph set does not match the current object.", true},
      {"morph vertices after the block", true, WithCounts(morphText, 4, 1).substr(32) + "verify_vcount 9\nverify_pcount 1\n",
       "The vertex count used in this morph set does not match the current object.", false},
      {"selection vertices", false, WithCounts(selectionText, 3, 1),
       "The vertex count used in this selection set does not match the current object.", false},
      {"selection polygons", false, WithCounts(selectionText, 4, 7),
       "The polygon count used in this selection set does not match the current object.", true},
      {"unknown keys and blank lines", true, "\n\nsomething else\n" + WithCounts(morphText, 4, 1) + "\nmore 1\n", "",
       true},
  };
  for (const Case& test : cases) {
    const std::string path = WriteFile("case.set", test.text);
    log_.warnings.clear();
    // The extra morph and selection tell the two outcomes apart. A set that is read leaves just
    // "Keep" or "Kept", while a refused one leaves the extras too. Extras from refused cases pile
    // up, which is why the counts are taken anew in each turn.
    AddMorph(mesh, "Extra", 1.0f);
    AddSelection(mesh, "Extra", 1.0f);
    const size_t morphsBefore = Morphs(mesh).size();
    const int32_t selectionsBefore = SelectionCount(mesh);
    if (test.morphs)
      io_->ImportMorphSet(path.c_str(), false);
    else
      io_->ImportSelectionSet(path.c_str(), false);
    // An empty text stands for a case in which no warning may appear.
    if (*test.warning) {
      ASSERT_EQ(log_.warnings.size(), 1u) << test.what << "\n" << Warnings();
      // Only the beginning is compared, so the logged line may go on after the expected sentence.
      // The size check above makes index 0 valid.
      EXPECT_EQ(log_.warnings[0].rfind(test.warning, 0), 0u) << test.what << ": " << log_.warnings[0];
    } else {
      EXPECT_TRUE(log_.warnings.empty()) << test.what << "\n" << Warnings();
    }
    if (test.morphs) {
      if (test.read) {
        EXPECT_EQ(MorphNames(mesh), names) << test.what;
      } else {
        EXPECT_EQ(Morphs(mesh).size(), morphsBefore) << test.what;
      }
    } else {
      // A set that was read leaves the single selection "Kept" from the file; otherwise the count
      // stays as it was before the import.
      EXPECT_EQ(SelectionCount(mesh), test.read ? 1 : selectionsBefore) << test.what;
    }
  }

  // A file that cannot be opened.
  log_.warnings.clear();
  // The temporary string lives until the end of the full statement, so the pointer from c_str
  // stays valid during the call.
  io_->ImportMorphSet((root_ + "/missing.MorSet").c_str(), false);
  EXPECT_TRUE(WarnedWith("Cannot open the file " + root_ + "/missing.MorSet")) << Warnings();
}

// A display-group set's count lines are checked before anything changes: a
// polygon mismatch warns 1035 and leaves the groups and memberships as they
// were, wherever the count lines stand in the file.
TEST_F(SetFiles, ADisplayGroupSetWithAnotherPolygonCountChangesNothing) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  ASSERT_NE(layers.CreateNewDisplayGroup("Face", false, false), nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  // Puts polygon 0 into the group at index 3, which is "Face": three groups come before the first
  // one a test creates.
  mesh->GetDisplayGroupFlags().SetFlag(0, 3, true);
  const int32_t groups = layers.GetDisplayGroupCount();
  // A group that exists nowhere else: if any part of the file were applied, "Other" would turn up
  // in the manager.
  const std::string layer = "layer\tOther\n{\n\tName\tOther\n}\n";
  const std::string mismatch = "The polygon count used in this Display Group set does not match the current object.";
  // The wrong polygon count of 2 comes before the block, after it, and together with a wrong
  // vertex count of 9.
  for (const std::string& text : {"verify_vcount 4\nverify_pcount 2\n" + layer, layer + "verify_vcount 4\nverify_pcount 2\n",
                                  "verify_vcount 9\nverify_pcount 2\n" + layer}) {
    log_.warnings.clear();
    io_->ImportDisplayGroupSet(WriteFile("groups.DisplayGroupSet", text).c_str());
    ASSERT_FALSE(log_.warnings.empty()) << text;
    // The last warning is the one compared, since the text with 9 vertices may warn about those
    // first.
    EXPECT_EQ(log_.warnings.back(), mismatch) << text;
    EXPECT_EQ(layers.GetDisplayGroupCount(), groups) << text;
    EXPECT_NE(layers.FindDisplayGroupByName("Face"), nullptr) << text;
    EXPECT_EQ(layers.FindDisplayGroupByName("Other"), nullptr) << text;
    EXPECT_TRUE(mesh->GetDisplayGroupFlags().GetFlag(0, 3)) << text;
  }
  for (QTV_IOOperation operation :
       {QTV_IOOperation::ImportDisplayGroupSet, QTV_IOOperation::ExportDisplayGroupSet, QTV_IOOperation::ImportMorphSet,
        QTV_IOOperation::ImportSelectionSet, QTV_IOOperation::ImportTemplate, QTV_IOOperation::ExportMorphSet,
        QTV_IOOperation::ExportSelectionSet})
    EXPECT_TRUE(io_->IsOperationAvailable(operation)) << static_cast<int>(operation);
}

// A display-group set written from one object and read onto another of the
// same counts replaces the project's groups: the same names, numbers, colours
// and states, and the same memberships; the vertex line only warns.
TEST_F(SetFiles, ADisplayGroupSetReplacesTheGroupsWithTheOnesItHolds) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  auto* face = dynamic_cast<QTV_DisplayGroup*>(layers.CreateNewDisplayGroup("Face", false, false));
  auto* ears = dynamic_cast<QTV_DisplayGroup*>(layers.CreateNewDisplayGroup("Ears", false, false));
  ASSERT_NE(face, nullptr);
  ASSERT_NE(ears, nullptr);
  // This value and the lock below are changes from a new group's state, so finding them again
  // after the import shows that they came from the file. The float must return exactly equal.
  face->Color[0] = 0.12345678f;
  ears->Lock();
  QTV_Mesh* mesh = quad->GetMesh();
  mesh->GetDisplayGroupFlags().SetFlag(0, 4, true);  // Ears
  const std::string path = root_ + "/quad.DisplayGroupSet";
  ASSERT_TRUE(io_->ExportDisplayGroupSet(path.c_str()));
  const std::string text = Content(path);
  EXPECT_EQ(text.rfind("verify_vcount 4\nverify_pcount 1\nlayer\t", 0), 0u) << text;
  EXPECT_NE(text.find("LayerFlags"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Other groups and memberships meanwhile.
  layers.DeleteDisplayGroups(false);  // "Ears", current
  layers.CreateNewDisplayGroup("Nose", false, false);
  // The membership is moved from index 4 to index 3, the reverse of what the file holds. The
  // import must therefore clear one flag and set the other; adding the file's flags alone would
  // leave both set.
  mesh->GetDisplayGroupFlags().SetFlag(0, 4, false);
  mesh->GetDisplayGroupFlags().SetFlag(0, 3, true);
  log_.warnings.clear();
  // The file is given 9 vertices but the right polygon count. Unlike a morph or selection set, a
  // display-group set with a wrong vertex count is still read, after one warning.
  io_->ImportDisplayGroupSet(WriteFile("other.DisplayGroupSet", WithCounts(text, 9, 1)).c_str());
  EXPECT_EQ(log_.warnings,
            std::vector<std::string>{"The vertex count used in this layer set does not match the current object. This "
                                     "may or may not cause issues with the layer set."});
  // Five are the three groups at indexes 0 to 2 plus "Face" at 3 and "Ears" at 4, so "Nose" was
  // replaced and not kept beside them. The check has to hold before the indexes below are used.
  ASSERT_EQ(layers.GetDisplayGroupCount(), 5);
  EXPECT_EQ(layers.FindDisplayGroupByName("Nose"), nullptr);
  QTV_DisplayGroup* face2 = layers.GetDisplayGroupByIndex(3);
  QTV_DisplayGroup* ears2 = layers.GetDisplayGroupByIndex(4);
  ASSERT_NE(face2, nullptr);
  ASSERT_NE(ears2, nullptr);
  EXPECT_EQ(face2->GetName(), "Face");
  EXPECT_EQ(ears2->GetName(), "Ears");
  EXPECT_EQ(face2->Color[0], 0.12345678f);
  EXPECT_TRUE(ears2->IsLocked());
  EXPECT_FALSE(mesh->GetDisplayGroupFlags().GetFlag(0, 3));
  EXPECT_TRUE(mesh->GetDisplayGroupFlags().GetFlag(0, 4));
  // The polygon's flag is a number, so it finds the right group only if the groups came back at
  // their old places.
  EXPECT_EQ(layers.GetDisplayGroupOfPolygon(mesh, 0), ears2);
}

TEST_F(SetFiles, ASelectionThatBreaksOffIsFittedToTheMesh) {
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  // A selection block without its count whose weights break off.
  const std::string path = WriteFile(
      "broken.SelSet",
      "verify_vcount 4\nverify_pcount 1\nselections\t\n{\n\tselection\tChin\n\t{\n\t\tName\tChin\n"
      "\t\tSelectionType\t0\n\t\tDeltaCount\t0\n\t\tCompressed\t0\n\t\tdata\t\n\t\t{\n\t\t\tSize\t24\n"
      "AAAA\xd1\xd1\xd1\xd1\xd1\xd1\xd1\xd1" "AAAAAD7AAAAAAAAAAA==\n\t\t}\n\t}\n}\n");
  io_->ImportSelectionSet(path.c_str(), false);
  // A break in the data is reported but does not throw the selection away, as the count at the end
  // shows.
  EXPECT_TRUE(WarnedWith("The set file " + path + " could not be read to its end")) << Warnings();
  int32_t selections = 0;
  for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    // The block states no vertex count, so the 4 must come from the mesh. Code that walks the
    // mesh's vertices can then index the selection without running past its end.
    EXPECT_EQ(selection->GetVCount(), 4);
    ++selections;
  }
  EXPECT_EQ(selections, 1);
}

// ---- Templates ----

TEST_F(SetFiles, ATemplatesMapsFollowTheMapsPresentAndItsModeEndsWithTheImport) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  // The template: a quad whose colour map is the third of three maps.
  QTV_MaterialMapSource* t0 = maps->CreateNewImageMap("t0.png", 4, 4);
  QTV_MaterialMapSource* t1 = maps->CreateNewImageMap("t1.png", 4, 4);
  QTV_MaterialMapSource* t2 = maps->CreateNewImageMap("t2.png", 4, 4);
  ASSERT_TRUE(t0 && t1 && t2);
  QTV_Object* quad = Quad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(0);
  // The last of the three maps is chosen so that its index, 2, is not zero and a missing or
  // doubled offset changes the result.
  maps->AssignMapToMaterialChannel(mesh, t2, material, "color");
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  const std::string path = Save("scene.qtvTemplate");
  ASSERT_NE(Content(path).find("TextureIndex\t2\n"), std::string::npos);

  // A project with three other maps, and something to undo.
  QTV_Engine::GetInstance()->ResetScene();
  ASSERT_EQ(CountObjects(), 0);
  for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_NE(maps->CreateNewImageMap(name, 2, 2), nullptr);
  ASSERT_EQ(maps->GetMapTree()->GetMembers().size(), 3u);
  auto* undo = dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get());
  ASSERT_NE(undo, nullptr);

  ASSERT_TRUE(io_->ImportTemplate(path.c_str())) << Warnings();
  // Both lists must be empty after the import, although the project had been worked on before it.
  EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eUndoList), 0);
  EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eRedoList), 0);
  ASSERT_EQ(CountObjects(), 1);
  const auto& members = maps->GetMapTree()->GetMembers();
  ASSERT_EQ(members.size(), 6u);
  // The project's maps hold places 0 to 2 and the template's follow at 3 to 5. The stored index 2
  // plus an offset of 3 gives 5, which is t2.png. Without the offset the channel would end up with
  // c.png at place 2.
  auto* sixth = dynamic_cast<QTV_MaterialMapSource*>(members[5]);
  ASSERT_NE(sixth, nullptr);
  EXPECT_EQ(std::string(sixth->GetName().c_str()), "t2.png");
  auto queue = objects_->GetObjectQueue(0);
  QTV_Object* imported = queue;
  QTV_Material* importedMaterial = imported->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
  ASSERT_NE(importedMaterial, nullptr);
  EXPECT_EQ(importedMaterial->Color->GetMapSource(), sixth);

  // The template mode ended with the import.
  EXPECT_FALSE(io_->GetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE"));
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET"), 0);
  EXPECT_EQ(io_->GetInputMapIndexOffset(), 0);

  // An unreadable template: false, the warning, the mode ended as well.
  log_.warnings.clear();
  // The failing path must reset the same state as the successful one, so the mode and offset are
  // checked again after it.
  EXPECT_FALSE(io_->ImportTemplate((root_ + "/missing.qtvTemplate").c_str()));
  EXPECT_TRUE(WarnedWith("Error importing the template")) << Warnings();
  EXPECT_FALSE(io_->GetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE"));
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET"), 0);
}

}  // namespace
