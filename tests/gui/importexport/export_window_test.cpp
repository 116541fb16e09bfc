// The export window: the kind chooser, the panel of each kind, the checks of
// the content-package entries and the options each panel shows and stores.
#include <gtest/gtest.h>

#include <filesystem>

#include "events/QTV_EventIds.h"
#include "gui/importexport/import_export_scene.h"
#include "maps/QTV_MaterialMapSource.h"
#include "panels/QTV_PanelSupport.h"

using namespace QTV::GUI;

namespace {

// Positions in the list of export kinds, counted from 0. They must follow the order of that list,
// since the tests open and choose kinds by them.
constexpr int32_t kCR2Index = 9;
constexpr int32_t kMatIndex = 10;
constexpr int32_t kDufIndex = 11;
constexpr int32_t kDsfIndex = 12;
constexpr int32_t kFbxIndex = 3;
constexpr int32_t kMorIndex = 8;

class ExportWindowTest : public ImportExportScene {
 protected:
  // Asked for anew at each use, because the window gets another panel when the kind changes.
  wxWindow* Content() { return ExportWindow()->GetPanel(); }
  // An existing folder of the test's own.
  std::string ContentFolder() {
    const std::string folder = root_ + "/content";
    // Does not fail when the folder is already there, so a test may ask for it more than once.
    std::filesystem::create_directories(folder);
    return folder;
  }
};

}  // namespace

TEST_F(ExportWindowTest, AnIndexOutsideTheListOpensTheFirstKindAndIsRepaired) {
  // Thirteen kinds make 0 to 12 the valid positions, so 99 lies outside and the stored index falls
  // back to 0.
  ASSERT_EQ(io_->GetExportKindCount(), 13);
  auto* panel = ShowExport<ExportPanel_ImageMaps>(99);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(ExportWindow()->IsShown());
  EXPECT_EQ(io_->GetCurrentExportIndex(), 0);
  EXPECT_EQ(panel->GetTypeChooser()->GetValue(), "Image Maps");
  EXPECT_EQ(panel->GetTypeChooser()->GetItems().size(), 13u);
  // Window lists and the window manager name the window by the kind it exports.
  EXPECT_EQ(ExportWindow()->GetTitle(), "Export... Image Maps");
}

TEST_F(ExportWindowTest, AnEmptyKindListShowsAnEmptyChooserOverTheImageMapsPanel) {
  // The list holds plain pointers, so the records are deleted before the list is cleared.
  for (QTV_ImportExportInfo* record : io_->ExportKinds) delete record;
  io_->ExportKinds.clear();
  auto* panel = ShowExport<ExportPanel_ImageMaps>(3);
  ASSERT_NE(panel, nullptr);
  // With no kind to point at, the index becomes -1 and not 0, although the Image Maps panel is
  // still the one shown.
  EXPECT_EQ(io_->GetCurrentExportIndex(), -1);
  EXPECT_TRUE(panel->GetTypeChooser()->GetItems().empty());
  EXPECT_EQ(panel->GetTypeChooser()->GetValue(), "");
}

TEST_F(ExportWindowTest, ChoosingAKindRebuildsTheSameWindowOnTheNextPump) {
  auto* panel = ShowExport<ExportPanel_ImageMaps>(0);
  ASSERT_NE(panel, nullptr);
  Choose(panel->GetTypeChooser(), kCR2Index);
  EXPECT_TRUE(ExportWindow()->IsShown());
  EXPECT_EQ(io_->GetCurrentExportIndex(), kCR2Index);
  // The choice changes the index at once but only queues the rebuild. The new panel exists after
  // QTV_ProcessEvents has run, and from then on it has to be fetched again instead of using the
  // earlier pointer.
  EXPECT_TRUE(QTV_IsEventPending(eEventRebuildExportWindow));
  QTV_ProcessEvents();
  auto* cr2 = PanelOf<ExportPanel_CR2>(ExportWindow());
  ASSERT_NE(cr2, nullptr);
  EXPECT_TRUE(ExportWindow()->IsShown());
  EXPECT_EQ(cr2->GetTypeChooser()->GetValue(), "CR2 File");
  // A position outside the list changes nothing.
  Choose(cr2->GetTypeChooser(), 13);
  // 13 is one past the last position, 12, so the index stays at 9.
  EXPECT_EQ(io_->GetCurrentExportIndex(), kCR2Index);
}

TEST_F(ExportWindowTest, PackagePanelsShowTheStoredDefaults) {
  struct Case {
    int32_t index;
    const char* fileName;
    const char* subPath;
  } cases[] = {
      {kCR2Index, "MyCR2File", "/MyVendorName/MyProduct/"},
      {kDufIndex, "MyDufFile", "/People/MyVendorName/MyProduct/"},
      {kMatIndex, "MyMaterialFile_MAT", "/MyVendorName/MyProduct/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Asks for the common base class, so one loop serves the panels of all three kinds.
    auto* panel = ShowExport<ExportPackageBase>(c.index);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text(Entry(Content(), "Filename")), c.fileName);
    EXPECT_EQ(Text(Entry(Content(), "Preset Subpath")), c.subPath);
    // The content path has no default: the user has to give a folder before a package can be
    // exported.
    EXPECT_EQ(Text(Entry(Content(), "Content Path")), "");
    EXPECT_GE(panel->GetSize().x, 410);  // the package panels are laid out wider
    HideWindow(ExportWindow());
  }
}

TEST_F(ExportWindowTest, AKindThatCannotBeExportedShowsItsPanelWithOkGreyed) {
  io_->everyKindAvailable = false;  // the program's answers
  // The figure-host exports are built.
  for (int32_t index : {kCR2Index, kMatIndex, kMorIndex}) {
    SCOPED_TRACE(index);
    auto* panel = ShowExport<ExportPanelBase>(index);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetOkButton(), nullptr);
    EXPECT_TRUE(panel->GetOkButton()->IsEnabled());
    HideWindow(ExportWindow());
  }
  // Only this one kind is switched off, which is why the OBJ panel further down must still have
  // its button enabled.
  io_->unavailableExportKind = eFileKind_CR2;
  auto* cr2 = ShowExport<ExportPanel_CR2>(kCR2Index);
  ASSERT_NE(cr2, nullptr);
  ASSERT_NE(cr2->GetOkButton(), nullptr);
  EXPECT_FALSE(cr2->GetOkButton()->IsEnabled());
  // Called directly, past the greyed button: the panel itself has to refuse, leaving the window
  // open and starting no export.
  EXPECT_FALSE(cr2->OnOK());
  EXPECT_TRUE(ExportWindow()->IsShown());
  EXPECT_TRUE(io_->calls.empty());
  HideWindow(ExportWindow());
  auto* obj = ShowExport<ExportPanel_OBJ>(1);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->GetOkButton()->IsEnabled());
}

// ---- Validation of the package entries ----

TEST_F(ExportWindowTest, AContentPathNamingNoFolderKeepsTheWindowAndWhatWasTyped) {
  auto* panel = ShowExport<ExportPanel_CR2>(kCR2Index);
  ASSERT_NE(panel, nullptr);
  // The folder check below is tested with the package option on, so the test makes sure of that
  // first.
  ASSERT_TRUE(panel->GetPackageBox()->GetValue());
  Type(Entry(Content(), "Filename"), "Typed");
  Type(Entry(Content(), "Content Path"), root_ + "/no such folder");
  EXPECT_FALSE(panel->OnOK());
  // Counts the message boxes by their text, so this string must match the panel's message letter
  // for letter.
  EXPECT_EQ(BoxesWith("Please sepecify a valid content directory"), 1);
  EXPECT_TRUE(io_->calls.empty());
  // The check comes before anything is stored: the property still holds the default while the
  // entry keeps "Typed".
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/fileName"), "MyCR2File");
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/contentPath"), "");
  EXPECT_TRUE(ExportWindow()->IsShown());
  EXPECT_EQ(Text(Entry(Content(), "Filename")), "Typed");
}

TEST_F(ExportWindowTest, AnExistingContentFolderStoresTheEntriesAndExports) {
  auto* panel = ShowExport<ExportPanel_CR2>(kCR2Index);
  ASSERT_NE(panel, nullptr);
  const std::string folder = ContentFolder();
  Type(Entry(Content(), "Filename"), "Figure");
  Type(Entry(Content(), "Preset Subpath"), "/Vendor/Product/");
  Type(Entry(Content(), "Content Path"), folder);
  EXPECT_TRUE(panel->OnOK());
  EXPECT_FALSE(ExportWindow()->IsShown());
  // The list records each export asked for, with its arguments. Comparing the whole list also
  // shows that it was asked for once and that nothing else ran.
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ExportFigurioMaterials 0"});
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/contentPath"), folder);
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/fileName"), "Figure");
  EXPECT_EQ(io_->GetCustomPropertyString("export/CR2/subPath"), "/Vendor/Product/");
}

TEST_F(ExportWindowTest, TheDsfPathRowsCanBeEditedWithTheDefaultSettings) {
  // The point of the test is the option being off by default; if that default changed, the checks
  // below would no longer cover this case.
  ASSERT_FALSE(io_->GetCustomPropertyBool("export/DSF/exportToContentFolder"));
  auto* panel = ShowExport<ExportPanel_DSF_Morph>(kDsfIndex);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->GetPackageBox()->GetValue());
  // The rows must not depend on the package box, since this kind needs a content folder even with
  // the box unticked, as the refused OK below shows.
  EXPECT_TRUE(Entry(Content(), "Preset Subpath")->IsEnabled());
  EXPECT_TRUE(Entry(Content(), "Content Path")->IsEnabled());
  EXPECT_TRUE(FindLabel(Content(), "Locate")->IsEnabled());
  // And OK still checks the folder, and exports once one is given.
  EXPECT_FALSE(panel->OnOK());
  EXPECT_EQ(BoxesWith("Please sepecify a valid content directory"), 1);
  Type(Entry(Content(), "Content Path"), ContentFolder());
  // The same panel is used again: the refused OK left it open, so giving the folder is enough to
  // go on.
  EXPECT_TRUE(panel->OnOK());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ExportDsfMorphs"});
}

TEST_F(ExportWindowTest, EntriesThatWouldLeaveTheContentFolderAreRefusedByName) {
  // The row is both the label used to find the entry and the name the refusal must show.
  struct Case {
    const char* row;
    const char* text;
  } cases[] = {
      {"Preset Subpath", "/../../etc"},
      {"Preset Subpath", "C:/Windows"},
      {"Texture Subpath", "textures/../../x"},
      {"Filename", "a/b"},
      {"Filename", "a\\b"},
      {"Filename", ".."},
  };
  const std::string folder = ContentFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.text);
    // For the row Filename and the text a/b this gives: The Filename "a/b". The box must name the
    // entry as well as the text that was refused.
    const std::string refusal = std::string("The ") + c.row + " \"" + c.text + "\"";
    // Boxes from earlier cases may still be counted, so the test looks for one more than before
    // and not for a fixed number.
    const int before = BoxesWith(refusal);
    auto* panel = ShowExport<ExportPanel_MAT>(kMatIndex);
    ASSERT_NE(panel, nullptr);
    // A valid folder is given in every case, so that the refusal can only come from the row under
    // test.
    Type(Entry(Content(), "Content Path"), folder);
    Type(Entry(Content(), c.row), c.text);
    EXPECT_FALSE(panel->OnOK());
    EXPECT_EQ(BoxesWith(refusal), before + 1);
    EXPECT_TRUE(ExportWindow()->IsShown());
    EXPECT_TRUE(io_->calls.empty());
    // The folder was valid, yet it is not stored either: one refused entry keeps all of them from
    // being stored.
    EXPECT_EQ(io_->GetCustomPropertyString("export/Mat/contentPath"), "");
    EXPECT_EQ(io_->GetCustomPropertyString("export/Mat/matFileName"), "MyMaterialFile_MAT");
    HideWindow(ExportWindow());
  }
}

// ---- Panels ----

TEST_F(ExportWindowTest, HighlightedImagesOnlyIsTickedExactlyWhenAMapIsHighlighted) {
  QTV_MaterialMapSource* map = AddMap("A.PNG");
  for (const bool highlighted : {false, true}) {
    SCOPED_TRACE(highlighted);
    // Set before the panel is opened, because the box takes its tick from the map's state at that
    // time.
    map->SetHighlighted(highlighted);
    auto* panel = ShowExport<ExportPanel_ImageMaps>(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Box(Content(), "Export Highlighted Images Only")->GetValue(), highlighted);
    EXPECT_TRUE(panel->OnOK());
    HideWindow(ExportWindow());
  }
  // The box was not touched, so its first state alone decides: unticked saves all maps, ticked
  // saves the highlighted ones.
  EXPECT_EQ(io_->calls, (std::vector<std::string>{"SaveProjectMaps all", "SaveProjectMaps highlighted"}));
}

TEST_F(ExportWindowTest, TheMorPanelWithoutAUnionStillOffersTheExport) {
  auto* panel = ShowExport<ExportPanel_MOR>(kMorIndex);
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(FindLabel(Content(), "( None Selected )"), nullptr);
  EXPECT_EQ(Text(panel->GetChannelEntry()), "PBMCC_01");
  // The answer has to be queued before OK, which asks for the file name while it runs.
  script_.QueueFileAnswer(root_ + "/pose.pz2");
  EXPECT_TRUE(panel->OnOK());
  // The recorded call carries the chosen path followed by the channel name from the entry, here
  // the default one.
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ExportMorphInjectionPose " + root_ + "/pose.pz2 PBMCC_01"});
}

TEST_F(ExportWindowTest, UntickingExportMorphsDisablesFullBodyMorphsAtOnce) {
  ASSERT_TRUE(io_->ExportMorphs);
  ASSERT_NE(ShowExport<ExportPanel_CR2>(kCR2Index), nullptr);
  EXPECT_TRUE(Box(Content(), "Setup Full Body Morphs")->IsEnabled());
  Click(Box(Content(), "Export Morphs"));
  // This box writes its option as soon as it is clicked, without waiting for OK, and the dependent
  // box follows in the same step.
  EXPECT_FALSE(io_->ExportMorphs);
  EXPECT_FALSE(Box(Content(), "Setup Full Body Morphs")->IsEnabled());
  Click(Box(Content(), "Export Morphs"));
  EXPECT_TRUE(Box(Content(), "Setup Full Body Morphs")->IsEnabled());
}

TEST_F(ExportWindowTest, TheChosenFbxFormatSurvivesReopeningAndIsClampedToTheList) {
  auto* panel = ShowExport<ExportPanel_FBX>(kFbxIndex);
  ASSERT_NE(panel, nullptr);
  Choose(panel->GetFormatChooser(), 2);
  // The window is hidden without OK, so the format must have been kept when it was chosen.
  HideWindow(ExportWindow());
  panel = ShowExport<ExportPanel_FBX>(kFbxIndex);
  ASSERT_NE(panel, nullptr);
  // Position 2, counted from 0, is the third format of the list.
  EXPECT_EQ(panel->GetFormatChooser()->GetValue(), "FBX 6.1 (*.fbx)");
  EXPECT_TRUE(panel->OnOK());
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ExportFbx FBX 6.1 (*.fbx)"});

  // A shorter list: the kept position is clamped into it.
  io_->writerFormats = {"FBX binary (*.fbx)"};
  panel = ShowExport<ExportPanel_FBX>(kFbxIndex);
  ASSERT_NE(panel, nullptr);
  // The kept position was 2, but a list of one entry only allows 0, so opening the panel brings it
  // down to 0.
  EXPECT_EQ(ExportPanel_FBX::GetFormatIndex(), 0);
  EXPECT_EQ(panel->GetFormatChooser()->GetValue(), "FBX binary (*.fbx)");
  HideWindow(ExportWindow());

  // No writer at all: an empty chooser, OK greyed, nothing ends.
  io_->writerFormats.clear();
  // The export made earlier in this test is still recorded, so the list is emptied before checking
  // that nothing more is added.
  io_->calls.clear();
  panel = ShowExport<ExportPanel_FBX>(kFbxIndex);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->GetFormatChooser()->GetItems().empty());
  EXPECT_FALSE(panel->GetOkButton()->IsEnabled());
  // With no format there is nothing to clamp to, so the panel refuses even when OK is called past
  // the greyed button.
  EXPECT_FALSE(panel->OnOK());
  EXPECT_TRUE(io_->calls.empty());
}

TEST_F(ExportWindowTest, TheProgramsFbxWritersAreOfferedInTheirOrder) {
  std::vector<std::string> formats;
  // The class name in the call goes past any override in the test's own manager and asks the
  // program's implementation. The answer is then handed to the test's manager as its list.
  io_->QTV_IOManager::GetWriterFormats(formats);
  io_->writerFormats = formats;
  auto* panel = ShowExport<ExportPanel_FBX>(kFbxIndex);
  ASSERT_NE(panel, nullptr);
  // Stops the test here if the list is short, before formats[0] is read.
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(panel->GetFormatChooser()->GetItems()[0], formats[0]);
  EXPECT_EQ(panel->GetFormatChooser()->GetValue(), formats[0]);
}

TEST_F(ExportWindowTest, TheDufPanelStoresItsEntriesWithThePackageOptionOff) {
  // Set before the panel opens, which reads the option into its box.
  io_->SetCustomPropertyBool("export/DufMat/exportToContentFolder", false);
  auto* panel = ShowExport<ExportPanel_DUF_MAT>(kDufIndex);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->GetPackageBox()->GetValue());
  Type(Entry(Content(), "Filename"), "Skin");
  Type(Entry(Content(), "Preset Subpath"), "/People/Me/");
  Type(Entry(Content(), "Texture Subpath"), "/Runtime/Textures/Me/");
  // With the package option off the target comes from the file question, and the path must reach
  // the export unchanged, including the capitals of its extension.
  script_.QueueFileAnswer(root_ + "/skin.DUF");
  EXPECT_TRUE(panel->OnOK());
  // The entries are stored although the export went to the chosen file and not to a content
  // folder.
  EXPECT_EQ(io_->GetCustomPropertyString("export/DufMat/dufFileName"), "Skin");
  EXPECT_EQ(io_->GetCustomPropertyString("export/DufMat/dufSubPath"), "/People/Me/");
  EXPECT_EQ(io_->GetCustomPropertyString("export/DufMat/textureSubPath"), "/Runtime/Textures/Me/");
  EXPECT_EQ(io_->calls, std::vector<std::string>{"ExportDufMaterialPreset " + root_ + "/skin.DUF"});
}

TEST_F(ExportWindowTest, CancelHidesAndStoresNothing) {
  auto* panel = ShowExport<ExportPanel_OBJ>(1);
  ASSERT_NE(panel, nullptr);
  // Here the click changes only the box: after Cancel the option must still be off, unlike Export
  // Morphs on the CR2 panel, which is written at once.
  Click(Box(Content(), UIText(191)));
  panel->OnCancel();
  EXPECT_FALSE(ExportWindow()->IsShown());
  EXPECT_FALSE(io_->ExportVerticesOnly);
  EXPECT_TRUE(io_->calls.empty());
}
