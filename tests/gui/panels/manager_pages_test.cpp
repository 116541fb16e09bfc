// The "Maps" page and the item panels of the manager's items: maps, image
// layers, materials and their channels, groups and hotkeys.
#include <gtest/gtest.h>

#include <memory>

#include "gui/panels/manager_tree_scene.h"
#include "gui/widgets/widget_test_support.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "maps/QTV_Material.h"
#include "menus/QTV_ItemPanelFactory.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_ManagerItemPanels.h"
#include "panels/QTV_MapPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using namespace QTV::GUI;

namespace {

// Item panels are built in a separate host frame, while the "Maps" page is read from the main
// frame's right panel. Both work on the same engine scene.
class ManagerPagesTest : public ManagerTreeSceneBase {
 protected:
  void SetUp() override {
    ManagerTreeSceneBase::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // before more windows are made.
    if (HasFatalFailure()) return;
    host_ = std::make_unique<WidgetFrame>(wxSize(330, 600));
    holder_ = host_->host;
  }
  void TearDown() override {
    // The host frame and the panels in it were built for engine items, so they are destroyed
    // before the base class takes the scene down.
    host_.reset();
    ManagerTreeSceneBase::TearDown();
  }
  // Creates the panel for the item's type and fills it as for a single inspected item; size and
  // count are set before the build. It returns null on failure, which the callers' dynamic_cast
  // check then reports. Panels from earlier calls stay in the holder, so search in the returned
  // panel and not in the holder.
  BaseWindowUtilitiesPanel* Build(QTV_BaseClass* item) {
    BaseWindowUtilitiesPanel* panel = CreateItemPanel(item, holder_);
    EXPECT_NE(panel, nullptr);
    if (!panel) return nullptr;
    panel->SetSize(330, 600);
    panel->inspectedCount = 1;
    panel->BuildForItem(item);
    return panel;
  }
  ImageMapsPanel* MapsPage() { return frame_->GetRightPanel()->GetMapsPage(); }
  // Searched anew on each call, since a rebuild may replace the icons; do not keep the pointers
  // across one.
  std::vector<ImageMapIcon*> Icons() { return FindAll<ImageMapIcon>(MapsPage()); }

  std::unique_ptr<WidgetFrame> host_;
  // Points into `host_` and is not owned; it is invalid once the frame is reset.
  wxPanel* holder_ = nullptr;
};

}  // namespace

TEST_F(ManagerPagesTest, MapsPageSetsThumbnailsInTwoColumnsWithTheirNames) {
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  // Without maps the page shows this text in the place of the first thumbnail; it must be gone
  // once maps exist, which the last check covers.
  wxWindow* empty = FindLabel(MapsPage(), UIText(1802));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetPosition(), wxPoint(4, 20));

  for (const char* name : {"A.PNG", "B.PNG", "C.PNG"}) AddMap(name);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const std::vector<ImageMapIcon*> icons = Icons();
  ASSERT_EQ(icons.size(), 3u);
  // Columns are 132 apart, 128 for the thumbnail and 4 for the gap: 4 + 132 = 136. Rows are 148
  // apart, which leaves 20 for the name: 20 + 148 = 168. The third map therefore starts the second
  // row.
  const wxPoint places[] = {{4, 20}, {136, 20}, {4, 168}};
  const char* names[] = {"A.PNG", "B.PNG", "C.PNG"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(icons[i]->GetPosition(), places[i]);
    EXPECT_EQ(icons[i]->GetSize(), wxSize(128, 128));
    wxWindow* label = FindLabel(MapsPage(), names[i]);
    ASSERT_NE(label, nullptr);
    // The name begins directly under its thumbnail, for the first map at (4, 148).
    EXPECT_EQ(label->GetPosition(), places[i] + wxPoint(0, 128));
  }
  EXPECT_EQ(FindLabel(MapsPage(), UIText(1802)), nullptr);
}

// A thumbnail shows the map's closest texels the right way up (the map's rows
// run bottom-up), as RGB whatever the map's depth, and follows a change.
TEST_F(ManagerPagesTest, ThumbnailShowsTheClosestTexelsUprightInEveryDepth) {
  // The two sides shrink by different factors that are not whole numbers, so swapped axes or wrong
  // rounding would show up in the comparison.
  constexpr int kMapWidth = 300, kMapHeight = 200, kWidth = 128, kHeight = 96;
  for (int depth : {1, 3, 4}) {
    SCOPED_TRACE(depth);
    QTV_MaterialMapSource source(false);
    source.SetDimensions(kMapWidth, kMapHeight, depth);
    ASSERT_NE(source.GetPixels(), nullptr);
    // Writes a pattern that changes with column, row and channel, wrapping at 256. The step of 61
    // keeps the channels of a texel distinct, so a mixed-up channel order is noticed, and another
    // seed changes every byte.
    auto fill = [&](int seed) {
      uint8_t* pixels = source.GetPixels();
      for (int y = 0; y < kMapHeight; ++y)
        for (int x = 0; x < kMapWidth; ++x)
          for (int c = 0; c < depth; ++c)
            pixels[(static_cast<size_t>(y) * kMapWidth + x) * depth + c] =
                static_cast<uint8_t>(x * 7 + y * 13 + c * 61 + seed);
      // Pixels are written directly, so the map has to be told afterwards that its content
      // changed.
      source.OnWholeMapChanged();
    };
    auto expectShown = [&](const ImageMapIcon& icon) {
      const wxImage* image = icon.GetImage();
      ASSERT_NE(image, nullptr);
      ASSERT_EQ(image->GetWidth(), kWidth);
      ASSERT_EQ(image->GetHeight(), kHeight);
      EXPECT_FALSE(image->HasAlpha());
      const uint8_t* pixels = source.GetPixels();
      // Mismatches are counted and reported once, instead of up to 128 * 96 * 3 = 36864 separate
      // failures.
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          // Integer division picks the texel, and the row is mirrored because the map is stored
          // bottom-up. Image row 0 reads map row 95 * 200 / 96 = 197, image row 95 reads map row
          // 0, and column 127 reads map column 127 * 300 / 128 = 297.
          const int mapX = x * kMapWidth / kWidth, mapY = (kHeight - 1 - y) * kMapHeight / kHeight;
          const uint8_t* texel = pixels + (static_cast<size_t>(mapY) * kMapWidth + mapX) * depth;
          // Three channels are expected at every depth: a depth of 1 repeats its single value, and
          // a depth of 4 leaves out the fourth, in line with the missing alpha above.
          for (int c = 0; c < 3; ++c)
            if (image->GetData()[(static_cast<size_t>(y) * kWidth + x) * 3 + c] != texel[depth == 1 ? 0 : c])
              ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    };
    fill(0);
    auto* icon = new ImageMapIcon(holder_);
    icon->SetMapSource(&source, kWidth, kHeight);
    EXPECT_EQ(icon->GetSize(), wxSize(kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(expectShown(*icon));
    // The first refresh must already succeed, with the pixels untouched since the source was set;
    // the second one follows a new fill.
    ASSERT_TRUE(icon->RefreshIfChanged());
    fill(101);
    ASSERT_TRUE(icon->RefreshIfChanged());
    // The icon remembers the counter of the state it shows; equal counters mean that it has caught
    // up with the map.
    EXPECT_EQ(icon->GetLastChangeCount(), source.GetChangeCounter());
    ASSERT_NO_FATAL_FAILURE(expectShown(*icon));
    // The icon was given the address of `source`, which ends with this pass of the loop, so the
    // icon has to go first.
    icon->Destroy();
  }
}

TEST_F(ManagerPagesTest, MapPanelShowsTheThumbnailAndTheSizeInBold) {
  // Twice as wide as high, yet the thumbnail below is expected to be a square of 128.
  QTV_MaterialMapSource* map = AddMap("Wide.PNG", 2048, 1024);
  BaseWindowUtilitiesPanel* panel = Build(map);
  ASSERT_NE(dynamic_cast<ImageMapPanel*>(panel), nullptr);
  wxWindow* size = FindLabel(panel, "Size: 2048x1024");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  std::vector<ImagePanel*> images = FindAll<ImagePanel>(panel);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->GetSize(), wxSize(128, 128));
  EXPECT_LT(images[0]->GetPosition().y, size->GetPosition().y);
  ImageMapDropTarget drop;
  // A drop without any file names is refused.
  EXPECT_FALSE(drop.OnDropFiles(0, 0, wxArrayString()));
}

// A channel bound to B among A, B and C: "<NONE>", A, B, C with B chosen.
TEST_F(ManagerPagesTest, ChannelPanelListsTheMapsAndItsStrength) {
  AddMap("A.PNG");
  QTV_MaterialMapSource* b = AddMap("B.PNG");
  AddMap("C.PNG");
  auto* material = new QTV_Material();
  QTV_Object* cube = AddSelectedQuad("cube");
  cube->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  QTV_MaterialChannel* channel = material->FindChannelByName("Bump");
  ASSERT_NE(channel, nullptr);
  auto* binding = new QTV_MaterialMapBinding();
  // The link runs by ID in two steps: the channel names the binding and the binding names the map.
  // The panel has to follow both to find B.
  binding->mapSourceID = static_cast<int32_t>(b->GetID());
  channel->bindingID = static_cast<int32_t>(binding->GetID());
  channel->hasStrength = true;
  channel->StrengthMin = 0.0f;
  channel->StrengthMax = 1.0f;
  // The strength is stored as a fraction but edited in percent: 0.5 in the range 0 to 1 must
  // appear as 50 in the range 0 to 100.
  channel->Strength = 0.5f;
  BaseWindowUtilitiesPanel* panel = Build(channel);
  ASSERT_NE(dynamic_cast<MaterialChannelPanel*>(panel), nullptr);
  std::vector<ComboBox*> boxes = FindAll<ComboBox>(panel);
  ASSERT_EQ(boxes.size(), 1u);
  const wxArrayString items = boxes[0]->GetItems();
  // Three maps and the leading "<NONE>" make four entries, so B, the second map, is at index 2.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], "<NONE>");
  EXPECT_EQ(items[1], "A.PNG");
  EXPECT_EQ(items[2], "B.PNG");
  EXPECT_EQ(items[3], "C.PNG");
  EXPECT_EQ(boxes[0]->GetValue(), items[2]);
  EXPECT_EQ(boxes[0]->GetSize().x, 150);
  std::vector<FloatSpinCtrl*> spins = FindAll<FloatSpinCtrl>(panel);
  ASSERT_FALSE(spins.empty());
  EXPECT_FLOAT_EQ(spins[0]->GetValue(), 50.0f);
  EXPECT_FLOAT_EQ(spins[0]->GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(spins[0]->GetMax(), 100.0f);
  // The row is live: its number field is bound to its handler.
  EXPECT_TRUE(spins[0]->IsEnabled());
  // The test made the binding and frees it; the channel held only its ID.
  delete binding;
  // A material itself: the heading alone.
  panel = Build(material);
  ASSERT_NE(dynamic_cast<MaterialPanel*>(panel), nullptr);
  EXPECT_TRUE(FindAll<ComboBox>(panel).empty());
}

TEST_F(ManagerPagesTest, HotkeyPanelReadsReservedKeysActionAndTheItalicNote) {
  auto* hotkeys = dynamic_cast<QTV_HotkeyManager*>(&QTV_HotkeyManagerInterface::Get());
  ASSERT_NE(hotkeys, nullptr);
  HotkeyInfo* reserved = nullptr;
  // Keeps the first reserved hotkey of the table. The expected texts below are made from its own
  // fields, so the test does not depend on which one that is.
  for (auto& [key, hotkey] : hotkeys->hotkeyTable)
    if (hotkey->reserved && !reserved) reserved = hotkey;
  ASSERT_NE(reserved, nullptr);
  BaseWindowUtilitiesPanel* panel = Build(reserved);
  ASSERT_NE(dynamic_cast<HotkeyPanel*>(panel), nullptr);
  wxWindow* line = FindLabel(panel, "Reserved");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_NE(FindLabel(panel, "Key(s): " + reserved->keyText), nullptr);
  EXPECT_NE(FindLabel(panel, "Action: " + reserved->commandText), nullptr);
  wxWindow* note = FindLabel(panel, HotkeyPanel::kNote);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
  // The note stands below the "Reserved" line.
  EXPECT_LT(line->GetPosition().y, note->GetPosition().y);
}

TEST_F(ManagerPagesTest, ImageLayerPanelOffersStateBlendAndStrength) {
  QTV_MapLayer* layer = AddLayer("Layer");
  // State 1 is the one the first box shows as "Locked". It also differs from the state selected at
  // the end, so the final check proves a change.
  layer->State = 1;
  layer->Strength = 0.25f;
  BaseWindowUtilitiesPanel* panel = Build(layer);
  auto* layerPanel = dynamic_cast<ImageMapLayerPanel*>(panel);
  ASSERT_NE(layerPanel, nullptr);
  std::vector<ComboBox*> boxes = FindAll<ComboBox>(panel);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->GetValue(), "Locked");
  std::vector<FloatSpinCtrl*> spins = FindAll<FloatSpinCtrl>(panel);
  ASSERT_EQ(spins.size(), 1u);
  // The stored fraction is shown in percent here too: 0.25 becomes 25.
  EXPECT_FLOAT_EQ(spins[0]->GetValue(), 25.0f);
  // The state popup ignores selections past "Hidden".
  for (int selection : {3, -1, 2}) {
    wxCommandEvent event;
    event.SetInt(selection);
    // The handler is called directly with a made-up event, so selections can be tried that the
    // popup does not list.
    layerPanel->OnStateChanged(event);
  }
  EXPECT_EQ(layer->State, 2);
}
