// The catalogue: every filing of the tool manager's set-up with its name, icon
// and palette, walked against the table of the palettes; the classes that a
// library above the tools registers; and the state after the set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/QTV_GL_Textures.h"
#include "base/QTV_Memory.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"

namespace {

// The values double as indexes: List() uses them to pick from its array, the filing test uses them
// for its position counters, and several loops run from kNav to kPaint. A new palette therefore
// needs an entry here and one at the same place in List(), and the size of the counter array must
// grow with it.
enum ListId { kNav, kNavOnly, kObj, kSel, kDef, kHair, kUtil, kPaint };

// One filing in the order the set-up makes it. The tests rely on that order twice: rows of one
// palette must stand in palette order, and the rows with a name, read from top to bottom, must
// equal the manager's AllTools.
struct Expected {
  ListId list;
  const char* name;  // null: a separator
  const char* icon;
  // Set on the three view tools' rows for the second palette. They hold the same pointers as the
  // rows before them, so 67 named rows come down to 64 distinct tools. The object transforms also
  // appear twice, but as separate instances, so they leave this false.
  bool again;  // a second filing of an instance filed before
  bool paint;  // a class of the paint library
};

// The palettes as the program shows them.
const Expected kTable[] = {
    {kNav, "Pan View", "PanButton", false, false},
    {kNav, "Zoom View", "ZoomButton", false, false},
    {kNav, "Rotate View", "Rotate_XY_Button", false, false},
    {kNavOnly, "Pan View", "PanButton", true, false},
    {kNavOnly, "Zoom View", "ZoomButton", true, false},
    {kNavOnly, "Rotate View", "Rotate_XY_Button", true, false},
    {kNav, nullptr, nullptr, false, false},
    {kNav, "Move Object", "Transform-Move", false, false},
    {kNav, "Rotate Object", "Transform-Rotate", false, false},
    {kNav, "Scale Object", "Transform-Scale", false, false},
    {kObj, "Move Object", "Transform-Move", false, false},
    {kObj, "Rotate Object", "Transform-Rotate", false, false},
    {kObj, "Scale Object", "Transform-Scale", false, false},
    {kSel, "Picker", "Picker", false, false},
    {kSel, "Box Select", "SelectMarquee", false, false},
    {kSel, "Lasso Select", "SelectionFreehand", false, false},
    {kSel, "Selection Brush", "Selection", false, false},
    {kSel, "Selection Touch-up", "SelectionTouchup", false, false},
    {kSel, "Selection Eraser", "SelectionEraser", false, false},
    {kDef, "Bulge Chisel", "Chisel-Bulge", false, false},
    {kDef, "Resurface Chisel", "Chisel-Resurface", false, false},
    {kDef, "Contour Chisel", "Chisel-Countour", false, false},
    {kDef, "Touchup Chisel", "Chisel-Touchup", false, false},
    {kDef, "Unwarp Chisel", "UnwarpChisel", false, false},
    {kDef, "TransMorph Chisel", "TransMorph", false, false},
    {kDef, nullptr, nullptr, false, false},
    {kDef, "Move Hammer", "MoveInPlane", false, false},
    {kDef, "Rotate Hammer", "Rotate", false, false},
    {kDef, "Scale Hammer", "Scale3D", false, false},
    {kDef, "Bulge - Dent Hammer", "Bulge", false, false},
    {kDef, "Geometric Hammer", "GeometricShaper", false, false},
    {kDef, "Touch-up Hammer", "Touchup_Deformer", false, false},
    {kDef, "Unwarp Hammer", "UnwarpHammer", false, false},
    {kHair, "Hair Strand Creator", "hairAddStrand", false, false},
    {kHair, "Strand Delete", "hairDelete", false, false},
    {kHair, nullptr, nullptr, false, false},
    {kHair, "Strand Copy", "hairCopy", false, false},
    {kHair, "Strand Paste", "hairPaste", false, false},
    {kHair, "Strand Normal Flipper", "hairNormalsFlip", false, false},
    {kHair, "Strand UV Tools", "hairUVTools", false, false},
    {kHair, nullptr, nullptr, false, false},
    {kHair, "Strand Move", "hairMove", false, false},
    {kHair, "Strand Rotate", "hairRotate", false, false},
    {kHair, "Strand Curl", "hairCurl", false, false},
    {kHair, "Strand Straightener", "hairStraightener", false, false},
    {kHair, "Strand Restore", "hairRestore", false, false},
    {kHair, "Strand Waver", "hairWaver", false, false},
    {kHair, "Strand Widen-Narrow", "hairWiden", false, false},
    {kHair, "Strand Volumizer", "hairVolumizer", false, false},
    {kUtil, "Paint Setup Wizard", "PaintWizard", false, false},
    {kUtil, "Weld Vertices", "MoreTools", false, false},
    {kUtil, "Subdivide Object", "Subdivide", false, false},
    {kUtil, "Tileable Texture Maker", "TileableTexture", false, false},
    {kUtil, "Brush Tile Setup", "BrushTileTool", false, true},
    {kUtil, nullptr, nullptr, false, false},
    {kUtil, "Varnock", "Varnock", false, false},
    {kUtil, "Varnock Development Tools", "VarnockDev", false, false},
    {kPaint, "Paint Brush", "Paint", false, true},
    {kPaint, "Clone Brush", "Clone", false, true},
    {kPaint, "Retouch Brush", "Retouch", false, true},
    {kPaint, "Color Adjustment Brush", "Retouch_ColorCorrect", false, true},
    {kPaint, "Light Adjustment Brush", "Retouch_LightAdjust", false, true},
    {kPaint, "Touch-up Etc. Brush", "Retouch_Etc", false, true},
    {kPaint, "Shape Brush", "PaintGeometry", false, true},
    {kPaint, "Line", "PaintLine", false, true},
    {kPaint, "Flood Fill", "PaintFloodFill", false, true},
    {kPaint, "Bleed UV Seams Brush", "BleedBrush", false, true},
    {kPaint, "Paint Eraser", "Eraser", false, true},
    {kPaint, nullptr, nullptr, false, false},
    {kPaint, "Color Picker", "EyeDropper", false, true},
    {kPaint, "Texture Picker", "GrabTexture", false, true},
    {kPaint, nullptr, nullptr, false, false},
    {kPaint, "Projection Brush", "Projection", false, true},
    {kPaint, "Texture Transfer Brush", "TextureTransfer", false, true},
};

// The classes a paint library would register, each with the name and icon of its row.
struct PaintClass {
  // The key under which the class is registered. It is also what creationOrder() records, so the
  // order of construction can be checked by class.
  const char* className;
  const char* name;
  const char* icon;
};
const PaintClass kPaintClasses[] = {
    {"QTV_TileSetupTool", "Brush Tile Setup", "BrushTileTool"},
    {"QTV_ColorBrush", "Paint Brush", "Paint"},
    {"QTV_CloneBrush", "Clone Brush", "Clone"},
    {"QTV_RetouchBrush", "Retouch Brush", "Retouch"},
    {"QTV_ColorCorrectionBrush", "Color Adjustment Brush", "Retouch_ColorCorrect"},
    {"QTV_LightAdjustBrush", "Light Adjustment Brush", "Retouch_LightAdjust"},
    {"QTV_TouchupEtcBrush", "Touch-up Etc. Brush", "Retouch_Etc"},
    {"QTV_CombinedGeometryBrush", "Shape Brush", "PaintGeometry"},
    {"QTV_ConnectedLineBrush", "Line", "PaintLine"},
    {"QTV_FloodFillBrush", "Flood Fill", "PaintFloodFill"},
    {"QTV_BleedBrush", "Bleed UV Seams Brush", "BleedBrush"},
    {"QTV_EraserBrush", "Paint Eraser", "Eraser"},
    {"QTV_ColorGrabberBrush", "Color Picker", "EyeDropper"},
    {"QTV_TextureGrabberBrush", "Texture Picker", "GrabTexture"},
    {"QTV_ProjectionBrush", "Projection Brush", "Projection"},
    {"QTV_TextureTransferBrush", "Texture Transfer Brush", "TextureTransfer"},
};

// Takes the place of a paint library's tool in the catalogue. It has the name and icon that the
// filings are checked for and notes its own construction, but no painting behaviour.
class StandInPaintTool : public QTV_Tool {
 public:
  explicit StandInPaintTool(const PaintClass& c) {
    QTV_InitCatalogueToolFixed(this, c.name, c.name, c.icon);
    creationOrder().push_back(c.className);
  }
  // The list is a function-local static, so it outlives each test and its manager. Build() empties
  // it before a new set-up; otherwise positions found in it could belong to an earlier test.
  static std::vector<std::string>& creationOrder() {
    static std::vector<std::string> order;
    return order;
  }
};

// The index is a template argument, so each instantiation is a plain function without captured
// state whose address can be registered. MakeStandIn<1>, for example, creates the "Paint Brush"
// tool.
template <int I>
QTV_Tool* MakeStandIn() {
  return new StandInPaintTool(kPaintClasses[I]);
}

template <int... I>
void RegisterStandIns(std::integer_sequence<int, I...>, bool on) {
  ((QTV_RegisterToolClass(kPaintClasses[I].className, on ? &MakeStandIn<I> : nullptr)), ...);
}
void RegisterPaintStandIns(bool on) {
  // The sequence runs from 0 to one less than the number of array entries, here 0 to 15, so a
  // class added to kPaintClasses is registered without a change here.
  RegisterStandIns(std::make_integer_sequence<int, sizeof(kPaintClasses) / sizeof(kPaintClasses[0])>(), on);
}

// Each test calls Build() itself, because the paint classes have to be registered or withdrawn
// before the manager sets up. Until then `manager` is null and List() must not be called.
class ToolCatalogueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Pictures under every icon and cursor name, so the tools find them.
    QTV_GL_InitTextures();
    // The two cursor names of the zoom tool appear in no icon column, so they are added by hand.
    // The set removes repeats: "PanButton" stands in two rows but gets one texture.
    std::set<std::string> names{"ZoomButtonPlus", "ZoomButtonMinus"};
    for (const Expected& row : kTable)
      if (row.icon) names.insert(row.icon);
    for (const std::string& name : names) {
      // Four bytes hold the single pixel of a 1 x 1 picture. The buffer is freed here when the
      // texture is not created; otherwise the texture system keeps it.
      auto* pixels = static_cast<unsigned char*>(QTV_Malloc(4));
      if (!QTV_GL_CreateTexture(name.c_str(), pixels, 1, 1, true)) QTV_Free(pixels);
    }
  }
  static void TearDownTestSuite() { QTV_GL_DeleteAllTextures(); }

  void TearDown() override {
    // The slot is emptied before the manager is deleted, so that it does not point at a dead
    // object. A test may have deleted the manager already and set the pointer to null, in which
    // case the delete does nothing.
    QTV_Managers::SetStandalone(QTV_Managers::eTool, nullptr);
    delete manager;
    RegisterPaintStandIns(false);
  }

  // The manager stands in the tool slot, as the engine's would, while it sets up.
  void Build(bool withPaint) {
    // Registration has to come before Initialize(), which creates the tools from the registered
    // classes. Clearing the creation order comes before it too, so that the list holds this set-up
    // alone.
    RegisterPaintStandIns(withPaint);
    StandInPaintTool::creationOrder().clear();
    manager = new QTV_ToolManager;
    QTV_Managers::SetStandalone(QTV_Managers::eTool, manager);
    manager->Initialize();
  }

  // The order of the array must follow ListId. It is built anew at each call from the current
  // manager's pointers, so nothing stale is left after a rebuild. TransformationTools has no
  // entry, and the filing test checks separately that it is empty.
  QTV_ToolList* List(ListId id) {
    QTV_ToolList* lists[] = {manager->NavigateAndTransformTools,
                             manager->NavigationTools,
                             manager->ObjectTransformTools,
                             manager->SelectionTools,
                             manager->DeformationTools,
                             manager->HairTools,
                             manager->UtilityTools,
                             manager->PaintTools};
    return lists[id];
  }

  QTV_ToolManager* manager = nullptr;
};

// Gives a readable word for a tool without an icon, so that a missing texture shows up as a failed
// comparison and not as a null access.
std::string IconName(QTV_Tool* tool) { return tool->iconTexture ? tool->iconTexture->GetName() : "(none)"; }

// Walks kTable once with one counter per palette. Each row takes the next entry of its own
// palette, so rows of different palettes may be mixed in the table as long as the order within
// each palette is right.
TEST_F(ToolCatalogueTest, EveryFilingHasItsNameIconAndPalette) {
  Build(true);
  // The 74 filings are 67 tools and 7 separators. The sizes checked at the end follow from this:
  // 67 less the 3 repeated view tools gives 64 instances, and less the 3 names shared by the
  // object transforms gives 61 names.
  ASSERT_EQ(QTV_GetCatalogueFilingCount(), 74);
  size_t position[8] = {};
  std::set<QTV_Tool*> distinct;
  std::set<std::string> names;
  std::vector<QTV_Tool*> seen;
  for (size_t i = 0; i < sizeof(kTable) / sizeof(kTable[0]); ++i) {
    const Expected& row = kTable[i];
    QTV_ToolList* list = List(row.list);
    // Has to be an ASSERT: the next statement indexes the palette at this position, and a palette
    // that is too short would be read past its end.
    ASSERT_LT(position[row.list], list->size()) << "filing " << i + 1;
    QTV_Tool* tool = (*list)[position[row.list]++];
    if (!row.name) {
      EXPECT_EQ(tool, nullptr) << "filing " << i + 1 << " is a separator";
      continue;
    }
    ASSERT_NE(tool, nullptr) << "filing " << i + 1;
    EXPECT_EQ(tool->GetName(), row.name) << "filing " << i + 1;
    EXPECT_EQ(IconName(tool), row.icon) << row.name;
    EXPECT_FALSE(tool->GetHint().empty()) << row.name;
    // Must run before the insert below. The tool is in the set at this point exactly when an
    // earlier row held the same instance, which is what the flag claims.
    EXPECT_EQ(distinct.count(tool) == 1, row.again) << row.name;
    distinct.insert(tool);
    names.insert(row.name);
    seen.push_back(tool);
  }
  // The walk proves that each row has its entry; this proves the reverse. A counter short of the
  // palette's size means there are entries at the end that no row describes.
  for (int id = kNav; id <= kPaint; ++id)
    EXPECT_EQ(position[id], List(static_cast<ListId>(id))->size()) << "palette " << id << " has more entries";
  EXPECT_TRUE(manager->TransformationTools->empty());
  EXPECT_EQ(distinct.size(), 64u);
  EXPECT_EQ(manager->AllTools.size(), 67u);
  // AllTools keeps the order of filing and lists a tool again when it is filed again, but holds no
  // separators. That is how `seen` was collected.
  EXPECT_EQ(std::vector<QTV_Tool*>(manager->AllTools.begin(), manager->AllTools.end()), seen);
  EXPECT_EQ(manager->ToolsByName.size(), 61u);
  EXPECT_EQ(names.size(), 61u);
}

// The object transforms are filed first in the combined palette and later, as new instances, in
// their own. The name lookup gives the later one, while each instance keeps its own home list.
TEST_F(ToolCatalogueTest, HomeListsAndNameLookupFollowTheLastFiling) {
  Build(true);
  // Index 4 because Pan, Zoom, Rotate and a separator take 0 to 3.
  QTV_Tool* moveInPalette = (*manager->NavigateAndTransformTools)[4];
  QTV_Tool* moveAlone = (*manager->ObjectTransformTools)[0];
  EXPECT_NE(moveInPalette, moveAlone);
  EXPECT_EQ(manager->FindTool("Move Object"), moveAlone);
  EXPECT_EQ(moveInPalette->toolList, manager->NavigateAndTransformTools);
  // A single instance filed twice, first in the combined palette and then here, so its home is the
  // list of the second filing.
  EXPECT_EQ(manager->MoveViewTool->toolList, manager->NavigationTools);
  EXPECT_EQ(manager->FindTool("Pan View"), manager->MoveViewTool);
  // Separators count in a palette's index: two of them, at 2 and 7, stand before this tool.
  EXPECT_EQ(manager->FindTool("Strand Waver"), (*manager->HairTools)[13]);
  manager->SetCurrentTool(moveInPalette->toolList, moveInPalette);
  EXPECT_EQ(manager->CurrentTool, moveInPalette);
}

TEST_F(ToolCatalogueTest, TheManagerKeepsItsSpecialTools) {
  Build(true);
  EXPECT_EQ(manager->MoveViewTool->GetName(), "Pan View");
  EXPECT_EQ(manager->RotateViewTool->GetName(), "Rotate View");
  EXPECT_EQ(manager->ZoomViewTool->GetName(), "Zoom View");
  ASSERT_NE(manager->TileSetupTool, nullptr);
  EXPECT_EQ(manager->TileSetupTool->GetName(), "Brush Tile Setup");
  EXPECT_EQ(manager->ColorPickerTool->GetName(), "Color Picker");
  EXPECT_EQ(manager->TexturePickerTool->GetName(), "Texture Picker");
  // The texture picker is made before the colour picker, the view tools before everything.
  const auto& order = StandInPaintTool::creationOrder();
  // Gives the position of a class in the creation order. A class that was never made gives the
  // list's size, so it would compare as later than all that were.
  auto at = [&](const char* c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
  EXPECT_LT(at("QTV_TextureGrabberBrush"), at("QTV_ColorGrabberBrush"));
  EXPECT_LT(manager->ZoomViewTool->GetID(), (*manager->NavigateAndTransformTools)[4]->GetID());
  EXPECT_LT(manager->MoveViewTool->GetID(), manager->RotateViewTool->GetID());
  EXPECT_LT(manager->RotateViewTool->GetID(), manager->ZoomViewTool->GetID());
}

// The set-up makes the picker current without any tool having been left. PreviousTool is therefore
// the picker itself and LastNonNavigatorTool stays null.
TEST_F(ToolCatalogueTest, ThePickerIsCurrentAndNoPaletteHasACurrentIndex) {
  Build(true);
  QTV_Tool* picker = (*manager->SelectionTools)[0];
  EXPECT_EQ(picker->GetName(), "Picker");
  EXPECT_EQ(manager->CurrentTool, picker);
  EXPECT_EQ(manager->PreviousTool, picker);
  EXPECT_EQ(manager->LastNonNavigatorTool, nullptr);
  ASSERT_EQ(manager->RecentTools.size(), 1u);
  EXPECT_EQ(manager->RecentTools[0], picker);
  // The picker is current although its palette has no current index, so code must not work out the
  // current tool from the palettes' indexes after start-up.
  for (int id = kNav; id <= kPaint; ++id) EXPECT_EQ(List(static_cast<ListId>(id))->currentIndex, -1) << id;
  // What the tools see through the tool slot.
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  EXPECT_EQ(tools.GetCurrentTool(), picker);
  EXPECT_EQ(tools.FindTool("Picker"), picker);
  EXPECT_TRUE(tools.IsBrushTileSetupTool(manager->TileSetupTool));
}

TEST_F(ToolCatalogueTest, ViewAndTransformToolsCarryTheirCursors) {
  Build(false);
  struct Row {
    QTV_Tool* tool;
    const char* cursor;
    const char* alternate;
  } rows[] = {{manager->ZoomViewTool, "ZoomButtonPlus", "ZoomButtonMinus"},
              {manager->MoveViewTool, "PanButton", nullptr},
              {manager->RotateViewTool, "Rotate_XY_Button", nullptr},
              {(*manager->ObjectTransformTools)[0], "Transform-Move", nullptr},
              {(*manager->ObjectTransformTools)[1], "Transform-Rotate", nullptr},
              {(*manager->ObjectTransformTools)[2], "Transform-Scale", nullptr}};
  for (const Row& row : rows) {
    ASSERT_NE(row.tool->cursorTexture, nullptr) << row.cursor;
    EXPECT_EQ(row.tool->cursorTexture->GetName(), row.cursor);
    // A missing alternate cursor is turned into an empty string on both sides, so that no null
    // pointer is compared as text.
    EXPECT_EQ(row.tool->alternateCursorTexture ? row.tool->alternateCursorTexture->GetName() : "",
              row.alternate ? row.alternate : "");
  }
  EXPECT_EQ((*manager->SelectionTools)[1]->cursorTexture, nullptr);  // the default arrow
  EXPECT_TRUE(manager->ZoomViewTool->IsNavigator());
  EXPECT_FALSE((*manager->ObjectTransformTools)[0]->IsNavigator());
}

TEST_F(ToolCatalogueTest, WithoutThePaintLibraryThePaintToolsAreMissing) {
  Build(false);
  // Counted from the table and not written as a number, so it follows a change in the separators.
  // The table as it stands gives 2.
  size_t expectedPaintEntries = 0;
  for (const Expected& row : kTable)
    if (row.list == kPaint && !row.paint) ++expectedPaintEntries;
  EXPECT_EQ(manager->PaintTools->size(), expectedPaintEntries);  // the separators only
  for (QTV_Tool* tool : *manager->PaintTools) EXPECT_EQ(tool, nullptr);
  EXPECT_EQ(manager->TileSetupTool, nullptr);
  EXPECT_EQ(manager->ColorPickerTool, nullptr);
  EXPECT_EQ(manager->TexturePickerTool, nullptr);
  EXPECT_EQ(manager->FindTool("Paint Brush"), nullptr);
  // Each of the 16 paint classes is filed once, so each missing class takes exactly one entry
  // away: 51 remain.
  EXPECT_EQ(manager->AllTools.size(), 67u - 16u);
  EXPECT_EQ(manager->UtilityTools->size(), 7u);  // six tools and the separator
}

// The shared brush settings each tool of the catalogue reaches: the value
// addresses its rows bind to. The chisels and hammers share the brushes' Size
// and have their own Strength, as have the strand pickers; the version-4
// selection brushes are tools of the plain tool family.
TEST_F(ToolCatalogueTest, EachToolReachesTheBrushSettingsOfItsFamily) {
  Build(false);
  // The first three values index `families`. kOwn is 3, past the end of that array, and must be
  // handled before any lookup.
  enum Family { kTool, kBrush, kChisel, kOwn };
  const QTV_BrushSettingsFamily* families[] = {&QTV_ToolFamilySettings(), &QTV_BrushFamilySettings(),
                                               &QTV_ChiselFamilySettings()};
  struct Row {
    const char* name;
    Family size, strength, angle;
  } rows[] = {
      {"Pan View", kTool, kTool, kTool},
      {"Move Object", kTool, kTool, kTool},
      {"Selection Brush", kTool, kTool, kTool},
      {"Selection Touch-up", kTool, kTool, kTool},
      {"Selection Eraser", kTool, kTool, kTool},
      {"Hair Strand Creator", kTool, kTool, kTool},
      {"Subdivide Object", kTool, kTool, kTool},
      {"Weld Vertices", kTool, kTool, kTool},
      {"Picker", kBrush, kBrush, kBrush},
      {"Box Select", kBrush, kBrush, kBrush},
      {"Lasso Select", kBrush, kBrush, kBrush},
      {"Strand Delete", kBrush, kOwn, kBrush},
      {"Strand UV Tools", kBrush, kOwn, kBrush},
      {"Bulge Chisel", kBrush, kChisel, kChisel},
      {"Resurface Chisel", kBrush, kChisel, kChisel},
      {"Contour Chisel", kBrush, kChisel, kChisel},
      {"Touchup Chisel", kBrush, kChisel, kChisel},
      {"Unwarp Chisel", kBrush, kChisel, kChisel},
      {"TransMorph Chisel", kBrush, kChisel, kChisel},
      {"Move Hammer", kBrush, kChisel, kChisel},
      {"Rotate Hammer", kBrush, kChisel, kChisel},
      {"Scale Hammer", kBrush, kChisel, kChisel},
      {"Bulge - Dent Hammer", kBrush, kChisel, kChisel},
      {"Geometric Hammer", kBrush, kChisel, kChisel},
      {"Unwarp Hammer", kBrush, kChisel, kChisel},
      {"Touch-up Hammer", kBrush, kOwn, kChisel},
      {"Strand Move", kOwn, kOwn, kChisel},
      {"Strand Waver", kOwn, kOwn, kChisel},
  };
  // Compares addresses and not values, since two families may hold equal numbers without sharing
  // them. For kOwn the address must differ from that of all three families for the same setting.
  auto reaches = [&](float* address, Family expected, float* QTV_BrushSettingsFamily::*setting) {
    if (expected != kOwn) return address == families[expected]->*setting;
    for (const QTV_BrushSettingsFamily* family : families)
      if (address == family->*setting) return false;
    return true;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The lookup is by name, so "Move Object" is tested on the instance filed last, the one in
    // ObjectTransformTools.
    QTV_Tool* tool = manager->FindTool(row.name);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(reaches(tool->SizeValue(), row.size, &QTV_BrushSettingsFamily::size));
    EXPECT_TRUE(reaches(tool->StrengthValue(), row.strength, &QTV_BrushSettingsFamily::strength));
    EXPECT_TRUE(reaches(tool->AngleValue(), row.angle, &QTV_BrushSettingsFamily::angle));
  }
}

TEST_F(ToolCatalogueTest, ASizeSetInASelectionBrushReachesTheChiselsAndHammers) {
  Build(false);
  QTV_Tool* box = manager->FindTool("Box Select");
  QTV_Tool* chisel = manager->FindTool("Bulge Chisel");
  QTV_Tool* hammer = manager->FindTool("Move Hammer");
  QTV_Tool* touchup = manager->FindTool("Touch-up Hammer");
  QTV_Tool* selectionV4 = manager->FindTool("Selection Brush");
  ASSERT_TRUE(box && chisel && hammer && touchup && selectionV4);
  // The family settings live outside the manager and would carry the values set here into later
  // tests. The destructor runs when the test body ends, while the manager still exists.
  struct Restore {
    ~Restore() {
      QTV_ResetBrushSettingsFamily(QTV_ToolFamilySettings());
      QTV_ResetBrushSettingsFamily(QTV_BrushFamilySettings());
      QTV_ResetBrushSettingsFamily(QTV_ChiselFamilySettings());
    }
  } restore;

  // The value goes into the size shared by the brushes, chisels and hammers. The version-4 brush
  // reads the plain tool family and stays at 0.1; setting it to 0.7 below leaves the others at
  // 0.3.
  box->SetSize(0.3f);
  EXPECT_FLOAT_EQ(chisel->GetSize(), 0.3f);
  EXPECT_FLOAT_EQ(hammer->GetSize(), 0.3f);
  EXPECT_FLOAT_EQ(selectionV4->GetSize(), 0.1f);
  selectionV4->SetSize(0.7f);
  EXPECT_FLOAT_EQ(chisel->GetSize(), 0.3f);
  EXPECT_FLOAT_EQ(hammer->GetSize(), 0.3f);

  // Strength: one value for the chisels and hammers, the touch-up hammer's own aside.
  box->SetStrength(0.2f);
  // The box brush's 0.2 stays in the brush family, so the chisel still has 1.0. The 0.4 set next
  // on the chisel shows in the hammer, but not in the touch-up hammer or the box brush.
  EXPECT_FLOAT_EQ(chisel->GetStrength(), 1.0f);
  chisel->SetStrength(0.4f);
  EXPECT_FLOAT_EQ(hammer->GetStrength(), 0.4f);
  EXPECT_FLOAT_EQ(touchup->GetStrength(), 1.0f);
  EXPECT_FLOAT_EQ(box->GetStrength(), 0.2f);
  EXPECT_FLOAT_EQ(chisel->GetSpacing(), 0.05f);
}

TEST_F(ToolCatalogueTest, ALibraryMayReplaceABuiltInClass) {
  // Registered before Build(), because the set-up looks the class up when it files the picker. The
  // built-in registration does not displace a class that is already there.
  QTV_RegisterToolClass("QTV_Picker", [] {
    auto* tool = new QTV_Tool;
    tool->SetName("%s", "Replacement");
    return tool;
  });
  Build(false);
  EXPECT_EQ((*manager->SelectionTools)[0]->GetName(), "Replacement");
  // The tools go before their class is withdrawn. The pointer is then cleared, so that TearDown
  // does not delete the manager a second time.
  delete manager;
  manager = nullptr;
  // The null factory removes the replacement, and registering the built-in classes again fills the
  // name. Without both steps later tests would start with the replacement as their picker.
  QTV_RegisterToolClass("QTV_Picker", nullptr);
  QTV_RegisterBuiltInToolClasses();
  EXPECT_NE(QTV_FindToolClass("QTV_Picker"), nullptr);
}

}  // namespace
