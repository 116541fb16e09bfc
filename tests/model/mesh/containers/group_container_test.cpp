#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/QTV_ObjReader.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "qtv_test_data.h"
#include "model/mesh/mesh_fixture.h"
#include "model/formats/obj_files.h"

namespace {

// A mesh of `vertices` vertices whose polygons carry the given groups; the
// groups are named in list order. Not rebuilt, so no default group is added.
QTV_Mesh* MeshWithGroups(int vertices, const std::vector<std::vector<int>>& polygons, const std::vector<int>& polygonGroups,
                         const std::vector<std::string>& groupNames) {
  auto* mesh = new QTV_Mesh();
  MeshData data;
  data.positions.resize(static_cast<size_t>(vertices));
  data.polygons = polygons;
  BuildMesh(mesh, data, false);
  for (const std::string& name : groupNames) {
    auto* group = new QTV_Group2();
    group->SetName("%s", name.c_str());
    mesh->GetGroupList().AddMember(group);
  }
  for (size_t p = 0; p < polygonGroups.size(); ++p) mesh->SetPolygonGroup(static_cast<int>(p), polygonGroups[p]);
  return mesh;
}

std::vector<int> VertexList(QTV_Mesh* mesh, int group) {
  std::vector<int> list;
  QTV_Group2* g = mesh->GetGroup(group);
  for (int i = 0; i < g->GetVertexCount(); ++i) list.push_back(g->GetVertex(i));
  return list;
}

std::vector<int> SharedEntries(QTV_Mesh* mesh, int group) {
  std::vector<int> shared;
  QTV_Group2* g = mesh->GetGroup(group);
  for (int i = 0; i < g->GetVertexCount(); ++i)
    if (g->IsSharedVertex(i)) shared.push_back(i);
  return shared;
}

}  // namespace

TEST(GroupContainer, NewGroupIsEmpty) {
  QTV_Group2 group;
  EXPECT_EQ(group.GetName(), "");
  EXPECT_EQ(group.GetVertexCount(), 0);
}

TEST(GroupContainer, SimpleGroupsListTheirVerticesAscending) {
  std::unique_ptr<QTV_Mesh> meshOwner(
      MeshWithGroups(6, {{4, 2, 0}, {1, 3, 5}, {5, 3, 2}}, {0, 1, 1}, {"front", "back", "empty"}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->ResolveGroupVertexMaps();
  EXPECT_EQ(VertexList(mesh, 0), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(VertexList(mesh, 1), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(mesh->GetGroup(2)->GetVertexCount(), 0);  // a group without polygons
  // Vertex 2 belongs to groups 0 and 1: only the later entry is shared.
  EXPECT_EQ(SharedEntries(mesh, 0), std::vector<int>{});
  EXPECT_EQ(SharedEntries(mesh, 1), std::vector<int>{1});
}

// Large groups (lists read off in index order) and small ones (sorted) give
// the same ascending lists: quads of a 48 x 48 grid, every third column of
// quads in group "stripe", the rest in "rest", one quad in "speck"; corners
// listed in a scrambled order.
TEST(GroupContainer, LargeAndSmallGroupsListTheirVerticesAscending) {
  constexpr int kSide = 48;
  std::vector<std::vector<int>> polygons;
  std::vector<int> groups;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int v = y * kSide + x;
      polygons.push_back({v + kSide + 1, v, v + kSide, v + 1});
      groups.push_back(x == 5 && y == 7 ? 2 : x % 3 == 0 ? 0 : 1);
    }
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(kSide * kSide, polygons, groups, {"stripe", "rest", "speck"}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->ResolveGroupVertexMaps();
  for (int g = 0; g < 3; ++g) {
    std::vector<int> expected;
    for (size_t p = 0; p < polygons.size(); ++p)
      if (groups[p] == g) expected.insert(expected.end(), polygons[p].begin(), polygons[p].end());
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(VertexList(mesh, g), expected) << "group " << g;
  }
  EXPECT_GT(VertexList(mesh, 1).size(), 1024u);
}

// Groups of many polygons list their vertices on the worker threads: the
// lists and shared bits equal those worked out directly, for a large group
// next to smaller ones and a compound group whose polygons count for the
// groups it names (a 400 x 400 grid of quads, corners scrambled).
TEST(GroupContainer, ManyPolygonGroupsListTheSameVerticesAsTheRule) {
  constexpr int kSide = 400;
  std::vector<std::vector<int>> polygons;
  std::vector<int> groups;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int v = y * kSide + x;
      polygons.push_back({v + kSide + 1, v, v + kSide, v + 1});
      // Two polygons far into the mesh without a group of the list.
      groups.push_back(y == 0 ? 3 : x == 5 && y == 7 ? 2 : y == 250 && x == 9 ? -1 : y == 390 && x == 1 ? 9 : x % 3 == 0 ? 0 : 1);
    }
  const std::vector<std::string> names = {"stripe", "rest", "speck", "rest speck"};
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(kSide * kSide, polygons, groups, names));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->ResolveGroupVertexMaps();
  std::vector<bool> earlier(static_cast<size_t>(kSide) * kSide, false);
  for (int g = 0; g < 3; ++g) {
    std::vector<int> expected;
    for (size_t p = 0; p < polygons.size(); ++p)
      if (groups[p] == g || (groups[p] == 3 && g != 0))
        expected.insert(expected.end(), polygons[p].begin(), polygons[p].end());
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(VertexList(mesh, g), expected) << "group " << g;
    std::vector<int> shared;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (earlier[static_cast<size_t>(expected[i])]) shared.push_back(static_cast<int>(i));
      earlier[static_cast<size_t>(expected[i])] = true;
    }
    EXPECT_EQ(SharedEntries(mesh, g), shared) << "group " << g;
  }
  EXPECT_GT(VertexList(mesh, 1).size(), 100000u);
}

// One group holding every polygon (its own or those of a compound group
// naming it) lists each vertex a polygon uses, ascending, small and large
// meshes alike; an unused vertex is left out, a group named after it shares
// all of its vertices, and a lone group shares none (a quad grid with one
// unused vertex at the end, corners scrambled).
TEST(GroupContainer, OneGroupHoldingEveryPolygonListsTheVerticesInUse) {
  struct Case {
    const char* label;
    int side;
    std::vector<std::string> names;
    int groupOfEveryPolygon;
  };
  const Case cases[] = {
      {"lone group, small", 20, {"all"}, 0},
      {"lone group, large", 300, {"all"}, 0},
      {"second of two", 300, {"none", "all"}, 1},
      {"named by a compound", 300, {"body", "body arm", "arm"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::vector<int>> polygons;
    for (int y = 0; y + 1 < c.side; ++y)
      for (int x = 0; x + 1 < c.side; ++x) {
        const int v = y * c.side + x;
        polygons.push_back({v + c.side + 1, v, v + c.side, v + 1});
      }
    const int vertices = c.side * c.side + 1;
    std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(
        vertices, polygons, std::vector<int>(polygons.size(), c.groupOfEveryPolygon), c.names));
    QTV_Mesh* mesh = meshOwner.get();
    mesh->ResolveGroupVertexMaps();
    std::vector<int> used(static_cast<size_t>(vertices - 1));
    for (int v = 0; v < vertices - 1; ++v) used[static_cast<size_t>(v)] = v;
    std::vector<int> all(used.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    bool listedBefore = false;
    for (size_t g = 0; g < c.names.size(); ++g) {
      if (c.names[g].find(' ') != std::string::npos) continue;
      const bool holds = static_cast<int>(g) == c.groupOfEveryPolygon ||
                         c.names[static_cast<size_t>(c.groupOfEveryPolygon)].find(' ') != std::string::npos;
      EXPECT_EQ(VertexList(mesh, static_cast<int>(g)), holds ? used : std::vector<int>{}) << "group " << g;
      EXPECT_EQ(SharedEntries(mesh, static_cast<int>(g)), holds && listedBefore ? all : std::vector<int>{})
          << "group " << g;
      listedBefore = listedBefore || holds;
    }
  }
}

// Real meshes, whole and cut into groups: every group's list answers the
// vertices of its polygons ascending, as the rule walked directly gives them;
// a list naming vertex i at entry i throughout holds no array, and the first
// write of another vertex into it makes the array with every other entry
// kept. A write of the entry's own vertex changes nothing.
TEST(GroupContainer, ListsOfEachVertexAtItsOwnEntryHoldNoArray) {
  struct Case {
    const char* file;
    int groups;  // polygons cut into this many runs of polygon order, a group each
  };
  const Case cases[] = {
      {"models/spot/spot_triangulated.obj", 1},  {"models/spot/spot_quadrangulated.obj", 1},
      {"models/bunny/stanford-bunny.obj", 1},    {"models/beast/beast.obj", 1},
      {"models/spot/spot_triangulated.obj", 2},  {"models/bunny/stanford-bunny.obj", 3},
  };
  int countOnly = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " in " + std::to_string(c.groups));
    auto mesh = std::make_unique<QTV_Mesh>();
    const std::string path = QTV_TestDataFile(c.file);
    ASSERT_TRUE(LoadObjFile(path.c_str(), mesh.get(), false));
    const int polygons = mesh->GetPolygonCount();
    for (int g = 1; g < c.groups; ++g) {
      auto* group = new QTV_Group2();
      group->SetName("part%d", g);
      mesh->GetGroupList().AddMember(group);
    }
    if (c.groups > 1) {
      for (int p = 0; p < polygons; ++p) mesh->SetPolygonGroup(p, static_cast<int>(int64_t(p) * c.groups / polygons));
      mesh->ResolveGroupVertexMaps();
    }
    ASSERT_EQ(mesh->GetGroupCount(), c.groups);
    for (int g = 0; g < c.groups; ++g) {
      std::vector<int> expected;
      for (int p = 0; p < polygons; ++p) {
        if (mesh->GetPolygonGroup(p) != g) continue;
        const QTV_Polygon* polygon = mesh->GetPolygon(p);
        for (int k = 0; k < polygon->cornerCount; ++k) expected.push_back(polygon->corners[k].vertex);
      }
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      EXPECT_EQ(VertexList(mesh.get(), g), expected) << "group " << g;
      bool ownIndex = !expected.empty();
      for (size_t i = 0; i < expected.size(); ++i) ownIndex = ownIndex && expected[i] == static_cast<int>(i);
      QTV_Group2* group = mesh->GetGroup(g);
      EXPECT_EQ(group->HoldsVertexArray(), !ownIndex && !expected.empty()) << "group " << g;
      if (!ownIndex) continue;
      ++countOnly;
      const int last = group->GetVertexCount() - 1;
      group->SetVertex(last, last);
      EXPECT_FALSE(group->HoldsVertexArray());
      group->SetVertex(last, 0);
      EXPECT_TRUE(group->HoldsVertexArray());
      expected.back() = 0;
      EXPECT_EQ(VertexList(mesh.get(), g), expected) << "group " << g;
    }
  }
  EXPECT_GE(countOnly, 3);  // the whole meshes whose every vertex is in use, at least
}

TEST(GroupContainer, SharedBitGoesToTheLaterGroup) {
  std::unique_ptr<QTV_Mesh> meshOwner(
      MeshWithGroups(7, {{0, 1, 2}, {3, 4, 5}, {4, 5, 6}, {0, 6, 5}}, {0, 1, 2, 3}, {"a", "b", "c", "d"}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->ResolveGroupVertexMaps();
  EXPECT_EQ(VertexList(mesh, 3), (std::vector<int>{0, 5, 6}));
  EXPECT_EQ(SharedEntries(mesh, 0), std::vector<int>{});
  EXPECT_EQ(SharedEntries(mesh, 3), (std::vector<int>{0, 1, 2}));  // 0 in group a, 5 in b, 6 in c
}

// Compound names list other groups as whole words, compared without case.
TEST(GroupContainer, CompoundGroups) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::vector<int>> expectedLists;
  };
  const Case cases[] = {
      {"both named", {"head", "neck", "head neck"}, {{0, 1, 2, 3, 4, 5}, {3, 4, 5}, {}}},
      {"case ignored", {"arm", "Arm left", "neck"}, {{0, 1, 2, 3, 4, 5}, {}, {}}},
      {"first occurrence only", {"arm", "arms arm", "neck"}, {{0, 1, 2}, {}, {}}},
      {"tab separates", {"head", "x\thead", "neck"}, {{0, 1, 2, 3, 4, 5}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Polygon 0 is in group 0, polygon 1 in group 2 ... except that the
    // "both named" case puts polygon 1 into the compound group 2.
    std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(
        6, {{0, 1, 2}, {3, 4, 5}}, {0, c.names[2].find(' ') != std::string::npos ? 2 : 1}, c.names));
    QTV_Mesh* mesh = meshOwner.get();
    // Keep a stale list on the compound group: it must stay untouched.
    mesh->ResolveGroupVertexMaps();
    for (size_t g = 0; g < c.expectedLists.size(); ++g) {
      if (c.names[g].find_first_of(" \t") != std::string::npos) continue;
      EXPECT_EQ(VertexList(mesh, static_cast<int>(g)), c.expectedLists[g]) << "group " << g;
    }
  }
}

TEST(GroupContainer, CompoundGroupKeepsItsList) {
  std::unique_ptr<QTV_Mesh> meshOwner(
      MeshWithGroups(6, {{0, 1, 2}, {3, 4, 5}}, {0, 2}, {"head", "neck", "head neck"}));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_Group2* compound = mesh->GetGroup(2);
  compound->ResizeVertexList(2);
  compound->SetVertex(0, 1);
  compound->SetVertex(1, 5);
  mesh->ResolveGroupVertexMaps();
  EXPECT_EQ(VertexList(mesh, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(VertexList(mesh, 1), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(VertexList(mesh, 2), (std::vector<int>{1, 5}));
  EXPECT_EQ(SharedEntries(mesh, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SharedEntries(mesh, 2), (std::vector<int>{0, 1}));  // both already in head
}

TEST(GroupContainer, PolygonsWithoutGroupOrOutsideTheListAreIgnored) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(6, {{0, 1, 2}, {3, 4, 5}}, {-1, 7}, {"only"}));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->ResolveGroupVertexMaps();
  EXPECT_EQ(mesh->GetGroup(0)->GetVertexCount(), 0);
}

TEST(GroupContainer, FindGroupByNameIsExact) {
  std::unique_ptr<QTV_Mesh> meshOwner(MeshWithGroups(3, {{0, 1, 2}}, {0}, {"head", "neck"}));
  QTV_Mesh* mesh = meshOwner.get();
  EXPECT_EQ(mesh->FindGroupByName("neck"), mesh->GetGroup(1));
  EXPECT_EQ(mesh->FindGroupByName("Head"), nullptr);
  EXPECT_EQ(mesh->FindGroupByName(""), nullptr);
  EXPECT_EQ(mesh->FindGroupByName(nullptr), nullptr);
}

TEST(GroupContainer, RebuildCreatesTheDefaultGroupOnlyWithoutGroups) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(4, {{0, 1, 2}, {0, 2, 3}}));
  QTV_Mesh* mesh = meshOwner.get();
  ASSERT_EQ(mesh->GetGroupCount(), 1);
  EXPECT_EQ(mesh->GetGroup(0)->GetName(), "default");
  EXPECT_EQ(mesh->GetPolygonGroup(0), 0);
  EXPECT_EQ(mesh->GetPolygonGroup(1), 0);
  // The rebuild resolves the lists.
  EXPECT_EQ(VertexList(mesh, 0), (std::vector<int>{0, 1, 2, 3}));
  mesh->AfterRawBuild();
  EXPECT_EQ(mesh->GetGroupCount(), 1);
}

TEST(GroupContainer, PolygroupBlockSavedAndRead) {
  const std::string folder = MakeScratchFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "group.txt";

  QTV_Group2 group;
  group.SetName("%s", "left arm");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(group.SaveToStream_Text(file, true));
  std::fclose(file);
  const std::string text = ReadTextFile(path);
  EXPECT_EQ(text.rfind("polygroup\tleft arm\n{\n", 0), 0u) << text;
  EXPECT_NE(text.find("}\n"), std::string::npos);

  QTV_Group2 loaded;
  EXPECT_TRUE(loaded.LoadFromStream_Text_ConsiderCommand(nullptr, QTV_String("Name"), QTV_String("right arm")));
  EXPECT_EQ(loaded.GetName(), "right arm");
  EXPECT_FALSE(loaded.LoadFromStream_Text_ConsiderCommand(nullptr, QTV_String("Colour"), QTV_String("red")));

  QTV_Group2 excluded;
  excluded.SetCustomPropertyBool("excludeFromSaving", true);
  file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(excluded.SaveToStream_Text(file, true));
  std::fclose(file);
  EXPECT_EQ(ReadTextFile(path), "");
}
