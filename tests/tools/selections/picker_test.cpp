/*
 * Presses the picker on a preset mesh and polygon and checks how far the selection spreads from
 * there. The picker's Type sets the reach: the object, a material, a map, a group or a connected
 * element. A plain pick replaces the old selection, while Alt unpicks a target that already counts
 * as selected. Weights, undo steps and log messages are read back, with polygon weights checked in
 * polygon mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "selections/QTV_Picker.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "tools/selections/selection_tools_scene.h"

namespace {

class PickerTest : public SelectionToolsTest {
 protected:
  // Presets what the viewport reports as hit, then sends a press alone, without a release. The
  // preset stays in place for later presses, so a test for a miss has to clear pickedMesh itself.
  bool Click(QTV_Picker& picker, QTV_Object* object, int32_t polygon) {
    Viewports().pickedMesh = object->GetMesh();
    Viewports().pickedPolygon = polygon;
    return picker.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f);
  }
};

TEST_F(PickerTest, ElementPickSelectsOnlyTheConnectedCube) {
  QTV_Object* cubes = Cubes("Cubes");
  // The object holds two separate cubes, vertices 0 to 7 and 8 to 15. Starting at 0.4 shows that
  // the pick also clears the cube it did not hit.
  SetWeights(cubes, 0.4f);
  QTV_Picker picker;
  picker.Type = ePickElement;
  ASSERT_TRUE(Click(picker, cubes, 0));
  const std::vector<float> w = Weights(cubes);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(w[v], v < 8 ? 1.0f : 0.0f) << v;
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Picked an element in the object \"Cubes\"");
  EXPECT_EQ(UndoMessages(), std::vector<std::string>{"Pick element"});

  // Alt on the fully selected element unpicks it (threshold 0.9999).
  Keys(false, true);
  ASSERT_TRUE(Click(picker, cubes, 0));
  for (int v = 0; v < 8; ++v) EXPECT_EQ(Hot(cubes).GetVertexSelection(v), 0.0f);
  EXPECT_EQ(log_.messages.back(), "Unpicked an element in the object \"Cubes\"");
  // A weight exactly at the threshold still counts as full, so this Alt click unpicks; otherwise
  // it would pick again and leave vertex 3 at 1.
  Hot(cubes).SetVertexSelection(0, 0.9999f);
  for (int v = 1; v < 8; ++v) Hot(cubes).SetVertexSelection(v, 1.0f);
  ASSERT_TRUE(Click(picker, cubes, 0));
  EXPECT_EQ(Hot(cubes).GetVertexSelection(3), 0.0f);
}

TEST_F(PickerTest, MirroredPicksRecordNoSecondStepAndDoNotClear) {
  QTV_Object* a = Cubes("A");
  QTV_Object* b = Cubes("B");
  // Two mirror axes make four picks. If the repeats recorded undo as well, the two objects would
  // give eight steps instead of two.
  Mirrors().mirrorX = Mirrors().mirrorY = true;
  QTV_Picker picker;
  picker.Type = ePickElement;
  ASSERT_TRUE(Click(picker, a, 0));
  // One step per object for the first pick only; the three repeats picked again.
  EXPECT_EQ(UndoMessages(), (std::vector<std::string>{"Pick element", "Pick element"}));
  EXPECT_EQ(Hot(a).GetVertexSelection(0), 1.0f);
  EXPECT_EQ(Hot(b).GetVertexSelection(0), 0.0f);
  EXPECT_FALSE(QTV_IsMirroredRepeat());
}

TEST_F(PickerTest, NothingHitChangesNothing) {
  QTV_Object* cubes = Cubes("Cubes");
  SetWeights(cubes, 0.4f);
  QTV_Picker picker;
  Viewports().pickedMesh = nullptr;
  // A miss still accepts the press, but leaves weights and undo alone.
  ASSERT_TRUE(picker.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  // Every corner hidden: not pickable.
  for (int v = 0; v < 8; ++v) cubes->GetMesh()->GetFlagsContainer().SetVertexFlag(v, eVertexFlag_Hidden);
  ASSERT_TRUE(Click(picker, cubes, 0));
  EXPECT_TRUE(Undo().steps.empty());
  // Vertex 9 is in the other, visible cube. Its unchanged 0.4 shows that the clearing waits until
  // the hit is known to be pickable.
  EXPECT_EQ(Hot(cubes).GetVertexSelection(9), 0.4f);
}

TEST_F(PickerTest, ObjectPickReplacesAndAltUnpicks) {
  QTV_Object* a = Cubes("A");
  QTV_Object* b = Cubes("B");
  SetWeights(b, 0.5f);
  QTV_Picker picker;
  picker.SetStrength(0.8f);
  ASSERT_TRUE(Click(picker, a, 0));
  // Vertex 12 is in the cube that was not clicked: an object pick takes in unconnected parts too,
  // and writes the strength, not 1.
  EXPECT_FLOAT_EQ(Hot(a).GetVertexSelection(12), 0.8f);
  EXPECT_EQ(Hot(b).GetVertexSelection(0), 0.0f);
  EXPECT_EQ(manager_->GetCurrentObjectID(), a->GetID());
  EXPECT_EQ(log_.messages.back(), "Picked the object \"A\"");

  // Polygon mode: an Alt unpick (Expose In Manager off) lowers the polygons too.
  PolygonMode(true);
  for (int p = 0; p < 12; ++p) Hot(a).SetPolygonSelection(p, 0.8f);
  Keys(false, true);
  // The weights stand at 0.8, below full, and the Alt click still unpicks the object.
  ASSERT_TRUE(Click(picker, a, 0));
  EXPECT_EQ(Hot(a).GetVertexSelection(12), 0.0f);
  EXPECT_EQ(Hot(a).GetPolygonSelection(7), 0.0f);
  EXPECT_EQ(log_.messages.back(), "Unpicked the object \"A\"");
}

TEST_F(PickerTest, MaterialUnpickNeedsEveryCornerFull) {
  QTV_Object* cubes = Cubes("Cubes");
  QTV_Mesh* mesh = cubes->GetMesh();
  auto* skin = new QTV_Material();
  skin->SetName("Skin");
  auto* cloth = new QTV_Material();
  cloth->SetName("Cloth");
  const int32_t skinIndex = mesh->GetMaterialContainer().AppendMaterial(skin);
  const int32_t clothIndex = mesh->GetMaterialContainer().AppendMaterial(cloth);
  for (int p = 0; p < 12; ++p) mesh->SetPolygonMaterial(p, p < 6 ? skinIndex : clothIndex);
  QTV_Picker picker;
  picker.Type = ePickMaterial;
  ASSERT_TRUE(Click(picker, cubes, 7));
  EXPECT_EQ(Hot(cubes).GetVertexSelection(0), 0.0f);
  EXPECT_EQ(Hot(cubes).GetVertexSelection(8), 1.0f);
  EXPECT_EQ(log_.messages.back(), "Picked the material \"Cloth\" in the object \"Cubes\"");

  Keys(false, true);
  // The limit is stricter here than for elements: 0.99999 would pass the element threshold of
  // 0.9999, but for a material it leads to another pick, which fills the vertex to 1.
  Hot(cubes).SetVertexSelection(9, 0.99999f);  // below 0.999999: picked again
  ASSERT_TRUE(Click(picker, cubes, 7));
  EXPECT_EQ(Hot(cubes).GetVertexSelection(9), 1.0f);
  ASSERT_TRUE(Click(picker, cubes, 7));  // all full now: unpicked
  EXPECT_EQ(Hot(cubes).GetVertexSelection(9), 0.0f);
  EXPECT_EQ(log_.messages.back(), "Unpicked the material \"Cloth\" in the object \"Cubes\"");

  // Polygon mode writes the polygon weights.
  Keys(false, false);
  PolygonMode(true);
  // Polygon 1 has the first material, which covers polygons 0 to 5, so 3 is selected and 8 is not.
  ASSERT_TRUE(Click(picker, cubes, 1));
  EXPECT_EQ(Hot(cubes).GetPolygonSelection(3), 1.0f);
  EXPECT_EQ(Hot(cubes).GetPolygonSelection(8), 0.0f);

  // A map pick on a material without a bound map only warns.
  picker.Type = ePickMap;
  // Emptied so that the check below sees only steps made by the map pick.
  Undo().steps.clear();
  ASSERT_TRUE(Click(picker, cubes, 1));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "No map was found here");
  EXPECT_TRUE(Undo().steps.empty());
}

TEST_F(PickerTest, GroupPickSelectsMirrorPartners) {
  // A strip of three quads; quad 0 is in group "Left", the rest in "Rest";
  // the symmetry maps the strip's columns 0..3 onto 3..0.
  MeshData data;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column)
      data.positions.push_back({static_cast<float>(column), static_cast<float>(row), 0.0f});
  data.polygons = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}};
  QTV_Object* object = AddObject("Strip", data);
  QTV_Mesh* mesh = object->GetMesh();
  auto* left = new QTV_Group2();
  left->SetName("Left");
  auto* rest = new QTV_Group2();
  rest->SetName("Rest");
  mesh->GetGroupContainer().GetGroupList().AddMember(left);
  mesh->GetGroupContainer().GetGroupList().AddMember(rest);
  // Counts back from the end, so the index holds even if the container already had groups before
  // these two.
  const int32_t leftIndex = mesh->GetGroupContainer().GetGroupCount() - 2;
  ASSERT_EQ(mesh->GetGroupContainer().GetGroup(leftIndex), left);
  for (int p = 0; p < 3; ++p) mesh->SetPolygonGroup(p, p == 0 ? leftIndex : leftIndex + 1);
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  partners.SetSymmetryMode(true, false);
  for (int v = 0; v < 8; ++v) {
    // Mirrors the column within its row of four: vertex 5 is row 1, column 1, and gives 4 + 3 - 1
    // = 6, which is row 1, column 2. The other direction maps each vertex to itself.
    partners.SetFirstPartnerVertex(v, (v / 4) * 4 + 3 - v % 4);
    partners.SetPartnerVertex(v, v);
  }
  for (int p = 0; p < 3; ++p) {
    partners.SetPartnerPolygon(p, 2 - p);
    partners.SetReversePartnerPolygon(p, p);
  }
  QTV_Picker picker;
  picker.Type = ePickGroup;
  // Quad 0 covers vertices 0, 1, 4 and 5. Their partners 3, 2, 7 and 6 complete the strip, so
  // without symmetry half the weights would stay 0.
  ASSERT_TRUE(Click(picker, object, 0));
  const std::vector<float> expected = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Weights(object), expected) << "columns 0, 1 and their partners 3, 2";
  EXPECT_EQ(log_.messages.back(), "Picked the group \"Left\" in the object \"Strip\"");
  EXPECT_EQ(UndoMessages(), std::vector<std::string>{"Pick group(s)"});
}

TEST_F(PickerTest, ExposeInManagerTogglesTheObjectWithAlt) {
  QTV_Object* a = Cubes("A");
  QTV_Picker picker;
  picker.ExposeInManager = true;
  Keys(false, true);
  ASSERT_TRUE(Click(picker, a, 0));  // not highlighted: a pick that highlights
  EXPECT_TRUE(a->IsHighlighted());
  EXPECT_TRUE(a->GetCustomPropertyBool("manager/ensureVisible"));
  EXPECT_EQ(Hot(a).GetVertexSelection(0), 1.0f);
  // With ExposeInManager on, Alt goes by the object's highlight, so the same click picks first and
  // unpicks the second time.
  ASSERT_TRUE(Click(picker, a, 0));  // highlighted: an unpick
  EXPECT_EQ(Hot(a).GetVertexSelection(0), 0.0f);
  EXPECT_FALSE(a->IsHighlighted());
}

TEST_F(PickerTest, TypeListAndExposeRow) {
  QTV_Picker picker;
  picker.AddToolParameters();
  QTV_Parameter* list = picker.GetParameters()[0];
  ASSERT_EQ(list->kind, QTV_PARAMETER_CHOICE);
  EXPECT_EQ(list->GetChoiceCount(), 6);
  const char* labels[] = {"Object", "Material", "Map", "Group", "Element", "UV Element"};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(ListText(list, QTV_CHOICE_LABEL, i), labels[i]);
  EXPECT_EQ(ListText(list, QTV_CHOICE_DESCRIPTION, 5), "UV Element");
  EXPECT_EQ(ListText(list, QTV_CHOICE_LABEL, 6), "Error");
  EXPECT_EQ(ListText(list, QTV_CHOICE_DESCRIPTION, 6), "");
  QTV_Parameter* expose = picker.FindParameterByValue(&picker.ExposeInManager);
  ASSERT_NE(expose, nullptr);
  // Walks through every type: the row stays usable for the first four and is disabled for Element
  // and UV Element.
  for (int32_t type = 0; type < 6; ++type) {
    ASSERT_TRUE(list->SetChoiceIndex(type));
    EXPECT_EQ(picker.IsParameterDisabled(expose), type >= ePickElement) << type;
  }
  EXPECT_TRUE(QTV_IsEventPending(3005));
}

TEST_F(PickerTest, UVElementStopsAtTextureSeams) {
  // Two quads sharing an edge, with separate texture vertices on each side.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  // The shared edge, positions 1 and 4, has texture vertices 1 and 2 in the first quad but 4 and 7
  // in the second, so the quads join in space and not in the texture.
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}};
  data.polygonUVs = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  QTV_Object* object = AddObject("Seams", data);
  QTV_Picker picker;
  picker.Type = ePickUVElement;
  // Polygon weights are needed to tell the quads apart, because vertices 1 and 4 belong to both.
  PolygonMode(true);
  ASSERT_TRUE(Click(picker, object, 0));
  EXPECT_EQ(Hot(object).GetPolygonSelection(0), 1.0f);
  EXPECT_EQ(Hot(object).GetPolygonSelection(1), 0.0f);
  // An element pick crosses the seam.
  picker.Type = ePickElement;
  ASSERT_TRUE(Click(picker, object, 0));
  EXPECT_EQ(Hot(object).GetPolygonSelection(1), 1.0f);
}

}  // namespace
