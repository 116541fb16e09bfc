// Painting in the assembled program: the Paint Brush from the palette draws
// a stroke (an injected pointer path) over a textured quad; the map changes
// under the stroke only and one undo step gives the bytes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "managers/QTV_CullingManager.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "nodes/QTV_UndoNode.h"
#include "platform/QTV_Tablet.h"
#include "platform/QTV_TabletScript.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "programs/viewport_program.h"
#include "brushes/QTV_PaintBrush_Base.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kSide = 64;

// A flat quad in the view plane, -1..1 in x and -0.2..0.2 in y (inside the
// wide, low view), with UVs over the whole map.
MeshData TexturedQuad() {
  MeshData data;
  data.positions = {{-1, -0.2f, 0}, {1, -0.2f, 0}, {1, 0.2f, 0}, {-1, 0.2f, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}

class PaintProgram : public ViewportProgram {
 protected:
  void SetUp() override {
    ViewportProgram::SetUp();
    if (HasFatalFailure()) return;
    maps_ = QTV_GetMapManager();
    ASSERT_NE(maps_, nullptr);
  }
  void TearDown() override {
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    AssembledProgram::TearDown();
  }
  // A wide, low view keeps the stroke stencil small; it shows the Color channel.
  QTV_Viewport* FrontView() {
    QTV_Viewport* v = FrontViewOnCanvas(400, 100);
    v->SetDisplayMode(3);
    v->MaterialChannelName = "Color";
    viewports_->OnViewportChanged(v);
    return v;
  }
  QTV_MaterialMapSource* AddTexturedQuad(const MeshData& shape = TexturedQuad()) {
    QTV_Object* object = AddSelectedQuad("quad", shape);
    object->GetMesh()->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
    object->GetMesh()->CalculateNormals(false);
    object->GetMesh()->GetOctreeContainer().BuildOctree();
    QTV_MaterialMapSource* source = maps_->CreateMapSource();
    source->SetDimensions(kSide, kSide, 3);
    source->SetName("%s", "quad");
    for (int32_t i = 0; i < kSide * kSide * 3; ++i) source->GetPixels()[i] = static_cast<uint8_t>(60 + i % 5);
    auto* material = new QTV_Material();
    material->SetName("%s", "skin");
    QTV_Mesh* mesh = object->GetMesh();
    const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p)->material = index;
    maps_->AssignMapToMaterialChannel(mesh, source, material, "Color");
    return source;
  }
  static std::vector<uint8_t> Bytes(QTV_ImageMap* map) {
    return std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + map->GetByteCount());
  }

  QTV_MapManager* maps_ = nullptr;
};

// The pointer path the canvas would hand over, over the quad's left end (the
// quad spans -0.5..0.5 of the view).
void StrokeOverTheLeftEnd(QTV_Tool* brush, QTV_Viewport* v) {
  brush->BeforeMouseDown();
  ASSERT_TRUE(brush->OnMouse(v, 0, 0, -0.7f, 0.0f));
  for (float x : {-0.65f, -0.6f, -0.55f}) ASSERT_TRUE(brush->OnMotion(v, x, 0.0f));
  ASSERT_TRUE(brush->OnMouse(v, 0, 1, -0.55f, 0.0f));
}

// Some texels changed, none in the map's right half.
void ExpectChangedOnlyOnTheLeft(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  int32_t changed = 0, rightHalfChanged = 0;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      if (std::memcmp(&after[(y * kSide + x) * 3], &before[(y * kSide + x) * 3], 3) != 0) {
        ++changed;
        if (x >= kSide / 2) ++rightHalfChanged;
      }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(rightHalfChanged, 0);
}

TEST_F(PaintProgram, PaintBrushStrokeChangesTheMapUnderItAndOneUndoRestoresIt) {
  QTV_MaterialMapSource* map = AddTexturedQuad();
  const std::vector<uint8_t> before = Bytes(map);
  QTV_Tool* brush = Tool("Paint Brush");
  ASSERT_NE(brush, nullptr);
  Use(brush);
  brush->SetSize(0.5f);
  for (int i = 0; i < 4; ++i) engine_->primaryPaintColour[i] = i == 1 || i == 3 ? 1.0f : 0.0f;
  QTV_Viewport* v = FrontView();
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);

  ASSERT_NO_FATAL_FAILURE(StrokeOverTheLeftEnd(brush, v));
  const std::vector<uint8_t> after = Bytes(map);
  ExpectChangedOnlyOnTheLeft(before, after);
  ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 1);
  QTV_Undo_Node* node = undo_->GetLastUndoNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, 1003);
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

TEST_F(PaintProgram, PressOutsideTheTextureDisplayModeWarnsOnceAndPaintsNothing) {
  QTV_MaterialMapSource* map = AddTexturedQuad();
  const std::vector<uint8_t> before = Bytes(map);
  QTV_Tool* brush = Tool("Paint Brush");
  ASSERT_NE(brush, nullptr);
  Use(brush);
  brush->SetSize(0.5f);
  QTV_Viewport* v = FrontView();
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  const std::string text = QTV_UITextTable::GetText(1075);
  auto warnings = [&] {
    return std::count(log_.warnings.begin(), log_.warnings.end(), text) +
           std::count(log_.repeats.begin(), log_.repeats.end(), text);
  };
  // The viewport keeps its channel name in every display mode.
  for (const int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    v->SetDisplayMode(mode);
    viewports_->OnViewportChanged(v);
    ASSERT_STREQ(viewports_->GetViewportChannelName(v), "Color");
    const auto warned = warnings();
    brush->BeforeMouseDown();
    EXPECT_FALSE(brush->OnMouse(v, 0, 0, -0.7f, 0.0f));
    brush->OnMotion(v, -0.6f, 0.0f);
    EXPECT_FALSE(brush->OnMouse(v, 0, 1, -0.55f, 0.0f));
    EXPECT_EQ(warnings(), warned + 1);
    EXPECT_EQ(Bytes(map), before);
    EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore);
  }
  v = FrontView();
  ASSERT_NO_FATAL_FAILURE(StrokeOverTheLeftEnd(brush, v));
  ExpectChangedOnlyOnTheLeft(before, Bytes(map));
}

TEST_F(PaintProgram, BlurStrokeRepaintsTheMapFromTheBlurredViewUnderItOnly) {
  QTV_MaterialMapSource* map = AddTexturedQuad();
  // Vertical stripes four texels wide: the blurred view differs from the map.
  for (int32_t i = 0; i < kSide * kSide; ++i)
    for (int c = 0; c < 3; ++c) map->GetPixels()[i * 3 + c] = ((i % kSide) / 4) % 2 ? 220 : 20;
  map->OnWholeMapChanged();
  const std::vector<uint8_t> before = Bytes(map);
  QTV_Tool* brush = Tool("Retouch Brush");
  ASSERT_NE(brush, nullptr);
  Use(brush);
  auto* retouch = dynamic_cast<QTV_PaintBrush_Base*>(brush);
  ASSERT_NE(retouch, nullptr);
  retouch->SetBlendMode(2);
  brush->SetSize(0.5f);
  brush->SetStrength(1.0f);
  QTV_Viewport* v = FrontView();
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);

  ASSERT_NO_FATAL_FAILURE(StrokeOverTheLeftEnd(brush, v));
  const std::vector<uint8_t> after = Bytes(map);
  ExpectChangedOnlyOnTheLeft(before, after);
  // Blurred, not painted over: the stripes move toward each other and no
  // texel leaves their range.
  int32_t brightLowered = 0, outside = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] < 20 || after[i] > 220) ++outside;
    if (before[i] == 220 && after[i] < 220) ++brightLowered;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(brightLowered, 0);
  ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 1);
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

// A pen held so lightly that every point of the stroke lies below the
// strength floor (pressure about 0.004 with pressure to strength on): the
// stroke ends as a stroke does, yet no texel changes and no step is recorded.
TEST_F(PaintProgram, StrokeBelowTheStrengthFloorPaintsNothingAndRecordsNoStep) {
  QTV_MaterialMapSource* map = AddTexturedQuad();
  const std::vector<uint8_t> before = Bytes(map);
  QTV_Tool* brush = Tool("Paint Brush");
  ASSERT_NE(brush, nullptr);
  Use(brush);
  brush->SetSize(0.2f);
  brush->SetStrength(1.0f);
  QTV_Viewport* v = FrontView();

  QTV_TabletScript pen;
  pen.defaultContext.lcOptions = 0x4;
  pen.defaultContext.lcBtnDnMask = 0x1F;
  pen.defaultContext.lcBtnUpMask = 0x3;
  pen.defaultContext.lcInExtX = 30000;
  pen.device = 3;
  QTV_ResetTablet();
  QTV_SetTabletBackend(&pen);
  int window = 0;
  ASSERT_TRUE(QTV_StartTablet(&window));
  auto touch = [&] {
    pen.QueuePacket(14);
    QTV_TabletWindowProc(nullptr, QTV_TabletMessage::MouseMove, 0, 0);
  };
  touch();
  const float pressure = QTV_GetTabletPressure();
  EXPECT_GT(pressure, 0.0f);
  EXPECT_LT(pressure, 0.005f);
  engine_->pressureVariesStrength = 1;
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  PumpEvents({});

  brush->BeforeMouseDown();
  touch();
  ASSERT_TRUE(brush->OnMouse(v, 0, 0, -0.7f, 0.0f));
  for (float x : {-0.68f, -0.66f}) {
    touch();
    ASSERT_TRUE(brush->OnMotion(v, x, 0.0f));
  }
  touch();
  ASSERT_TRUE(brush->OnMouse(v, 0, 1, -0.66f, 0.0f));
  engine_->pressureVariesStrength = 0;
  QTV_ResetTablet();
  QTV_SetTabletBackend(nullptr);

  EXPECT_EQ(Bytes(map), before);
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore);
  // The stroke still ends: the map thumbnails are asked to refresh.
  EXPECT_EQ(PumpEvents({3014}), std::vector<int32_t>{3014});
}

// A hard stroke (Hardness above 0.995) released while the per-pixel culling
// stencils are still being made tests each fan triangle's facing: one turned
// 89.5 degrees from the view paints nothing, nor do the triangles after it
// in its polygon; a softer stroke paints them, and a quad facing the view is
// painted at any hardness.
TEST_F(PaintProgram, HardStrokeWhileStencilsArePendingSkipsPolygonsFromATriangleFacingAway) {
  // The quad's first fan triangle (0, 1, 2) rises from the view plane to
  // 89.5 degrees, the second (0, 2, 3) faces the view.
  MeshData bent = TexturedQuad();
  bent.positions = {{-1, -0.2f, 0}, {1, -0.2f, 0}, {1, -0.196f, 0.458f}, {-1, 0.2f, 0}};
  struct Case {
    const char* what;
    bool bentQuad;
    float hardness;
    bool paints;
  };
  const Case cases[] = {{"flat quad, hard", false, 0.996f, true},
                        {"bent quad, hard", true, 0.996f, false},
                        {"bent quad, softer", true, 0.99f, true}};
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_MaterialMapSource* map = AddTexturedQuad(c.bentQuad ? bent : TexturedQuad());
    const std::vector<uint8_t> before = Bytes(map);
    QTV_Tool* brush = Tool("Paint Brush");
    ASSERT_NE(brush, nullptr);
    Use(brush);
    brush->SetSize(0.5f);
    brush->SetStrength(1.0f);
    brush->SetHardness(c.hardness);
    for (int i = 0; i < 4; ++i) engine_->primaryPaintColour[i] = i == 1 || i == 3 ? 1.0f : 0.0f;
    QTV_Viewport* v = FrontView();
    culling.SetMethod(QTV_CULL_PER_PIXEL);
    ASSERT_EQ(culling.GetEffectiveMethod(), QTV_CULL_PER_PIXEL);

    brush->BeforeMouseDown();
    ASSERT_TRUE(brush->OnMouse(v, 0, 0, -0.7f, 0.0f));
    for (float x : {-0.65f, -0.6f, -0.55f}) ASSERT_TRUE(brush->OnMotion(v, x, 0.0f));
    // The map's stencil listed and then made stale, as a turn of the view
    // leaves it.
    maps_->MarkMapsForPainting(v);
    culling.StartCullingIfNeeded(true);
    culling.Reset();
    ASSERT_TRUE(culling.IsPerPixelStencilPending());
    ASSERT_TRUE(brush->OnMouse(v, 0, 1, -0.55f, 0.0f));
    if (c.paints)
      EXPECT_NE(Bytes(map), before);
    else
      EXPECT_EQ(Bytes(map), before);
    culling.SetMethod(QTV_CULL_SMART);
    objects_->RemoveAllObjects();
  }
}

}  // namespace
