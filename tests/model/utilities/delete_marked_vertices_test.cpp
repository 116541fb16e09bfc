// Deleting marked vertices: the renumbering maps, and the operation moving
// morph deltas, selection weights, display-group flags, polygons and
// positions down to their new indices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/utilities/utility_scene.h"
#include "utilities/QTV_ArrayElementsDeletionMap.h"

namespace {

// The scene tests mark vertices on channel 6, run the deletion through utility_, and then read
// back every array that depends on vertex or polygon indices. The two map tests call the builders
// directly, and the vertex map must be built first because the polygon map is derived from it. A
// map holds the new index for each old one, or -1 for an element that goes, and newCount is the
// number that stay. Marks decide which vertices go, while the hot selection decides which objects
// are covered, so a scene test needs both.
constexpr int32_t kDeleteChannel = 6;

// A grid of 5 x 4 vertices (vertex y * 5 + x at (x, y)) with 4 x 3 quads.
MeshData Grid() {
  MeshData data;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // v is the corner nearest the origin, and the quad runs right, up and back. For x = 3, y = 2
      // it is vertex 13 and polygon 11 gets 13, 14, 19, 18, the quad traced through the deletion
      // below.
      const int v = y * 5 + x;
      data.polygons.push_back({v, v + 1, v + 6, v + 5});
    }
  return data;
}

// A triangle.
MeshData Strip() { return MeshData{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}, {}}; }

// An empty list still opens a pass, which is a different state from a mesh on which no pass was
// ever opened; both are tested.
void Mark(QTV_Mesh* mesh, std::initializer_list<int32_t> vertices) {
  mesh->NewMarkPass(kDeleteChannel);
  for (int32_t v : vertices) mesh->MarkVertex(kDeleteChannel, v);
}

// Copies all Count() entries, so comparing the result checks the length of the map as well as its
// values.
std::vector<int> Entries(const QTV_ArrayElementsDeletionMap& map) {
  return std::vector<int>(map.Data(), map.Data() + map.Count());
}

TEST(ArrayElementsDeletionMap, BuildsTheNewIndices) {
  struct Case {
    const char* what;
    std::initializer_list<int32_t> marked;
    // Expected maps by old index. With vertex 2 marked, vertices 3 and 4 become 2 and 3; polygons
    // 0 and 1 both use vertex 2 and go, so polygon 2 becomes 0.
    std::vector<int> vertices, polygons;
  } cases[] = {
      {"nothing marked", {}, {0, 1, 2, 3, 4}, {0, 1, 2}},
      {"the last vertex, used only by the last polygon", {4}, {0, 1, 2, 3, -1}, {0, 1, -1}},
      {"the first vertex, used only by the last polygon", {0}, {-1, 0, 1, 2, 3}, {0, 1, -1}},
      {"a shared vertex", {2}, {0, 1, -1, 2, 3}, {-1, -1, 0}},
  };
  // Polygons (1 2 3), (2 3 1) and (4 0 3).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QTV_Mesh> mesh(MakeMesh(5, {{1, 2, 3}, {2, 3, 1}, {4, 0, 3}}));
    Mark(mesh.get(), c.marked);
    QTV_ArrayElementsDeletionMap vertices, polygons;
    vertices.BuildForMarkedVertices(mesh.get());
    polygons.BuildForPolygons(mesh.get(), vertices);
    EXPECT_EQ(Entries(vertices), c.vertices);
    EXPECT_EQ(Entries(polygons), c.polygons);
    // Each marked vertex costs one entry, which holds only while `marked` lists no vertex twice: 5
    // - 1 = 4.
    EXPECT_EQ(vertices.newCount, static_cast<int32_t>(c.vertices.size() - c.marked.size()));
  }
  // A map that has only been sized counts every element as deleted until a builder fills in new
  // indices.
  QTV_ArrayElementsDeletionMap map;
  ASSERT_TRUE(map.SetCount(3));
  EXPECT_EQ(Entries(map), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(map.newCount, 0);
}

TEST(ArrayElementsDeletionMap, APolygonWithoutCornersIsRetained) {
  std::unique_ptr<QTV_Mesh> mesh(MakeMesh(3, {{0, 1, 2}}));
  mesh->SetPolygonCount(2);  // the new record has no corners
  // Vertex 1 takes polygon 0 with it. Polygon 1 refers to no deleted vertex, so it stays and moves
  // down to index 0.
  Mark(mesh.get(), {1});
  QTV_ArrayElementsDeletionMap vertices, polygons;
  vertices.BuildForMarkedVertices(mesh.get());
  polygons.BuildForPolygons(mesh.get(), vertices);
  EXPECT_EQ(Entries(polygons), (std::vector<int>{-1, 0}));
}

class DeleteMarkedVerticesTest : public UtilitySceneTest {};

TEST_F(DeleteMarkedVerticesTest, EverythingMovesDownToTheNewIndices) {
  QTV_Object* object = AddObject("Grid", Grid());
  QTV_Mesh* mesh = object->GetMesh();
  QTV_Morph* morph = AddMorph(mesh, 20);
  morph->GetVertex(10)[1] = 0.25f;
  // A value that must vanish: after the deletion slot 3 belongs to old vertex 4, whose delta is
  // zero, so a 9 left there would mean the deltas were not moved.
  morph->GetVertex(3)[1] = 9.0f;
  QTV_Selection* vertexWeights = AddSelection(mesh, 0, 20);
  vertexWeights->SetVSelect(10, 0.5f);
  QTV_Selection* polygonWeights = AddSelection(mesh, 1, 12);
  polygonWeights->SetVSelect(11, 0.75f);
  Layers().groups = {{0}, {3}};  // "All Polygons" and one display group on bit 3
  // Four flags per polygon, so that bit 3 exists.
  mesh->GetDisplayGroupFlags().Resize(4, mesh->GetPolygonCount());
  mesh->GetDisplayGroupFlags().SetFlag(11, 3, true);
  mesh->GetFlagsContainer().SetPolygonFlag(11, 8);
  // Without selected vertices the operation would pass over this object, whatever is marked.
  SelectAll(mesh);
  Mark(mesh, {3});

  utility_->DeleteMarkedVertices();
  ASSERT_EQ(mesh->GetVertexCount(), 19);
  // Vertex 3 lies on the bottom edge and is a corner of quads 2 and 3 only. Polygons 0 and 1 keep
  // their indices and 4 to 11 drop by two, so old polygon 11 is at 9.
  ASSERT_EQ(mesh->GetPolygonCount(), 10);  // the two quads around vertex 3 went
  EXPECT_EQ(mesh->GetBasePositions()[9][0], 0.0f);  // old vertex 10 at (0, 2)
  EXPECT_EQ(mesh->GetBasePositions()[9][1], 2.0f);
  EXPECT_EQ(mesh->GetBasePositions()[3][0], 4.0f);  // old vertex 4 at (4, 0)
  ASSERT_EQ(morph->GetVertexCount(), 19);
  EXPECT_EQ(morph->GetVertex(9)[1], 0.25f);
  EXPECT_EQ(morph->GetVertex(3)[1], 0.0f);  // the deleted vertex's delta is gone
  ASSERT_EQ(vertexWeights->GetVCount(), 19);
  EXPECT_EQ(vertexWeights->GetVSelect(9), 0.5f);
  ASSERT_EQ(polygonWeights->GetVCount(), 10);
  EXPECT_EQ(polygonWeights->GetVSelect(9), 0.75f);  // old polygon 11
  EXPECT_TRUE(mesh->GetDisplayGroupFlags().GetFlag(9, 3));
  EXPECT_TRUE(mesh->GetFlagsContainer().IsPolygonFlagSet(9, 8));
  // Old polygon 11 (13 14 19 18) at 9 with renumbered corners.
  const int32_t corners[4] = {12, 13, 18, 17};
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(mesh->GetPolygonCornerVertex(9, c), corners[c]);
  // Old polygon 0 (0 1 6 5) keeps its index; its corners move down.
  const int32_t first[4] = {0, 1, 5, 4};
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(mesh->GetPolygonCornerVertex(0, c), first[c]);

  EXPECT_TRUE(undo_.undoListCleared);
  EXPECT_EQ(mesh->GetHotSelectionContainer().GetSelectedVertexCount(), 0);
  EXPECT_EQ(ImportExport().afterLoads, 1);
}

TEST_F(DeleteMarkedVerticesTest, WithNothingMarkedTheUndoListStays) {
  QTV_Mesh* mesh = AddObject("Grid", Grid())->GetMesh();
  SelectAll(mesh);
  // The pass is opened but holds no marks, so the selected object is left alone and no after-load
  // call is made.
  Mark(mesh, {});
  utility_->DeleteMarkedVertices();
  EXPECT_FALSE(undo_.undoListCleared);
  EXPECT_EQ(mesh->GetVertexCount(), 20);
  EXPECT_EQ(mesh->GetPolygonCount(), 12);
  EXPECT_EQ(ImportExport().afterLoads, 0);
}

TEST_F(DeleteMarkedVerticesTest, MarksAreReadOnlyWithinTheLastPass) {
  QTV_Mesh* unmarked = AddObject("Unmarked", Grid())->GetMesh();  // no pass at all
  QTV_Mesh* grown = AddObject("Grown", Strip())->GetMesh();
  SelectAll(unmarked);
  SelectAll(grown);
  Mark(grown, {1});
  // The count goes from 3 to 5 after the pass was opened, so marks must not be read for indices 3
  // and 4. Only vertex 1 goes, which leaves 4, and the single triangle goes with it.
  grown->SetVertexCount(grown->GetVertexCount() + 2);  // grown since the pass
  utility_->DeleteMarkedVertices();
  EXPECT_EQ(unmarked->GetVertexCount(), 20);
  EXPECT_EQ(grown->GetVertexCount(), 4);  // vertex 1 went; the two new ones were never marked
  EXPECT_EQ(grown->GetPolygonCount(), 0);
}

TEST_F(DeleteMarkedVerticesTest, OnlyObjectsWithSelectedVerticesAreTouched) {
  QTV_Mesh* chosen = AddObject("Chosen", Grid())->GetMesh();
  QTV_Mesh* other = AddObject("Other", Grid())->GetMesh();
  SelectAll(chosen);
  // Vertex 19 is the far corner of the grid and belongs to quad 11 alone, so just one polygon is
  // lost.
  Mark(chosen, {19});
  // This mark must have no effect, because nothing in this mesh is selected.
  Mark(other, {0});
  utility_->DeleteMarkedVertices();
  EXPECT_EQ(chosen->GetVertexCount(), 19);
  EXPECT_EQ(chosen->GetPolygonCount(), 11);
  EXPECT_EQ(other->GetVertexCount(), 20);
}

}  // namespace
