// The morph container: the default morph, switching the current morph with
// incrementally kept sums, resolving into displayed positions and bounds,
// the transform, paging of morphs not in use, and vertex-count changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "files/QTV_VirtualMemory.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// A paging store in a private folder, so that morphs not in use really leave memory.
class MorphPagingTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/morph-paging-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  }
  // The bits of the first four displayed positions and of the displayed bounds.
  std::vector<uint32_t> DisplayedBits() const {
    std::vector<uint32_t> bits;
    auto take = [&](float v) {
      uint32_t b;
      std::memcpy(&b, &v, 4);
      bits.push_back(b);
    };
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) take(mesh_->GetDisplayedPositions()[i][k]);
    const QTV_MeshBounds& bounds = static_cast<QTV_MeshRoot*>(mesh_)->GetBounds();
    for (int k = 0; k < 3; ++k) {
      take(bounds.displayedMinimum[k]);
      take(bounds.displayedMaximum[k]);
    }
    return bits;
  }
  void TearDown() override {
    delete mesh_;  // before the store goes: the morphs give their blocks back
    mesh_ = nullptr;
    QTV_VirtualMemory_Shutdown();
    QTV_VirtualMemory_SetFolder(nullptr);
    rmdir(folder_.c_str());
  }

  // A quad strip of four vertices: two triangles over a unit square.
  QTV_Mesh* Square() {
    mesh_ = new QTV_Mesh();
    BuildMesh(mesh_, MeshData{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {{0, 1, 2}, {0, 2, 3}}, {}});
    return mesh_;
  }
  QTV_MeshMorphContainer& Morphs() { return mesh_->GetMorphContainer(); }
  // A new morph of the mesh whose delta of vertex i is f(i).
  QTV_Morph* AddMorph(float strength, std::array<float, 3> (*f)(int)) {
    QTV_Morph* morph = Morphs().CreateMorph(Morphs().GetMorphGroup());
    morph->Strength = strength;
    morph->Current = true;
    for (int i = 0; i < morph->GetVertexCount(); ++i)
      for (int k = 0; k < 3; ++k) morph->GetVertex(i)[k] = f(i)[k];
    return morph;
  }
  std::array<float, 3> Displayed(int i) {
    const float* p = mesh_->GetDisplayedPositions()[i];
    return {p[0], p[1], p[2]};
  }

  std::string folder_;
  QTV_Mesh* mesh_ = nullptr;
};

std::array<float, 3> Up(int i) { return {0.0f, 0.0f, 1.0f + i}; }
std::array<float, 3> Right(int i) { return {2.0f * i, 0.0f, 0.0f}; }
std::array<float, 3> Shrink(int i) { return {-0.25f, -0.25f, 0.0f}; }

}  // namespace

TEST_F(MorphPagingTest, FirstBuildHasOneCurrentZeroDefaultMorph) {
  Square();
  QTV_RootClassQueue<QTV_Morph*> morphs = Morphs().GetMorphQueue();
  ASSERT_EQ(morphs.size(), 1u);
  QTV_Morph* morph = morphs;
  EXPECT_EQ(morph->GetName(), "Default Morph");
  EXPECT_EQ(Morphs().GetMorphGroup()->GetName(), "Morph Targets");
  EXPECT_STREQ(Morphs().GetMorphGroup()->blockKeyword.c_str(), "morphs");
  EXPECT_EQ(Morphs().GetCurrentMorph(), morph);
  EXPECT_TRUE(morph->Current);
  EXPECT_FLOAT_EQ(morph->Strength, 1.0f);
  EXPECT_EQ(morph->GetVertexCount(), 4);
  Morphs().ResolveMorphs(false);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh_->GetDisplayedPositions()[i][k], mesh_->GetBasePositions()[i][k]);
  ASSERT_NE(mesh_->GetCurrentDeltas(), nullptr);
  EXPECT_EQ(mesh_->GetCurrentDeltas()[11], 0.0f);
}

// base + 1.0 x delta(other) + 0.5 x delta(current), whichever of the two is current.
TEST_F(MorphPagingTest, ResolvesNonCurrentSumsAndCurrentMorph) {
  Square();
  QTV_Morph* first = Morphs().GetCurrentMorph();
  first->Strength = 0.5f;
  for (int i = 0; i < 4; ++i) first->GetVertex(i)[2] = 1.0f + i;  // Up
  QTV_Morph* other = AddMorph(1.0f, Right);
  Morphs().InvalidateResolvedMorphs();
  Morphs().ResolveMorphs(false);
  EXPECT_TRUE(Morphs().AreResolvedMorphsValid());
  const std::array<float, 3> expected[4] = {{0, 0, 0.5f}, {3, 0, 1.0f}, {5, 1, 1.5f}, {6, 1, 2.0f}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Displayed(i)[k], expected[i][k]) << "vertex " << i;
  // The sums hold the other morph only.
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][0], 6.0f);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][2], 0.0f);

  Morphs().SetCurrentMorph(other);
  EXPECT_FALSE(first->Current);
  EXPECT_TRUE(other->Current);
  EXPECT_TRUE(Morphs().AreResolvedMorphsValid());  // kept up by subtracting and adding
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][0], 0.0f);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][2], 2.0f);
  Morphs().ResolveMorphs(false);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Displayed(i)[k], expected[i][k]) << "vertex " << i;
  // The previous current morph has its flag cleared, so it is no longer in
  // use and went to the paging store.
  EXPECT_TRUE(first->IsPagedOut());
}

TEST_F(MorphPagingTest, SettingTheCurrentMorphAgainChangesNothing) {
  Square();
  QTV_Morph* current = Morphs().GetCurrentMorph();
  current->PageOut("test");
  ASSERT_TRUE(current->IsPagedOut());
  Morphs().SetCurrentMorph(current);
  EXPECT_TRUE(current->IsPagedOut());  // not even paging
  EXPECT_TRUE(current->Current);
}

// A current morph whose mark was cleared behind the container's back gets it
// back from setting it current again, so the in-use test keeps it in memory.
TEST_F(MorphPagingTest, SettingTheCurrentMorphAgainRestoresItsCurrentMark) {
  Square();
  QTV_Morph* current = Morphs().GetCurrentMorph();
  QTV_Morph* other = AddMorph(0.0f, Up);
  other->Current = false;
  current->Current = false;
  ASSERT_FALSE(Morphs().IsMorphInUse(current));
  const uint32_t id = Morphs().GetCurrentMorphID();
  Morphs().SetCurrentMorph(current);
  EXPECT_TRUE(current->Current);
  EXPECT_TRUE(Morphs().IsMorphInUse(current));
  EXPECT_EQ(Morphs().GetCurrentMorphID(), id);
  EXPECT_FALSE(other->Current);  // the other morphs' marks are left alone
  // Using and releasing it no longer sends it to the paging store.
  Morphs().BeginUsingMorph(current);
  Morphs().EndUsingMorph(current);
  EXPECT_FALSE(current->IsPagedOut());
}

TEST_F(MorphPagingTest, NoCurrentMorphAddsThePreviousOneToTheSums) {
  Square();
  QTV_Morph* first = Morphs().GetCurrentMorph();
  for (int i = 0; i < 4; ++i) first->GetVertex(i)[2] = 1.0f + i;
  Morphs().ResolveMorphs(false);
  QTV_Morph* idle = AddMorph(1.0f, Right);
  idle->Current = false;  // never in use
  Morphs().InvalidateResolvedMorphs();
  Morphs().ResolveMorphs(false);
  Morphs().SetCurrentMorph(nullptr);
  EXPECT_EQ(Morphs().GetCurrentMorph(), nullptr);
  EXPECT_EQ(Morphs().GetCurrentMorphID(), 0u);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][2], 4.0f);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][0], 6.0f);
  EXPECT_TRUE(idle->IsPagedOut());
  EXPECT_TRUE(first->IsPagedOut());  // its Current flag was cleared: not in use
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 6.0f);
  EXPECT_FLOAT_EQ(Displayed(3)[2], 4.0f);
}

TEST_F(MorphPagingTest, InUseNeedsTheCurrentFlagAndCurrentOrStrength) {
  Square();
  struct Case {
    bool flag;
    float strength;
    bool makeCurrent;
    bool inUse;
  };
  const Case cases[] = {
      {true, 0.0f, false, false}, {true, 0.0f, true, true},   {true, -0.3f, false, true},
      {false, 1.0f, false, false}, {false, 5.0f, false, false}, {true, 1e-8f, false, false},
  };
  for (const Case& c : cases) {
    QTV_Morph* morph = AddMorph(c.strength, Up);
    if (c.makeCurrent) Morphs().SetCurrentMorph(morph);
    morph->Current = c.flag || c.makeCurrent;
    EXPECT_EQ(Morphs().IsMorphInUse(morph), c.inUse) << "strength " << c.strength << " flag " << c.flag;
  }
}

TEST_F(MorphPagingTest, VertexCountChangeResizesPagesOutAndKeepsDeltas) {
  Square();
  QTV_Morph* first = Morphs().GetCurrentMorph();
  for (int i = 0; i < 4; ++i) first->GetVertex(i)[2] = 1.0f + i;
  QTV_Morph* other = AddMorph(1.0f, Right);
  other->PageOut("test");  // resizing a paged-out morph keeps its deltas
  Morphs().ResolveMorphs(false);
  mesh_->GetDeformationBuffer()[0][0] = 7.0f;
  mesh_->SetVertexCount(6);
  EXPECT_FALSE(Morphs().AreResolvedMorphsValid());
  EXPECT_EQ(mesh_->GetDeformationBuffer().GetCount(), 6);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh_->GetDeformationBuffer()[i][k], 0.0f);
  for (QTV_Morph* morph : {first, other}) {
    EXPECT_EQ(morph->GetVertexCount(), 6);
    EXPECT_TRUE(morph->IsPagedOut());
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first->GetVertex(i)[2], 1.0f + i);
    EXPECT_EQ(other->GetVertex(i)[0], 2.0f * i);
  }
  for (int i = 4; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(other->GetVertex(i)[k], 0.0f);
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 6.0f);
  EXPECT_FLOAT_EQ(Displayed(3)[2], 4.0f);
  EXPECT_FLOAT_EQ(Displayed(5)[0], 0.0f);
}

TEST_F(MorphPagingTest, DeletedCurrentMorphResolvesWithoutOne) {
  Square();
  QTV_Morph* other = AddMorph(1.0f, Right);
  QTV_Morph* current = Morphs().GetCurrentMorph();
  for (int i = 0; i < 4; ++i) current->GetVertex(i)[2] = 1.0f + i;
  QTV_TreeGroup::RemoveAndDeleteMember(Morphs().GetMorphGroup(), current);
  Morphs().ResolveMorphs(false);
  EXPECT_EQ(Morphs().GetCurrentMorphID(), 0u);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 6.0f);
  EXPECT_FLOAT_EQ(Displayed(3)[2], 0.0f);
  EXPECT_NE(other, nullptr);
}

// The sums follow what the group holds even when a morph joins or changes
// strength without telling the container.
TEST_F(MorphPagingTest, SumsFollowMorphsThatChangedBehindTheirBack) {
  Square();
  Morphs().ResolveMorphs(false);
  ASSERT_TRUE(Morphs().AreResolvedMorphsValid());
  QTV_Morph* other = AddMorph(1.0f, Right);  // joins valid sums
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 6.0f);
  other->Strength = 0.5f;  // not through UpdateMorphForOptimizedDeltas
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 3.0f);
  Morphs().UpdateMorphForOptimizedDeltas(other, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(other->Strength, 2.0f);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][0], 12.0f);
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 12.0f);
  // Subtracting a morph twice takes it out once.
  Morphs().SubtractMorphFromOptimizedDeltas(other);
  Morphs().SubtractMorphFromOptimizedDeltas(other);
  EXPECT_FLOAT_EQ(Morphs().AllDeformationsMinusCurrent()[3][0], 0.0f);
}

TEST_F(MorphPagingTest, SumOfTheWrongSizeRaisesTheError) {
  Square();
  QTV_Morph* other = AddMorph(1.0f, Right);
  Morphs().ResolveMorphs(false);
  Morphs().AllDeformationsMinusCurrent().SetCount(2);
  EXPECT_EQ(RaisedError([&] { Morphs().AddMorphToOptimizedDeltas(other); }),
            "AllDeformationsMinusCurrent().GetSize() != GetVCount() in AddMorphToOptimizedDeltas");
  EXPECT_EQ(RaisedError([&] { Morphs().SubtractMorphFromOptimizedDeltas(other); }),
            "AllDeformationsMinusCurrent().GetSize() != GetVCount() in SubtractMorphFromOptimizedDeltas");
  EXPECT_EQ(RaisedError([&] { Morphs().UpdateMorphForOptimizedDeltas(other, 1.0f, 2.0f); }),
            "AllDeformationsMinusCurrent().GetSize() != mesh()->GetVCount() in UpdateMorphForOptimizedDeltas");
  EXPECT_FLOAT_EQ(other->Strength, 1.0f);
}

TEST_F(MorphPagingTest, DisplayedBoundsNeverEndInsideTheBaseBounds) {
  Square();
  QTV_Morph* current = Morphs().GetCurrentMorph();
  for (int i = 0; i < 4; ++i) {
    current->GetVertex(i)[0] = Shrink(i)[0] * (mesh_->GetBasePositions()[i][0] > 0.5f ? 1.0f : -1.0f);
    current->GetVertex(i)[2] = 3.0f;
  }
  Morphs().ResolveMorphs(false);
  const QTV_MeshBounds& b = mesh_->GetBounds();
  EXPECT_FLOAT_EQ(b.displayedMinimum[0], 0.0f);
  EXPECT_FLOAT_EQ(b.displayedMaximum[0], 1.0f);
  EXPECT_FLOAT_EQ(b.displayedMinimum[2], 0.0f);
  EXPECT_FLOAT_EQ(b.displayedMaximum[2], 3.0f);
}

TEST_F(MorphPagingTest, TransformCarriesTheVisibleVertices) {
  Square();
  mesh_->GetTransformContainer().translation[0] = 10.0f;
  Morphs().ResolveMorphs(true);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Displayed(i)[0], mesh_->GetBasePositions()[i][0] + 10.0f);
  // Hide the second triangle: vertex 3 is hidden and keeps its position.
  mesh_->GetFlagsContainer().SetPolygonFlag(1, 1);
  mesh_->GetLookupsContainer().InvalidateVisibleLists();
  Morphs().ResolveMorphs(true);
  EXPECT_FLOAT_EQ(Displayed(2)[0], 11.0f);
  EXPECT_FLOAT_EQ(Displayed(3)[0], 0.0f);
  Morphs().ResolveMorphs(false);
  EXPECT_FLOAT_EQ(Displayed(2)[0], 1.0f);
}

TEST_F(MorphPagingTest, PagedOutDeltasComeBackUnchanged) {
  Square();
  QTV_Morph* other = AddMorph(0.0f, Right);
  other->Current = false;
  other->PageOut("test");
  QTV_VirtualMemory_Flush();
  ASSERT_TRUE(other->IsPagedOut());
  EXPECT_EQ(other->GetMemorySize(), 48u);
  EXPECT_EQ(RaisedError([&] { other->GetPointerToExpandedArray(); }), "QTV_Morph::GetPointerToExpandedArray()");
  int32_t index = -1;
  float* delta = nullptr;
  int seen = 0;
  for (bool more = other->GetFirstDelta(index, delta); more; more = other->GetNextDelta(index, delta), ++seen) {
    EXPECT_EQ(index, seen);
    EXPECT_EQ(delta[0], 2.0f * seen);
  }
  EXPECT_EQ(seen, 4);
  EXPECT_FALSE(other->GetNextDelta(index, delta));
}

// The threaded passes on a real mesh against sums worked out per vertex.
TEST_F(MorphPagingTest, ResolvesTheBunnyLikeAPlainSum) {
  const MeshData data = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  ASSERT_GT(data.positions.size(), 30000u);
  mesh_ = new QTV_Mesh();
  BuildMesh(mesh_, data);
  const int n = mesh_->GetVertexCount();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> offset(-0.01f, 0.01f);
  std::vector<QTV_Morph*> morphs = {Morphs().GetCurrentMorph()};
  const float strengths[] = {0.75f, 1.0f, -0.5f, 0.0f};
  for (int m = 1; m < 4; ++m) morphs.push_back(Morphs().CreateMorph(Morphs().GetMorphGroup()));
  for (int m = 0; m < 4; ++m) {
    morphs[m]->Strength = strengths[m];
    morphs[m]->Current = true;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) morphs[m]->GetVertex(i)[k] = offset(random);
  }
  Morphs().InvalidateResolvedMorphs();
  Morphs().ResolveMorphs(false);
  Morphs().SetCurrentMorph(morphs[2]);
  Morphs().ResolveMorphs(false);
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      double expected = mesh_->GetBasePositions()[i][k];
      for (int m = 0; m < 4; ++m) expected += static_cast<double>(strengths[m]) * morphs[m]->GetVertex(i)[k];
      worst = std::max(worst, std::fabs(expected - mesh_->GetDisplayedPositions()[i][k]));
    }
  EXPECT_LT(worst, 1e-5);
}

// A current morph whose deltas are still the zeros they were allocated
// with resolves without reading them, to the same bits as the plain pass
// that reads them (the displayed positions and their bounds): for strengths
// of both zeros, finite ones and ones that are not finite (NaN from the
// products), over positions of both zeros and with another morph's sums
// of both zeros added, or none.
TEST_F(MorphPagingTest, ZeroDeltasResolveToTheBitsThePlainPassGives) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float strengths[] = {0.0f, -0.0f, 1.0f, -2.5f, 1e-40f, inf, -inf, nan};
  auto resolve = [&](float strength, bool otherMorph, bool readDeltas, std::vector<uint32_t>& bits) {
    delete mesh_;
    mesh_ = new QTV_Mesh();
    BuildMesh(mesh_, MeshData{{{-0.0f, -0.0f, 0.0f}, {1, -0.0f, 0}, {1, 1, -0.0f}, {-0.0f, 1, 0}},
                              {},
                              {{0, 1, 2}, {0, 2, 3}},
                              {}});
    if (otherMorph) {
      QTV_Morph* other = Morphs().CreateMorph(Morphs().GetMorphGroup());
      other->Strength = -1.0f;
      other->Current = true;
      for (int i = 0; i < 4; ++i) {
        other->GetVertex(i)[0] = 0.0f;
        other->GetVertex(i)[1] = -0.0f;
        other->GetVertex(i)[2] = i == 3 ? 0.5f : 0.0f;
      }
    }
    QTV_Morph* current = Morphs().GetCurrentMorph();
    current->Strength = strength;
    ASSERT_TRUE(current->HoldsAllocatedZeros());
    if (readDeltas) {
      ASSERT_NE(current->GetPointerToExpandedArray(), nullptr);  // handed out: no longer known to be zeros
      ASSERT_FALSE(current->HoldsAllocatedZeros());
    }
    Morphs().InvalidateResolvedMorphs();
    Morphs().ResolveMorphs(false);
    EXPECT_EQ(current->HoldsAllocatedZeros(), !readDeltas);  // resolving read nothing
    bits = DisplayedBits();
  };
  for (float strength : strengths)
    for (bool otherMorph : {false, true}) {
      std::vector<uint32_t> skipped, plain;
      resolve(strength, otherMorph, false, skipped);
      resolve(strength, otherMorph, true, plain);
      EXPECT_EQ(skipped, plain) << "strength " << strength << (otherMorph ? ", with another morph" : "");
    }
}

// Sums to which no morph added anything (the other morphs all of strength
// 0, or none) are not read while resolving: the displayed positions and
// bounds are the floats of adding them, -0 and NaN positions and all, for
// each way of resolving (a current morph of zeros, one with deltas, none).
// Sums that hold something (a morph of another strength, or one changed
// after the sums were made) are read. Against the same resolves once the
// sums were handed out (which makes them read).
TEST_F(MorphPagingTest, SumsOfNothingGiveTheFloatsOfReadingThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  enum class Current { Zeros, Deltas, None };
  struct Case {
    const char* name;
    Current current;
    int others;        // further morphs, each of strength `otherStrength`
    float otherStrength;
    bool change = false;  // the last of them changed to strength 1.5 after the first resolve
  };
  const Case cases[] = {
      {"current of zeros", Current::Zeros, 0, 0.0f},
      {"current of zeros, others of strength 0", Current::Zeros, 2, 0.0f},
      {"current of zeros, another of strength -0", Current::Zeros, 1, -0.0f},
      {"current with deltas", Current::Deltas, 0, 0.0f},
      {"current with deltas, another of strength 0", Current::Deltas, 1, 0.0f},
      {"no current morph", Current::None, 0, 0.0f},
      {"no current morph, another of strength 0", Current::None, 1, 0.0f},
      {"current of zeros, another of strength 1", Current::Zeros, 1, 1.0f},
      {"no current morph, another of strength 1", Current::None, 1, 1.0f},
      {"current of zeros, another changed from 0", Current::Zeros, 1, 0.0f, true},
      {"no current morph, another changed from 0", Current::None, 2, 0.0f, true},
  };
  auto resolve = [&](const Case& c, bool handOut, std::vector<uint32_t>& bits) {
    delete mesh_;
    mesh_ = new QTV_Mesh();
    BuildMesh(mesh_, MeshData{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {{0, 1, 2}, {0, 2, 3}}, {}});
    const float base[4][3] = {{-0.0f, nan, inf}, {1.0f, -0.0f, -inf}, {1.0f, 1.0f, -0.0f}, {-0.0f, 1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) mesh_->GetBasePositions()[i][k] = base[i][k];
    QTV_Morph* first = Morphs().GetCurrentMorph();
    QTV_Morph* other = nullptr;
    for (int o = 0; o < c.others; ++o) {
      other = AddMorph(c.otherStrength, Right);
      other->Current = false;
    }
    if (c.current == Current::Deltas) {
      Morphs().SetCurrentMorph(AddMorph(0.5f, Up));
    } else if (c.current == Current::None) {
      first->Strength = 0.0f;  // the morph left goes into the sums with nothing
      Morphs().SetCurrentMorph(nullptr);
    }
    Morphs().InvalidateResolvedMorphs();
    Morphs().ResolveMorphs(false);
    if (c.change) Morphs().UpdateMorphForOptimizedDeltas(other, other->Strength, 1.5f);
    if (handOut) Morphs().AllDeformationsMinusCurrent();
    Morphs().ResolveMorphs(false);
    bits = DisplayedBits();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> unread, read;
    resolve(c, false, unread);
    resolve(c, true, read);
    EXPECT_EQ(unread, read);
    // The -0 positions came out +0 (as adding a sum of +0 makes them).
    EXPECT_EQ(unread[0], 0u);
  }
}

TEST(MorphTarget, SizesAndIterationWithoutPaging) {
  auto* morph = new QTV_Morph(3, 0);
  EXPECT_EQ(morph->GetMemorySize(), 36u);
  EXPECT_FLOAT_EQ(morph->MaxStrength, 1.0f);
  morph->GetVertex(2)[1] = 5.0f;
  morph->SetVertexCount(5);
  EXPECT_EQ(morph->GetVertex(2)[1], 5.0f);
  EXPECT_EQ(morph->GetVertex(4)[1], 0.0f);
  morph->PageOut("no store");  // without a running store the deltas stay
  EXPECT_FALSE(morph->IsPagedOut());
  morph->SetVertexCount(2);
  int32_t index = 0;
  float* delta = nullptr;
  EXPECT_TRUE(morph->GetFirstDelta(index, delta));
  EXPECT_TRUE(morph->GetNextDelta(index, delta));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(morph->GetNextDelta(index, delta));
  delete morph;
  auto* empty = new QTV_Morph(0, 0);
  EXPECT_EQ(empty->GetPointerToExpandedArray(), nullptr);
  EXPECT_FALSE(empty->GetFirstDelta(index, delta));
  empty->Clear();
  delete empty;
}
