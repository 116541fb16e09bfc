#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/QTV_Parameter.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "tools/selections/selection_tools_scene.h"

namespace {

namespace AL = QTV_AffectedList;

class SelectionBrushV4Test : public SelectionToolsTest {
 protected:
  // The press of a stroke with the modifiers remembered as given.
  static void Press(QTV_SelectionBrush_v4& brush, bool shift, bool alt) {
    brush.shiftAtPress = shift;
    brush.altAtPress = alt;
    brush.penPressure = 1.0f;  // as a press leaves it
    brush.BeforeFirstIteration();
  }
  // One iteration on one mesh: the list holds these entries.
  static void Iterate(QTV_SelectionBrush_v4& brush, QTV_Object* object,
                      const std::vector<std::pair<int32_t, float>>& entries) {
    QTV_Mesh* mesh = object->GetMesh();
    AL::Begin(mesh);
    for (const auto& [v, w] : entries) AL::AddVertex(v, w);
    mesh->SetCustomPropertyBool(kBrushV4TouchedProperty, true);
    brush.DeformMesh(mesh);
  }

  static QTV_Parameter* ChoiceRow(QTV_Tool& tool) {
    for (QTV_Parameter* row : tool.GetParameters())
      if (row->kind == QTV_PARAMETER_CHOICE) return row;
    return nullptr;
  }
};

TEST_F(SelectionBrushV4Test, CombineWeightStepsCapsAndFloors) {
  QTV_BasicSelectionBrush_v4 brush;
  struct Case {
    int32_t mode;
    float old, x, s, expected;
  };
  const Case cases[] = {
      {0, 0.0f, 0.5f, 1.0f, 0.15625f},  // k = 0.25
      {1, 0.15625f, 0.5f, 1.0f, 0.3125f},
      {0, 0.9f, 1.0f, 1.0f, 1.0f},  // capped
      {2, 0.4f, 1.0f, 1.0f, 0.0f},  // floored, not -0.6
      {2, 0.0f, 1.0f, 1.0f, 0.0f},
      {1, 0.3f, 0.0f, 1.0f, 0.3f},  // an entry of weight 0 changes nothing
      {2, 0.3f, 0.0f, 1.0f, 0.3f},
  };
  for (const Case& c : cases) {
    brush.SelectionMode = c.mode;
    EXPECT_FLOAT_EQ(brush.CombineWeight(c.old, c.x, c.s), c.expected) << c.old << " " << c.x << " " << c.mode;
  }
  // Two iterations over one vertex add their steps.
  QTV_Object* grid = Grid("G", 3);
  brush.SetStrength(1.0f);
  Press(brush, false, false);
  Iterate(brush, grid, {{4, 0.5f}});
  Iterate(brush, grid, {{4, 0.5f}});
  EXPECT_FLOAT_EQ(Hot(grid).GetVertexSelection(4), 0.3125f);
}

TEST_F(SelectionBrushV4Test, ModifiersChooseTheStrokeMode) {
  QTV_Object* a = Grid("A", 3);
  QTV_Object* b = Grid("B", 3);
  struct Case {
    bool eraser, shift, alt;
    float otherAfter;  // the untouched object's weight after the press
    float paintedAfter;
  };
  const Case cases[] = {
      {false, false, false, 0.0f, 1.0f},  // a plain stroke clears every object first
      {false, true, false, 0.5f, 1.0f},   // Shift adds
      {false, false, true, 0.5f, 0.0f},   // Alt subtracts
      {false, true, true, 0.5f, 1.0f},    // Shift wins
      {true, false, false, 0.5f, 0.0f},   // the Eraser always subtracts and never clears
      {true, true, false, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SetWeights(a, 0.5f);
    SetWeights(b, 0.5f);
    Undo().steps.clear();
    QTV_BasicSelectionBrush_v4 basic;
    QTV_EraserSelectionBrush_v4 eraser;
    QTV_BasicSelectionBrush_v4& brush = c.eraser ? eraser : basic;
    brush.SetStrength(1.0f);
    Press(brush, c.shift, c.alt);
    // One undo step per object, named by the tool, before the stroke's clearing.
    EXPECT_EQ(UndoMessages(), (std::vector<std::string>{brush.GetName(), brush.GetName()}));
    EXPECT_EQ(Hot(b).GetVertexSelection(0), c.otherAfter) << c.eraser << c.shift << c.alt;
    Iterate(brush, a, {{4, 1.0f}});
    EXPECT_EQ(Hot(a).GetVertexSelection(4), c.paintedAfter) << c.eraser << c.shift << c.alt;
  }
}

TEST_F(SelectionBrushV4Test, PolygonModePaintsPolygonsAndTouchupSwitchesToVertices) {
  QTV_Object* grid = Grid("G", 3);
  QTV_Mesh* mesh = grid->GetMesh();
  PolygonMode(true);
  QTV_BasicSelectionBrush_v4 brush;
  brush.SetStrength(1.0f);
  Press(brush, true, false);
  AL::Begin(mesh);
  AL::AddVertex(4, 1.0f);
  AL::AddPolygon(0, 1.0f);
  brush.DeformMesh(mesh);
  EXPECT_EQ(Hot(grid).GetVertexSelection(4), 1.0f);
  EXPECT_EQ(Hot(grid).GetPolygonSelection(0), 1.0f);
  EXPECT_EQ(Hot(grid).GetPolygonSelection(1), 0.0f);
  EXPECT_EQ(QTV_Engine::GetInstance()->selectionMode, 1);

  QTV_TouchupSelectionBrush_v4 touchup;
  Press(touchup, false, false);
  EXPECT_EQ(QTV_Engine::GetInstance()->selectionMode, 0);
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(),
            "This tool can only operate on vertex selections. The selection has automatically been converted.");
}

TEST_F(SelectionBrushV4Test, ReleaseDerivesTheOtherKindAndNotifies) {
  QTV_Object* grid = Grid("G", 3);
  QTV_BasicSelectionBrush_v4 brush;
  brush.SetStrength(1.0f);
  Press(brush, false, false);
  Iterate(brush, grid, {{0, 1.0f}, {1, 1.0f}, {3, 1.0f}, {4, 1.0f}});
  brush.FinishTouchedMeshes();
  EXPECT_EQ(QTV_SelectionBrush_v4::finishedMeshCount, 1);
  // Vertex mode: the polygon whose four corners are selected is selected.
  EXPECT_EQ(Hot(grid).GetPolygonSelection(0), 1.0f);
  EXPECT_EQ(Hot(grid).GetPolygonSelection(3), 0.0f);
  EXPECT_EQ(selections_->GetSelectedVertexCount(), 4);
}

TEST_F(SelectionBrushV4Test, FadeByAngleAppliesOnceToVertexEntries) {
  // The grid faces +z and the view looks along -z: a facing fade gives 0.
  QTV_Object* grid = Grid("G", 3);
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  fade.enabled = true;
  QTV_BasicSelectionBrush_v4 brush;
  brush.SetStrength(1.0f);
  struct Case {
    int32_t method;
    float expected;
  };
  // Outside the Smart method the entry weight already holds the fade (the
  // stroke's vertex factor), so it is not faded again; Smart entries are.
  const Case cases[] = {{QTV_CULL_NONE, 1.0f}, {QTV_CULL_PER_VERTEX, 1.0f}, {QTV_CULL_SMART, 0.0f}};
  for (const Case& c : cases) {
    QTV_CullingManager::Get().SetMethod(c.method);
    SetWeights(grid, 0.0f);
    Press(brush, true, false);
    Iterate(brush, grid, {{4, 1.0f}});
    EXPECT_EQ(Hot(grid).GetVertexSelection(4), c.expected) << c.method;
  }
  fade.enabled = false;
}

TEST_F(SelectionBrushV4Test, SymmetryAppendsReversePartners) {
  QTV_Object* grid = Grid("G", 3);
  QTV_Mesh* mesh = grid->GetMesh();
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  partners.SetSymmetryMode(true, false);
  for (int32_t v = 0; v < 9; ++v) {
    const int32_t mirror = (v / 3) * 3 + (2 - v % 3);
    partners.SetFirstPartnerVertex(v, mirror);  // the reverse direction
    partners.SetPartnerVertex(v, v);            // the current direction
  }
  QTV_BasicSelectionBrush_v4 brush;
  brush.SetStrength(1.0f);
  Press(brush, true, false);
  brush.symmetryActive = true;
  Iterate(brush, grid, {{0, 1.0f}, {4, 1.0f}});
  EXPECT_EQ(Hot(grid).GetVertexSelection(2), 1.0f) << "the partner of 0 in the reverse direction";
  ASSERT_EQ(AL::Vertices().Count(), 3) << "4 lies on the plane and adds no entry";
  // A partner already under the brush keeps its own entry and takes one step.
  SetWeights(grid, 0.0f);
  Iterate(brush, grid, {{3, 0.5f}, {5, 0.5f}});
  brush.symmetryActive = false;
  EXPECT_EQ(AL::Vertices().Count(), 2);
  EXPECT_FLOAT_EQ(Hot(grid).GetVertexSelection(5), 0.15625f);
}

TEST_F(SelectionBrushV4Test, TouchupRulesTable) {
  // 3 × 3 vertices, four quads around vertex 4.
  QTV_Object* grid = Grid("G", 3);
  QTV_TouchupSelectionBrush_v4 touchup;
  touchup.SetStrength(1.0f);
  struct Case {
    int32_t type;
    float centre;  // weight of vertex 4 before
    float others;  // weight of the rest
    float entryWeight;
    float expected;
  };
  const Case cases[] = {
      {eTouchupSoften, 1.0f, 0.0f, 1.0f, 0.25f},  // 4 of 16 corners are the vertex itself
      {eTouchupHarden, 0.5f, 0.0f, 0.5f, 0.25f},  // at the cutoff: toward 0
      {eTouchupHarden, 0.51f, 0.0f, 0.5f, 0.755f},
      {eTouchupGrow, 0.2f, 0.7f, 1.0f, 0.7f},
      {eTouchupShrink, 0.6f, 0.1f, 1.0f, 0.1f},
      {eTouchupNormalize, 0.5f, 0.0f, 1.0f, 1.0f},  // the strongest under the brush blends to 1
      {eTouchupSharp, 0.3f, 0.0f, 1.0f, 0.3f},      // flat: no change
      {eTouchupOpenVertices, 0.3f, 0.0f, 1.0f, 0.3f},  // an inner vertex
      {eTouchupArtifacts, 0.0f, 0.0f, 1.0f, 0.0f},     // no morphs: nothing selected
      {99, 0.4f, 0.0f, 1.0f, 0.4f},
  };
  for (const Case& c : cases) {
    touchup.Type = c.type;
    SetWeights(grid, c.others);
    Hot(grid).SetVertexSelection(4, c.centre);
    Press(touchup, true, false);
    Iterate(touchup, grid, {{4, c.entryWeight}});
    EXPECT_NEAR(Hot(grid).GetVertexSelection(4), c.expected, 1e-6f) << "type " << c.type;
  }
  // Open vertices: the corner lies on an open edge.
  touchup.Type = eTouchupOpenVertices;
  SetWeights(grid, 0.0f);
  Iterate(touchup, grid, {{0, 1.0f}});
  EXPECT_EQ(Hot(grid).GetVertexSelection(0), 1.0f);
  // Random stays within 0..1; Alt subtracts with the brush's combination.
  touchup.Type = eTouchupRandom;
  for (int i = 0; i < 50; ++i) {
    Iterate(touchup, grid, {{4, 1.0f}});
    const float w = Hot(grid).GetVertexSelection(4);
    ASSERT_TRUE(w >= 0.0f && w <= 1.0f) << w;
  }
  touchup.Type = eTouchupGrow;
  SetWeights(grid, 0.4f);
  Press(touchup, false, true);
  Iterate(touchup, grid, {{4, 1.0f}});
  EXPECT_EQ(Hot(grid).GetVertexSelection(4), 0.0f);
}

TEST_F(SelectionBrushV4Test, SharpFollowsTheAngleAtARidge) {
  // Two quads meeting at a right angle along the ridge of vertices 1 and 4:
  // the ridge normal makes 45 degrees with each quad's normal (c = 0.5).
  MeshData data;
  data.positions = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 1, 0}, {0, 1, 1}, {1, 1, 0}};
  data.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}};
  QTV_Object* roof = AddObject("Roof", data);
  roof->GetMesh()->CalculateNormals(false);
  QTV_TouchupSelectionBrush_v4 touchup;
  touchup.SetStrength(1.0f);
  touchup.Type = eTouchupSharp;
  struct Case {
    float cutoff, expected;
  };
  const Case cases[] = {{0.0f, 0.6f}, {0.5f, 0.1f}, {0.25f, 0.1f + 1.0f / 3.0f}};
  for (const Case& c : cases) {
    touchup.LowCutoff = c.cutoff;
    SetWeights(roof, 0.1f);
    Press(touchup, true, false);
    Iterate(touchup, roof, {{1, 1.0f}, {0, 1.0f}});
    EXPECT_NEAR(Hot(roof).GetVertexSelection(1), c.expected, 1e-3f) << c.cutoff;  // normals to 1e-4
  }
}

TEST_F(SelectionBrushV4Test, TouchupPlainStrokesClearOnlyForSurfaceRules) {
  QTV_Object* grid = Grid("G", 3);
  QTV_TouchupSelectionBrush_v4 touchup;
  for (int32_t type = 0; type < eTouchupTypeCount; ++type) {
    touchup.Type = type;
    SetWeights(grid, 0.5f);
    Press(touchup, false, false);
    EXPECT_EQ(Hot(grid).GetVertexSelection(0), type >= eTouchupRandom ? 0.0f : 0.5f) << type;
  }
}

TEST_F(SelectionBrushV4Test, TouchupTypeListAndCutoffRow) {
  QTV_TouchupSelectionBrush_v4 touchup;
  touchup.AddToolParameters();
  QTV_Parameter* list = ChoiceRow(touchup);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetChoiceCount(), 12);
  const char* labels[] = {"Soften", "Harden",  "Grow",   "Shrink",  "Normalize", "Random", "Open Vertices",
                          "Open Texture Seams", "Sharp", "Concave", "Convex", "Artifacts"};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(ListText(list, QTV_CHOICE_LABEL, i), labels[i]);
  EXPECT_EQ(ListText(list, QTV_CHOICE_LABEL, 12), "ERROR");
  EXPECT_EQ(ListText(list, QTV_CHOICE_LABEL, -1), "ERROR");
  EXPECT_EQ(ListText(list, QTV_CHOICE_DESCRIPTION, 12), "");
  EXPECT_EQ(ListText(list, QTV_CHOICE_DESCRIPTION, 4), "Normalize");
  EXPECT_EQ(ListText(list, 7, 0), "(declined)");

  // The Direction row is enabled, its Depth option is not.
  touchup.AddDirectionParameter();
  QTV_Parameter* direction = nullptr;
  for (QTV_Parameter* row : touchup.GetParameters())
    if (row->kind == QTV_PARAMETER_CHECKBOX_GROUP) direction = row;
  ASSERT_NE(direction, nullptr);
  ASSERT_EQ(direction->children.size(), 3u);
  EXPECT_TRUE(direction->enabled);
  EXPECT_FALSE(direction->children[2]->enabled);

  QTV_Parameter* cutoff = touchup.FindParameterByValue(&touchup.LowCutoff);
  ASSERT_NE(cutoff, nullptr);
  EXPECT_EQ(cutoff->maximum, 0.99f);
  for (int32_t type = 0; type < 12; ++type) {
    ASSERT_TRUE(list->SetChoiceIndex(type));
    EXPECT_EQ(touchup.Type, type);
    EXPECT_EQ(touchup.IsParameterDisabled(cutoff), !(type == 1 || type == 8 || type == 11)) << type;
  }
  EXPECT_TRUE(QTV_IsEventPending(3005));
}

TEST_F(SelectionBrushV4Test, ArtifactsNormalsLastOneStroke) {
  QTV_Object* grid = Grid("G", 3);
  QTV_TouchupSelectionBrush_v4 touchup;
  touchup.Type = eTouchupArtifacts;
  Press(touchup, true, false);
  Iterate(touchup, grid, {{4, 1.0f}});
  int32_t count = 0;
  EXPECT_NE(grid->GetMesh()->GetCustomPropertyFloatArray(kArtifactsVertexNormalsProperty, &count), nullptr);
  EXPECT_EQ(count, 27);
  touchup.AfterMouseUp();
  EXPECT_EQ(grid->GetMesh()->GetCustomPropertyFloatArray(kArtifactsVertexNormalsProperty, &count), nullptr);
  EXPECT_EQ(grid->GetMesh()->GetCustomPropertyFloatArray(kArtifactsPolygonNormalsProperty, &count), nullptr);
}

}  // namespace
