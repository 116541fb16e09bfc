// The input and output pages: which source files pass on Next (every located
// one is checked), the master-file check boxes and the list, the destination
// and output-folder checks and the output options stored in the job.
#include <gtk/gtk.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>

#include "gui/varnock/wizard_scene.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_PanelBase.h"

namespace {

using namespace QTV::GUI;

// Fixture that gives its tests a known start: the pack Fig loaded as the current configuration,
// and the source page shown with an empty list and no boxes left from the setup.
class WizardInputPagesTest : public WizardScene {
 protected:
  void SetUp() override {
    WizardScene::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would run on a half-built scene.
    if (HasFatalFailure()) return;
    // The patterns decide which geometry names count as known in the tests below: "fig.obj" fits
    // fig* and "dest.obj" fits dest*, while "other.obj" fits neither and brings up the question.
    WriteFile(root_ + "/VarnockData/Fig.VKPack",
              zip_fixture::Build({{"settings.ini", "description Fig\nsourceObj fig*\ndestObj dest*\n"}}));
    LoadConfigurations();
    ASSERT_NE(Job().currentConfiguration, nullptr);
    source_ = Get<VarnockWizardWindow_LocateSource>();
    Click(source_->GetClearButton());
    ShowOnly(source_);
    // Discards what the setup may have shown, so that the first TakeBoxes of a test returns only
    // that test's boxes.
    TakeBoxes();
  }
  // Adds the files with one "Add" (one path per line of the dialog's answer).
  void Add(const std::vector<std::string>& files) {
    std::string answer;
    for (const std::string& f : files) answer += f + "\n";
    // The answer has to be queued before the click, because the file dialog is answered while the
    // click is handled.
    script_.QueueFileAnswer(answer);
    Click(source_->GetAddButton());
  }
  // Writes a minimal character file whose only geometry reference is its figureResFile line, and
  // returns its path. The callers pass names with colons, slashes and backslashes, so the last
  // part must be found with each separator.
  std::string Figure(const std::string& name, const std::string& geometry) {
    const std::string path = root_ + "/figures/" + name;
    WriteFile(path, "{\nversion\n{\nnumber 4\n}\nfigureResFile " + geometry + "\n}\n");
    return path;
  }
  VarnockWizardWindow_LocateSource* source_ = nullptr;
};

TEST_F(WizardInputPagesTest, NextNeedsALocatedSourceFile) {
  Click(source_->GetNextButton());
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Please locate at least one source file before proceeding"});
  EXPECT_EQ(Shown(), source_);
  // Clear has to forget the located path as well as the row; if only the list were emptied, the
  // second Next would still pass.
  Add({root_ + "/a.duf"});
  Click(source_->GetClearButton());
  EXPECT_EQ(source_->GetList()->GetCount(), 0u);
  Click(source_->GetNextButton());
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Please locate at least one source file before proceeding"});
}

TEST_F(WizardInputPagesTest, EveryLocatedSourceFileIsChecked) {
  const std::string matching = Figure("fig.cr2", ":Runtime:Geometries:Fig:fig.obj");
  const std::string other = Figure("other.cr2", "a/b/other.obj");
  // This file has braces but no figureResFile line, so there is no name to compare with the
  // pattern and Next stops with an error instead of a question.
  const std::string unnamed = root_ + "/figures/plain.cr2";
  WriteFile(unnamed, "{\n}\n");
  // One press of Next: `files` go in with a single Add, `answers` reply to the boxes in order, and
  // `boxes` are the exact texts expected. An empty `boxes` therefore also proves that a refusal
  // was silent.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<long> answers;
    bool moves;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"a DUF preset is taken unread", {root_ + "/missing.DuF"}, {}, true, {}},
      {"an OBJ file is refused silently", {root_ + "/x.obj"}, {}, false, {}},
      {"a refused second file stops Next too", {root_ + "/a.duf", root_ + "/b.obj"}, {}, false, {}},
      {"a refused first file of an earlier Add", {root_ + "/c.obj", root_ + "/d.duf"}, {}, false, {}},
      {"a matching character file", {matching, root_ + "/p.pz2"}, {}, true, {}},
      {"an unknown character, Cancel", {root_ + "/e.duf", other}, {QTV_Box::Cancel}, false,
       {QTV_UITextTable::GetText(1908)}},
      {"an unknown character, OK", {other}, {QTV_Box::Ok}, true, {QTV_UITextTable::GetText(1908)}},
      {"no geometry name", {unnamed}, {}, false, {"Error retrieving the OBJ file name from the file " + unnamed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The page and its list are shared by all cases and Add appends, so without the clear a
    // refused file of one case would stop the next one too. ShowOnly brings the page back after a
    // case that moved on.
    Click(source_->GetClearButton());
    ShowOnly(source_);
    Add(c.files);
    script_.QueueBoxAnswers(std::initializer_list<long>());
    // QueueBoxAnswers takes an initializer list, which cannot be made from a vector, so the
    // answers are queued one at a time.
    for (long answer : c.answers) script_.QueueBoxAnswers({answer});
    Click(source_->GetNextButton());
    EXPECT_EQ(TakeBoxes(), c.boxes);
    EXPECT_EQ(Shown() != source_, c.moves);
    // The job receives the whole list even when Next is refused: after the case with x.obj the
    // page stays, yet sourceFiles holds that path. Only the single sourceFile is left unchecked
    // for a refusal.
    EXPECT_EQ(Job().sourceFiles, c.files);
    if (c.moves) { EXPECT_EQ(Job().sourceFile, c.files.front()); }
  }
}

TEST_F(WizardInputPagesTest, MasterFileBoxesNeedTwoFilesAndTheListRemovesTheSelectedRows) {
  CheckBox* first = source_->GetFirstFileIsMasterBox();
  CheckBox* skip = source_->GetSkipMasterFileBox();
  Add({root_ + "/one.duf"});
  EXPECT_FALSE(first->IsEnabled());
  EXPECT_FALSE(skip->IsEnabled());
  Add({root_ + "/two.duf", root_ + "/three.duf"});
  EXPECT_TRUE(first->IsEnabled());
  // Two conditions enable the skip box: at least two files and a ticked first box. Three files
  // alone are not enough.
  EXPECT_FALSE(skip->IsEnabled());
  first->SetValue(true);
  wxCommandEvent click(wxEVT_COMMAND_CHECKBOX_CLICKED);
  // The handler is called directly after the value is set; it copies the tick into the shared flag
  // and then enables the skip box.
  source_->OnFirstFileIsMasterClicked(click);
  EXPECT_TRUE(VarnockFirstFileIsMaster());
  EXPECT_TRUE(skip->IsEnabled());

  ASSERT_EQ(source_->GetList()->GetCount(), 3u);
  // The rows show bare file names while GetLocatedPaths returns full paths, so both must keep the
  // same order for a removal by row to hit the right path.
  EXPECT_EQ(source_->GetList()->GetString(1), "two.duf");
  // The second call adds to the selection. Rows 0 and 2 are picked because removing row 0 first
  // moves "three.duf" from row 2 to row 1; a removal that ignored the shift would miss it.
  source_->GetList()->SetSelection(0);
  source_->GetList()->SetSelection(2);
  Click(source_->GetRemoveButton());
  EXPECT_EQ(source_->GetLocatedPaths(), std::vector<std::string>{root_ + "/two.duf"});
  EXPECT_EQ(source_->GetList()->GetCount(), 1u);
  EXPECT_FALSE(first->IsEnabled());
  EXPECT_FALSE(skip->IsEnabled());
  // Unticks through the same handler, so that the flag set above does not stay true beyond this
  // test.
  first->SetValue(false);
  source_->OnFirstFileIsMasterClicked(click);
}

TEST_F(WizardInputPagesTest, TheDestinationIsOptionalAndChecked) {
  auto* destination = Get<VarnockWizardWindow_LocateDestination>();
  const std::string matching = Figure("dest.cr2", "a\\b\\dest.obj");
  const std::string other = Figure("other.cr2", "other.obj");
  const std::string unnamed = root_ + "/figures/plain.cr2";
  WriteFile(unnamed, "{\n}\n");
  struct Case {
    std::string typed;
    std::vector<long> answers;
    bool moves;
    // Expected in the job after the press, which may be a value left by an earlier case: Cancel on
    // `other` still finds `matching` there. The cases share one job, so their order matters.
    std::string stored;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"", {}, true, "", {}},
      {root_ + "/missing.cr2", {}, false, "", {"Please locate the destination file before proceeding"}},
      {"  " + matching + " ", {}, true, matching, {}},
      {other, {QTV_Box::Cancel}, false, matching, {QTV_UITextTable::GetText(1909)}},
      {other, {QTV_Box::Ok}, true, other, {QTV_UITextTable::GetText(1909)}},
      {unnamed, {}, true, "",
       {"This CR2 file does not contain an OBJ file, and cannot be loaded.\n\nHowever, the transformation can still be "
        "performed, but the character will not be loaded into Ternvale after completion"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ShowOnly(destination);
    // ChangeValue sets the text without sending a text event, so the path is judged by Next alone.
    destination->GetPathField()->ChangeValue(wxString::FromUTF8(c.typed.c_str()));
    for (long answer : c.answers) script_.QueueBoxAnswers({answer});
    Click(destination->GetNextButton());
    EXPECT_EQ(TakeBoxes(), c.boxes);
    EXPECT_EQ(Shown() != destination, c.moves);
    // Surrounding spaces are trimmed before the path is stored. A file without geometry moves on
    // but stores an empty path, replacing the one accepted before it.
    EXPECT_EQ(Job().destinationFile, c.stored);
  }
  // Holds only while the file without geometry is the last case, since each case overwrites the
  // field.
  EXPECT_EQ(destination->GetPathField()->GetValue(), "") << "a file without geometry is cleared from the field";
}

TEST_F(WizardInputPagesTest, TheOutputFolderNeedsARuntimeSubfolder) {
  auto* output = Get<VarnockWizardWindow_LocateOutputFolder>();
  // Three situations are told apart: "bare" exists without a Runtime subfolder, "content" has one,
  // and "nowhere" is never created.
  std::filesystem::create_directories(root_ + "/bare");
  std::filesystem::create_directories(root_ + "/content/Runtime");
  struct Case {
    std::string typed;
    bool moves;
    std::vector<std::string> boxes;
  } const cases[] = {
      {root_ + "/bare",
       false,
       {"This path does not have a subfolder called 'Runtime'.\n\nPlease choose the root path of the desired content "
        "folder."}},
      {root_ + "/nowhere", false, {"The folder does not appear to exist. Please try again."}},
      {"  ", false, {"Please locate the folder before proceeding"}},
      {" " + root_ + "/content/ ", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ShowOnly(output);
    output->GetPathField()->ChangeValue(wxString::FromUTF8(c.typed.c_str()));
    Click(output->GetNextButton());
    EXPECT_EQ(TakeBoxes(), c.boxes);
    EXPECT_EQ(Shown() != output, c.moves);
  }
  // Only the accepted last case is stored, with its outer spaces trimmed and its trailing slash
  // kept.
  EXPECT_EQ(Job().outputFolder, root_ + "/content/");

  // "Locate" chooses a folder, starting in the last one.
  ShowOnly(output);
  script_.QueueFolderAnswer(root_ + "/bare");
  Click(output->GetLocateButton());
  // Locate takes over the chosen folder without looking for Runtime, although Next refused this
  // same folder above.
  EXPECT_EQ(output->GetPathField()->GetValue().utf8_string(), root_ + "/bare");
  EXPECT_EQ(script_.FolderDialogs().back(), root_ + "/content/");
}

TEST_F(WizardInputPagesTest, OutputOptionsGoIntoTheJob) {
  auto* options = Get<VarnockWizardWindow_AdditionalOptions>();
  // One path starts with a slash and the other with a backslash, to cover both separators. The
  // field shows the slash unchanged; it is removed when Next stores the path.
  Job().materialFilePath = "/MyConversion/VK-%SOURCE%";
  Job().textureFilesPath = "\\MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
  ShowOnly(options);
  EXPECT_EQ(options->GetMaterialPathField()->GetValue(), "/MyConversion/VK-%SOURCE%");
  // The comparison is exact and 15 is also the fallback: "MC6", the lower-case "duf" and an empty
  // box all give 15, while only "DUF" gives 9.
  struct Case {
    const char* box;
    int32_t code;
  } const formats[] = {{"DUF", 9}, {"PZ2", 14}, {"MC6", 15}, {"duf", 15}, {"", 15}};
  for (const Case& c : formats) {
    SCOPED_TRACE(c.box);
    options->GetMaterialFormatBox()->SetValue(c.box);
    Click(options->GetNextButton());
    EXPECT_EQ(Job().materialFormat, c.code);
    ShowOnly(options);
  }
  EXPECT_EQ(Job().materialFilePath, "MyConversion/VK-%SOURCE%") << "one leading separator removed";
  EXPECT_EQ(Job().textureFilesPath, "MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%");

  // The control holds whole percent and the job a fraction: 37 / 100 = 0.37.
  options->GetFilterSpin()->SetValue("37");
  options->GetImageFormatBox()->SetValue("JPG");
  // The box is filled with the name of size 1 and the job must get the number 1 back, so the test
  // does not depend on the wording.
  options->GetResolutionBox()->SetValue(VarnockConversionJob::GetOutputSizeName(1));
  options->GetMaterialPathField()->ChangeValue("//twice");
  Click(options->GetNextButton());
  EXPECT_FLOAT_EQ(Job().enhancedFilterStrength, 0.37f);
  EXPECT_EQ(Job().imageFormat, "JPG");
  EXPECT_EQ(Job().outputSize, 1);
  EXPECT_EQ(Job().materialFilePath, "/twice");
  EXPECT_TRUE(Job().clientMode);
  EXPECT_TRUE(TakeBoxes().empty());

  const std::string message = "'%s' requires a file name at the end\n\n( There should be no slash or backslash at the end )";
  // In each row just one path ends in a separator and the other is valid, so the label in the box
  // shows which field was refused.
  struct Refusal {
    const char* material;
    const char* textures;
    const char* label;
  } const refusals[] = {{"/MyConversion/", "t", "Preset File(s)"}, {"m", "MyConversion\\", "Texture Files"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.label);
    ShowOnly(options);
    options->GetMaterialPathField()->ChangeValue(r.material);
    options->GetTexturePathField()->ChangeValue(r.textures);
    Click(options->GetNextButton());
    std::string expected = message;
    expected.replace(expected.find("%s"), 2, r.label);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{expected});
    EXPECT_EQ(Shown(), options);
  }
  // In the second refusal the material path "m" was valid, yet it was not stored: both paths are
  // checked before either is written to the job.
  EXPECT_EQ(Job().materialFilePath, "/twice") << "a refusal stores nothing";
}

// The Enhanced Filtering control shows its number and both its buttons whole:
// the spin button on the page gets at least the size the theme's own spin
// button of the same range needs (its entry beside both framed buttons), and
// the entry's text area holds the largest value.
TEST_F(WizardInputPagesTest, TheEnhancedFilteringControlShowsItsNumberAndBothItsButtonsWhole) {
  auto* options = Get<VarnockWizardWindow_AdditionalOptions>();
  ShowOnly(options);
  wxSpinCtrl* spin = options->GetFilterSpin();
  ASSERT_NE(spin, nullptr);
  // GTK gives a widget a 1 x 1 allocation until its first layout, so sizes read before this wait
  // would mean nothing.
  EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(spin->GetHandle()) && gtk_widget_get_allocated_width(spin->GetHandle()) > 1; }));
  GtkWidget* widget = spin->GetHandle();
  ASSERT_TRUE(GTK_IS_SPIN_BUTTON(widget));

  // The theme's spin button of the same range, measured on its own.
  GtkWidget* plain = gtk_spin_button_new_with_range(spin->GetMin(), spin->GetMax(), 1);
  // A new widget has a floating reference. Sinking it makes the test the owner, so the unref below
  // destroys the widget, which never had a parent.
  g_object_ref_sink(plain);
  gint minWidth = 0, minHeight = 0, natural = 0;
  gtk_widget_get_preferred_width(plain, &minWidth, &natural);
  gtk_widget_get_preferred_height(plain, &minHeight, &natural);
  g_object_unref(plain);
  EXPECT_GE(gtk_widget_get_allocated_width(widget), minWidth);
  EXPECT_GE(gtk_widget_get_allocated_height(widget), minHeight);
  EXPECT_LE(spin->GetRect().GetBottom(), options->GetNextButton()->GetRect().GetTop()) << "above the buttons' row";

  // The largest value fits in the entry's text area, which lies inside the control.
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, "100");
  // The layout uses the widget's own font, so the width is that of "100" as the entry would draw
  // it.
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  g_object_unref(layout);
  GdkRectangle area{};
  gtk_entry_get_text_area(GTK_ENTRY(widget), &area);
  EXPECT_GE(area.width, textWidth);
  EXPECT_GE(area.x, 0);
  // The right edge counts as well as the width: an area at x 10 that is 40 wide needs a control of
  // at least 50.
  EXPECT_LE(area.x + area.width, gtk_widget_get_allocated_width(widget));
}

}  // namespace
