// The texture transfer brush: the painted object takes the texture another
// object of the same counts shows through its own UVs and map, read at the
// source map's own bytes per texel and, when the source map is the painted
// map, as it was at the stroke's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "base/QTV_Math.h"
#include "brushes/QTV_TextureTransferBrush.h"
#include "engine/QTV_Engine.h"
#include "manager/QTV_UndoManager.h"
#include "model/maps/map_manager_scene.h"
#include "paint/touchup/overlay_paint_scene.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

constexpr int32_t kSide = kOverlaySide;

// A square over the whole view whose UVs are (u, v) mapped through `uv`.
MeshData Square(const std::function<void(float&, float&)>& uv = [](float&, float&) {}) {
  MeshData data;
  data.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (auto& t : data.uvs) uv(t[0], t[1]);
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}
MeshData Triangle() {
  MeshData data;
  data.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}};
  data.polygons = {{0, 1, 2}};
  data.polygonUVs = {{0, 1, 2}};
  return data;
}

class TextureTransferTest : public OverlayPaintScene<ScriptedPaintTools> {
 protected:

  // An object bound to `map` (a new one of `bpp` bytes per texel, texel (x,
  // y) = (x * 4 + seed, y * 4, 77[, alpha 0]) when null).
  QTV_MaterialMapSource* AddMapped(const char* name, const MeshData& data, int32_t bpp = 3, uint8_t seed = 0,
                                   QTV_MaterialMapSource* map = nullptr) {
    QTV_Object* object = AddObject(name, data);
    object->GetMesh()->CalculateNormals(false);
    object->GetMesh()->GetOctreeContainer().BuildOctree();
    if (!map) {
      map = maps_->CreateMapSource();
      map->SetDimensions(kSide, kSide, bpp);
      map->SetName("%s", name);
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          uint8_t* p = map->GetPixels() + (y * kSide + x) * bpp;
          const uint8_t texel[4] = {uint8_t(x * 4 + seed), uint8_t(y * 4), 77, 0};
          std::copy(texel, texel + bpp, p);
        }
    }
    auto* material = new QTV_Material();
    material->SetName("Skin");
    QTV_Mesh* mesh = object->GetMesh();
    const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p)->material = index;
    maps_->AssignMapToMaterialChannel(mesh, map, material, "Color");
    meshes_.push_back(mesh);
    return map;
  }
  static std::vector<uint8_t> Bytes(QTV_ImageMap* map) {
    return std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + map->GetByteCount());
  }
  // Paints the first object through the brush.
  void Paint() {
    QTV_TextureTransferBrush brush;
    maps_->MarkMapsForPainting(TestViewport(0));
    brush.ApplyPaint(meshes_[0], TestViewport(0));
  }
  static std::array<uint8_t, 3> Texel(const std::vector<uint8_t>& m, int32_t x, int32_t y) {
    const uint8_t* p = &m[(y * kSide + x) * 3];
    return {p[0], p[1], p[2]};
  }

  std::vector<QTV_Mesh*> meshes_;
};

auto Mirror = [](float& u, float&) { u = 1.0f - u; };

TEST_F(TextureTransferTest, TwoObjectsTakeEachOthersTextureThroughTheirOwnUVs) {
  QTV_MaterialMapSource* a = AddMapped("A", Square(), 3, 1);
  QTV_MaterialMapSource* b = AddMapped("B", Square(Mirror), 3, 2);
  const std::vector<uint8_t> source = Bytes(b);
  Paint();
  const std::vector<uint8_t> after = Bytes(a);
  for (int32_t y = 2; y < kSide - 2; ++y)
    for (int32_t x = 10; x <= 21; ++x) {
      ASSERT_TRUE(Texel(after, x, y) == Texel(source, kSide - 1 - x, y))
          << x << "," << y << ": " << int(Texel(after, x, y)[0]);
    }
  EXPECT_EQ(Texel(after, 40, 5)[0], 40 * 4 + 1);  // outside the stroke
}

TEST_F(TextureTransferTest, AStrokeOverBothPaintsEachFromTheOtherWithOneStepEach) {
  QTV_MaterialMapSource* a = AddMapped("A", Square(), 3, 1);
  QTV_MaterialMapSource* b = AddMapped("B", Square(Mirror), 3, 2);
  const std::vector<uint8_t> beforeA = Bytes(a), beforeB = Bytes(b);
  auto* undo = dynamic_cast<QTV_UndoManager*>(engine_->managers->undoManager);
  ASSERT_NE(undo, nullptr);
  const int32_t nodes = undo->GetNodeCount(QTV_UndoManager::eUndoList);
  QTV_TextureTransferBrush brush;
  ASSERT_TRUE(brush.PaintStrokeIntoObjects(TestViewport(0)));
  EXPECT_EQ(undo->GetNodeCount(QTV_UndoManager::eUndoList), nodes + 2);
  // A (painted first) took B's texel 51 at view column 12; B's texel 51,
  // at the same place, took A's new texel 12: B's own colour again.
  EXPECT_TRUE(Texel(Bytes(a), 12, 5) == Texel(beforeB, 51, 5));
  EXPECT_TRUE(Texel(Bytes(b), 51, 5) == Texel(Bytes(a), 12, 5));
  EXPECT_NE(Bytes(a), beforeA);
  undo->Undo();
  undo->Undo();
  EXPECT_EQ(Bytes(a), beforeA);
  EXPECT_EQ(Bytes(b), beforeB);
}

TEST_F(TextureTransferTest, TheSourceIsTheLastOtherObjectAndDifferentCountsPaintNothing) {
  QTV_MaterialMapSource* a = AddMapped("A", Square(), 3, 1);
  AddMapped("B", Square(Mirror), 3, 2);
  QTV_MaterialMapSource* c = AddMapped("C", Square(), 3, 3);
  Paint();
  EXPECT_EQ(Texel(Bytes(a), 12, 5)[0], Texel(Bytes(c), 12, 5)[0]);
  // A last object of other counts is still the source: nothing is painted.
  manager_->RemoveAllObjects();
  meshes_.clear();
  a = AddMapped("A", Square(), 3, 1);
  AddMapped("B", Square(Mirror), 3, 2);
  AddMapped("T", Triangle(), 3, 3);
  const std::vector<uint8_t> before = Bytes(a);
  Paint();
  EXPECT_EQ(Bytes(a), before);
}

TEST_F(TextureTransferTest, SourcesAreReadAtTheirOwnBytesPerTexel) {
  // Grey: spread over red, green and blue.
  QTV_MaterialMapSource* a = AddMapped("A", Square(), 3, 1);
  AddMapped("G", Square(Mirror), 1, 2);
  Paint();
  const uint8_t grey = uint8_t((kSide - 1 - 12) * 4 + 2);
  EXPECT_EQ(Texel(Bytes(a), 12, 5)[0], grey);
  EXPECT_EQ(Texel(Bytes(a), 12, 5)[1], grey);
  EXPECT_EQ(Texel(Bytes(a), 12, 5)[2], grey);
  // Four bytes, alpha 0: the colour arrives whole; the alpha is not read.
  manager_->RemoveAllObjects();
  meshes_.clear();
  a = AddMapped("A", Square(), 3, 1);
  AddMapped("R", Square(Mirror), 4, 2);
  Paint();
  const std::array<uint8_t, 3> p = Texel(Bytes(a), 12, 5);
  EXPECT_EQ(p[0], (kSide - 1 - 12) * 4 + 2);
  EXPECT_EQ(p[1], 5 * 4);
  EXPECT_EQ(p[2], 77);
}

TEST_F(TextureTransferTest, UVsBeyondTheMapWrapAndBorderSamplesMixTheOppositeBorder) {
  // Source UVs shifted by a whole map: the same texels.
  QTV_MaterialMapSource* a = AddMapped("A", Square(), 3, 1);
  QTV_MaterialMapSource* b = AddMapped("B", Square([](float& u, float&) { u += 1.0f; }), 3, 2);
  Paint();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(Texel(Bytes(a), 12, 5)[c], Texel(Bytes(b), 12, 5)[c], 1) << c;
  // Half a texel to the left over the whole view: texel 0 mixes columns 63 and 0.
  std::fill(shapes_->StrokeOverlay.GetPixels(), shapes_->StrokeOverlay.GetPixels() + kSide * kSide, uint8_t{255});
  manager_->RemoveAllObjects();
  meshes_.clear();
  a = AddMapped("A", Square(), 3, 1);
  b = AddMapped("B", Square([](float& u, float&) { u -= 0.5f / kSide; }), 3, 2);
  Paint();
  const int32_t mixed = Texel(Bytes(a), 0, 5)[0];
  const int32_t first = Texel(Bytes(b), 0, 5)[0], last = Texel(Bytes(b), kSide - 1, 5)[0];
  EXPECT_GT(mixed, first + 10) << "column 0 mixes in column 63 (" << last << ")";
  EXPECT_LT(mixed, last);
}

TEST_F(TextureTransferTest, ASharedMapIsReadAsItWasAtTheStrokeStart) {
  for (float shift : {-4.0f, 4.0f}) {
    manager_->RemoveAllObjects();
    meshes_.clear();
    QTV_MaterialMapSource* shared = AddMapped("A", Square(), 3, 1);
    AddMapped("B", Square([shift](float& u, float&) { u += shift / kSide; }), 3, 0, shared);
    const std::vector<uint8_t> before = Bytes(shared);
    Paint();
    const std::vector<uint8_t> after = Bytes(shared);
    for (int32_t x = 12; x <= 19; ++x)
      EXPECT_EQ(Texel(after, x, 5)[0], Texel(before, x + int32_t(shift), 5)[0]) << shift << " " << x;
  }
}

}  // namespace
