/*
 * Checks a per-polygon table of group bits, one row per polygon and one bit per group, that a mesh
 * owns. The helper gives a mesh some polygons and sizes its table to match. The tests then set
 * bits and change the table either through the mesh's polygon count or directly, reading bits back
 * to see which survived. The table reference comes from the mesh, so each test keeps the owning
 * pointer alive while it uses the flags.
 */
#include <gtest/gtest.h>

#include <memory>

#include "mesh/containers/QTV_DisplayGroupFlagContainer.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// A mesh of `polygons` empty polygons whose flag table has `groups` bits per row.
QTV_Mesh* MeshWithGroups(int polygons, int groups) {
  auto* mesh = new QTV_Mesh();
  mesh->SetCounts(0, 0, polygons);
  // Resize takes the groups per row first and the row count second; the rows match the polygon
  // count set just above.
  mesh->GetDisplayGroupFlags().Resize(groups, polygons);
  return mesh;
}

}  // namespace

TEST(DisplayGroupFlags, FollowsThePolygonCount) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(10, 3));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  EXPECT_EQ(flags.GetMesh(), mesh);
  // Each polygon joins one group in rotation, so polygon 4 gets group 1 (4 % 3) and a row that
  // moved or was lost would show.
  for (int p = 0; p < 10; ++p) flags.SetFlag(p, p % 3, true);

  mesh->SetPolygonCount(12);
  ASSERT_EQ(flags.GetRowCount(), 12);
  EXPECT_EQ(flags.GetWidth(), 3);
  for (int p = 0; p < 10; ++p)
    for (int g = 0; g < 3; ++g) EXPECT_EQ(flags.GetFlag(p, g), g == p % 3) << "polygon " << p << " group " << g;
  for (int p = 10; p < 12; ++p)
    for (int g = 0; g < 3; ++g) EXPECT_FALSE(flags.GetFlag(p, g)) << "new polygon " << p;

  mesh->SetPolygonCount(4);
  EXPECT_EQ(flags.GetRowCount(), 4);
  // Polygon 3 was put in group 3 % 3 = 0, so the last row left after shrinking still holds its
  // bit.
  EXPECT_TRUE(flags.GetFlag(3, 0));
}

TEST(DisplayGroupFlags, RemoveGroupMovesTheLaterGroupsDown) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(3, 3));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  for (int p = 0; p < 3; ++p)
    for (int g = 0; g < 3; ++g) flags.SetFlag(p, g, true);
  flags.SetFlag(2, 2, false);  // row 2: groups 0 and 1 only

  // Row 2 goes from 1,1,0 to 1,0 because old group 2 moves into slot 1. Dropping the last column
  // instead would leave 1,1 there.
  flags.RemoveGroup(1);
  EXPECT_EQ(flags.GetWidth(), 2);
  for (int p = 0; p < 2; ++p) {
    EXPECT_TRUE(flags.GetFlag(p, 0));
    EXPECT_TRUE(flags.GetFlag(p, 1));  // was group 2
  }
  EXPECT_TRUE(flags.GetFlag(2, 0));
  EXPECT_FALSE(flags.GetFlag(2, 1));
}

TEST(DisplayGroupFlags, SetFlagTouchesOnlyItsBit) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(2, 10));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  for (int p = 0; p < 2; ++p)
    for (int g = 0; g < 10; ++g) flags.SetFlag(p, g, true);
  // Ten groups need two bytes per row, and group 8 is the first one past the first eight, so this
  // exercises the second byte.
  flags.SetFlag(1, 8, false);
  for (int p = 0; p < 2; ++p)
    for (int g = 0; g < 10; ++g) EXPECT_EQ(flags.GetFlag(p, g), !(p == 1 && g == 8)) << p << "," << g;
  // Outside the table nothing is read or written.
  flags.SetFlag(2, 0, true);
  flags.SetFlag(0, 10, false);
  flags.SetFlag(-1, 0, true);
  EXPECT_FALSE(flags.GetFlag(2, 0));
  EXPECT_FALSE(flags.GetFlag(0, 10));
  EXPECT_FALSE(flags.GetFlag(0, -1));
  // Group 9 is the last valid one in row 0; it must survive the rejected clear of group 10.
  EXPECT_TRUE(flags.GetFlag(0, 9));
}

TEST(DisplayGroupFlags, GetDataCatchesUpWithTheMesh) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(4, 9));  // two bytes per row
  QTV_Mesh* mesh = meshOwner.get();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  flags.SetFlag(3, 8, true);
  // Shrinking to one row discards rows 1 to 3, including the bit just set at polygon 3.
  flags.Resize(9, 1);  // out of step with the mesh's 4 polygons
  char* data = nullptr;
  int bytes = 0;
  // GetData restores the row count to the mesh's 4 polygons before reporting the size: 4 rows of 2
  // bytes make 8.
  EXPECT_TRUE(flags.GetData(&data, &bytes));
  EXPECT_EQ(flags.GetRowCount(), 4);
  EXPECT_EQ(bytes, 8);
  EXPECT_FALSE(flags.GetFlag(3, 8));  // that row was dropped by the resize
}

TEST(DisplayGroupFlags, MergeFromOrsSameSizedTables) {
  std::unique_ptr<QTV_Mesh> aOwner(MeshWithGroups(2, 4));
  QTV_Mesh* a = aOwner.get();
  std::unique_ptr<QTV_Mesh> bOwner(MeshWithGroups(2, 4));
  QTV_Mesh* b = bOwner.get();
  std::unique_ptr<QTV_Mesh> cOwner(MeshWithGroups(3, 4));
  QTV_Mesh* c = cOwner.get();
  a->GetDisplayGroupFlags().SetFlag(0, 1, true);
  b->GetDisplayGroupFlags().SetFlag(1, 3, true);
  // The two tables have different bits set, so afterwards a must hold both its own and the one
  // from b.
  EXPECT_TRUE(a->GetDisplayGroupFlags().MergeFrom(b->GetDisplayGroupFlags()));
  EXPECT_TRUE(a->GetDisplayGroupFlags().GetFlag(0, 1));
  EXPECT_TRUE(a->GetDisplayGroupFlags().GetFlag(1, 3));
  // Three rows against two: the sizes differ, so the merge is refused with false.
  EXPECT_FALSE(a->GetDisplayGroupFlags().MergeFrom(c->GetDisplayGroupFlags()));
  aOwner.reset();
  bOwner.reset();
  cOwner.reset();
}
