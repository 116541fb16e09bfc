// Painting a finished stroke into the maps: the overlay decides which texels
// change, each object gets one paint undo step that undoes to the exact
// bytes, polygons are cut into fans, flagged polygons and unpaintable maps
// are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "formats/QTV_ObjReader.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "model/maps/map_manager_scene.h"
#include "paint/touchup/overlay_paint_scene.h"
#include "nodes/QTV_UndoNode.h"
#include "qtv_test_data.h"
#include "paint/QTV_UndoNodePaint.h"
#include "rasterizer/QTV_RasterizeOptions.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"
#include "tiles/QTV_BrushTileManager.h"
#include "texts/QTV_UITextTable.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_MousePointWorkhorse.h"
#include <thread>
#include "threads/QTV_ThreadCruncher.h"
#include "touchup/QTV_TouchupBrush.h"
#include "symmetry/QTV_VertexWeightManager.h"
#include "culling/QTV_CornerFacingWeight.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"

namespace {

constexpr int32_t kSide = kOverlaySide;

// The flat view over the viewport's own pixels: 64 x 8, y down.
class PixelViewportManager : public FlatViewportManager {
 public:
  bool ScreenToNormalized(QTV_Viewport*, int32_t x, int32_t y, float* nx, float* ny) override {
    *nx = static_cast<float>(x) / 32.0f - 1.0f;
    *ny = 1.0f - static_cast<float>(y) / 4.0f;
    return true;
  }
};

// The scripted paint tools with a mirroring switch.
class StrokeTools : public ScriptedPaintTools {
 public:
  bool IsMirrorHorizontal() override { return mirrorHorizontal; }
  bool mirrorHorizontal = false;
};

// Counts the triangles handed to the effect routine.
class CountingBrush : public QTV_TouchupBrush {
 public:
  bool RasterizeTriangle(void* options) override {
    ++triangles;
    return QTV_TouchupBrush::RasterizeTriangle(options);
  }
  std::atomic<int32_t> triangles{0};
};

// A mesh spanning the view (-1..1) whose UVs span the map (0..1): overlay
// pixel (x, y) lies over texel (x, y). Polygons given by their corners on a
// regular outline.
MeshData ViewSquare() {
  MeshData data;
  data.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}
// n x n quads over the view (-1..1), their UVs over the map (0..1).
MeshData ViewGrid(int n) {
  MeshData data;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n), v = static_cast<float>(j) / static_cast<float>(n);
      data.positions.push_back({2.0f * u - 1.0f, 2.0f * v - 1.0f, 0});
      data.uvs.push_back({u, v});
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int c = j * (n + 1) + i;
      data.polygons.push_back({c, c + 1, c + n + 2, c + n + 1});
      data.polygonUVs.push_back({c, c + 1, c + n + 2, c + n + 1});
    }
  return data;
}
// A polygon of n corners on a circle, UVs and positions alike.
MeshData Fan(int n) {
  MeshData data;
  std::vector<int> corners;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    data.positions.push_back({0.9f * std::cos(a), 0.9f * std::sin(a), 0});
    data.uvs.push_back({0.5f + 0.45f * std::cos(a), 0.5f + 0.45f * std::sin(a)});
    corners.push_back(i);
  }
  data.polygons = {corners};
  data.polygonUVs = {corners};
  return data;
}

class TouchupApplyPaintTest : public OverlayPaintScene<StrokeTools, PixelViewportManager> {
 protected:
  void SetUp() override {
    OverlayPaintScene::SetUp();
    if (HasFatalFailure()) return;
    undo_ = dynamic_cast<QTV_UndoManager*>(engine_->managers->undoManager);
    ASSERT_NE(undo_, nullptr);
    for (int i = 0; i < 4; ++i) engine_->primaryPaintColour[i] = i == 0 || i == 3 ? 1.0f : 0.0f;
  }

  QTV_MaterialMapSource* AddPaintedObject(const char* name, const MeshData& data, int32_t side = kSide) {
    QTV_Object* object = AddObject(name, data);
    QTV_MaterialMapSource* source = maps_->CreateMapSource();
    source->SetDimensions(side, side, 3);
    source->SetName("%s", name);
    uint8_t* p = source->GetPixels();
    for (int32_t i = 0; i < side * side * 3; ++i) p[i] = static_cast<uint8_t>(40 + (i % 7));
    auto* material = new QTV_Material();
    material->SetName("Skin");
    QTV_Mesh* mesh = object->GetMesh();
    const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p2 = 0; p2 < mesh->GetPolygonCount(); ++p2) mesh->GetPolygon(p2)->material = index;
    maps_->AssignMapToMaterialChannel(mesh, source, material, "Color");
    objects_.push_back(object);
    return source;
  }
  static std::vector<uint8_t> Bytes(QTV_ImageMap* map) {
    return std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + map->GetByteCount());
  }

  QTV_UndoManager* undo_ = nullptr;
  std::vector<QTV_Object*> objects_;
};

TEST_F(TouchupApplyPaintTest, StrokePaintsUnderTheOverlayAndUndoesExactly) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  QTV_TouchupBrush brush;
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));

  const std::vector<uint8_t> after = Bytes(map);
  int32_t changed = 0;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const uint8_t* p = &after[(y * kSide + x) * 3];
      const bool differs = p[0] != before[(y * kSide + x) * 3] || p[1] != before[(y * kSide + x) * 3 + 1];
      if (differs) {
        ++changed;
        EXPECT_TRUE(x >= 6 && x <= 25) << x << "," << y;  // inside the overlay, with its bilinear edge
      }
      if (x >= 10 && x <= 21 && y >= 2 && y <= kSide - 3) {
        EXPECT_EQ(p[0], 255) << x << "," << y;
        EXPECT_EQ(p[1], 0) << x << "," << y;
      }
    }
  EXPECT_GT(changed, 0);

  // One paint step for the object; undo gives the bytes back.
  ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 1);
  QTV_Undo_Node* node = undo_->GetLastUndoNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, 1003);
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

// The stroke's pre-stroke copies (the map manager's work buffers) take the
// painted pixels: the next stroke finds them ready and equal to the map,
// instead of copying the whole map again; each step still undoes exactly.
TEST_F(TouchupApplyPaintTest, StrokesKeepTheWorkBuffersCurrentAndEachUndoesExactly) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  QTV_ImageMap& mask = map->GetMask();
  mask.SetDimensions(kSide, kSide, 1);
  for (int32_t i = 0; i < kSide * kSide; ++i) mask.GetPixels()[i] = static_cast<uint8_t>(100 + i % 13);
  const std::vector<uint8_t> before = Bytes(map), maskBefore = Bytes(&mask);

  std::vector<std::vector<uint8_t>> afterStroke;
  for (const int32_t firstColumn : {8, 30}) {
    uint8_t* overlay = shapes_->StrokeOverlay.GetPixels();
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) overlay[y * kSide + x] = (x >= firstColumn && x < firstColumn + 16) ? 255 : 0;
    engine_->primaryPaintColour[1] = firstColumn == 8 ? 0.0f : 1.0f;
    ++engine_->repaintCounter;  // a step of its own
    QTV_TouchupBrush brush;
    ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
    afterStroke.push_back(Bytes(map));
    ASSERT_NE(afterStroke.back(), firstColumn == 8 ? before : afterStroke.front());
    QTV_ImageMap* image = maps_->GetMapBuffer(map, true);
    QTV_ImageMap* maskCopy = maps_->GetMapBuffer(&mask, true);
    ASSERT_NE(image, nullptr) << "stroke at column " << firstColumn;
    ASSERT_NE(maskCopy, nullptr) << "stroke at column " << firstColumn;
    EXPECT_EQ(Bytes(image), afterStroke.back());
    EXPECT_EQ(Bytes(maskCopy), Bytes(&mask));
  }
  undo_->Undo();
  EXPECT_EQ(Bytes(map), afterStroke.front());
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
  EXPECT_EQ(Bytes(&mask), maskBefore);
}

// A stroke whose painted area makes several overlapping blocks: each block
// holds the pre-stroke pixels, except where a block before it reaches, which
// holds the stroke's (the copies took those first); undo and redo are exact.
// Every polygon the stroke visits marks its UV box, so the grid lacks its
// last 6 x 6 quads: the marked cells (the map's 4 x 4, a corner cell short)
// are no rectangle, whatever order the painting threads mark them in.
TEST_F(TouchupApplyPaintTest, OverlappingUndoBlocksHoldThePixelsInRecordingOrder) {
  MeshData grid = ViewGrid(16);
  for (int32_t q = 16 * 16 - 1; q >= 0; --q)
    if (q % 16 >= 10 && q / 16 >= 10) {
      grid.polygons.erase(grid.polygons.begin() + q);
      grid.polygonUVs.erase(grid.polygonUVs.begin() + q);
    }
  QTV_MaterialMapSource* map = AddPaintedObject("A", grid);
  QTV_ImageMap& mask = map->GetMask();
  mask.SetDimensions(kSide, kSide, 1);
  for (int32_t i = 0; i < kSide * kSide; ++i) mask.GetPixels()[i] = static_cast<uint8_t>(60 + i % 11);
  // An L of the overlay: the painted cells are no rectangle.
  uint8_t* overlay = shapes_->StrokeOverlay.GetPixels();
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) overlay[y * kSide + x] = (x < 20 || y < 20) ? 255 : 0;
  const std::vector<uint8_t> before = Bytes(map), maskBefore = Bytes(&mask);
  QTV_TouchupBrush brush;
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  const std::vector<uint8_t> after = Bytes(map), maskAfter = Bytes(&mask);
  ASSERT_NE(after, before);
  // The work buffers took the new pixels of every block, overlapping ones too.
  QTV_ImageMap* image = maps_->GetMapBuffer(map, true);
  QTV_ImageMap* maskCopy = maps_->GetMapBuffer(&mask, true);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(maskCopy, nullptr);
  EXPECT_EQ(Bytes(image), after);
  EXPECT_EQ(Bytes(maskCopy), maskAfter);

  QTV_Undo_Node_Paint* data = undo_->GetLastPaintUndoData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->maps.size(), 1u);
  QTV_Undo_Node_Paint_Map* recorded = data->maps[0];
  std::vector<QTV_Undo_Node_Paint_SparceBlock*> blocks(recorded->blocks.begin(), recorded->blocks.end());
  ASSERT_GE(blocks.size(), 2u);
  bool overlapSeen = false;
  for (size_t k = 0; k < blocks.size(); ++k) {
    QTV_Undo_Node_Paint_SparceBlock& block = *blocks[k];
    const uint8_t* colour = block.colourImage.GetPixels();
    const uint8_t* alpha = block.maskImage.GetPixels();
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(alpha, nullptr);
    for (int32_t y = block.y; y < block.y + block.height; ++y)
      for (int32_t x = block.x; x < block.x + block.width; ++x) {
        bool earlier = false;
        for (size_t m = 0; m < k && !earlier; ++m)
          earlier = x >= blocks[m]->x && x < blocks[m]->x + blocks[m]->width && y >= blocks[m]->y &&
                    y < blocks[m]->y + blocks[m]->height;
        overlapSeen |= earlier;
        const std::vector<uint8_t>& image = earlier ? after : before;
        const std::vector<uint8_t>& maskImage = earlier ? maskAfter : maskBefore;
        const int64_t at = int64_t{y - block.y} * block.width + (x - block.x);
        const int64_t texel = int64_t{y} * kSide + x;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(colour[at * 3 + c], image[texel * 3 + c]) << "block " << k << " at " << x << ", " << y;
        ASSERT_EQ(alpha[at], maskImage[texel]) << "block " << k << " at " << x << ", " << y;
      }
  }
  EXPECT_TRUE(overlapSeen);
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
  EXPECT_EQ(Bytes(&mask), maskBefore);
  undo_->Redo();
  EXPECT_EQ(Bytes(map), after);
  EXPECT_EQ(Bytes(&mask), maskAfter);
}

// A real mesh's UV layout laid flat over the view: every texture vertex a
// vertex at its UV (overlay pixels over texels as for the other scenes), the
// polygons the mesh's own.
MeshData FlatUVLayout(const char* file) {
  QTV_Mesh mesh;
  MeshData data;
  if (!LoadObjFile(QTV_TestDataFile(file).c_str(), &mesh, false)) {
    ADD_FAILURE() << "cannot load " << file;
    return data;
  }
  const float* uv = mesh.GetTextureVertices().GetData();
  for (int32_t t = 0; t < mesh.GetTextureVertexCount(); ++t) {
    data.positions.push_back({2.0f * uv[2 * t] - 1.0f, 2.0f * uv[2 * t + 1] - 1.0f, 0.0f});
    data.uvs.push_back({uv[2 * t], uv[2 * t + 1]});
  }
  for (int32_t p = 0; p < mesh.GetPolygonCount(); ++p) {
    std::vector<int> corners;
    for (int32_t c = 0; c < mesh.GetPolygonCornerCount(p); ++c) corners.push_back(mesh.GetPolygonCornerTextureVertex(p, c));
    data.polygons.push_back(corners);
    data.polygonUVs.push_back(corners);
  }
  return data;
}

// The cells a stroke marks are the areas its undo step restores: on a real
// mesh's layout and maps whose touched cells end between texels (cells of
// 39 texels, 4 a side for the smallest), every texel the stroke
// changed lies in one of the step's blocks, and undo gives the map back.
class TouchupStrokeUndoAreaTest : public TouchupApplyPaintTest, public testing::WithParamInterface<int32_t> {};

TEST_P(TouchupStrokeUndoAreaTest, EveryChangedTexelIsInTheUndoBlocks) {
  const int32_t side = GetParam();
  const MeshData layout = FlatUVLayout("models/spot/spot_quadrangulated.obj");
  ASSERT_GT(layout.polygons.size(), 1000u);
  QTV_MaterialMapSource* map = AddPaintedObject("Spot", layout, side);
  // A block of the overlay whose edges cross many polygons.
  uint8_t* overlay = shapes_->StrokeOverlay.GetPixels();
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) overlay[y * kSide + x] = (x >= 13 && x < 41 && y >= 7 && y < 50) ? 255 : 0;
  const std::vector<uint8_t> before = Bytes(map);
  QTV_TouchupBrush brush;
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  const std::vector<uint8_t> after = Bytes(map);
  ASSERT_NE(after, before);

  QTV_Undo_Node_Paint* data = undo_->GetLastPaintUndoData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->maps.size(), 1u);
  const auto& blocks = data->maps[0]->blocks;
  ASSERT_FALSE(blocks.empty());
  int64_t changed = 0, outside = 0;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const size_t at = (static_cast<size_t>(y) * side + x) * 3;
      if (std::equal(&after[at], &after[at] + 3, &before[at])) continue;
      ++changed;
      const bool covered = std::any_of(blocks.begin(), blocks.end(), [x, y](const QTV_Undo_Node_Paint_SparceBlock* b) {
        return x >= b->x && x < b->x + b->width && y >= b->y && y < b->y + b->height;
      });
      if (!covered && ++outside <= 5) ADD_FAILURE() << "texel " << x << ", " << y << " changed outside the undo blocks";
    }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(outside, 0);
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

INSTANTIATE_TEST_SUITE_P(MapSides, TouchupStrokeUndoAreaTest, testing::Values(100, 390, 1000, 2048),
                         [](const testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

TEST_F(TouchupApplyPaintTest, OneStepPerObjectAndASharedMapRedrawsEveryViewport) {
  AddPaintedObject("A", ViewSquare());
  AddPaintedObject("B", ViewSquare());
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  QTV_TouchupBrush brush;
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 2);
  // Two maps, each bound once: no full redraw.
  EXPECT_EQ(std::count(viewports_.invalidations.begin(), viewports_.invalidations.end(), 2), 0);

  // A third object bound to A's map: the stroke redraws every viewport.
  QTV_Object* c = AddObject("C", ViewSquare());
  QTV_Mesh* mesh = c->GetMesh();
  auto* material = new QTV_Material();
  material->SetName("Skin");
  const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
  mesh->GetPolygon(0)->material = index;
  QTV_MaterialMapSource* shared =
      objects_[0]->GetMesh()->GetMaterialContainer().GetMapList()[0]->ResolveMapSource();
  maps_->AssignMapToMaterialChannel(mesh, shared, material, "Color");
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  EXPECT_EQ(std::count(viewports_.invalidations.begin(), viewports_.invalidations.end(), 2), 1);
}

TEST_F(TouchupApplyPaintTest, PolygonsAreCutIntoFans) {
  struct Case {
    int corners, triangles;
  } cases[] = {{3, 1}, {4, 2}, {5, 3}};
  for (const Case& c : cases) {
    manager_->RemoveAllObjects();
    objects_.clear();
    AddPaintedObject("F", Fan(c.corners));
    CountingBrush brush;
    brush.PaintStrokeIntoObjects(TestViewport(0));
    EXPECT_EQ(brush.triangles.load(), c.triangles) << c.corners;
  }
}

// A welded mesh paints where its corners' representatives lie: the same
// bytes as a mesh whose corners name those vertices, and not where the
// merged vertices themselves lie.
TEST_F(TouchupApplyPaintTest, WeldedCornersPaintAtTheirRepresentatives) {
  const MeshData plain = ViewGrid(4);
  // The same grid with a second, shifted set of vertices that the corners
  // name; each is merged into its unshifted twin.
  MeshData twins = plain;
  const int32_t n = static_cast<int32_t>(plain.positions.size());
  for (const auto& position : plain.positions) twins.positions.push_back({position[0] + 0.5f, position[1], position[2]});
  for (auto& polygon : twins.polygons)
    for (int& corner : polygon) corner += n;

  auto paint = [&](const MeshData& data, bool weld) {
    manager_->RemoveAllObjects();
    objects_.clear();
    QTV_MaterialMapSource* map = AddPaintedObject("W", data);
    QTV_Mesh* mesh = objects_.back()->GetMesh();
    if (weld) {
      for (int32_t v = 0; v < n; ++v) mesh->SetWeldRepresentative(v + n, v);
      mesh->SetWelded(true);
      EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 0), 0);
    }
    QTV_TouchupBrush brush;
    EXPECT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
    return Bytes(map);
  };
  const std::vector<uint8_t> reference = paint(plain, false);
  EXPECT_EQ(paint(twins, true), reference);
  EXPECT_NE(paint(twins, false), reference);  // the shifted vertices paint elsewhere
}

TEST_F(TouchupApplyPaintTest, FlaggedPolygonsAndUnpaintableMapsAreLeftAlone) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  QTV_MeshFlagsContainer& flags = objects_[0]->GetMesh()->GetFlagsContainer();
  const std::vector<uint8_t> before = Bytes(map);
  // Flags 1 and 4 keep the polygon out of the stroke's list; 8 and 512 out of the painting.
  for (uint32_t flag : {1u, 4u, 512u}) {
    flags.SetPolygonFlag(0, flag);
    CountingBrush brush;
    brush.PaintStrokeIntoObjects(TestViewport(0));
    EXPECT_EQ(brush.triangles.load(), 0) << flag;
    EXPECT_EQ(Bytes(map), before) << flag;
    flags.ClearPolygonFlag(0, flag);
  }
  map->SetCustomPropertyBool("utility/cannotBePaintedDueToExcessiveUVOverlapping", true);
  CountingBrush brush;
  brush.PaintStrokeIntoObjects(TestViewport(0));
  EXPECT_EQ(brush.triangles.load(), 0);
  EXPECT_EQ(Bytes(map), before);
}

TEST_F(TouchupApplyPaintTest, ModesWithoutARoutinePaintNothing) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  QTV_TouchupBrush brush;
  for (int32_t mode : {1, 17, 43}) {
    brush.blendMode = mode;
    brush.PaintStrokeIntoObjects(TestViewport(0));
    EXPECT_EQ(Bytes(map), before) << mode;
  }
}

TEST_F(TouchupApplyPaintTest, PicturePassWithoutAPictureWarnsAndLeavesTheStepComplete) {
  struct PictureBrush : QTV_TouchupBrush {
    bool NeedsBrushImagePass() override { return true; }
  };
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  PictureBrush brush;
  EXPECT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  std::vector<std::string> warnings = log_.warnings;
  warnings.insert(warnings.end(), log_.repeats.begin(), log_.repeats.end());
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "GetCurrentColorizeTextureBrushImage() returned NULL in ApplyPaint()");
  EXPECT_NE(Bytes(map), before);  // the first pass painted
  ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 1);
  QTV_Undo_Node* node = undo_->GetLastUndoNode();
  ASSERT_NE(node, nullptr);
  // The node's lock was given back: the compaction worker may take it.
  ASSERT_TRUE(node->TryLock());
  node->Unlock();
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

// ---- The stroke ----

class TouchupStrokeTest : public TouchupApplyPaintTest {
 protected:
  void SetUp() override {
    TouchupApplyPaintTest::SetUp();
    if (HasFatalFailure()) return;
    // A wide, low view keeps the stroke stencil small.
    viewports_.info.width = 64;
    viewports_.info.height = 8;
    viewports_.info.aspect = 0.125f;
    shapes_->ShapeImage.SetDimensions(16, 16, 1);
    std::fill(shapes_->ShapeImage.GetPixels(), shapes_->ShapeImage.GetPixels() + 256, uint8_t{255});
    shapes_->InvalidateOverlay();
    QTV_GetTouchupStrokeFlags().effectivePointCount = 0;
  }
  void TearDown() override {
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    TouchupApplyPaintTest::TearDown();
  }
  // Press, motion along the points, release.
  bool Stroke(QTV_TouchupBrush& brush, const std::vector<std::pair<float, float>>& path) {
    QTV_ToolManagerInterface::Get().SetCurrentTool(nullptr, &brush);
    brush.BeforeMouseDown();
    if (!brush.OnMouse(TestViewport(0), 0, 0, path.front().first, path.front().second)) return false;
    for (const auto& p : path) brush.OnMotion(TestViewport(0), p.first, p.second);
    return brush.OnMouse(TestViewport(0), 0, 1, path.back().first, path.back().second);
  }
  std::vector<std::string> AllWarnings() {
    std::vector<std::string> all = log_.warnings;
    all.insert(all.end(), log_.repeats.begin(), log_.repeats.end());
    return all;
  }
};

TEST_F(TouchupStrokeTest, DrawnStrokePaintsUnderItsPathWithOneUndoStep) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  const int32_t nodesBefore = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  QTV_TouchupBrush brush;
  brush.SetSize(0.25f);
  ASSERT_TRUE(Stroke(brush, {{-0.8f, 0.0f}, {-0.7f, 0.0f}, {-0.6f, 0.0f}}));
  EXPECT_GT(QTV_GetTouchupStrokeFlags().effectivePointCount.load(), 0);

  const std::vector<uint8_t> after = Bytes(map);
  int32_t changed = 0;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      if (std::memcmp(&after[(y * kSide + x) * 3], &before[(y * kSide + x) * 3], 3) != 0) {
        ++changed;
        // Stroke x from -0.8 to -0.6 with extent 0.25: u within 0.025..0.325.
        EXPECT_LE(x, 22) << x << "," << y;
      }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodesBefore + 1);
  EXPECT_TRUE(brush.GetStrokePoints().empty());
  undo_->Undo();
  EXPECT_EQ(Bytes(map), before);
}

TEST_F(TouchupStrokeTest, SampledPointerPositionsExtendTheStrokePath) {
  AddPaintedObject("A", ViewSquare());
  QTV_TouchupBrush brush;
  brush.SetSize(0.25f);
  QTV_ToolManagerInterface::Get().SetCurrentTool(nullptr, &brush);
  QTV_SetCanvasPointerPosition(8, 4);
  brush.BeforeMouseDown();
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, -0.75f, 0.0f));
  const size_t pressPoints = brush.GetStrokePoints().size();
  QTV_MousePointWorkhorse& sampler = QTV_MousePointWorkhorse::Get();
  ASSERT_TRUE(sampler.IsRunning());
  for (int32_t x : {10, 12, 14}) {
    QTV_SetCanvasPointerPosition(x, 4);
    const int64_t target = sampler.GetSampleCount() + 2;
    while (sampler.GetSampleCount() < target) std::this_thread::yield();
  }
  ASSERT_TRUE(brush.OnMotion(TestViewport(0), -0.55f, 0.0f));
  // The press's own motion took the first sample (8); the three sampled
  // positions after it (10, 12, 14) joined the path, in order.
  ASSERT_EQ(brush.GetStrokePoints().size(), pressPoints + 3);
  EXPECT_FLOAT_EQ(brush.GetStrokePoints()[pressPoints]->x, 10.0f / 32.0f - 1.0f);
  EXPECT_FLOAT_EQ(brush.GetStrokePoints()[pressPoints + 2]->x, 14.0f / 32.0f - 1.0f);
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 1, -0.55f, 0.0f));
  EXPECT_FALSE(sampler.IsRunning());  // the release stopped it
}

TEST_F(TouchupStrokeTest, ClickedPointsPaintOnEnterAndClearOnEscape) {
  // A brush that builds its stroke from clicked points.
  struct ClickBrush : QTV_TouchupBrush {
    bool CollectsClickedPoints() override { return true; }
  };
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  ClickBrush brush;
  brush.SetSize(0.25f);
  QTV_ToolManagerInterface::Get().SetCurrentTool(nullptr, &brush);
  // Enter with no point paints nothing.
  brush.OnKeyPressed(13);
  EXPECT_EQ(Bytes(map), before);

  brush.BeforeMouseDown();
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, -0.7f, 0.0f));
  EXPECT_EQ(brush.ClickedPointsMode, 1);
  EXPECT_FALSE(brush.UsesMousePointWorker);
  std::vector<std::string> messages = log_.messages;
  messages.insert(messages.end(), log_.repeats.begin(), log_.repeats.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), QTV_UITextTable::GetText(1155)), messages.end());
  // A release does not finish the stroke; a further click only adds a point.
  EXPECT_TRUE(brush.OnMouse(TestViewport(0), 0, 1, -0.7f, 0.0f));
  const size_t points = brush.GetStrokePoints().size();
  EXPECT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, -0.6f, 0.0f));
  EXPECT_EQ(brush.GetStrokePoints().size(), points + 1);
  EXPECT_EQ(Bytes(map), before);
  // Escape clears the points; Enter then paints nothing.
  brush.OnKeyPressed(27);
  EXPECT_TRUE(brush.GetStrokePoints().empty());
  brush.OnKeyPressed(13);
  EXPECT_EQ(Bytes(map), before);
  TOverlay_Workhorse::Get().FinishAndWait();

  // A new stroke of clicks: Enter paints it.
  brush.BeforeMouseDown();
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, -0.7f, 0.0f));
  EXPECT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, -0.6f, 0.0f));
  brush.OnKeyPressed(13);
  EXPECT_NE(Bytes(map), before);
  EXPECT_TRUE(brush.GetStrokePoints().empty());
}

TEST_F(TouchupStrokeTest, HorizontalMirroringMakesTheBoundsSymmetric) {
  AddPaintedObject("A", ViewSquare());
  auto* tools = dynamic_cast<StrokeTools*>(&QTV_ToolManagerInterface::Get());
  ASSERT_NE(tools, nullptr);
  tools->mirrorHorizontal = true;
  QTV_TouchupBrush brush;
  brush.SetSize(0.1f);
  ASSERT_TRUE(Stroke(brush, {{0.2f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.0f}}));
  // The bounds of the stamped points (up to 0.6) grown by the extent, made
  // symmetric about the mirror axis.
  EXPECT_FLOAT_EQ(brush.affectedRect[0], -brush.affectedRect[2]);
  EXPECT_GT(brush.affectedRect[2], 0.6f);
  EXPECT_LE(brush.affectedRect[2], 0.6f + 0.1f + 1e-5f);
}

TEST_F(TouchupStrokeTest, MirroredStrokePaintsBothSidesAndLeavesNothingForTheNext) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  auto* tools = dynamic_cast<StrokeTools*>(&QTV_ToolManagerInterface::Get());
  ASSERT_NE(tools, nullptr);
  QTV_TouchupBrush brush;
  brush.SetSize(0.1f);
  // Changed texel columns of the map (64 across the view's -1..1).
  auto changedColumns = [&] {
    const std::vector<uint8_t> after = Bytes(map);
    std::vector<int32_t> columns;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        if (std::memcmp(&after[(y * kSide + x) * 3], &before[(y * kSide + x) * 3], 3) != 0) columns.push_back(x);
    return columns;
  };
  // View x 0.2..0.6 and the extent 0.1: columns 35..54, mirrored 9..28.
  for (const bool mirrored : {true, false}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "plain");
    tools->mirrorHorizontal = mirrored;
    ASSERT_TRUE(Stroke(brush, {{0.2f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.0f}}));
    const std::vector<int32_t> columns = changedColumns();
    ASSERT_FALSE(columns.empty());
    const auto [low, high] = std::minmax_element(columns.begin(), columns.end());
    EXPECT_GE(*high, 50);
    EXPECT_LE(*high, 56);
    if (mirrored) {
      EXPECT_GE(*low, 7);
      EXPECT_LE(*low, 13);
    } else {
      // The mirrored half of the last stroke's overlay is gone.
      EXPECT_GE(*low, 32);
    }
    undo_->Undo();
    ASSERT_EQ(Bytes(map), before);
  }
}

TEST_F(TouchupStrokeTest, PressChecksRefuseTheStroke) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  QTV_TouchupBrush brush;
  brush.SetSize(0.25f);
  // A viewport that shows no texture channel.
  viewports_.shownChannel = nullptr;
  EXPECT_FALSE(Stroke(brush, {{-0.5f, 0.0f}, {-0.4f, 0.0f}}));
  ASSERT_FALSE(AllWarnings().empty());
  EXPECT_EQ(AllWarnings().back(), QTV_UITextTable::GetText(1075));
  viewports_.shownChannel = "Color";
  // No painting channel: event 3001 and text 464.
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  std::vector<bool> channels;
  for (int c = 0; c <= static_cast<int>(QTV_PaintChannel::Specular); ++c) {
    channels.push_back(tools.IsPaintChannelOn(static_cast<QTV_PaintChannel>(c)));
    tools.SetPaintChannel(static_cast<QTV_PaintChannel>(c), false);
  }
  EXPECT_FALSE(Stroke(brush, {{-0.5f, 0.0f}, {-0.4f, 0.0f}}));
  EXPECT_EQ(AllWarnings().back(), QTV_UITextTable::GetText(464));
  const std::vector<int32_t> posted = PumpEvents({3001});
  EXPECT_FALSE(posted.empty());
  for (int c = 0; c < static_cast<int>(channels.size()); ++c)
    tools.SetPaintChannel(static_cast<QTV_PaintChannel>(c), channels[c]);
  // A locked current image layer.
  QTV_LayerGroup* group = maps_->GetImageLayerGroup();
  ASSERT_NE(group, nullptr);
  auto* layer = new QTV_MapLayer();
  layer->SetName("%s", "Base");
  layer->State = 1;
  group->AddMember(layer);
  EXPECT_FALSE(Stroke(brush, {{-0.5f, 0.0f}, {-0.4f, 0.0f}}));
  EXPECT_EQ(AllWarnings().back(), "The image map layer 'Base' is locked");
  EXPECT_EQ(Bytes(map), before);
}

}  // namespace

namespace {

TEST_F(TouchupStrokeTest, PressOutsideTheTextureDisplayModeWarnsOnceAndPaintsNothing) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  QTV_TouchupBrush brush;
  brush.SetSize(0.25f);
  const std::string text = QTV_UITextTable::GetText(1075);
  auto count = [&] {
    const std::vector<std::string> all = AllWarnings();
    return std::count(all.begin(), all.end(), text);
  };
  // The channel name stays set in every mode, as the program's viewports keep it.
  for (const int32_t mode : {0, 1, 2, 4}) {
    SCOPED_TRACE(mode);
    viewports_.displayMode = mode;
    const auto warned = count();
    EXPECT_FALSE(Stroke(brush, {{-0.5f, 0.0f}, {-0.4f, 0.0f}}));
    EXPECT_EQ(count(), warned + 1);
    EXPECT_EQ(Bytes(map), before);
  }
  viewports_.displayMode = 3;
  EXPECT_TRUE(Stroke(brush, {{-0.5f, 0.0f}, {-0.4f, 0.0f}}));
  EXPECT_NE(Bytes(map), before);
}

// Symmetry on for the scene (the press asks without a mesh).
class SceneSymmetry : public QTV_SymmetryManagerInterface {
 public:
  bool IsSymmetryActiveFor(QTV_Mesh* mesh) override { return mesh == nullptr; }
};

class TouchupSymmetricStrokeTest : public TouchupStrokeTest {
 protected:
  SceneSymmetry symmetry_;
  EngineManager<QTV_SymmetryManagerInterface, &QTV_Managers::symmetryManager> symmetrySlot_{QTV_Managers::eSymmetry,
                                                                                   &symmetry_};
};

TEST_F(TouchupSymmetricStrokeTest, MirroredPressWithSymmetryWarnsAndStillPaints) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewSquare());
  const std::vector<uint8_t> before = Bytes(map);
  auto* tools = dynamic_cast<StrokeTools*>(&QTV_ToolManagerInterface::Get());
  ASSERT_NE(tools, nullptr);
  QTV_TouchupBrush brush;
  brush.SetSize(0.1f);
  brush.SetFlag(QTV_Tool::kSymmetry, true);
  const std::string text = QTV_UITextTable::GetText(284);
  struct Case {
    bool mirrored;
    bool warned;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.mirrored ? "mirrored" : "plain");
    tools->mirrorHorizontal = c.mirrored;
    log_.warnings.clear();
    log_.repeats.clear();
    ASSERT_TRUE(Stroke(brush, {{0.2f, 0.0f}, {0.4f, 0.0f}}));
    const std::vector<std::string> all = AllWarnings();
    EXPECT_EQ(std::count(all.begin(), all.end(), text) > 0, c.warned);
    EXPECT_NE(Bytes(map), before);
    undo_->Undo();
    ASSERT_EQ(Bytes(map), before);
  }
}

// The real weight manager, masking by selection weights that differ per vertex.
class TouchupCornerWeightTest : public TouchupApplyPaintTest {
 protected:
  QTV_VertexWeightManager weights_;
  EngineManager<QTV_VertexWeightManagerInterface, &QTV_Managers::vertexWeightManager> weightSlot_{
      QTV_Managers::eVertexWeight, &weights_};
};

TEST_F(TouchupCornerWeightTest, PreparedWeightsAreTheManagersAnswers) {
  QTV_Object* object = AddObject("A", Fan(7));
  QTV_Mesh* mesh = object->GetMesh();
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    mesh->GetHotSelectionContainer().SetVertexSelection(v, 0.125f * static_cast<float>(v));
  weights_.SetUseWeightMap(true);
  QTV_AffectedList::Begin(mesh);
  weights_.PrepareForMesh(mesh);
  QTV_AffectedList::AddPolygon(0, 1.0f);
  QTV_TouchupBrush brush;
  brush.PrepareCornerWeights(mesh);
  std::vector<float> prepared;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
    float factor = -1.0f;
    ASSERT_TRUE(brush.GetPreparedCornerWeight(mesh, v, factor)) << v;
    EXPECT_EQ(factor, weights_.GetVertexFactor(mesh, v)) << v;
    prepared.push_back(factor);
  }
  std::sort(prepared.begin(), prepared.end());
  EXPECT_GT(std::unique(prepared.begin(), prepared.end()) - prepared.begin(), 2);
  // Another mesh, a vertex outside the mesh and a released table are asked of the manager.
  float factor = 0.0f;
  EXPECT_FALSE(brush.GetPreparedCornerWeight(nullptr, 0, factor));
  EXPECT_FALSE(brush.GetPreparedCornerWeight(mesh, mesh->GetVertexCount(), factor));
  brush.ReleaseCornerWeights();
  EXPECT_FALSE(brush.GetPreparedCornerWeight(mesh, 0, factor));
}

// Weights prepared again in the manager's same pass are its cached answers
// (a selection changed since shows only after the weights are invalidated);
// in a new pass they are asked for again.
TEST_F(TouchupCornerWeightTest, PreparedWeightsFollowTheManagersPass) {
  QTV_Object* object = AddObject("A", Fan(7));
  QTV_Mesh* mesh = object->GetMesh();
  const int32_t n = mesh->GetVertexCount();
  for (int32_t v = 0; v < n; ++v) mesh->GetHotSelectionContainer().SetVertexSelection(v, 0.125f * static_cast<float>(v));
  weights_.SetUseWeightMap(true);
  QTV_AffectedList::Begin(mesh);
  QTV_AffectedList::AddPolygon(0, 1.0f);
  QTV_TouchupBrush brush;
  auto prepare = [&] {
    weights_.PrepareForMesh(mesh);
    brush.PrepareCornerWeights(mesh);
    std::vector<float> prepared(static_cast<size_t>(n), -1.0f);
    for (int32_t v = 0; v < n; ++v) {
      EXPECT_TRUE(brush.GetPreparedCornerWeight(mesh, v, prepared[v])) << v;
      EXPECT_EQ(prepared[v], weights_.GetVertexFactor(mesh, v)) << v;
    }
    return prepared;
  };
  const std::vector<float> first = prepare();
  for (int32_t v = 0; v < n; ++v)
    mesh->GetHotSelectionContainer().SetVertexSelection(v, 1.0f - 0.125f * static_cast<float>(v));
  EXPECT_EQ(prepare(), first) << "same pass";
  weights_.InvalidateAll();
  const std::vector<float> renewed = prepare();
  EXPECT_NE(renewed, first) << "new pass";
  EXPECT_EQ(renewed[0], 1.0f);
}

TEST_F(TouchupCornerWeightTest, BatchedFactorsEqualSingleAnswersAndCacheAlike) {
  QTV_Object* object = AddObject("A", Fan(9));
  QTV_Mesh* mesh = object->GetMesh();
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    mesh->GetHotSelectionContainer().SetVertexSelection(v, 0.1f * static_cast<float>(v % 5));
  weights_.SetUseWeightMap(true);
  weights_.PrepareForMesh(mesh);
  // Some vertices cached first one at a time; duplicates and vertices
  // outside the mesh in the batch.
  const float early = weights_.GetVertexFactor(mesh, 2);
  const std::vector<int32_t> asked = {0, 2, 2, 8, -1, 5, mesh->GetVertexCount(), 0, 3};
  std::vector<float> batch(asked.size(), -1.0f);
  weights_.GetVertexFactors(mesh, asked.data(), static_cast<int32_t>(asked.size()), batch.data());
  EXPECT_EQ(batch[1], early);
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(batch[i], weights_.GetVertexFactor(mesh, asked[i])) << i;
  // Factors computed by the batch are cached: a changed selection does not
  // change them until the record is invalidated.
  mesh->GetHotSelectionContainer().SetVertexSelection(8, 0.9f);
  EXPECT_EQ(weights_.GetVertexFactor(mesh, 8), batch[3]);
  // A batch of factors all cached already answers them as they were.
  std::vector<float> again(asked.size(), -1.0f);
  weights_.GetVertexFactors(mesh, asked.data(), static_cast<int32_t>(asked.size()), again.data());
  EXPECT_EQ(again, batch);
}

}  // namespace

namespace {

TEST_F(TouchupApplyPaintTest, CornerFacingWeightWithoutAMatchingCornerIsOne) {
  // Triangle 0 stands edge-on to the view (its corners fade out fully);
  // triangle 1 faces the viewer. Vertices 3..5 are no corner of triangle 0.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {0, 1}};
  data.polygons = {{0, 1, 2}, {3, 4, 5}};
  data.polygonUVs = {{0, 1, 2}, {0, 1, 2}};
  QTV_Object* object = AddObject("A", data);
  QTV_Mesh* mesh = object->GetMesh();
  mesh->CalculateNormals(false);
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  culling.SetMethod(QTV_CULL_PER_PIXEL);
  ASSERT_EQ(culling.GetEffectiveMethod(), QTV_CULL_PER_PIXEL);
  EXPECT_LT(QTV_GetCornerFacingWeight(mesh, 0, 0), 1.0f);
  for (const int32_t vertex : {3, 4, 5}) EXPECT_EQ(QTV_GetCornerFacingWeight(mesh, 0, vertex), 1.0f) << vertex;
}

}  // namespace

// The painting's passes run on the pool however its chunks fall to the
// threads (each slot's worker, or the caller when a worker is late): a stroke
// over a grid of polygons sharing edge texels paints the same bytes on one
// slot and on eight, and each undoes exactly.
TEST_F(TouchupStrokeTest, StrokeOnOneSlotAndOnEightPaintsTheSameBytes) {
  QTV_MaterialMapSource* map = AddPaintedObject("A", ViewGrid(48));
  const std::vector<uint8_t> before = Bytes(map);
  std::vector<std::vector<uint8_t>> painted;
  struct ProcessorsBack {
    ~ProcessorsBack() { QTV_CruncherSetProcessorCount(0); }
  } processorsBack;
  for (int processors : {1, 8, 1, 8}) {
    QTV_TestSetCruncherThreads(processors);
    QTV_TouchupBrush brush;
    brush.SetSize(0.3f);
    ASSERT_TRUE(Stroke(brush, {{-0.5f, -0.2f}, {-0.1f, 0.0f}, {0.3f, 0.2f}})) << processors;
    painted.push_back(Bytes(map));
    undo_->Undo();
    EXPECT_EQ(Bytes(map), before) << processors;
  }
  ASSERT_NE(painted[0], before);
  for (size_t i = 1; i < painted.size(); ++i) EXPECT_EQ(painted[i], painted[0]) << i;
}
