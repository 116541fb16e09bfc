/*
 * Checks how the symmetry container stores the partners of vertices and polygons, picks a table by
 * mode, folds positions across the plane and copies mirrored values. The fixture builds a small
 * mesh and writes its partner tables by hand, so the expected numbers do not depend on a partner
 * search. Lookups go through two steps: the setters fill the tables, then SetSymmetryMode decides
 * which table a lookup reads, and until that call each element answers itself. The last test uses
 * a container without a mesh, sizes its tables directly and watches the memory of the process.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/containers/QTV_MeshSymmetryContainer.h"
#include "model/mesh/mesh_fixture.h"

namespace {

using Point = std::array<float, 3>;

// A symmetry manager that counts the meshes it was asked to calculate.
class CountingSymmetry : public QTV_SymmetryManagerInterface {
 public:
  // Records the call and calculates nothing, so the partners written by SetUp stay as they are.
  void EnsureSymmetryCalculated(QTV_Mesh* mesh) override { meshes.push_back(mesh); }
  // Keeps repeats, so the length is the number of calls. The pointers are not owned.
  std::vector<QTV_Mesh*> meshes;
};

// Four vertices mirrored across x = 0: 0 <-> 1, 2 and 3 on the plane; two
// triangles mirrored into each other.
class SymmetryContainerTest : public ::testing::Test {
 protected:
  // The mesh is built before any partner is written because the tables take their length from its
  // vertex and polygon counts. The mode is left alone, so a test that wants mirrored lookups must
  // call SetSymmetryMode itself.
  void SetUp() override {
    MeshData data;
    data.positions = {{-2, 1, 3}, {2, 1, 3}, {0, 0, 0}, {0, 2, 0}};
    data.polygons = {{0, 2, 3}, {1, 3, 2}};
    mesh = new QTV_Mesh();
    BuildMesh(mesh, data);
    QTV_MeshSymmetryContainer& s = symmetry();
    // SetFirstPartnerVertex writes the first vertex table and SetPartnerVertex the second. Both
    // get the same pairs here; vertices 2 and 3 are not written and keep naming themselves.
    s.SetFirstPartnerVertex(0, 1);
    s.SetFirstPartnerVertex(1, 0);
    s.SetPartnerVertex(0, 1);
    s.SetPartnerVertex(1, 0);
    s.SetPartnerPolygon(0, 1);
    s.SetPartnerPolygon(1, 0);
    s.SetReversePartnerPolygon(0, 1);
    s.SetReversePartnerPolygon(1, 0);
    // A vertex that is its own partner is treated by this flag: MakeSymmetric pulls its x towards
    // 0 when the flag is set and leaves it alone otherwise.
    mesh->GetFlagsContainer().SetVertexFlag(2, eVertexFlag_OnSymmetryPlane);
    mesh->GetFlagsContainer().SetVertexFlag(3, eVertexFlag_OnSymmetryPlane);
  }
  // The manager slot is emptied here because symmetryManager is a member of the fixture and is
  // destroyed after this call.
  void TearDown() override {
    QTV_Managers::SetStandalone(QTV_Managers::eSymmetry, nullptr);
    delete mesh;
  }
  QTV_MeshSymmetryContainer& symmetry() { return mesh->GetSymmetryContainer(); }
  // The container folds in place. The point is taken by value, so the caller's input stays
  // unchanged and the folded copy is returned.
  Point Fold(Point p, bool positive) {
    if (positive)
      symmetry().FoldToPositiveSide(p.data());
    else
      symmetry().FoldToNegativeSide(p.data());
    return p;
  }
  QTV_Mesh* mesh = nullptr;
  CountingSymmetry symmetryManager;  // installed by the tests that count
};

}  // namespace

// SetUp has already written 0 <-> 1 into the tables, yet in mode 0 the lookups still answer the
// element itself and the mirrored position is the plain base position.
TEST_F(SymmetryContainerTest, StartsOffWithDefaultSettings) {
  QTV_MeshSymmetryContainer& s = symmetry();
  EXPECT_EQ(s.GetSymmetryMode(), 0);
  EXPECT_EQ(s.symmetryAxis, 0);
  EXPECT_EQ(s.symmetryOffset, 0.0f);
  EXPECT_EQ(s.symmetryPrecision, 6.0f);
  EXPECT_FALSE(s.symmetryPreSmooth);
  EXPECT_EQ(s.GetVertexTableCount(), 4);
  EXPECT_EQ(s.GetPolygonTableCount(), 2);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(s.GetPartnerVertex(v), v);
    EXPECT_EQ(s.GetReversePartnerVertex(v), v);
  }
  EXPECT_EQ(s.GetPartnerPolygon(0), 0);
  EXPECT_EQ(s.GetReversePartnerPolygon(1), 1);
  Point p;
  s.GetMirroredPosition(0, p.data());
  EXPECT_EQ(p, (Point{-2, 1, 3}));
}

TEST_F(SymmetryContainerTest, ModesChooseTheTables) {
  QTV_MeshSymmetryContainer& s = symmetry();
  // Tell the two tables apart: the second table maps 2 to 3.
  s.SetPartnerVertex(2, 3);
  // Makes the polygon tables differ as well: the one written here now maps 0 to 0, the one written
  // by SetPartnerPolygon still maps 0 to 1. In mode 1 GetPartnerPolygon reads the table that
  // SetReversePartnerPolygon writes; in mode 2 the roles swap.
  s.SetReversePartnerPolygon(0, 0);
  s.SetSymmetryMode(true, false);
  EXPECT_EQ(s.GetSymmetryMode(), 1);
  EXPECT_EQ(s.GetPartnerVertex(2), 3);         // second table
  EXPECT_EQ(s.GetReversePartnerVertex(2), 2);  // first table
  EXPECT_EQ(s.GetPartnerPolygon(0), 0);
  EXPECT_EQ(s.GetReversePartnerPolygon(0), 1);
  s.SetSymmetryMode(false, false);
  EXPECT_EQ(s.GetSymmetryMode(), 2);
  EXPECT_EQ(s.GetPartnerVertex(2), 2);
  EXPECT_EQ(s.GetReversePartnerVertex(2), 3);
  EXPECT_EQ(s.GetPartnerPolygon(0), 1);
  EXPECT_EQ(s.GetReversePartnerPolygon(0), 0);
  // These two getters name their table outright, so the mode has no influence on them.
  EXPECT_EQ(s.GetFirstPartnerVertex(2), 2);
  EXPECT_EQ(s.GetSecondPartnerVertex(2), 3);
  // A true second argument gives mode 0 even though the first is true: vertex 0 answers itself
  // although both tables hold 1.
  s.SetSymmetryMode(true, true);
  EXPECT_EQ(s.GetSymmetryMode(), 0);
  EXPECT_EQ(s.GetPartnerVertex(0), 0);
  EXPECT_EQ(s.GetReversePartnerPolygon(0), 0);
}

// Folding reflects a coordinate as 2 * offset - value, and only when it lies on the wrong side. On
// axis 1 with offset 1.5, 0.5 becomes 3 - 0.5 = 2.5; on axis 2 with offset -1, -4 becomes -2 + 4 =
// 2. Points on the plane or already on the wanted side stay. All these values are exact in binary,
// so plain equality holds.
TEST_F(SymmetryContainerTest, FoldsOntoOneSideOfThePlane) {
  struct Case {
    int axis;
    float offset;
    Point in;
    bool positive;
    Point out;
  };
  const Case cases[] = {
      {0, 0.0f, {-2, 1, 3}, true, {2, 1, 3}},   {0, 0.0f, {2, 1, 3}, false, {-2, 1, 3}},
      {0, 0.0f, {2, 1, 3}, true, {2, 1, 3}},    {0, 0.0f, {0, 1, 3}, true, {0, 1, 3}},
      {0, 0.0f, {0, 1, 3}, false, {0, 1, 3}},   {1, 1.5f, {4, 0.5f, 6}, true, {4, 2.5f, 6}},
      {1, 1.5f, {4, 2.5f, 6}, false, {4, 0.5f, 6}}, {2, -1.0f, {1, 2, -4}, true, {1, 2, 2}},
  };
  for (const Case& c : cases) {
    symmetry().symmetryAxis = c.axis;
    symmetry().symmetryOffset = c.offset;
    EXPECT_EQ(Fold(c.in, c.positive), c.out) << "axis " << c.axis << " offset " << c.offset;
  }
}

TEST_F(SymmetryContainerTest, TransformedMeshFoldsInItsOwnSpace) {
  QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  transform.translation[0] = 10.0f;
  transform.UpdateMatrices();
  // Without this check the test could pass through an identity transform and prove nothing about
  // the change of space.
  ASSERT_FALSE(transform.forwardIsIdentity);
  // Scene x 8 is mesh x -2: folded to mesh x 2, scene x 12.
  const Point folded = Fold({8, 1, 3}, true);
  EXPECT_NEAR(folded[0], 12.0f, 1e-5f);
  EXPECT_NEAR(folded[1], 1.0f, 1e-5f);
  EXPECT_NEAR(folded[2], 3.0f, 1e-5f);
  const Point back = Fold({12, 1, 3}, false);
  EXPECT_NEAR(back[0], 8.0f, 1e-5f);
}

// Mode 1 folds to the positive side and mode 2 to the negative one, whichever vertex is asked:
// vertex 0 at x = -2 is already negative and comes back unchanged in mode 2.
TEST_F(SymmetryContainerTest, MirroredPositionFoldsTheBasePositionByMode) {
  QTV_MeshSymmetryContainer& s = symmetry();
  Point p;
  s.SetSymmetryMode(true, false);
  s.GetMirroredPosition(0, p.data());
  EXPECT_EQ(p, (Point{2, 1, 3}));
  s.SetSymmetryMode(false, false);
  s.GetMirroredPosition(1, p.data());
  EXPECT_EQ(p, (Point{-2, 1, 3}));
  s.GetMirroredPosition(0, p.data());
  EXPECT_EQ(p, (Point{-2, 1, 3}));
}

TEST_F(SymmetryContainerTest, PartnerInViewUsesThePartnersPosition) {
  symmetry().SetSymmetryMode(true, false);
  // Despite its name the matrix also moves x by 0.5, held in element 12. Partner 1 at x = 2
  // therefore lands at 2.5, while vertex 0 itself would give -1.5, so the result shows both that
  // the partner was used and that the matrix was applied.
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  Point p;
  symmetry().GetPartnerVertexInView(0, p.data(), identity);
  EXPECT_EQ(p, (Point{2.5f, 1, 3}));
}

TEST_F(SymmetryContainerTest, CountChangesKeepEntriesAndDropTheLookups) {
  QTV_MeshSymmetryContainer& s = symmetry();
  s.SetSymmetryMode(true, false);
  ASSERT_EQ(s.GetPartnerVertex(0), 1);
  mesh->SetVertexCount(6);
  EXPECT_EQ(s.GetSymmetryMode(), 1);  // the mode number stays
  // The table still holds 1, but a vertex count change drops the vertex lookups, so each vertex
  // answers itself until SetSymmetryMode is called again.
  EXPECT_EQ(s.GetPartnerVertex(0), 0);
  EXPECT_EQ(s.GetReversePartnerVertex(1), 1);
  EXPECT_EQ(s.GetPartnerPolygon(0), 1);  // polygon tables untouched
  const std::vector<int> expected = {1, 0, 2, 3, 4, 5};
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(s.GetFirstPartnerVertex(v), expected[v]) << "vertex " << v;
    EXPECT_EQ(s.GetSecondPartnerVertex(v), expected[v]) << "vertex " << v;
  }
  s.SetSymmetryMode(true, false);
  EXPECT_EQ(s.GetPartnerVertex(0), 1);
  EXPECT_EQ(s.GetPartnerVertex(5), 5);

  // Only the lookups of the kind whose count changed are dropped: polygons answer themselves again
  // while vertex 0 still finds 1.
  mesh->SetPolygonCount(3);
  EXPECT_EQ(s.GetPartnerPolygon(0), 0);
  EXPECT_EQ(s.GetPartnerVertex(0), 1);
  EXPECT_EQ(s.GetPolygonTableCount(), 3);
  EXPECT_EQ(s.GetFirstPartnerPolygon(2), 2);
  mesh->SetVertexCount(1);
  EXPECT_EQ(s.GetVertexTableCount(), 1);
  EXPECT_EQ(s.GetFirstPartnerVertex(0), 0);  // its partner left the mesh
}

TEST_F(SymmetryContainerTest, MakeSymmetricCopiesMirroredValuesByWeight) {
  QTV_Managers::SetStandalone(QTV_Managers::eSymmetry, &symmetryManager);
  QTV_MeshSymmetryContainer& s = symmetry();
  const std::vector<float> start = {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    bool useWeights;
    std::vector<float> weights;
    std::vector<float> expected;
  };
  const Case cases[] = {
      // Weight 0.04: below the threshold; weight 1: the partner's values, x negated.
      {"weights", true, {0.04f, 1.0f, 0.0f, 0.0f}, {1, 2, 3, -1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // On the plane, its own partner, weight 0.5: half of its x, the rest kept.
      {"on plane", true, {0.0f, 0.0f, 0.5f, 0.0f}, {1, 2, 3, 10, 20, 30, 2, 5, 6, 7, 8, 9}},
      // Without weights every vertex is written, in list order: vertex 1 reads
      // vertex 0's new values.
      {"no weights", false, {}, {-10, 20, 30, 10, 20, 30, 0, 5, 6, 0, 8, 9}},
  };
  for (const Case& c : cases) {
    std::vector<float> values = start;
    // The second argument picks the table, true for the second one. The run without weights passes
    // null for them.
    s.MakeSymmetric(values.data(), true, c.useWeights, c.weights.empty() ? nullptr : c.weights.data());
    EXPECT_EQ(values, c.expected) << c.name;
  }
  // One request per call, also when no weights are used: three cases, three entries.
  EXPECT_EQ(symmetryManager.meshes, std::vector<QTV_Mesh*>(3, mesh));
}

TEST_F(SymmetryContainerTest, MakeSymmetricSkipsHiddenLockedAndUnpartneredVertices) {
  QTV_MeshSymmetryContainer& s = symmetry();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  flags.SetVertexFlag(0, eVertexFlag_Locked);
  s.SetFirstPartnerVertex(1, -1);
  std::vector<float> values = {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9};
  // The first table: 0 is locked, 1 has no partner, 2 and 3 lie on the plane.
  s.MakeSymmetric(values.data(), false, false, nullptr);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 10, 20, 30, 0, 5, 6, 0, 8, 9}));

  // A vertex that is its own partner off the plane is left alone.
  flags.ClearVertexFlag(0, eVertexFlag_Locked);
  flags.ClearVertexFlag(2, eVertexFlag_OnSymmetryPlane);
  // Vertex 0 is unlocked now, so being its own partner is the only reason it is skipped; vertex 2
  // is skipped for the same reason once its flag is cleared. Vertex 3 still has the flag and goes
  // to x = 0.
  s.SetFirstPartnerVertex(0, 0);
  values = {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9};
  s.MakeSymmetric(values.data(), false, false, nullptr);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 10, 20, 30, 4, 5, 6, 0, 8, 9}));
}

TEST_F(SymmetryContainerTest, MakeSymmetricWithoutSelectionWeightsChangesNothing) {
  std::vector<float> values = {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9};
  const std::vector<float> start = values;
  // Leaving out the weights pointer makes the container use the mesh's hot selection, where every
  // vertex has weight 0 here.
  symmetry().MakeSymmetric(values.data(), true, true);  // nothing selected
  EXPECT_EQ(values, start);
}

// The same weights as the first case of the weighted test, this time taken from the selection:
// 0.04 is too small to change vertex 0, and vertex 1 takes (-1, 2, 3).
TEST_F(SymmetryContainerTest, MakeSymmetricReadsTheHotSelectionWeights) {
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  selection.SetVertexSelection(1, 1.0f);
  selection.SetVertexSelection(0, 0.04f);
  std::vector<float> values = {1, 2, 3, 10, 20, 30, 4, 5, 6, 7, 8, 9};
  symmetry().MakeSymmetric(values.data(), true, true);
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, -1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// ---------------------------------------------------------------------------
// Partner tables before the partners are worked out

namespace {

// The process's resident bytes (Linux).
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  // The second field of statm is the resident size in pages, hence the multiplication by the page
  // size. A failed read gives -1, which the caller's ASSERT_GT rejects.
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

// Every element names itself until the calculator writes partners, and
// tables sized for a big mesh commit no memory for that: a mesh read from a
// file holds four of them (two per element kind) before symmetry is first
// used, if ever.
TEST(SymmetryPartnerTables, NewTablesNameEveryElementItselfWithoutCommittingMemory) {
  constexpr int32_t kCount = 1 << 23;  // 32 MB a table
  QTV_MeshSymmetryContainer s;
  const int64_t before = ResidentBytes();
  ASSERT_GT(before, 0);
  s.OnSetVertexCount(0, kCount);
  s.OnSetPolygonCount(0, kCount);
  // Measured before any entry is written, since writing commits pages.
  const int64_t grown = ResidentBytes() - before;
  // The four tables span 128 MB. The 16 MB limit is half of one table, so filling even a single
  // one with its own indices would fail.
  EXPECT_LT(grown, int64_t(16) << 20) << "the four tables of " << kCount << " entries committed " << (grown >> 20)
                                      << " MB";
  ASSERT_EQ(s.GetVertexTableCount(), kCount);
  ASSERT_EQ(s.GetPolygonTableCount(), kCount);
  for (int32_t i : {0, 1, 4095, 4096, 123457, kCount / 2, kCount - 1}) {
    EXPECT_EQ(s.GetFirstPartnerVertex(i), i);
    EXPECT_EQ(s.GetSecondPartnerVertex(i), i);
    EXPECT_EQ(s.GetFirstPartnerPolygon(i), i);
    EXPECT_EQ(s.GetSecondPartnerPolygon(i), i);
  }
  // Written partners read back, whatever their value (none is -1).
  struct Entry {
    int32_t element, partner;
  };
  // Covers both ends of the int32_t range. The lowest value is written as a subtraction because
  // the literal 0x80000000 is unsigned and would not fit the field without narrowing.
  const Entry entries[] = {{0, kCount - 1}, {kCount - 1, 0}, {7, -1}, {8, 8}, {9, 0x7fffffff}, {10, -0x7fffffff - 1}};
  for (const Entry& e : entries) {
    s.SetFirstPartnerVertex(e.element, e.partner);
    s.SetPartnerVertex(e.element, e.partner);
    s.SetPartnerPolygon(e.element, e.partner);
    s.SetReversePartnerPolygon(e.element, e.partner);
  }
  for (const Entry& e : entries) {
    EXPECT_EQ(s.GetFirstPartnerVertex(e.element), e.partner) << e.element;
    EXPECT_EQ(s.GetSecondPartnerVertex(e.element), e.partner) << e.element;
    EXPECT_EQ(s.GetFirstPartnerPolygon(e.element), e.partner) << e.element;
    EXPECT_EQ(s.GetSecondPartnerPolygon(e.element), e.partner) << e.element;
  }
  s.SetSymmetryMode(true, false);
  EXPECT_EQ(s.GetPartnerVertex(0), kCount - 1);
  EXPECT_EQ(s.GetReversePartnerPolygon(kCount - 1), 0);
  // Growing keeps every entry; shrinking keeps those naming an element that
  // stays, and the others (none among them) name their own.
  s.OnSetVertexCount(kCount, kCount + 5);
  EXPECT_EQ(s.GetFirstPartnerVertex(0), kCount - 1);
  EXPECT_EQ(s.GetFirstPartnerVertex(7), -1);
  EXPECT_EQ(s.GetFirstPartnerVertex(kCount + 4), kCount + 4);
  s.OnSetVertexCount(kCount + 5, 100);
  // After shrinking to 100, entries 0, 7, 9 and 10 named no remaining vertex (kCount - 1, -1 and
  // the two extremes) and fall back to themselves. The 99 at index 1 comes from the write below,
  // which names the last vertex left.
  const int32_t expected[] = {0, 99, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  s.SetFirstPartnerVertex(1, 99);
  for (int32_t i = 0; i <= 10; ++i) EXPECT_EQ(s.GetFirstPartnerVertex(i), expected[i]) << i;
  for (int32_t i = 11; i < 100; ++i) ASSERT_EQ(s.GetSecondPartnerVertex(i), i) << i;
}
