// The pack-authoring tool: its rows, the option lists, the buttons' checks and
// a test transfer, in an engine scene whose program folder is the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/QTV_VarnockDev.h"
#include "base/QTV_Random.h"
#include "framework/QTV_Parameter.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"

namespace {

// Gives the tool a program folder of its own below the scene's root, so the package list shows
// only the configurations a test writes. Tests drive the tool through its rows' callbacks and read
// the outcome from the boxes, the log and the files.
class VarnockDevTest : public IOManagerScene {
 protected:
  VarnockDevTest() : IOManagerScene("varnock_dev") {}

  void SetUp() override {
    IOManagerScene::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    const std::string program = root_ + "/prog/";
    data_ = program + "Data/VarnockData/";
    std::filesystem::create_directories(data_);
    std::ofstream(program + "Data/anchor.dat") << "anchor";
    // The search starts from the path of a program inside the test's folder; only the path is
    // given, no such file is created.
    QTV_OS::FindDataFolderFrom((program + "ternvale").c_str(), ProgramFolder());
    ASSERT_TRUE(QTV_OS::WasDataFolderFound());
    tool_.AddToolParameters();
  }
  void TearDown() override {
    // The program folder is shared by the whole process. It is looked up anew here, or later tests
    // would still point into this test's folder.
    QTV_OS::FindDataFolder(ProgramFolder());
    IOManagerScene::TearDown();
  }
  // The cast lets the folder search write into the very string that GetProgramFolder() returns, so
  // the tool sees the new folder.
  static QTV_String& ProgramFolder() { return const_cast<QTV_String&>(QTV_OS::GetProgramFolder()); }

  // Finds a row by its exact label. A missing row is recorded as a failure and gives null, which
  // callers do not check.
  QTV_Parameter* Row(const char* label) {
    for (QTV_Parameter* row : tool_.GetParameters())
      if (row->GetName() == label) return row;
    ADD_FAILURE() << "no row " << label;
    return nullptr;
  }
  // The label the option list gives for `index`.
  static std::string Option(QTV_Parameter* row, int32_t index) {
    // Asks as the list itself would: the event carries the row's id and the index, and the
    // callback leaves the label in string parameter 0. A refused request and a missing label give
    // different texts, so a test can tell them apart.
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), QTV_CHOICE_LABEL);
    event.SetIntValue(index);
    if (!row->callback(event)) return "<declined>";
    return event.GetStringParameter(0) ? event.GetStringParameter(0) : "<none>";
  }
  // Calls the callback directly with the row's own userValue, so the action has finished when this
  // returns. The result is the callback's, which does not tell whether the action succeeded.
  static bool Press(QTV_Parameter* row) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), row->userValue);
    return row->callback(event);
  }
  void WriteConfiguration(const std::string& folder, const std::string& description, const std::string& groups) {
    const std::string path = data_ + folder + "/";
    std::filesystem::create_directories(path);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the tool reads them.
    std::ofstream(path + "settings.ini") << "description " << description << "\n";
    std::ofstream(path + "DestMapGroups.txt") << groups;
    std::ofstream(path + "SourceBleedIndices.txt") << "Skin 1\n";
    std::ofstream(path + "DestBleedIndices.txt") << "A 1\n";
  }
  // Adds a one-quad object whose only polygon uses the named material, either to the given folder
  // or to the root of the object tree.
  QTV_Object* AddObject(const char* name, const char* material, QTV_TreeGroup* folder = nullptr) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, UnitQuad());
    auto* m = new QTV_Material();
    m->SetName("%s", material);
    mesh->ReplaceMaterials({m});
    mesh->SetPolygonMaterial(0, 0);
    object->SetName(name);
    (folder ? folder : objects_->GetObjectTree())->AddMember(object);
    return object;
  }
  // Texts in the order shown. Comparing the whole list also catches a box too many.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : script_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Printed(const std::string& text) const {
    return std::find(log_.messages.begin(), log_.messages.end(), text) != log_.messages.end();
  }

  std::string data_;
  QTV_VarnockDev tool_;
};

TEST_F(VarnockDevTest, RowsInOrderAndAFreshToolHasNoConfiguration) {
  const char* labels[] = {"Package",          "Source",   "Dest",
                          "Error Radius",     "Client Mode", "Perform Transform",
                          "Utilities",        "Create Client Package", "Bleed Lookup Maps"};
  const int32_t kinds[] = {QTV_PARAMETER_CHOICE,   QTV_PARAMETER_CHOICE,    QTV_PARAMETER_CHOICE,
                           QTV_PARAMETER_FLOAT,    QTV_PARAMETER_CHECKBOX,  QTV_PARAMETER_BUTTON,
                           QTV_PARAMETER_SEPARATOR, QTV_PARAMETER_BUTTON,   QTV_PARAMETER_BUTTON};
  // Fatal, because the loop below indexes nine rows.
  ASSERT_EQ(tool_.GetParameters().size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(tool_.GetParameters()[i]->GetName(), labels[i]);
    EXPECT_EQ(tool_.GetParameters()[i]->kind, kinds[i]) << labels[i];
  }
  EXPECT_EQ(tool_.GetName(), "Varnock Development Tools");
  QTV_Parameter* radius = Row("Error Radius");
  EXPECT_EQ(radius->GetMinimum(), 0.0f);
  EXPECT_EQ(radius->GetMaximum(), 1.0f);

  // Every button of a fresh tool: no configuration chosen.
  WriteConfiguration("MyConversion", "Mine", "group Body 8 8\nmat A\n");
  for (const char* button : {"Perform Transform", "Create Client Package"}) EXPECT_TRUE(Press(Row(button)));
  // This button answers false where the other two answer true, though all three refuse with the
  // same box.
  EXPECT_FALSE(Press(Row("Bleed Lookup Maps")));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "Error setting configuration"));
}

TEST_F(VarnockDevTest, PackageListOffersTheConfigurationsAndAChoicePosts3005) {
  WriteConfiguration("First", "First conversion", "group Body 8 8\nmat A\n");
  QTV_Parameter* package = Row("Package");
  EXPECT_EQ(package->GetChoiceCount(), 1);
  // The label is the description from settings.ini, not the name of the folder.
  EXPECT_EQ(Option(package, 0), "First conversion");
  // With one configuration, index 1 is already past the end. The request is still answered, with
  // "ERROR" as the label.
  EXPECT_EQ(Option(package, 1), "ERROR");
  EXPECT_EQ(Option(package, -1), "ERROR");
  // Folders added while the program runs show at the next request.
  WriteConfiguration("Second", "Second conversion", "group Body 8 8\nmat A\n");
  EXPECT_EQ(package->GetChoiceCount(), 2);

  // Takes out any 3005 already waiting, so the pump below sees only the one posted by the choice.
  PumpEvents({3005});
  EXPECT_TRUE(package->SetChoiceIndex(1));
  EXPECT_EQ(tool_.configurationIndex, 1);
  EXPECT_EQ(PumpEvents({3005}), std::vector<int32_t>{3005});
}

TEST_F(VarnockDevTest, ObjectPositionsNameTheObjectsTheListsShow) {
  AddObject("first", "A");
  auto* folder = new QTV_ObjectTreeGroup();
  folder->SetName("%s", "folder");
  // The folder holds an object but takes no position itself: three objects give a count of 3.
  objects_->GetObjectTree()->AddChild(folder);
  AddObject("nested", "A", folder);
  AddObject("last", "A");

  QTV_Parameter* source = Row("Source");
  QTV_Parameter* dest = Row("Dest");
  const int32_t count = source->GetChoiceCount();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(dest->GetChoiceCount(), 3);
  for (int32_t i = 0; i < count; ++i) {
    QTV_Object* object = QTV_VarnockDev::ResolveObject(i);
    ASSERT_NE(object, nullptr) << "position " << i;
    // Compares against the list's own label instead of a fixed name, so the test demands agreement
    // between the two and no particular order.
    EXPECT_EQ(object->GetName(), Option(source, i)) << "position " << i;
    EXPECT_EQ(Option(dest, i), Option(source, i));
  }
  EXPECT_EQ(QTV_VarnockDev::ResolveObject(3), nullptr);
  EXPECT_EQ(QTV_VarnockDev::ResolveObject(-1), nullptr);
  // The defaults: the destination first, the source second.
  EXPECT_EQ(tool_.destObjectIndex, 0);
  EXPECT_EQ(tool_.sourceObjectIndex, 1);
}

TEST_F(VarnockDevTest, TransformChecksTheSelectionAndReportsItsOutcome) {
  WriteConfiguration("MyConversion", "Mine", "group Body 8 8\nmat A\n");
  // Set directly, without the row and the event its choice would post.
  tool_.configurationIndex = 0;
  // The order of creation matters: dest takes position 0 and source position 1, which are the
  // tool's default indices.
  QTV_Object* dest = AddObject("dest", "A");
  QTV_Object* source = AddObject("source", "Skin");
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  QTV_MaterialMapSource* texture = maps->CreateMapSource();
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  // An even grey map on the source's Color channel gives the transfer something to carry over.
  texture->Initialize(8, 8, grey);
  maps->AssignMapToMaterialChannel(source->GetMesh(), texture, source->GetMesh()->GetMaterialAt(0), "Color");
  source->GetMesh()->RefreshMapBindings();

  // No destination polygon selected.
  EXPECT_TRUE(Press(Row("Perform Transform")));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please select a portion, or all of the destination object"});
  EXPECT_FALSE(Printed("Transfer Complete"));

  for (int32_t v = 0; v < 4; ++v) dest->GetMesh()->SetVertexSelection(v, 1.0f);
  // The vertices were changed one by one, so the cached selection has to be discarded before the
  // selected polygons are counted.
  dest->GetMesh()->InvalidateSelectionArrays();
  ASSERT_GT(dest->GetMesh()->GetSelectedPolygonCount(), 0);

  // Client mode without a lookup file: the engine's error.
  tool_.clientMode = true;
  // Emptied before each press, so that Printed() cannot find a message from an earlier one.
  log_.messages.clear();
  EXPECT_TRUE(Press(Row("Perform Transform")));
  EXPECT_TRUE(Printed("Error in transfer"));
  EXPECT_FALSE(Printed("Transfer Complete"));

  // Authoring mode builds the lookup file; the new map is named with "Trans<r>_".
  tool_.clientMode = false;
  log_.messages.clear();
  QTV_RandomSeed(77);
  // Draws the number in advance, then the same seed is set again so that the tool draws it too.
  // This holds only while the name's number is the first one the transfer takes. A draw of 42
  // would give the prefix "Trans42_".
  const int32_t r = QTV_RandomInt(10000);
  QTV_RandomSeed(77);
  EXPECT_TRUE(Press(Row("Perform Transform")));
  EXPECT_TRUE(Printed("Transfer Complete")) << testing::PrintToString(BoxTexts()) << testing::PrintToString(log_.warnings);
  EXPECT_TRUE(std::filesystem::exists(data_ + "MyConversion/_S2D_Body.raw"));
  // The destination's material started without a map, so one found on its Color channel was put
  // there by the transfer.
  QTV_MaterialChannel* color = dest->GetMesh()->GetMaterialAt(0)->FindChannelByName("Color");
  ASSERT_NE(color, nullptr);
  QTV_MaterialMapSource* made = QTV_MaterialMapBinding::ResolveMapSource(color);
  ASSERT_NE(made, nullptr);
  // rfind with position 0 can match only at the start, so 0 means that the name begins with the
  // prefix.
  EXPECT_EQ(made->GetName().rfind("Trans" + std::to_string(r) + "_", 0), 0u) << made->GetName();
}

TEST_F(VarnockDevTest, PackageNeedsBothObjects) {
  WriteConfiguration("MyConversion", "Mine", "group Body 8 8\nmat A\n");
  tool_.configurationIndex = 0;
  // The single object takes position 0, the default destination. The default source index 1 then
  // names no object, which is what the box reports.
  AddObject("only", "A");
  EXPECT_TRUE(Press(Row("Create Client Package")));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please specify the source object"});
  EXPECT_FALSE(std::filesystem::exists(data_ + "MyConversion.VKPack"));
}

}  // namespace
