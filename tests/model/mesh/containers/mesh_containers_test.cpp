/*
 * Checks how a mesh tells its containers about size changes, how the transform container builds
 * its matrices and stores them as text, and how polygon records survive growth. The notification
 * test registers two recorders that write to one shared log, so the log shows both the order of
 * events and the order of containers. The transform tests set rotation, scale and translation
 * directly, and the derived matrices follow only once UpdateMatrices or CalculateBounds has run.
 * Expected values are small enough to trace by hand with the matrix helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/QTV_CornerPool.h"
#include "object/QTV_TextBlock.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// Records every notification with what the mesh looked like at that moment.
class RecordingContainer : public QTV_MeshContainerMesh {
 public:
  // The log is borrowed and can be shared: several recorders appending to one vector make their
  // relative order testable, and the name tells their entries apart.
  RecordingContainer(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void OnAfterRawBuild() override { Log("AfterRawBuild"); }
  void OnSetCounts() override { Log("SetCounts"); }
  void OnSetVertexCount(int32_t o, int32_t n) override {
    Log("SetVertexCount " + Pair(o, n));
    // The root and the mesh's own arrays are sized before containers hear of it.
    verticesSeen = GetMesh()->GetVertexCount();
    offsetsSeen = GetMesh()->GetVertexOffsets().GetCount();
  }
  void OnSetTextureVertexCount(int32_t o, int32_t n) override { Log("SetTextureVertexCount " + Pair(o, n)); }
  void OnSetPolygonCount(int32_t o, int32_t n) override {
    Log("SetPolygonCount " + Pair(o, n));
    polygonsSeen = GetMesh()->GetPolygonCount();
    normalsSeen = GetMesh()->GetPolygonNormals().GetCount();
    // The pool table is reached through a global accessor, so this number may include arrays of
    // other meshes. Compare it only with another reading, not with a fixed count.
    triangleArraysSeen = QTV_CornerPoolTable::Get().GetPool(3).GetArraysInUse();
  }

  // No count can be -1, so a hook that never ran fails the comparisons instead of passing by
  // chance.
  int32_t verticesSeen = -1, offsetsSeen = -1, polygonsSeen = -1, normalsSeen = -1;
  int64_t triangleArraysSeen = -1;

 private:
  static std::string Pair(int32_t o, int32_t n) { return std::to_string(o) + "," + std::to_string(n); }
  void Log(const std::string& text) { log_->push_back(name_ + " " + text); }
  std::vector<std::string>* log_;
  std::string name_;
};

// Column-major product M * (x, y, z, w).
std::vector<float> Carry(const float* m, float x, float y, float z, float w = 1.0f) {
  // With w = 1 the last column adds the translation; with w = 0 it drops out, which is how the
  // tests carry a pure direction.
  return {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
          m[2] * x + m[6] * y + m[10] * z + m[14] * w};
}

void ExpectNear(const std::vector<float>& got, std::vector<float> expected, float tolerance = 1e-5f) {
  // A failed ASSERT leaves only this helper, which keeps the loop from indexing past the shorter
  // vector; the calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
}

// A rotation of 90 degrees about z in column-major order: x goes to y.
void RotationZ90(float* m) {
  // The target usually holds an identity, so the old ones at m[0] and m[5] must be cleared as
  // well. The columns then read x to (0,1,0) and y to (-1,0,0).
  std::memset(m, 0, 16 * sizeof(float));
  m[1] = 1.0f;
  m[4] = -1.0f;
  m[10] = 1.0f;
  m[15] = 1.0f;
}

// A mesh whose base box is (0,0,0) .. (2,2,2).
QTV_Mesh* MakeBoxCornerMesh() {
  // The caller owns the mesh and deletes it.
  auto* mesh = new QTV_Mesh();
  MeshData data;
  // Two opposite corners fix the box, so its centre, about which the transform rotates, is
  // (1,1,1).
  data.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 2}};
  data.polygons = {{0, 1, 2}};
  BuildMesh(mesh, data);
  return mesh;
}

}  // namespace

TEST(MeshContainers, BuiltInContainersComeFirstInRegistrationOrder) {
  QTV_Mesh* mesh = new QTV_Mesh();
  // This counts the containers of a fresh mesh before any Register call, so adding a built-in one
  // means changing the number.
  EXPECT_EQ(mesh->GetContainerCount(), 15);
  EXPECT_EQ(static_cast<QTV_MeshContainerMesh&>(mesh->GetDisplayGroupFlags()).GetMesh(), mesh);
  EXPECT_EQ(static_cast<QTV_MeshContainerMesh&>(mesh->GetTransformContainer()).GetMesh(), mesh);
  EXPECT_EQ(mesh->GetMesh(), mesh);
  delete mesh;
}

TEST(MeshContainers, CountChangesReachContainersAfterTheMeshIsSized) {
  QTV_Mesh* mesh = new QTV_Mesh();
  std::vector<std::string> log;
  // Both recorders live until the end of the test body, where the mesh is deleted first, so the
  // mesh never outlives a container registered with it.
  RecordingContainer a(&log, "a"), b(&log, "b");
  mesh->Register(&a, mesh);
  mesh->Register(&b, mesh);
  EXPECT_EQ(a.GetMesh(), mesh);

  mesh->SetCounts(8, 0, 6);
  // Each event reaches a and then b before the next event starts. The texture event is sent even
  // though its count stays 0, and SetCounts closes the sequence once the three counts are in
  // place.
  const std::vector<std::string> expected = {
      "a SetVertexCount 0,8",        "b SetVertexCount 0,8",        "a SetPolygonCount 0,6", "b SetPolygonCount 0,6",
      "a SetTextureVertexCount 0,0", "b SetTextureVertexCount 0,0", "a SetCounts",           "b SetCounts"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(a.verticesSeen, 8);
  EXPECT_EQ(a.offsetsSeen, 8);
  EXPECT_EQ(a.polygonsSeen, 6);
  EXPECT_EQ(a.normalsSeen, 6);
  EXPECT_EQ(mesh->GetDisplayGroupFlags().GetRowCount(), 6);

  // Shrinking gives the corners of the dropped polygons back before the containers hear of it.
  for (int p = 0; p < 6; ++p) mesh->SetPolygonCornerCount(p, 3);
  // Taken after the six polygons got three corners each. Dropping polygons 4 and 5 must return two
  // arrays, so the hook should see this number minus 2.
  const int64_t triangles = QTV_CornerPoolTable::Get().GetPool(3).GetArraysInUse();
  log.clear();
  mesh->SetPolygonCount(4);
  // A single setter reports its own change only; the closing SetCounts event comes from the
  // combined call.
  EXPECT_EQ(log, (std::vector<std::string>{"a SetPolygonCount 6,4", "b SetPolygonCount 6,4"}));
  EXPECT_EQ(a.triangleArraysSeen, triangles - 2);
  EXPECT_EQ(mesh->GetDisplayGroupFlags().GetRowCount(), 4);

  log.clear();
  mesh->SetTextureVertexCount(3);
  mesh->SetVertexCount(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a SetTextureVertexCount 0,3", "b SetTextureVertexCount 0,3",
                                           "a SetVertexCount 8,2", "b SetVertexCount 8,2"}));
  log.clear();
  mesh->AfterRawBuild();
  EXPECT_EQ(log, (std::vector<std::string>{"a AfterRawBuild", "b AfterRawBuild"}));
  delete mesh;
}

TEST(TransformContainer, StartsAsTheIdentity) {
  QTV_TransformMeshContainer t;
  // In a 4x4 array the indices divisible by 5 (0, 5, 10, 15) are the diagonal.
  for (const float* m : {t.forward, t.rotation, t.scaleRotation, t.inverse, t.inverseRotation, t.inverseScaleRotation})
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
  EXPECT_TRUE(t.forwardIsIdentity);
  EXPECT_TRUE(t.scaleRotationIsIdentity);
  t.UpdateMatrices();  // no mesh: the rotation centre is the origin
  EXPECT_TRUE(t.forwardIsIdentity);
}

TEST(TransformContainer, RotatesAboutTheBoxCentreThenScalesAndMoves) {
  QTV_Mesh* mesh = MakeBoxCornerMesh();
  QTV_TransformMeshContainer& t = mesh->GetTransformContainer();
  RotationZ90(t.rotation);
  t.scale[0] = t.scale[1] = t.scale[2] = 2.0f;
  t.translation[0] = 10.0f;
  t.UpdateMatrices();
  // (2,1,1): about q = (1,1,1) it turns to (1,2,1); scaled about the origin
  // (2,4,2); moved (12,4,2).
  ExpectNear(Carry(t.forward, 2, 1, 1), {12, 4, 2});
  // The steps are undone in reverse: (12,4,2) less the move is (2,4,2), halved (1,2,1), and turned
  // back about (1,1,1) it is (2,1,1).
  ExpectNear(Carry(t.inverse, 12, 4, 2), {2, 1, 1});
  // As a direction, x turns to y and doubles; neither the translation nor the rotation centre
  // plays a part.
  ExpectNear(Carry(t.scaleRotation, 1, 0, 0, 0), {0, 2, 0});
  ExpectNear(Carry(t.inverseRotation, 0, 1, 0, 0), {1, 0, 0});
  EXPECT_FALSE(t.forwardIsIdentity);
  EXPECT_FALSE(t.scaleRotationIsIdentity);

  // The bounds calculation updates the matrices and carries the box.
  mesh->CalculateBounds();
  const QTV_MeshBounds& b = mesh->GetBounds();
  EXPECT_NEAR(b.worldMinimum[0], 10.0f, 1e-5f);  // x of the box: -2*(y-1)+2 spans 0..4, +10
  EXPECT_NEAR(b.worldMaximum[0], 14.0f, 1e-5f);
  // The turn makes the new y equal to the old x, 0..2, which the scale stretches to 0..4; z is
  // only doubled.
  EXPECT_NEAR(b.worldMinimum[1], 0.0f, 1e-5f);
  EXPECT_NEAR(b.worldMaximum[1], 4.0f, 1e-5f);
  EXPECT_NEAR(b.worldMaximum[2], 4.0f, 1e-5f);
  delete mesh;
}

TEST(TransformContainer, InverseScaleRotationScalesAfterTheTransposedRotation) {
  // Without a mesh the rotation centre is the origin, so no centre offset enters the expected
  // values.
  QTV_TransformMeshContainer t;
  RotationZ90(t.rotation);
  t.scale[0] = 1.0f;
  t.scale[1] = 2.0f;
  t.scale[2] = 0.0f;  // no reciprocal: that axis gives 0
  t.UpdateMatrices();
  // R^T (1,0,0) = (0,-1,0), then S' halves y.
  ExpectNear(Carry(t.inverseScaleRotation, 1, 0, 0, 0), {0, -0.5f, 0});
  // A zero scale must yield 0 here, not the infinity or NaN that dividing by it would give.
  ExpectNear(Carry(t.inverseScaleRotation, 0, 0, 3, 0), {0, 0, 0});
  ExpectNear(Carry(t.inverse, 0, 0, 3), {0, 0, 0});
}

TEST(TransformContainer, TextKeysRoundTrip) {
  QTV_TransformMeshContainer t;
  RotationZ90(t.rotation);
  // The values used have exact short decimal forms, so the checks below can ask for equality after
  // the trip through text.
  t.translation[1] = -1.5f;
  t.scale[2] = 3.0f;
  FILE* file = std::tmpfile();
  t.WriteTransformKeys(file);
  // The same stream is written and then read, and it needs repositioning in between.
  std::rewind(file);
  char line[1000], key[1000], value[1000];
  QTV_TransformMeshContainer read;
  int taken = 0;
  std::string text;
  while (QTV_ReadTextBlockLine(file, line)) {
    // The raw line is kept so that the written format can be checked as well as the parsed values.
    text += std::string(line) + "\n";
    QTV_SplitTextBlockLine(line, key, value);
    QTV_TextBlockLine parsed{QTV_String(key), QTV_String(value)};
    if (read.ParseTransformKey(parsed)) ++taken;
  }
  std::fclose(file);
  // One key each for position, rotation and scale.
  EXPECT_EQ(taken, 3);
  EXPECT_NE(text.find("Transform_Pos\t0.00000000 -1.50000000 0.00000000"), std::string::npos) << text;
  EXPECT_NE(text.find("Transform_Scale\t1.00000000 1.00000000 3.00000000"), std::string::npos) << text;
  // Compares bits, so even a zero that changed sign would fail.
  EXPECT_EQ(std::memcmp(read.rotation, t.rotation, sizeof(t.rotation)), 0);
  EXPECT_EQ(read.translation[1], -1.5f);
  EXPECT_EQ(read.scale[2], 3.0f);
  QTV_TextBlockLine other{QTV_String("Count"), QTV_String("3")};
  // A key that is not part of the transform is refused, which lets a caller tell whether the line
  // was taken.
  EXPECT_FALSE(read.ParseTransformKey(other));
}

// Growing the polygon count keeps the old records and makes every new one
// empty, whatever 2 MiB stretches of addresses the new records span: from
// none, from a few, and from a count whose records end inside a stretch.
TEST(MeshContainers, GrowingThePolygonCountKeepsTheOldRecordsAndEmptiesTheNewOnes) {
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 400000}, {3, 300001}, {131071, 400003}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    QTV_Mesh mesh;
    mesh.SetCounts(4, 0, from);
    for (int p = 0; p < from; ++p) {
      mesh.SetPolygonCornerCount(p, 3);
      // The corner pattern shifts from polygon to polygon, so a record copied to a neighbouring
      // slot shows up: polygon 5 has vertex 7 % 4 = 3 at corner 2, polygon 6 has 0.
      for (int c = 0; c < 3; ++c) mesh.SetPolygonCornerVertex(p, c, (p + c) % 4);
      // Material and group 0 differ from the -1 of an empty record, so a kept record cannot be
      // mistaken for a reset one.
      mesh.SetPolygonMaterial(p, 0);
      mesh.SetPolygonGroup(p, 0);
    }
    mesh.SetPolygonCount(to);
    ASSERT_EQ(mesh.GetPolygonCount(), to);
    for (int p = 0; p < to; ++p) {
      const QTV_Polygon& record = *mesh.GetPolygon(p);
      if (p < from) {
        ASSERT_EQ(record.cornerCount, 3) << "polygon " << p;
        // Reads through the corner array, so it also proves that the record still leads to its old
        // corners after growing.
        ASSERT_EQ(mesh.GetPolygonCornerVertex(p, 2), (p + 2) % 4) << "polygon " << p;
        ASSERT_EQ(record.material, 0) << "polygon " << p;
        continue;
      }
      // ASSERT stops at the first wrong record; EXPECT could report hundreds of thousands of them.
      ASSERT_EQ(record.cornerCount, 0) << "polygon " << p;
      ASSERT_EQ(record.corners, nullptr) << "polygon " << p;
      ASSERT_EQ(record.material, -1) << "polygon " << p;
      ASSERT_EQ(record.group, -1) << "polygon " << p;
    }
  }
}
