/*
 * Tests how a mesh reports changes of size to its registered containers, how it keeps its polygon
 * records, and how it derives adjacency rows from them. The notification test compares a shared
 * text log, so both the content and the order of the calls count. The row tests build their meshes
 * with MakeMesh, which ends in AfterRawBuild; the rows are read after that call. The last test
 * works on bare polygon records without a mesh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QTV_Errors.h"
#include "mesh_fixture.h"

namespace {

// Records every notification it hears as one text line.
class RecordingContainer : public QTV_MeshContainerMesh {
 public:
  // The log is borrowed and must outlive the container. Two recorders write to the same log, and
  // the name prefix tells them apart.
  explicit RecordingContainer(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void OnAfterRawBuild() override { Log("AfterRawBuild"); }
  void OnSetCounts() override { Log("SetCounts"); }
  void OnSetVertexCount(int32_t o, int32_t n) override { Log("SetVertexCount " + Pair(o, n)); }
  void OnSetTextureVertexCount(int32_t o, int32_t n) override { Log("SetTextureVertexCount " + Pair(o, n)); }
  void OnSetPolygonCount(int32_t o, int32_t n) override { Log("SetPolygonCount " + Pair(o, n)); }

 private:
  // The old count comes first: cutting 6 polygons to 4 is logged as "6,4".
  static std::string Pair(int32_t o, int32_t n) { return std::to_string(o) + "," + std::to_string(n); }
  void Log(const std::string& text) { log_->push_back(name_ + " " + text); }
  std::vector<std::string>* log_;
  std::string name_;
};

}  // namespace

TEST(Mesh, SetCountsNotifiesEveryContainerInOrder) {
  QTV_Mesh* mesh = new QTV_Mesh();
  std::vector<std::string> log;
  RecordingContainer a(&log, "a"), b(&log, "b");
  mesh->Register(&a, mesh);
  mesh->Register(&b, mesh);
  mesh->Register(nullptr, mesh);  // ignored
  EXPECT_EQ(a.GetMesh(), mesh);
  // Two built-in containers plus a and b make 4, so the null registration added no entry.
  EXPECT_EQ(mesh->GetContainerCount(), 4);  // the display-group flags and the transform come first

  mesh->SetCounts(8, 0, 6);
  // One kind of change goes round both containers before the next kind starts. The texture
  // vertices are announced although their count stays 0, and the general SetCounts comes last,
  // when the counts are already set.
  const std::vector<std::string> expected = {
      "a SetVertexCount 0,8",        "b SetVertexCount 0,8",        "a SetPolygonCount 0,6", "b SetPolygonCount 0,6",
      "a SetTextureVertexCount 0,0", "b SetTextureVertexCount 0,0", "a SetCounts",           "b SetCounts"};
  EXPECT_EQ(log, expected);
  // New records start without material or group, both marked by -1, and without corners.
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(mesh->GetPolygonMaterial(p), -1);
    EXPECT_EQ(mesh->GetPolygonGroup(p), -1);
    EXPECT_EQ(mesh->GetPolygonCornerCount(p), 0);
  }
  log.clear();
  mesh->SetPolygonCount(4);
  EXPECT_EQ(log, (std::vector<std::string>{"a SetPolygonCount 6,4", "b SetPolygonCount 6,4"}));
  log.clear();
  mesh->AfterRawBuild();
  EXPECT_EQ(log, (std::vector<std::string>{"a AfterRawBuild", "b AfterRawBuild"}));
  delete mesh;
}

TEST(Mesh, PolygonCountChangeKeepsRecordsAndBuildsNewOnes) {
  QTV_Mesh* mesh = MakeMesh(4, {{0, 1, 2}, {0, 2, 3}});
  mesh->SetPolygonMaterial(1, 7);
  mesh->SetPolygonCount(3);
  EXPECT_EQ(mesh->GetPolygonCornerCount(1), 3);
  // Polygon 1 is {0, 2, 3}, so its corner 2 still names vertex 3 after the record array has grown
  // from 2 to 3.
  EXPECT_EQ(mesh->GetPolygonCornerVertex(1, 2), 3);
  EXPECT_EQ(mesh->GetPolygonMaterial(1), 7);
  EXPECT_EQ(mesh->GetPolygonCornerCount(2), 0);
  EXPECT_EQ(mesh->GetPolygonMaterial(2), -1);
  mesh->SetPolygonCount(0);
  EXPECT_EQ(mesh->GetPolygonCount(), 0);
  delete mesh;
}

TEST(Mesh, VertexPolygonAndNeighbourRows) {
  // A quad (0 1 2 3), a triangle naming vertex 4 twice, and vertex 5 alone.
  QTV_Mesh* mesh = MakeMesh(6, {{0, 1, 2, 3}, {4, 1, 4}});
  const QTV_BucketTable& vp = mesh->GetVertexPolygons();
  ASSERT_EQ(vp.GetRowCount(), 6);
  EXPECT_EQ(Row(vp, 0), (std::vector<int>{0}));
  EXPECT_EQ(Row(vp, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(Row(vp, 4), (std::vector<int>{1, 1}));  // listed twice
  EXPECT_TRUE(Row(vp, 5).empty());
  const QTV_BucketTable& vn = mesh->GetVertexNeighbors();
  EXPECT_EQ(Row(vn, 0), (std::vector<int>{1, 2, 3}));  // the diagonal vertex 2 included
  // Vertex 1 gathers 0, 2 and 3 from the quad and 4 from the triangle, in ascending order.
  EXPECT_EQ(Row(vn, 1), (std::vector<int>{0, 2, 3, 4}));
  // Unlike the polygon row, the neighbour row holds no repeats and leaves out the vertex itself.
  EXPECT_EQ(Row(vn, 4), (std::vector<int>{1}));
  EXPECT_TRUE(Row(vn, 5).empty());
  delete mesh;
}

TEST(Mesh, CornersOutsideTheMeshStayOutOfTheRows) {
  // With 3 vertices the valid indices are 0 to 2, so 9 and -1 fall outside on either side. The
  // other corners of those polygons still enter their rows.
  QTV_Mesh* mesh = MakeMesh(3, {{0, 1, 9}, {-1, 2, 1}});
  const QTV_BucketTable& vp = mesh->GetVertexPolygons();
  EXPECT_EQ(Row(vp, 0), (std::vector<int>{0}));
  EXPECT_EQ(Row(vp, 2), (std::vector<int>{1}));
  // A polygon with more corners than the records hold gets no corner array.
  mesh->SetPolygonCornerCount(0, 1000);
  // Reading a corner that has no array behind it answers -1, the same value an unset corner holds.
  EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 0), -1);
  delete mesh;
}

TEST(PolygonRecord, CornerCountAndCopies) {
  QTV_Polygon a, b;
  a.SetCornerCount(4);
  ASSERT_NE(a.corners, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.corners[i].vertex, -1);
  a.corners[2].vertex = 5;
  a.material = 3;
  b.CopyFrom(a);
  EXPECT_EQ(b.cornerCount, 4);
  EXPECT_EQ(b.corners[2].vertex, 5);
  EXPECT_EQ(b.material, 3);
  a.SetCornerCount(0);
  EXPECT_EQ(a.corners, nullptr);
  b.ReleaseCorners();
  EXPECT_EQ(b.corners, nullptr);
  // After ReleaseCorners the count no longer proves that an array exists, so a reader has to test
  // the pointer before walking the corners.
  EXPECT_EQ(b.cornerCount, 4);  // the count stays
}
