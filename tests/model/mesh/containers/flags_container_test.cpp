/*
 * Checks the flag words a mesh keeps for its vertices, texture vertices and polygons. Most tests
 * change counts through the mesh and read words back through its flags container, so they show
 * that the arrays follow the counts and that bit changes stay within their word and mask. The last
 * two tests do without the fixture: one asks for a resize of an array the container does not own,
 * the other lets eight threads change bits in the same words.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "model/mesh/mesh_fixture.h"

namespace {

class FlagsContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh = new QTV_Mesh();
    // The order is vertices, texture vertices, polygons. Three different counts make a mix-up
    // between the arrays visible.
    mesh->SetCounts(4, 3, 2);
  }
  void TearDown() override { delete mesh; }
  QTV_MeshFlagsContainer& flags() { return mesh->GetFlagsContainer(); }
  QTV_Mesh* mesh = nullptr;
};

}  // namespace

TEST_F(FlagsContainerTest, ArraysFollowTheCountsAndStartAtZero) {
  EXPECT_EQ(flags().GetVertexFlagCount(), 4);
  EXPECT_EQ(flags().GetTextureVertexFlagCount(), 3);
  EXPECT_EQ(flags().GetPolygonFlagCount(), 2);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(flags().GetVertexFlags(v), 0u) << "vertex " << v;
  for (int p = 0; p < 2; ++p) EXPECT_EQ(flags().GetPolygonFlags(p), 0u) << "polygon " << p;
  for (int t = 0; t < 3; ++t) EXPECT_EQ(flags().GetTextureVertexFlags(t), 0u) << "texture vertex " << t;
}

TEST_F(FlagsContainerTest, GrowingKeepsOldWordsAndZerosNewOnes) {
  // The words 0x100 to 0x103 differ per vertex, so a word that survives at the wrong index fails
  // too.
  for (int v = 0; v < 4; ++v) flags().SetVertexFlags(v, 0x100u + v);
  flags().SetPolygonFlags(1, 7);
  mesh->SetVertexCount(9);
  mesh->SetPolygonCount(5);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(flags().GetVertexFlags(v), 0x100u + v);
  for (int v = 4; v < 9; ++v) EXPECT_EQ(flags().GetVertexFlags(v), 0u) << "vertex " << v;
  EXPECT_EQ(flags().GetPolygonFlags(1), 7u);
  for (int p = 2; p < 5; ++p) EXPECT_EQ(flags().GetPolygonFlags(p), 0u) << "polygon " << p;
}

TEST_F(FlagsContainerTest, ShrinkingAndGrowingAgainGivesZeroWords) {
  for (int v = 0; v < 4; ++v) flags().SetVertexFlags(v, 0xFFFFFFFFu);
  for (int t = 0; t < 3; ++t) flags().SetTextureVertexFlags(t, 3);
  // Shrinking must discard the words past the new count. If growing merely raised the count over
  // old storage, vertices 1 to 3 would come back as 0xFFFFFFFF instead of 0.
  mesh->SetVertexCount(1);
  mesh->SetTextureVertexCount(0);
  EXPECT_EQ(flags().GetVertexFlagCount(), 1);
  mesh->SetVertexCount(4);
  mesh->SetTextureVertexCount(3);
  EXPECT_EQ(flags().GetVertexFlags(0), 0xFFFFFFFFu);
  for (int v = 1; v < 4; ++v) EXPECT_EQ(flags().GetVertexFlags(v), 0u) << "vertex " << v;
  for (int t = 0; t < 3; ++t) EXPECT_EQ(flags().GetTextureVertexFlags(t), 0u) << "texture vertex " << t;
}

TEST_F(FlagsContainerTest, MaskTestsAnyBit) {
  struct Case {
    uint32_t word;
    bool hiddenOrLocked;
  };
  // One bit of the mask is enough for true. The last word is not zero but has no bit in the mask,
  // so it must give false.
  const Case cases[] = {{0, false}, {eVertexFlag_Hidden, true}, {eVertexFlag_Locked, true},
                        {eVertexFlag_Hidden | eVertexFlag_Locked, true}, {eVertexFlag_OpenEdge | 2 | 8, false}};
  for (const Case& c : cases) {
    flags().SetVertexFlags(0, c.word);
    flags().SetPolygonFlags(0, c.word);
    EXPECT_EQ(flags().IsVertexFlagSet(0, kFlag_HiddenOrLocked), c.hiddenOrLocked) << "word " << c.word;
    EXPECT_EQ(flags().IsPolygonFlagSet(0, kFlag_HiddenOrLocked), c.hiddenOrLocked) << "word " << c.word;
  }
}

TEST_F(FlagsContainerTest, SettingAndClearingTouchOnlyTheMaskBits) {
  flags().SetVertexFlags(2, eVertexFlag_Hidden | eVertexFlag_ConcavityCached);
  flags().SetVertexFlag(2, eVertexFlag_OpenEdge);
  EXPECT_EQ(flags().GetVertexFlags(2), uint32_t{eVertexFlag_Hidden | eVertexFlag_ConcavityCached | eVertexFlag_OpenEdge});
  flags().ClearVertexFlag(2, eVertexFlag_ConcavityCached);
  EXPECT_EQ(flags().GetVertexFlags(2), uint32_t{eVertexFlag_Hidden | eVertexFlag_OpenEdge});
  EXPECT_TRUE(flags().IsVertexFlagSet(2, eVertexFlag_OpenEdge));
  // The second argument selects the bits to replace, the third gives their new values. From Hidden
  // and OpenEdge, Hidden is in the mask but not in the value and goes, TextureSeam is in both and
  // comes, OpenEdge is outside the mask and stays.
  flags().UpdateVertexFlags(2, eVertexFlag_Hidden | eVertexFlag_TextureSeam, eVertexFlag_TextureSeam);
  EXPECT_EQ(flags().GetVertexFlags(2), uint32_t{eVertexFlag_OpenEdge | eVertexFlag_TextureSeam});
  // Neighbouring words stay untouched.
  EXPECT_EQ(flags().GetVertexFlags(1), 0u);
  EXPECT_EQ(flags().GetVertexFlags(3), 0u);

  flags().SetPolygonFlag(1, ePolygonFlag_Locked | ePolygonFlag_Selected);
  flags().ClearPolygonFlag(1, ePolygonFlag_Locked);
  EXPECT_EQ(flags().GetPolygonFlags(1), uint32_t{ePolygonFlag_Selected});
  EXPECT_EQ(flags().GetPolygonFlags(0), 0u);
}

// Hidden and locked are separate bits: each single test answers for its own bit, while the
// combined test accepts either.
TEST_F(FlagsContainerTest, MeshHiddenAndLockedTestsReadPolygonWords) {
  flags().SetPolygonFlags(0, ePolygonFlag_Hidden);
  flags().SetPolygonFlags(1, ePolygonFlag_Locked);
  EXPECT_TRUE(mesh->IsPolygonHidden(0));
  EXPECT_FALSE(mesh->IsPolygonLocked(0));
  EXPECT_FALSE(mesh->IsPolygonHidden(1));
  EXPECT_TRUE(mesh->IsPolygonLocked(1));
  EXPECT_TRUE(mesh->IsPolygonHiddenOrLocked(0));
  EXPECT_TRUE(mesh->IsPolygonHiddenOrLocked(1));
}

// The resize must raise its error before it changes anything, so the pointer and count still
// describe the caller's array.
TEST(FlagsContainer, WrappedDataIsNeverResized) {
  QTV_MeshFlagsContainer::Words words;
  uint32_t outside[4] = {1, 2, 3, 4};
  words.data = outside;
  words.count = words.capacity = 4;
  words.external = true;
  EXPECT_EQ(RaisedError([&] { QTV_MeshFlagsContainer::Resize(words, 4, 8); }), "ExternalDataNotAllowed");
  EXPECT_EQ(words.data, outside);
  EXPECT_EQ(words.count, 4);
}

// Several threads set and clear their own bit in every word of one shared
// array at once; a plain read-modify-write would lose other threads' bits.
TEST(FlagsContainer, ConcurrentBitChangesLoseNoBit) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  const int kWords = 4096;
  mesh->SetCounts(kWords, 0, kWords);
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int kThreads = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop changes t while threads run, so each thread takes a copy. The container is shared
    // by reference and outlives the threads because they are joined below.
    threads.emplace_back([&flags, t] {
      const uint32_t bit = 1u << t;
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < kWords; ++i) flags.SetVertexFlag(i, bit);
        for (int i = 0; i < kWords; ++i) flags.ClearVertexFlag(i, bit);
        for (int i = 0; i < kWords; ++i) flags.SetPolygonFlag(i, bit);
        // Odd threads clear their polygon bit in all 50 rounds, even threads in all but the last,
        // so the polygon words also end with the even bits only.
        if (round < 49 || t % 2 == 1)
          for (int i = 0; i < kWords; ++i) flags.ClearPolygonFlag(i, bit);
      }
      // Even threads leave their vertex bit set.
      if (t % 2 == 0)
        for (int i = 0; i < kWords; ++i) flags.SetVertexFlag(i, bit);
    });
  }
  // The final reads need every thread finished, and destroying a thread that was not joined would
  // end the program.
  for (std::thread& thread : threads) thread.join();
  // Threads 0, 2, 4 and 6 leave bits 1 + 4 + 16 + 64 = 0x55.
  const uint32_t even = 0x55u;
  for (int i = 0; i < kWords; ++i) {
    ASSERT_EQ(flags.GetVertexFlags(i), even) << "vertex " << i;
    ASSERT_EQ(flags.GetPolygonFlags(i), even) << "polygon " << i;
  }
}
