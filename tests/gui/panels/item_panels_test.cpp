// The item panels: objects, morph unions and selection unions, chosen by the
// factory; and the tablet, paint-channel and symmetry panels at start.
#include <gtest/gtest.h>

#include <memory>

#include "gui/panels/panel_scene.h"
#include "gui/widgets/widget_test_support.h"
#include "layers/QTV_DisplayGroup.h"
#include "menus/QTV_ItemPanelFactory.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_PropertyPanels.h"
#include "panels/QTV_ToolPanel.h"
#include "selections/QTV_Selection.h"
#include "selections/QTV_SelectionUnion.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using namespace QTV::GUI;

namespace {

// These tests build single item and settings panels inside a bare host frame and judge them by the
// child widgets found in them: labels by their text, spins and check boxes by type, order or
// range. The scene from PanelScene supplies the objects and tools, while the host frame supplies
// only a parent window. Build sizes a panel and fills it for an item, after which the test reads
// its children. Where a test builds panels in a loop, it destroys each one before the next round.
class ItemPanelsTest : public PanelScene {
 protected:
  void SetUp() override {
    PanelScene::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before going on with a half-made scene.
    if (HasFatalFailure()) return;
    host_ = std::make_unique<WidgetFrame>(wxSize(330, 600));
    holder_ = host_->host;
  }
  void TearDown() override {
    // The host goes first and takes any panels left in it along, so they are gone before the scene
    // they were built from is torn down.
    host_.reset();
    PanelScene::TearDown();
  }
  // The size is set before building so that the layout has its 330 pixels of width to work with.
  // The panel belongs to its parent window; the returned pointer is the one passed in and keeps
  // its concrete type for the caller.
  template <class P>
  P* Build(P* panel, QTV_BaseClass* item) {
    panel->SetSize(330, 600);
    panel->BuildForItem(item);
    return panel;
  }

  std::unique_ptr<WidgetFrame> host_;
  // Borrowed from host_, and valid only as long as that frame exists.
  wxPanel* holder_ = nullptr;
};

}  // namespace

TEST_F(ItemPanelsTest, ObjectPanelRangesAndGreyedSymmetryRows) {
  QTV_Object* object = AddSelectedQuad("Quad");
  // The scene reaches from -3.5 to 2.0 on the symmetry axis. The offset range takes the larger
  // distance from zero on both sides, so it is -3.5 to 3.5 and not the scene's own uneven range.
  objects_->sceneMinimum[0] = -3.5f;
  objects_->sceneMaximum[0] = 2.0f;
  object->GetMesh()->GetSymmetryContainer().symmetryAxis = 0;
  for (bool sym : {true, false}) {
    SCOPED_TRACE(sym);
    object->SymmetryEnabled = sym;
    auto* panel = Build(new ObjectPanel(holder_), object);
    const std::string vertices = std::to_string(object->GetMesh()->GetVertexCount()) + " - Vertices";
    EXPECT_NE(FindLabel(panel, vertices), nullptr) << vertices;
    // The spins by their ranges: smoothing 0..180, offset -M..M, precision 3..10.
    FloatSpinCtrl *smoothing = nullptr, *offset = nullptr, *precision = nullptr;
    // Sorts each spin by its minimum: -3.5 is below -3 and marks the offset, exactly 3 marks the
    // precision, and anything else, such as 0, is taken as the smoothing angle. The scene minimum
    // set above must stay below -3 for this to work.
    for (FloatSpinCtrl* spin : FindAll<FloatSpinCtrl>(panel))
      (spin->GetMin() < -3.0f ? offset : spin->GetMin() == 3.0f ? precision : smoothing) = spin;
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(smoothing, nullptr);
    ASSERT_NE(precision, nullptr);
    EXPECT_FLOAT_EQ(offset->GetMin(), -3.5f);
    EXPECT_FLOAT_EQ(offset->GetMax(), 3.5f);
    EXPECT_EQ(offset->GetDigits(), 10);
    EXPECT_FLOAT_EQ(precision->GetMax(), 10.0f);
    EXPECT_FLOAT_EQ(smoothing->GetMax(), 180.0f);
    wxWindow* get = FindLabel(panel, "Get");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->GetSize().x, 30);
    std::vector<ComboBox*> combos = FindAll<ComboBox>(panel);
    ASSERT_EQ(combos.size(), 1u) << "the axis";
    // Without symmetry exactly the axis, offset, Get and precision are greyed.
    struct Row {
      std::string name;
      wxWindow* control;
      bool enabled;
    };
    // Rows that carry sym follow the object's symmetry switch; the smoothing angle and the check
    // boxes added below must stay enabled in both rounds.
    std::vector<Row> rows = {{"Axis", combos[0], sym},          {"Offset", offset, sym},
                             {"Get", get, sym},                 {"Precision", precision, sym},
                             {"Max Smoothing Angle", smoothing, true}};
    std::vector<CheckBox*> boxes = FindAll<CheckBox>(panel);
    EXPECT_EQ(boxes.size(), 4u);
    for (CheckBox* box : boxes) rows.push_back({box->GetLabelWindow()->GetLabel().utf8_string(), box, true});
    for (const Row& row : rows) EXPECT_EQ(row.control->IsEnabled(), row.enabled) << row.name;
    panel->Destroy();
  }
}

TEST_F(ItemPanelsTest, ObjectPanelCountLinesReadTheMeshsCounts) {
  // Two rows of 2606 vertices: 5212 vertices, 2605 quads, no texture vertices.
  MeshData strip;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2606; ++x) strip.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  // The second row starts at index 2606, so the first quad is 0, 1, 2607, 2606. The last x is
  // 2604, whose quad ends the rows at 2605 and 5211, the highest valid index; that makes 2605
  // quads.
  for (int x = 0; x + 1 < 2606; ++x) strip.polygons.push_back({x, x + 1, x + 2607, x + 2606});
  QTV_Object* object = AddSelectedQuad("Strip", strip);
  auto* panel = Build(new ObjectPanel(holder_), object);
  for (const char* line : {"5212 - Vertices", "2605 - Polygons", "0 - UVs"})
    EXPECT_NE(FindLabel(panel, line), nullptr) << line;
  panel->Destroy();
}

TEST_F(ItemPanelsTest, MorphPanelShowsPercentagesAndMarksItsStrength) {
  QTV_MorphUnion morphs;
  morphs.SetName("%s", "Smile");
  morphs.Strength = 0.5f;
  morphs.MinStrength = 0.0f;
  morphs.MaxStrength = 1.0f;
  auto* panel = Build(new MorphPanel(holder_), &morphs);
  // The spins are told apart by order only: strength, then minimum, then maximum. Each shows its
  // stored value times 100, so a strength of 0.5 reads 50.
  std::vector<FloatSpinCtrl*> spins = FindAll<FloatSpinCtrl>(panel);
  ASSERT_EQ(spins.size(), 3u);
  EXPECT_FLOAT_EQ(spins[0]->GetValue(), 50.0f);
  EXPECT_FLOAT_EQ(spins[0]->GetMin(), 0.0f);
  EXPECT_FLOAT_EQ(spins[0]->GetMax(), 100.0f);
  EXPECT_TRUE(spins[0]->GetWindowFlag("MORPH_STRENGTH_SPINNER"));
  // The hint speaks of the field's own range, in percent.
  EXPECT_NE(spins[0]->GetToolTipText().Find("100 applies it in full"), wxNOT_FOUND) << spins[0]->GetToolTipText();
  EXPECT_FALSE(spins[1]->GetWindowFlag("MORPH_STRENGTH_SPINNER"));
  EXPECT_FLOAT_EQ(spins[1]->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(spins[2]->GetValue(), 100.0f);
  // The limit field has a far wider range than the strength, whose own range of 0 to 100 follows
  // the union's minimum and maximum.
  EXPECT_FLOAT_EQ(spins[2]->GetMin(), -1000.0f);
  EXPECT_FLOAT_EQ(spins[2]->GetMax(), 1000.0f);
  EXPECT_EQ(FindLabel(panel, "Read Only"), nullptr) << "no member is read-only";
}

// The members decide: one live read-only morph marks the union; a deleted one does not.
TEST_F(ItemPanelsTest, MorphPanelMarksAUnionWithAReadOnlyMember) {
  struct Case {
    const char* name;
    bool readOnly;
    bool deleted;
    bool marked;
  };
  for (const Case& c : {Case{"editable", false, false, false}, Case{"read-only", true, false, true},
                        Case{"read-only deleted", true, true, false}}) {
    SCOPED_TRACE(c.name);
    auto* editable = new QTV_Morph(0, 0);
    auto* other = new QTV_Morph(0, 0);
    other->SetReadOnly(c.readOnly);
    QTV_MorphUnion morphs;
    morphs.AddMember(editable);
    morphs.AddMember(other);
    morphs.SetName("%s", "Smile");
    // Deleted after joining the union but before the panel is built, so the panel must see that
    // the read-only member is gone.
    if (c.deleted) delete other;
    auto* panel = Build(new MorphPanel(holder_), &morphs);
    wxWindow* line = FindLabel(panel, "Read Only");
    EXPECT_EQ(line != nullptr, c.marked);
    if (line) { EXPECT_EQ(line->GetFont().GetWeight(), wxFONTWEIGHT_BOLD); }
    panel->Destroy();
    // The panel is destroyed before the members it was built from, and the member already deleted
    // above is left out here.
    if (!c.deleted) delete other;
    delete editable;
  }
}

TEST_F(ItemPanelsTest, SelectionTypesAndTheEmptyVariant) {
  QTV_SelectionUnion selection;
  selection.SetName("%s", "Chosen");
  auto* panel = Build(new SelectionPanel(holder_, false), &selection);
  EXPECT_NE(FindLabel(panel, "Type: Vertex"), nullptr) << "a union without live members";
  // The first live member decides; a later member of another type does not.
  struct Case {
    int32_t firstType;
    const char* heading;
  };
  for (const Case& c : {Case{0, "Type: Vertex"}, Case{1, "Type: Polygon"}, Case{2, "Type: Unknown"},
                        Case{7, "Type: Unknown"}, Case{-1, "Type: Unknown"}}) {
    SCOPED_TRACE(c.firstType);
    QTV_Selection first;
    first.SelectionType = c.firstType;
    QTV_Selection second;
    // The second member always has a known type different from the first. With a first type of 7
    // it is a vertex selection, so a panel that skipped the unknown type would wrongly show "Type:
    // Vertex".
    second.SelectionType = c.firstType == 0 ? 1 : 0;
    QTV_SelectionUnion typed;
    typed.AddMember(&first);
    typed.AddMember(&second);
    typed.SetName("%s", "Typed");
    auto* shown = Build(new SelectionPanel(holder_, false), &typed);
    int headings = 0;
    for (const char* heading : {"Type: Vertex", "Type: Polygon", "Type: Unknown"})
      if (FindLabel(shown, heading)) ++headings;
    EXPECT_NE(FindLabel(shown, c.heading), nullptr);
    // Exactly one heading rules out a panel that lists a type for each member.
    EXPECT_EQ(headings, 1);
    shown->Destroy();
  }
  // The same named union as above, but with the constructor's flag set, must give a panel with no
  // visible children.
  auto* empty = Build(new SelectionPanel(holder_, true), &selection);
  empty->Refresh();
  EXPECT_TRUE(ShownChildren(empty).empty());
}

TEST_F(ItemPanelsTest, FactoryChoosesByType) {
  QTV_Object* object = AddSelectedQuad("Quad");
  QTV_MorphUnion morphs;
  QTV_SelectionUnion selection;
  EXPECT_EQ(CreateItemPanel(nullptr, holder_), nullptr);
  // The cast gives null for a missing panel as well as for one of another type, so each of these
  // lines checks both.
  EXPECT_NE(dynamic_cast<ObjectPanel*>(CreateItemPanel(object, holder_)), nullptr);
  EXPECT_NE(dynamic_cast<MorphPanel*>(CreateItemPanel(&morphs, holder_)), nullptr);
  EXPECT_NE(dynamic_cast<SelectionPanel*>(CreateItemPanel(&selection, holder_)), nullptr);
  EXPECT_EQ(CreateItemPanel(tools_->GetCurrentTool(), holder_), nullptr);
  QTV_DisplayGroup group;
  group.SetName("%s", "Hidden Parts");
  EXPECT_EQ(CreateItemPanel(&group, holder_), nullptr) << "a display group leaves the action column empty";
}

TEST_F(ItemPanelsTest, SettingsPanelsAtStart) {
  auto* tablet = Build(new TabletPanel(holder_), nullptr);
  std::vector<CheckBox*> boxes = FindAll<CheckBox>(tablet);
  ASSERT_FALSE(boxes.empty());
  EXPECT_FALSE(boxes[0]->GetValue()) << "Use Auto Pressure is off at start";
  std::vector<FloatSpinCtrl*> spins = FindAll<FloatSpinCtrl>(tablet);
  ASSERT_FALSE(spins.empty());
  EXPECT_FLOAT_EQ(spins[0]->GetValue(), 5.0f) << "the midpoint";

  auto* channels = Build(new PaintChannelsPanel(holder_), nullptr);
  std::vector<int> rows;
  int lastY = -1;
  for (CheckBox* box : FindAll<CheckBox>(channels)) {
    // A change in vertical position starts a new row, and the box is then counted in the last one.
    // Starting from -1 makes the first box open a row, so back() is not called on an empty list.
    // Three boxes at one height followed by two and two give 3, 2, 2.
    if (box->GetPosition().y != lastY) rows.push_back(0), lastY = box->GetPosition().y;
    ++rows.back();
  }
  EXPECT_EQ(rows, (std::vector<int>{3, 2, 2}));
}

TEST_F(ItemPanelsTest, SymmetryPanelIsEmptyWithoutACurrentTool) {
  // Finds a tool by its symmetry flag and not by name, so the first half of the test has a panel
  // with content to compare with.
  QTV_Tool* symmetric = AnyTool([](QTV_Tool* tool) { return (tool->flags & QTV_Tool::kSymmetry) != 0; });
  ASSERT_NE(symmetric, nullptr);
  Use(symmetric);
  auto* panel = Build(new SymmetryPanel(holder_), nullptr);
  EXPECT_NE(FindLabel(panel, "Use Symmetry"), nullptr) << "a current tool's panel";
  tools_->SetCurrentTool(nullptr, nullptr);
  ASSERT_EQ(tools_->GetCurrentTool(), nullptr);
  // A new panel is built because the first one was filled while a tool was current; only the new
  // one's children are checked.
  auto* empty = Build(new SymmetryPanel(holder_), nullptr);
  EXPECT_TRUE(ShownChildren(empty).empty());
}
