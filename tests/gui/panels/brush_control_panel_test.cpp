// The brush tip page: its previews (the brush image over the background by
// its alpha, any depth of copy, the "no texture" graphic resampled), the
// options greyed without a brush image, the drops on the previews, and the
// brush tip window and menu frame page that show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/QTV_DialogWindows.h"
#include "base/QTV_Memory.h"
#include "gui/panels/settings_panel_scene.h"
#include "gui/widgets/widget_test_support.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "menus/QTV_MenuFrame.h"
#include "panels/QTV_BrushControlPanel.h"
#include "qtv_test_data.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tiles/QTV_BrushTileManager.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

// The brush tile manager with a brush image the test chooses (any depth),
// as another implementation of the manager may give it.
class PictureBrushTiles : public QTV_BrushTileManager {
 public:
  // Both overrides test the same pointer, so "loaded" and the image handed out cannot disagree.
  // While picture is null the ordinary manager answers, which lets tests that load a real file use
  // this class unchanged.
  bool IsBrushImageLoaded() override { return picture || QTV_BrushTileManager::IsBrushImageLoaded(); }
  QTV_ImageMap* GetBrushImage() override { return picture ? picture : QTV_BrushTileManager::GetBrushImage(); }
  // Not owned here: the fixture's picture_ holds the image, and TearDown sets this back to null.
  QTV_ImageMap* picture = nullptr;
};
// Set by the factory in RegisterManagers and null again after TearDown, so it is usable only while
// a fixture is set up.
PictureBrushTiles* gTiles = nullptr;

// "NoTexture-64" as an 8 by 8 picture: red left half, blue right half.
void RegisterSmallNoTexture() {
  QTV_GL_InitTextures();
  // An existing texture of this name is kept, so repeated set-ups do not create it again.
  if (QTV_GL_FindTexture("NoTexture-64")) return;
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(8 * 8 * 3));
  for (int i = 0; i < 64; ++i) {
    // i % 8 is the column in a row-by-row picture. Pixel 13 is row 1, column 5, so it is blue and
    // fills bytes 39 to 41.
    const bool left = i % 8 < 4;
    pixels[i * 3 + 0] = left ? 200 : 0;
    pixels[i * 3 + 1] = 0;
    pixels[i * 3 + 2] = left ? 0 : 200;
  }
  QTV_GL_CreateTexture("NoTexture-64", pixels, 8, 8, false);
}

// Global because the beep handler is a lambda without captures; SetUp zeroes it for each test.
int gBeeps = 0;

class BrushControlPanelTest : public SettingsPanelScene {
 protected:
  void RegisterManagers() override {
    SettingsPanelScene::RegisterManagers();
    // Set after the base class has registered its managers, so that this factory is the later one
    // for the brush tile slot. It also fills the registry's typed pointer.
    QTV_Managers::SetFactory(QTV_Managers::eBrushTile, [](QTV_Managers& registry) -> QTV_Manager* {
      gTiles = new PictureBrushTiles;
      registry.brushTileManager = gTiles;
      return gTiles;
    });
  }
  void SetUp() override {
    RegisterSmallNoTexture();
    SettingsPanelScene::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the managers are used.
    if (HasFatalFailure()) return;
    // Proves that the program's accessor reaches the test's manager; otherwise setting picture
    // would have no effect on the page.
    ASSERT_EQ(&QTV_BrushTileManagerInterface::Get(), gTiles);
    host_ = new wxFrame(nullptr, wxID_ANY, "brush", wxPoint(0, 0), wxDefaultSize);
    host_->SetClientSize(330, 460);
    // A child of host_, as the panels from Build are children of this one, so destroying the frame
    // destroys them all.
    holder_ = new wxPanel(host_, wxID_ANY, wxPoint(0, 0), wxSize(330, 460));
    host_->Show();
    gBeeps = 0;
    QTV_OS::SetBeepHandler([] { ++gBeeps; });
  }
  void TearDown() override {
    QTV_OS::SetBeepHandler(nullptr);
    if (host_) host_->Destroy();
    // A frame's Destroy is deferred until pending events run. Pumping here lets the panels go
    // while the managers still exist.
    PumpPending();
    if (gTiles) gTiles->picture = nullptr;
    SettingsPanelScene::TearDown();
    gTiles = nullptr;
    // The factory was set through a static call and outlives the fixture; registering again puts
    // the usual one back for later tests.
    QTV_RegisterBrushTileManager();
  }
  BrushControlPanel* Build() {
    // Owned by holder_, not by the caller. Tests that build several pages in a loop destroy each
    // one before the next.
    auto* panel = new BrushControlPanel(holder_);
    panel->Refresh();
    return panel;
  }
  // A picture of `depth` bytes per pixel, 8 by 8: `left` on the left half, `right` on the right.
  QTV_ImageMap* Picture(int depth, std::vector<unsigned char> left, std::vector<unsigned char> right) {
    // Frees the picture of an earlier call, so the caller must store the returned pointer in
    // gTiles before the brush image is asked for again.
    picture_ = std::make_unique<QTV_ImageMap>();
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 64; ++i) {
      const auto& colour = i % 8 < 4 ? left : right;
      // Each colour must have exactly depth entries, since the image is described by depth alone:
      // 64 pixels of 4 bytes make 256 bytes.
      pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    picture_->CreateWithPixelData(pixels.data(), 8, 8, depth, false);
    return picture_.get();
  }
  static std::string PreviewPixel(ImagePanel* preview, int x) {
    const wxImage* image = preview ? preview->GetImage() : nullptr;
    // A missing preview or image gives a text that no colour equals, so the comparison fails with
    // a readable message instead of crashing.
    if (!image) return "none";
    // Row 32 is the middle of a 64 pixel high preview. The test pictures vary only by column, so
    // one row is enough.
    return Rgb(image->GetRed(x, 32), image->GetGreen(x, 32), image->GetBlue(x, 32));
  }
  static std::string Background(wxWindow* panel) {
    const wxColour bg = panel->GetBackgroundColour();
    return Rgb(bg.Red(), bg.Green(), bg.Blue());
  }
  // The first of three copies of the test texture dropped at once.
  std::vector<std::string> ThreeImageFiles() {
    std::vector<std::string> files;
    for (const char* name : {"first.png", "second.png", "third.png"}) {
      const std::filesystem::path path = std::filesystem::path(root_) / name;
      std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), path,
                                 std::filesystem::copy_options::overwrite_existing);
      files.push_back(path.string());
    }
    return files;
  }
  QTV_MaterialMapSource* HighlightedMapSource() {
    QTV_MapManager* maps = QTV_GetMapManager();
    // EXPECT rather than ASSERT, because the fatal form can only be used in functions that return
    // void.
    EXPECT_NE(maps, nullptr);
    QTV_MaterialMapSource* source = maps->CreateMapSource();
    EXPECT_TRUE(source->LoadFromFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
    source->SetHighlighted(true);
    return source;
  }

  wxFrame* host_ = nullptr;
  wxPanel* holder_ = nullptr;
  std::unique_ptr<QTV_ImageMap> picture_;
};

const char* const kImageOptions[] = {"Tile Brush Image", "Mix Color and Texture", "Use Brush Image As Stencil",
                                     "Flip Texture Horizontally", "Flip Texture Vertically"};

}  // namespace

TEST_F(BrushControlPanelTest, WithoutABrushImageTheImageOptionsAreGreyed) {
  QTV_IOManagerInterface::Get().SetBrushImageFromFile("");
  BrushControlPanel* panel = Build();
  for (const char* option : kImageOptions) {
    CheckBox* box = FindCheckBox(panel, option);
    ASSERT_NE(box, nullptr) << option;
    EXPECT_FALSE(box->IsEnabled()) << option;
  }
  // Checked apart from the options because this button also depends on tiling, as the next test
  // shows.
  wxWindow* setup = FindLabel(panel, "Brush Tile Setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_FALSE(setup->IsEnabled());
  for (const char* button : {"Change Brush Shape", "Reset Brush Shape", "Change Brush Image", "Clear Brush Image",
                             "Swap primary and secondary colors"}) {
    wxWindow* found = FindLabel(panel, button);
    ASSERT_NE(found, nullptr) << button;
    EXPECT_TRUE(found->IsEnabled()) << button;
  }
}

TEST_F(BrushControlPanelTest, TileSetupNeedsABrushImageAndTiling) {
  ASSERT_TRUE(QTV_IOManagerInterface::Get().SetBrushImageFromFile(
      QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  // The set-up tool comes with its library; a stand-in where it is not built.
  QTV_Tool* const built = tools_->TileSetupTool;
  if (!built) tools_->TileSetupTool = tools_->RotateViewTool;
  QTV_Tool* setupTool = tools_->TileSetupTool;
  ASSERT_NE(setupTool, nullptr);
  for (bool tiling : {false, true}) {
    SCOPED_TRACE(tiling);
    // Set before the page is built, which is expected to take both the check box value and the
    // button's state from it.
    gTiles->TileBrushTexture = tiling;
    BrushControlPanel* panel = Build();
    for (const char* option : kImageOptions) {
      CheckBox* box = FindCheckBox(panel, option);
      ASSERT_NE(box, nullptr) << option;
      EXPECT_TRUE(box->IsEnabled()) << option;
    }
    EXPECT_EQ(FindCheckBox(panel, "Tile Brush Image")->GetValue(), tiling);
    wxWindow* setup = FindLabel(panel, "Brush Tile Setup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->IsEnabled(), tiling);
    if (tiling) {
      Press(setup);
      EXPECT_EQ(tools_->GetCurrentTool(), setupTool) << "the button makes the set-up tool current";
    }
    panel->Destroy();
  }
  tools_->TileSetupTool = built;
}

// The copy of the brush image is shown over the background by its alpha; a
// copy without alpha is opaque. Either way the whole page is built.
TEST_F(BrushControlPanelTest, ImagePreviewBlendsByAlphaAndShowsOtherDepthsOpaque) {
  const struct {
    int depth;
    std::vector<unsigned char> left, right;
    const char* leftSeen;  // null: the panel's background
    const char* rightSeen;
  } cases[] = {
      {4, {255, 0, 0, 0}, {0, 0, 200, 255}, nullptr, "(0, 0, 200)"},
      {3, {10, 200, 30}, {10, 200, 30}, "(10, 200, 30)", "(10, 200, 30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    gTiles->picture = Picture(c.depth, c.left, c.right);
    BrushControlPanel* panel = Build();
    ASSERT_NE(panel->GetImagePreview(), nullptr);
    EXPECT_EQ(panel->GetImagePreview()->GetSize(), wxSize(64, 64));
    // Eight columns over 64 pixels give 8 pixels each: x = 4 falls in column 0 and x = 60 in
    // column 7. Both are far from the colour change at 32, so smoothing there would not matter.
    EXPECT_EQ(PreviewPixel(panel->GetImagePreview(), 4), c.leftSeen ? c.leftSeen : Background(panel));
    EXPECT_EQ(PreviewPixel(panel->GetImagePreview(), 60), c.rightSeen);
    EXPECT_NE(FindLabel(panel, "Swap primary and secondary colors"), nullptr);
    EXPECT_NE(FindLabel(panel, "Clear Brush Image"), nullptr);
    EXPECT_NE(FindCheckBox(panel, "Flip Texture Vertically"), nullptr);
    // The search by base type also finds the check boxes and the two previews, so both are
    // subtracted before the swatches are counted.
    EXPECT_EQ(FindAll<PanelBase>(panel).size() - FindAll<CheckBox>(panel).size() - 2 /* previews */, 2u)
        << "the two colour swatches";
    panel->Destroy();
  }
}

// A "NoTexture-64" graphic of another size is resampled to the preview, not read as if it were 64 by 64.
TEST_F(BrushControlPanelTest, NoTextureGraphicIsResampledToThePreview) {
  QTV_IOManagerInterface::Get().SetBrushImageFromFile("");
  const QTV_GL_Texture* graphic = QTV_GL_FindTexture("NoTexture-64");
  ASSERT_NE(graphic, nullptr);
  // With a graphic already 64 wide the test would pass without any resampling, so the small size
  // is confirmed first.
  ASSERT_EQ(graphic->width, 8);
  BrushControlPanel* panel = Build();
  // x = 31 still comes from source column 3 and x = 32 from column 4, so the exact colours on both
  // sides also show that nothing is blended at the seam.
  for (int x : {0, 20, 31}) EXPECT_EQ(PreviewPixel(panel->GetImagePreview(), x), "(200, 0, 0)") << x;
  for (int x : {32, 50, 63}) EXPECT_EQ(PreviewPixel(panel->GetImagePreview(), x), "(0, 0, 200)") << x;
  EXPECT_NE(FindLabel(panel, "Change Brush Image"), nullptr);
}

// The shape picture shows dark on light: black left half, white right half
// seen white on the left and black on the right.
TEST_F(BrushControlPanelTest, ShapePreviewShowsThePictureInverted) {
  ASSERT_NO_FATAL_FAILURE(LoadSplitBrushShape());
  BrushControlPanel* panel = Build();
  ASSERT_NE(panel->GetShapePreview(), nullptr);
  EXPECT_EQ(panel->GetShapePreview()->GetSize(), wxSize(64, 64));
  EXPECT_EQ(PreviewPixel(panel->GetShapePreview(), 4), "(255, 255, 255)");
  EXPECT_EQ(PreviewPixel(panel->GetShapePreview(), 60), "(0, 0, 0)");
}

TEST_F(BrushControlPanelTest, ThreeDroppedFilesLoadOnlyTheFirst) {
  const std::vector<std::string> files = ThreeImageFiles();
  wxArrayString names;
  for (const std::string& file : files) names.Add(wxString::FromUTF8(file));
  BrushImageDropTarget image;
  EXPECT_TRUE(image.OnDropFiles(0, 0, names));
  EXPECT_EQ(QTV_IOManagerInterface::Get().GetBrushImageName(), files[0]);
  EXPECT_TRUE(QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded());
  EXPECT_FALSE(image.OnDropFiles(0, 0, wxArrayString())) << "an empty list is refused";

  // ShapeImage is reached through the concrete manager, hence the cast from the interface.
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  ASSERT_NE(shapes, nullptr);
  BrushShapeDropTarget shape;
  EXPECT_TRUE(shape.OnDropFiles(0, 0, names));
  // Shows only that a shape was loaded; which file was taken is checked by name for the brush
  // image above.
  EXPECT_GT(shapes->ShapeImage.GetByteCount(), 0u);
  EXPECT_TRUE(script_.Boxes().empty());
}

// The program's own drags come in their own format: a file list naming
// "managerTreeCtrl" is a file like any other, never the highlighted map.
TEST_F(BrushControlPanelTest, DragsOfTheProgramsItemsTakeTheHighlightedMapSource) {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  io.SetBrushImageFromFile("");
  BrushImageDropTarget image;
  EXPECT_FALSE(image.OnDropManagerItems()) << "nothing highlighted";
  EXPECT_EQ(gBeeps, 1);

  // From here on a map is highlighted, so only the kind of drop decides whether it is used.
  QTV_MaterialMapSource* source = HighlightedMapSource();
  EXPECT_FALSE(image.OnDropFiles(0, 0, wxArrayString(1, "managerTreeCtrl")));
  EXPECT_FALSE(QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded()) << "the file does not exist";
  EXPECT_NE(io.GetBrushImageName(), source->GetName());

  EXPECT_TRUE(image.OnDropManagerItems());
  EXPECT_EQ(io.GetBrushImageName(), source->GetName());
  EXPECT_TRUE(QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded());
  // Still the one beep from the drop with nothing highlighted: neither the failed file drop nor
  // the successful item drop adds another.
  EXPECT_EQ(gBeeps, 1);

  // The shape's file drop reports the missing file by its name.
  const size_t boxes = script_.Boxes().size();
  BrushShapeDropTarget shape;
  EXPECT_FALSE(shape.OnDropFiles(0, 0, wxArrayString(1, "managerTreeCtrl")));
  ASSERT_EQ(script_.Boxes().size(), boxes + 1);
  EXPECT_NE(script_.Boxes().back().text.find("managerTreeCtrl"), std::string::npos) << script_.Boxes().back().text;
}

TEST_F(BrushControlPanelTest, AClickOnAPreviewRunsItsButtonsAction) {
  BrushControlPanel* panel = Build();
  Press(panel->GetImagePreview());
  EXPECT_EQ(script_.FileDialogs().size(), 1u) << "Change Brush Image's file dialog";
  Press(panel->GetShapePreview());
  // Fatal because back() below needs an entry. The count rises from 1 to 2, so each click opened
  // one dialog.
  ASSERT_EQ(script_.FileDialogs().size(), 2u) << "Change Brush Shape's file dialog";
  const std::string folder = script_.FileDialogs().back().folder;
  EXPECT_NE(folder.find("BrushShapes/"), std::string::npos) << folder;
}

TEST_F(BrushControlPanelTest, TheBrushTipWindowAndTheMenuFramePageShowThePage) {
  BrushTipWindow* window = App()->GetBrushTipWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(actions_->RunActionByName("OnSelectSecondaryMenu_BrushControl", -1));
  PumpPending();
  EXPECT_TRUE(window->IsShown());
  ASSERT_NE(window->GetBrushControlPanel(), nullptr);
  EXPECT_NE(window->GetBrushControlPanel()->GetImagePreview(), nullptr);
  EXPECT_GE(window->GetClientSize().y, 64 + 20) << "sized to the page";
  // The window belongs to the application, so it is hidden rather than destroyed.
  window->Hide();

  menu_->SetSecondaryMenu(1013);
  // The search starts at the menu's page, so the panel inside the brush tip window is not counted.
  EXPECT_EQ(FindAll<BrushControlPanel>(menu_->GetMenuPage()).size(), 1u);
}
