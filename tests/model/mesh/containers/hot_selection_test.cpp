/*
 * Checks how a mesh turns selection weights into lists of selected vertices and polygons, flag
 * bits and marks on octree leaves. The engine's selection mode decides which weights lead: those
 * of the vertices in mode 0, those of the polygons in mode 1, with the other kind derived from
 * them. A typical test sets weights, invalidates the lists or sends the change notice, and then
 * asks for a count, which brings the lists up to date before it answers. The fixture makes a new
 * engine and a 4 x 4 grid of quads for each test, and an in-memory selection takes the place of
 * stored ones where the mesh resizes, fills or welds them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_TreeGroup.h"
#include "model/mesh/mesh_fixture.h"

namespace {

using Node = QTV_OctreeMeshContainer::Node;
// The float machine epsilon, 2^-23. In vertex mode a corner of this weight is enough to select a
// polygon, although it lies far below the 0.0001 a vertex must exceed to be selected itself.
constexpr float kEpsilon = 1.1920929e-7f;

// A stored selection held in memory; paging only counts the calls.
class FakeSelection : public QTV_BaseClass, public QTV_StoredSelection {
 public:
  // Entries start at 0.25, a value the tests do not write themselves, so an entry the mesh left
  // alone can be told from one it set.
  FakeSelection(int32_t type, int32_t count) : type_(type), weights_(static_cast<size_t>(count), 0.25f) {}
  int32_t GetSelectionType() const override { return type_; }
  void SetSelectionType(int32_t type) override { type_ = type; }
  int32_t GetVCount() override { return static_cast<int32_t>(weights_.size()); }
  // Growing appends weights of 0 and shrinking drops the tail; the entries in between keep their
  // values.
  void SetVCount(int32_t count) override { weights_.resize(static_cast<size_t>(count), 0.0f); }
  // The weights are held plainly whatever the flag says, so expanding only has to drop the flag.
  void Expand() override { compressed_ = false; }
  void Compress() override {}
  bool IsCompressed() const override { return compressed_; }
  float GetVSelect(int32_t i) override { return weights_[static_cast<size_t>(i)]; }
  void SetVSelect(int32_t i, float w) override { weights_[static_cast<size_t>(i)] = w; }
  void PageOut(const char*) override { ++pageOuts; }
  void PageInQuietly(const char*) override { ++pageIns; }

  int pageIns = 0, pageOuts = 0;
  bool compressed_ = false;

 private:
  int32_t type_;
  std::vector<float> weights_;
};

// A flat n x n grid of quads.
MeshData Grid(int n) {
  // Makes (n + 1) x (n + 1) vertices row by row, then n x n quads in the same order. The index
  // formulas of the tests depend on this order.
  MeshData d;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) d.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Lists the corners around the quad. For n = 4, quad (1, 1) has a = 1 * 5 + 1 = 6 and the
      // corners 6, 7, 12, 11.
      const int a = y * (n + 1) + x;
      d.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  return d;
}

// The engine keeps the selection mode; each test gets a fresh one.
class HotSelection : public testing::Test {
 protected:
  void SetUp() override {
    // There is one engine instance for the whole program, so one left over from an earlier test is
    // dropped first; its mode would otherwise carry over.
    QTV_Engine::DeleteInstance();
    engine_ = QTV_Engine::CreateInstance("Ternvale");
    // A fatal failure here makes the test body be skipped, but TearDown still runs; mesh_ is then
    // null, which delete accepts.
    ASSERT_NE(engine_, nullptr);
    mesh_ = new QTV_Mesh();
    BuildMesh(mesh_, Grid(4));
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the mesh goes while the engine still exists.
    delete mesh_;
    QTV_Engine::DeleteInstance();
  }
  void SetMode(int32_t mode) { engine_->selectionMode = mode; }
  // Holds only for the 4 x 4 grid, with 5 vertices and 4 quads to a row: Vertex(2, 2) is 12 and
  // Quad(1, 1) is 5. A test on another grid needs its own formula.
  static int Vertex(int x, int y) { return y * 5 + x; }
  static int Quad(int x, int y) { return y * 4 + x; }

  QTV_Engine* engine_ = nullptr;
  QTV_Mesh* mesh_ = nullptr;
};

}  // namespace

TEST_F(HotSelection, EmptyMeshRebuildsToEmptyLists) {
  QTV_Mesh mesh;
  // Without elements the rebuild must still mark the lists valid and give a largest weight of 0.
  mesh.RebuildSelectionArrays(true);
  EXPECT_TRUE(mesh.AreSelectionArraysValid());
  EXPECT_EQ(mesh.GetSelectedVertexCount(), 0);
  EXPECT_EQ(mesh.GetSelectedPolygonCount(), 0);
  EXPECT_EQ(mesh.GetMaxVertexSelection(), 0.0f);
}

// A mesh as built has nothing selected: its first count query answers
// without walking the mesh (the octree, dropped here, is not rebuilt for it).
TEST_F(HotSelection, BuiltMeshAnswersEmptyListsWithoutAWalk) {
  QTV_Mesh mesh;
  BuildMesh(&mesh, Grid(4));
  mesh.GetOctreeContainer().InvalidateOctree();
  EXPECT_EQ(mesh.GetSelectedVertexCount(), 0);
  EXPECT_EQ(mesh.GetSelectedPolygonCount(), 0);
  EXPECT_TRUE(mesh.AreSelectionArraysValid());
  EXPECT_EQ(mesh.GetMaxVertexSelection(), 0.0f);
  EXPECT_FALSE(mesh.GetOctreeContainer().IsBuilt());
}

// The change notice every mesh of a scene read gets: over weights that are
// all 0 the lists still answer without a walk; weights that reached the maps
// without a setter are found by the notice.
TEST_F(HotSelection, ChangeNoticeOverNoWeightsKeepsTheWalkAway) {
  // The negative zero has its sign bit set but compares equal to 0, so it must count as no weight.
  // The single polygon weight selects 4 vertices, the corners of its quad.
  const struct {
    const char* written;
    int vertices;
  } cases[] = {{"nothing", 0}, {"negative zero", 0}, {"a vertex weight", 1}, {"a polygon weight", 4}};
  for (const auto& c : cases) {
    SetMode(std::string(c.written) == "a polygon weight" ? 1 : 0);
    QTV_Mesh mesh;
    BuildMesh(&mesh, Grid(4));
    QTV_MeshHotSelectionContainer& hot = mesh.GetHotSelectionContainer();
    if (c.written == std::string("negative zero"))
      const_cast<float*>(hot.GetVertexWeights().GetData())[Vertex(2, 2)] = -0.0f;
    else if (c.written == std::string("a vertex weight"))
      const_cast<float*>(hot.GetVertexWeights().GetData())[Vertex(2, 2)] = 1.0f;
    else if (c.written == std::string("a polygon weight"))
      const_cast<float*>(hot.GetPolygonWeights().GetData())[Quad(1, 1)] = 1.0f;
    // The walk clears every element's marks: one set beforehand on a quad
    // away from the weights shows whether it ran.
    QTV_MeshFlagsContainer& flags = mesh;
    flags.SetPolygonFlag(Quad(3, 3), ePolygonFlag_WorkingMark);
    mesh.OnSelectionChanged();
    // The count query is what would start the walk, so it has to come before the look at the mark.
    EXPECT_EQ(mesh.GetSelectedVertexCount(), c.vertices) << c.written;
    EXPECT_TRUE(mesh.AreSelectionArraysValid()) << c.written;
    EXPECT_EQ(flags.IsPolygonFlagSet(Quad(3, 3), ePolygonFlag_WorkingMark), c.vertices == 0) << c.written;
  }
}

// Weights set on a mesh as built, even without invalidating its lists, are
// found by the first count query.
TEST_F(HotSelection, FirstWeightsOfABuiltMeshAreFound) {
  // Vertex (2, 2) is a corner of four quads, hence 1 vertex and 4 polygons; one quad weighted in
  // polygon mode gives the reverse. The in-place row writes through the array returned for editing
  // instead of a setter.
  const struct {
    const char* setter;
    int32_t mode;
    int vertices, polygons;
  } cases[] = {{"vertex", 0, 1, 4}, {"welded vertex", 0, 1, 4}, {"in place", 0, 1, 4}, {"polygon", 1, 4, 1}};
  for (const auto& c : cases) {
    SetMode(c.mode);
    QTV_Mesh mesh;
    BuildMesh(&mesh, Grid(4));
    QTV_MeshHotSelectionContainer& hot = mesh.GetHotSelectionContainer();
    if (c.setter == std::string("vertex"))
      hot.SetVertexSelection(Vertex(2, 2), 1.0f);
    else if (c.setter == std::string("welded vertex"))
      hot.SetVertexSelectionWelded(Vertex(2, 2), 1.0f);
    else if (c.setter == std::string("in place"))
      hot.EditVertexWeights()[Vertex(2, 2)] = 1.0f;
    else
      hot.SetPolygonSelection(Quad(1, 1), 1.0f);
    EXPECT_EQ(mesh.GetSelectedVertexCount(), c.vertices) << c.setter;
    EXPECT_EQ(mesh.GetSelectedPolygonCount(), c.polygons) << c.setter;
    // Holds for the polygon row too, because the vertices take over the weight of their quad.
    EXPECT_EQ(mesh.GetMaxVertexSelection(), 1.0f) << c.setter;
  }
}

// A vertex is selected when the size of its weight exceeds 0.0001, so 0.0001 itself fails and
// -0.0002 passes. It is clearly selected from 0.05 on, with 0.05 included.
TEST_F(HotSelection, VertexThresholdsSetTheVertexBits) {
  const struct {
    float weight;
    bool selected, clearly;
  } cases[] = {{0.0001f, false, false}, {0.00011f, true, false}, {-0.0002f, true, false},
               {0.0499f, true, false},  {0.05f, true, true},     {kEpsilon, false, false}};
  for (const auto& c : cases) {
    mesh_->SetVertexSelection(Vertex(2, 2), c.weight);
    // The queries of the previous row left the lists valid, so they are invalidated for this row's
    // weight to be counted.
    mesh_->InvalidateSelectionArrays();
    EXPECT_EQ(mesh_->GetSelectedVertexCount(), c.selected ? 1 : 0) << c.weight;
    // The flag test is true when at least one bit of the mask is set, so a false answer means that
    // both bits are clear.
    EXPECT_EQ(mesh_->IsVertexFlagSet(Vertex(2, 2), eVertexFlag_WorkingMark | eVertexFlag_Selected), c.selected);
    EXPECT_EQ(mesh_->IsVertexFlagSet(Vertex(2, 2), eVertexFlag_ClearlySelected), c.clearly) << c.weight;
  }
}

// The polygon limit includes epsilon itself: half of it selects nothing, the full value selects
// the four quads around the vertex.
TEST_F(HotSelection, VertexModeSelectsPolygonsAtACornerOfEpsilon) {
  mesh_->SetVertexSelection(Vertex(2, 2), kEpsilon * 0.5f);
  mesh_->InvalidateSelectionArrays();
  EXPECT_EQ(mesh_->GetSelectedPolygonCount(), 0);

  mesh_->SetVertexSelection(Vertex(2, 2), kEpsilon);
  mesh_->InvalidateSelectionArrays();
  EXPECT_EQ(mesh_->GetSelectedVertexCount(), 0);  // 0.0001 is not exceeded
  ASSERT_EQ(mesh_->GetSelectedPolygonCount(), 4);
  // Ascending polygon numbers: 5, 6, 9, 10.
  const int expected[] = {Quad(1, 1), Quad(2, 1), Quad(1, 2), Quad(2, 2)};
  for (int i = 0; i < 4; ++i) {
    const int p = mesh_->GetSelectedPolygon(i);
    EXPECT_EQ(p, expected[i]);
    // Comparing under the mask fails on a missing bit as well as on an extra one inside 0x72, and
    // ignores the polygon's other flags.
    EXPECT_EQ(mesh_->GetPolygonFlags(p) & 0x72u,
              ePolygonFlag_WorkingMark | ePolygonFlag_Selected | ePolygonFlag_SelectedSecond);
    EXPECT_TRUE(mesh_->GetPolygonLeaf(p)->flags & Node::kSelected);
  }
}

// The polygon's own weight is held to a stricter limit than a corner in vertex mode: epsilon
// selects nothing here, 0.05 does.
TEST_F(HotSelection, PolygonModeThresholds) {
  SetMode(1);
  mesh_->SetPolygonSelection(Quad(0, 0), kEpsilon);
  mesh_->SetPolygonSelection(Quad(3, 3), 0.05f);
  mesh_->InvalidateSelectionArrays();
  ASSERT_EQ(mesh_->GetSelectedPolygonCount(), 1);
  EXPECT_EQ(mesh_->GetSelectedPolygon(0), Quad(3, 3));
  EXPECT_EQ(mesh_->GetPolygonFlags(Quad(3, 3)) & 0x72u, 0x72u);
  EXPECT_EQ(mesh_->GetPolygonFlags(Quad(0, 0)) & 0x72u, 0u);
  // The vertex weights follow the polygons.
  EXPECT_EQ(mesh_->GetVertexSelection(Vertex(4, 4)), 0.05f);
  // The four corners of Quad(3, 3), whose derived weight of 0.05 is above the vertex limit.
  EXPECT_EQ(mesh_->GetSelectedVertexCount(), 4);
}

TEST_F(HotSelection, HiddenWeldedVertexTakesItsRepresentativesWeight) {
  const int hidden = Vertex(0, 0), representative = Vertex(4, 4);
  // The locked bit alone is enough for the rebuild to treat the vertex as hidden.
  mesh_->SetVertexFlag(hidden, eVertexFlag_Locked);
  mesh_->SetVertexSelection(hidden, 0.3f);
  mesh_->SetVertexSelection(representative, 0.7f);
  mesh_->RebuildSelectionArrays(true);
  EXPECT_EQ(mesh_->GetVertexSelection(hidden), 0.0f);

  // The first rebuild wrote 0 here. A new weight of 0.3 shows that the second one replaces it with
  // the representative's 0.7 instead of clearing or keeping it.
  mesh_->SetVertexSelection(hidden, 0.3f);
  mesh_->SetWeldRepresentative(hidden, representative);
  mesh_->SetWelded(true);
  mesh_->RebuildSelectionArrays(true);
  EXPECT_EQ(mesh_->GetVertexSelection(hidden), 0.7f);
  mesh_->SetWelded(false);
}

// Vertex v has no weight of its own. A rebuild with true also looks at its partner's 0.5 and
// selects v; one with false looks at v alone and must take the bit away again.
TEST_F(HotSelection, SymmetryReadsThePartnersWeight) {
  const int v = Vertex(0, 2), partner = Vertex(4, 2);
  mesh_->SetSymmetryMode(true, false);
  mesh_->SetPartnerVertex(v, partner);
  mesh_->SetVertexSelection(partner, 0.5f);
  mesh_->RebuildSelectionArrays(true);
  EXPECT_TRUE(mesh_->IsVertexFlagSet(v, eVertexFlag_Selected));
  mesh_->RebuildSelectionArrays(false);
  EXPECT_FALSE(mesh_->IsVertexFlagSet(v, eVertexFlag_Selected));
  mesh_->SetSymmetryMode(false, true);
}

// Polygon weights are held to the range 0 to 1 when set, but vertex weights are stored as given.
// Code reading vertex weights must not rely on an upper limit of 1.
TEST_F(HotSelection, SettersClampOnlyPolygonWeights) {
  mesh_->SetPolygonSelection(0, 1.5f);
  mesh_->SetVertexSelection(0, 1.5f);
  EXPECT_EQ(mesh_->GetPolygonSelection(0), 1.0f);
  EXPECT_EQ(mesh_->GetVertexSelection(0), 1.5f);
  mesh_->SetPolygonSelection(1, -0.5f);
  EXPECT_EQ(mesh_->GetPolygonSelection(1), 0.0f);
}

TEST_F(HotSelection, CountChangesResizeTheStoredSelectionsOfTheirKind) {
  QTV_Mesh mesh;
  mesh.SetCounts(10, 0, 3);
  // Type 0 stands for one weight per vertex, type 1 for one per polygon. One of the vertex
  // selections goes into a child group to show that the mesh looks below the top group.
  auto* perVertex = new FakeSelection(0, 10);
  auto* perPolygon = new FakeSelection(1, 3);
  auto* nested = new FakeSelection(0, 10);
  QTV_TopTreeGroup* group = mesh.GetSelectionGroup();
  EXPECT_EQ(group->GetName(), "Selections");
  EXPECT_EQ(std::string(group->blockKeyword.GetData()), "selections");
  group->AddMember(perVertex);
  auto* child = new QTV_TreeGroup;
  group->AddChild(child);
  child->AddMember(nested);
  group->AddMember(perPolygon);

  // Popping empties only this local queue. It holds the members of the group itself before those
  // of its child, so perPolygon precedes nested although it was added later.
  QTV_RootClassQueue<QTV_StoredSelection*> queue = mesh.GetSelectionQueue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(static_cast<QTV_StoredSelection*>(queue), perVertex);
  queue.pop_front();
  EXPECT_EQ(static_cast<QTV_StoredSelection*>(queue), perPolygon);
  queue.pop_front();
  EXPECT_EQ(static_cast<QTV_StoredSelection*>(queue), nested);

  for (int i = 0; i < 10; ++i) mesh.SetVertexSelection(i, 0.5f);
  // Growing from 10 to 12 keeps the old weights, gives the new vertices 0 and resizes both vertex
  // selections, nested one included, with one page-in and one page-out. The polygon selection
  // stays at 3.
  mesh.SetVertexCount(12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mesh.GetVertexSelection(i), 0.5f);
  EXPECT_EQ(mesh.GetVertexSelection(10), 0.0f);
  EXPECT_EQ(mesh.GetVertexSelection(11), 0.0f);
  EXPECT_EQ(perVertex->GetVCount(), 12);
  EXPECT_EQ(nested->GetVCount(), 12);
  EXPECT_EQ(perVertex->pageIns, 1);
  EXPECT_EQ(perVertex->pageOuts, 1);
  EXPECT_EQ(perPolygon->GetVCount(), 3);
  // The lists were built for the old count, so a count change must invalidate them.
  EXPECT_FALSE(mesh.AreSelectionArraysValid());

  // The opposite case: only the polygon selection follows, and the vertex selections stay at 12.
  mesh.SetPolygonCount(5);
  EXPECT_EQ(perPolygon->GetVCount(), 5);
  EXPECT_EQ(perVertex->GetVCount(), 12);
}

TEST_F(HotSelection, StoreCopiesThePrimaryWeights) {
  // Starts with the wrong type and no entries, so the store has to set both the type and the count
  // before it copies the weights.
  FakeSelection selection(1, 0);
  mesh_->SetVertexSelection(3, 0.75f);
  mesh_->StoreInSelection(&selection, true);
  EXPECT_EQ(selection.GetSelectionType(), 0);
  ASSERT_EQ(selection.GetVCount(), mesh_->GetVertexCount());
  EXPECT_EQ(selection.GetVSelect(3), 0.75f);
  EXPECT_EQ(selection.pageIns, 1);
  EXPECT_EQ(selection.pageOuts, 1);

  SetMode(1);
  mesh_->SetPolygonSelection(2, 0.5f);
  // With false as the second argument the store leaves paging to the caller, so the count of
  // page-ins stays at 1.
  mesh_->StoreInSelection(&selection, false);
  EXPECT_EQ(selection.GetSelectionType(), 1);
  ASSERT_EQ(selection.GetVCount(), mesh_->GetPolygonCount());
  EXPECT_EQ(selection.GetVSelect(2), 0.5f);
  EXPECT_EQ(selection.pageIns, 1);
}

TEST_F(HotSelection, ApplyWeldCopiesRepresentativesInTheStoredSelection) {
  FakeSelection selection(0, mesh_->GetVertexCount());
  selection.SetVSelect(7, 0.9f);
  selection.compressed_ = true;
  mesh_->ApplyWeldToSelection(&selection);  // not welded: nothing
  EXPECT_EQ(selection.GetVSelect(3), 0.25f);
  mesh_->SetWeldRepresentative(3, 7);
  mesh_->SetWelded(true);
  mesh_->ApplyWeldToSelection(&selection);
  EXPECT_EQ(selection.GetVSelect(3), 0.9f);
  // Vertex 4 was given no representative, so its entry keeps the starting weight.
  EXPECT_EQ(selection.GetVSelect(4), 0.25f);
  mesh_->SetWelded(false);
}

// Growing reaches every vertex that shares a quad with the selected one, diagonals included: 3 x 3
// vertices around (2, 2). Shrinking then removes that ring, since each of its vertices has an
// unselected neighbour, and leaves the centre.
TEST_F(HotSelection, GrowAndShrinkOneRingInVertexMode) {
  const int center = Vertex(2, 2);
  mesh_->SetVertexSelection(center, 1.0f);
  mesh_->GrowSelection();
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x) {
      const bool ring = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      EXPECT_EQ(mesh_->GetVertexSelection(Vertex(x, y)), ring ? 1.0f : 0.0f) << x << "," << y;
    }
  mesh_->ShrinkSelection();
  for (int v = 0; v < mesh_->GetVertexCount(); ++v)
    EXPECT_EQ(mesh_->GetVertexSelection(v), v == center ? 1.0f : 0.0f) << v;
  // Open-edge vertices shrink away at once.
  mesh_->SetVertexSelection(Vertex(0, 2), 1.0f);
  mesh_->ShrinkSelection();
  EXPECT_EQ(mesh_->GetVertexSelection(Vertex(0, 2)), 0.0f);
}

TEST_F(HotSelection, GrowInPolygonModeClamps) {
  SetMode(1);
  mesh_->SetPolygonSelection(Quad(1, 1), 1.0f);
  // Quads that touch Quad(1, 1) at an edge or just at a corner take its weight: x and y from 0 to
  // 2, nine quads in all.
  mesh_->GrowSelection();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(mesh_->GetPolygonSelection(Quad(x, y)), x <= 2 && y <= 2 ? 1.0f : 0.0f) << x << "," << y;
}

// Grow, shrink and soften on a 6 x 6 grid of quads, once over the vertex
// weights in vertex mode and once over the polygon weights in polygon mode,
// with cells (x, y) standing for vertex (x, y) or quad (x, y). The two kinds
// behave alike but for a hidden neighbour when shrinking: a hidden vertex
// counts as unselected, a hidden polygon is passed over.
TEST_F(HotSelection, VertexAndPolygonFormsOfTheNeighbourhoodOperations) {
  struct Cell {
    int x, y;
    float weight;
  };
  // Both ends are included, so block(1, 3) has nine cells and ends with (3, 3). The hidden corner
  // below relies on that last place.
  auto block = [](int from, int to) {
    std::vector<Cell> cells;
    for (int y = from; y <= to; ++y)
      for (int x = from; x <= to; ++x) cells.push_back({x, y, 1.0f});
    return cells;
  };
  const std::vector<Cell> ring = block(1, 3);
  // A hidden cell keeps its weight (0.5) and passes nothing on.
  std::vector<Cell> ringHiddenCorner = ring;
  ringHiddenCorner.back().weight = 0.5f;  // (3, 3)
  // Each average is over 16 entries. The centre appears 4 times in its own (0.25), twice in that
  // of a neighbour across an edge (0.125) and once in that of a diagonal neighbour (0.0625).
  const std::vector<Cell> softened = {{2, 2, 0.25f},    {1, 2, 0.125f},   {3, 2, 0.125f},
                                      {2, 1, 0.125f},   {2, 3, 0.125f},   {1, 1, 0.0625f},
                                      {3, 1, 0.0625f},  {1, 3, 0.0625f},  {3, 3, 0.0625f}};
  // In the last row cell (2, 1) is hidden. As a vertex it counts as 0 and pulls (2, 2) down with
  // it; as a polygon it is skipped and (2, 2) keeps 1. The hidden cell holds on to its 0.5 in both
  // forms. In the open edge row only (1, 1) survives, because cells on the border are dropped even
  // where the neighbours they have are selected.
  const struct {
    const char* name;
    void (QTV_MeshHotSelectionContainer::*op)();
    std::vector<Cell> selected;
    bool hideCell;
    Cell hidden;  // given its weight after the selected cells
    std::vector<Cell> vertexForm, polygonForm;  // the non-zero weights after the operation
  } cases[] = {
      {"grow", &QTV_MeshHotSelectionContainer::GrowSelection, {{2, 2, 1.0f}}, false, {}, ring, ring},
      {"grow past a hidden cell", &QTV_MeshHotSelectionContainer::GrowSelection, {{2, 2, 1.0f}}, true, {3, 3, 0.5f},
       ringHiddenCorner, ringHiddenCorner},
      {"shrink", &QTV_MeshHotSelectionContainer::ShrinkSelection, block(1, 3), false, {}, {{2, 2, 1.0f}},
       {{2, 2, 1.0f}}},
      {"shrink at the open edge", &QTV_MeshHotSelectionContainer::ShrinkSelection, block(0, 2), false, {},
       {{1, 1, 1.0f}}, {{1, 1, 1.0f}}},
      {"shrink beside a hidden cell", &QTV_MeshHotSelectionContainer::ShrinkSelection, block(1, 3), true,
       {2, 1, 0.5f}, {{2, 1, 0.5f}}, {{2, 2, 1.0f}, {2, 1, 0.5f}}},
  };
  // TearDown deletes whatever mesh_ points to, so the old grid is freed here and the new one
  // there.
  delete mesh_;
  mesh_ = new QTV_Mesh();
  BuildMesh(mesh_, Grid(6));
  for (int32_t mode : {0, 1}) {
    SetMode(mode);
    // A row of the 6 x 6 grid has 7 vertices but 6 quads, so the index formula changes with the
    // mode.
    const int side = mode == 0 ? 7 : 6;
    auto index = [side](int x, int y) { return y * side + x; };
    auto set = [&](int x, int y, float w) {
      if (mode == 0)
        mesh_->SetVertexSelection(index(x, y), w);
      else
        mesh_->SetPolygonSelection(index(x, y), w);
    };
    auto get = [&](int x, int y) {
      return mode == 0 ? mesh_->GetVertexSelection(index(x, y)) : mesh_->GetPolygonSelection(index(x, y));
    };
    auto hide = [&](int x, int y, bool on) {
      if (mode == 0)
        on ? mesh_->SetVertexFlag(index(x, y), eVertexFlag_Locked) : mesh_->ClearVertexFlag(index(x, y), eVertexFlag_Locked);
      else
        on ? mesh_->SetPolygonFlag(index(x, y), ePolygonFlag_Locked)
           : mesh_->ClearPolygonFlag(index(x, y), ePolygonFlag_Locked);
    };
    // Cells missing from the expected list must be 0, so a weight that spread too far fails as
    // well.
    auto expectGrid = [&](const std::vector<Cell>& expected, const std::string& what) {
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          float want = 0.0f;
          for (const Cell& c : expected)
            if (c.x == x && c.y == y) want = c.weight;
          EXPECT_FLOAT_EQ(get(x, y), want) << what << " mode " << mode << " at " << x << "," << y;
        }
    };
    for (const auto& c : cases) {
      // All rows share one mesh, so the weights left by the previous row are cleared first.
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) set(x, y, 0.0f);
      for (const Cell& cell : c.selected) set(cell.x, cell.y, cell.weight);
      if (c.hideCell) {
        set(c.hidden.x, c.hidden.y, c.hidden.weight);
        hide(c.hidden.x, c.hidden.y, true);
      }
      (mesh_->*c.op)();
      // The flag lasts only for the operation; left on, it would hide the cell in the following
      // rows too.
      if (c.hideCell) hide(c.hidden.x, c.hidden.y, false);
      expectGrid(mode == 0 ? c.vertexForm : c.polygonForm, c.name);
    }
    // Soften: the vertex counts itself once per polygon around it, the
    // polygon itself once per corner: both 4 / 16 at the centre.
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) set(x, y, 0.0f);
    set(2, 2, 1.0f);
    mesh_->SoftenSelection(false, 0);
    expectGrid(softened, "soften");
  }
}

// The material and polygon-group commands take a polygon when all its
// corners are selected above their threshold; a weight that is not a number
// is not above it, at any corner.
TEST_F(HotSelection, AllCornersAboveTheThreshold) {
  // A comparison with a NaN is false, so testing for "greater than" rejects it, while testing for
  // "not less or equal" would let it through.
  const float nan = std::nanf("");
  const struct {
    float corners[4];
    bool taken;
  } cases[] = {{{0.3f, 0.3f, 0.3f, 0.3f}, true},  {{1.0f, 1.0f, 0.299f, 1.0f}, false},
               {{0.2f, 1.0f, 1.0f, 1.0f}, false}, {{nan, 1.0f, 1.0f, 1.0f}, false},
               {{1.0f, 1.0f, 1.0f, nan}, false}};
  const int corners[4] = {Vertex(1, 1), Vertex(2, 1), Vertex(2, 2), Vertex(1, 2)};
  for (const auto& c : cases) {
    // Each row overwrites all four corners, so nothing of the previous row remains.
    for (int k = 0; k < 4; ++k) mesh_->SetVertexSelection(corners[k], c.corners[k]);
    EXPECT_EQ(mesh_->AreAllCornersSelectedAbove(Quad(1, 1), 0.299f), c.taken) << c.corners[0] << " " << c.corners[2];
    // Shares no corner with Quad(1, 1), so its corners stay at 0 in every row.
    EXPECT_FALSE(mesh_->AreAllCornersSelectedAbove(Quad(3, 3), 0.299f));
  }
}

// Softening sets a hidden vertex to 0, unlike growing and shrinking, which leave its weight as it
// was.
TEST_F(HotSelection, SoftenAveragesAndZeroesHiddenVertices) {
  mesh_->SetVertexSelection(Vertex(2, 2), 1.0f);
  mesh_->SetVertexSelection(Vertex(0, 0), 1.0f);
  mesh_->SetVertexFlag(Vertex(0, 0), eVertexFlag_Locked);
  mesh_->SoftenSelection(false, 0);
  EXPECT_EQ(mesh_->GetVertexSelection(Vertex(0, 0)), 0.0f);
  // The centre: four quads of four corners each, itself once per quad: 4 / 16.
  EXPECT_FLOAT_EQ(mesh_->GetVertexSelection(Vertex(2, 2)), 0.25f);
  EXPECT_GT(mesh_->GetVertexSelection(Vertex(1, 1)), 0.0f);
}

TEST_F(HotSelection, SoftenWithNormaliseKeepsTheLargestWeight) {
  mesh_->SetVertexSelection(Vertex(2, 2), 0.8f);
  // Plain softening would take the centre from 0.8 to 0.2. Normalising scales the result so that
  // its largest weight is again the one from before.
  mesh_->SoftenSelection(true, 0);
  float largest = 0.0f;
  for (int v = 0; v < mesh_->GetVertexCount(); ++v) largest = std::max(largest, mesh_->GetVertexSelection(v));
  EXPECT_FLOAT_EQ(largest, 0.8f);
  // Combine type 1 never lowers a weight, type 2 never raises one.
  const float centre = mesh_->GetVertexSelection(Vertex(2, 2));
  // Each call works on the weights left by the call before it, so the value to compare with is
  // read just ahead of the call.
  mesh_->SoftenSelection(false, 1);
  EXPECT_GE(mesh_->GetVertexSelection(Vertex(2, 2)), centre);
  const float corner = mesh_->GetVertexSelection(Vertex(0, 0));
  mesh_->SoftenSelection(false, 2);
  EXPECT_LE(mesh_->GetVertexSelection(Vertex(0, 0)), corner);
}

TEST_F(HotSelection, ClearAndChangeNotification) {
  for (int v : {Vertex(3, 3), Vertex(4, 3), Vertex(4, 4), Vertex(3, 4)}) mesh_->SetVertexSelection(v, 1.0f);
  // The notice derives the polygon weights and updates the leaf marks at once but leaves the lists
  // invalid; they wait for the next count query.
  mesh_->OnSelectionChanged();
  EXPECT_FALSE(mesh_->AreSelectionArraysValid());
  EXPECT_EQ(mesh_->GetPolygonSelection(Quad(3, 3)), 1.0f);  // derived in vertex mode: the smallest corner
  // Only the corner (3, 3) of this quad has a weight, and the smallest of its four is 0.
  EXPECT_EQ(mesh_->GetPolygonSelection(Quad(2, 2)), 0.0f);
  EXPECT_TRUE(mesh_->GetPolygonLeaf(Quad(3, 3))->flags & Node::kSelected);
  EXPECT_EQ(mesh_->GetSelectedVertexCount(), 4);
  mesh_->ClearSelection();
  EXPECT_EQ(mesh_->GetVertexSelection(Vertex(4, 4)), 0.0f);
  EXPECT_EQ(mesh_->GetPolygonSelection(Quad(3, 3)), 0.0f);
  mesh_->OnSelectionChanged();
  EXPECT_FALSE(mesh_->GetPolygonLeaf(Quad(3, 3))->flags & Node::kSelected);
}

TEST_F(HotSelection, SharedArrayWrapsTheVertexWeights) {
  QTV_SimpleArray<float> shared;
  shared.add(1.0f);
  // The array's own entry gives way to a view of the mesh's weights, so its count becomes the
  // vertex count and a write through it reaches the mesh.
  mesh_->ShareVertexSelection(shared);
  EXPECT_TRUE(shared.WrapsExternalData());
  EXPECT_EQ(shared.Count(), mesh_->GetVertexCount());
  shared[5] = 0.4f;
  EXPECT_EQ(mesh_->GetVertexSelection(5), 0.4f);
  // Lets go of the mesh's memory before the array goes out of scope, as the weights still belong
  // to the mesh.
  shared.WrapExternalData(nullptr, 0);
}

TEST_F(HotSelection, TestDataMeshSelectionFollowsTheOctree) {
  delete mesh_;
  mesh_ = new QTV_Mesh();
  BuildMesh(mesh_, ReadObj(TestDataPath("models/bunny/stanford-bunny.obj")));
  // Stops at once if the file gave no usable mesh; otherwise taking every seventh vertex yields at
  // least 143.
  ASSERT_GT(mesh_->GetVertexCount(), 1000);
  int expected = 0;
  for (int v = 0; v < mesh_->GetVertexCount(); v += 7) {
    mesh_->SetVertexSelection(v, 1.0f);
    ++expected;
  }
  mesh_->InvalidateSelectionArrays();
  // Vertices used by no visible polygon are not in any leaf.
  EXPECT_LE(mesh_->GetSelectedVertexCount(), expected);
  EXPECT_GT(mesh_->GetSelectedVertexCount(), expected * 9 / 10);
  // Strictly rising numbers also rule out duplicates, although one vertex can belong to polygons
  // in several leaves.
  for (int i = 1; i < mesh_->GetSelectedVertexCount(); ++i)
    EXPECT_LT(mesh_->GetSelectedVertex(i - 1), mesh_->GetSelectedVertex(i));
  // A leaf must be marked exactly when it holds a weighted vertex or a polygon with the working
  // mark, so missing and stale marks both fail.
  for (Node* leaf : mesh_->GetLeaves()) {
    bool any = false;
    QTV_MeshLookupsContainer& lookups = *mesh_;
    // The leaf's ranges leave out their end and index the visible lists, so each position is
    // looked up to get the real vertex or polygon number.
    for (int32_t j = leaf->vertexBegin; j < leaf->vertexEnd; ++j)
      any = any || mesh_->GetVertexSelection(lookups.GetVisibleVertex(j)) > 0.0f;
    for (int32_t j = leaf->polygonBegin; j < leaf->polygonEnd; ++j)
      any = any || mesh_->IsPolygonFlagSet(lookups.GetVisiblePolygon(j), ePolygonFlag_WorkingMark);
    EXPECT_EQ((leaf->flags & Node::kSelected) != 0, any);
  }
}
