// The deformers' per-vertex formulas, the rigidness blend, the hint digits
// and the subtraction jobs, without a scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "deformers/QTV_Deformers.h"
#include "stencil/QTV_StrokeStencil.h"

namespace {

// Reads exactly three entries of the list, so a caller must pass at least three. EXPECT_NEAR does
// not stop the test, so one call can report several wrong components.
void ExpectNear3(const float* actual, std::initializer_list<float> expected, float tolerance = 1e-5f) {
  const float* e = expected.begin();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], e[i], tolerance) << "component " << i;
}

// The displacement is the direction times the factors: 0.5 * 0.2 along y gives 0.1, and a negative
// amount turns the bulge into a dent.
TEST(DeformerFormulas, BulgeAndMoveScaleWithTheWeight) {
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  float out[3];
  QTV_BulgeDisplacement(normal, 0.5f, 0.2f, out);
  ExpectNear3(out, {0.0f, 0.1f, 0.0f});
  QTV_BulgeDisplacement(normal, 0.5f, -0.2f, out);
  ExpectNear3(out, {0.0f, -0.1f, 0.0f});

  const float offset[3] = {4.0f, -8.0f, 2.0f};
  QTV_MoveDisplacement(offset, 0.25f, out);
  ExpectNear3(out, {1.0f, -2.0f, 0.5f});
  // The previous result is still in out, so this passes only if a zero weight writes zeros rather
  // than returning early.
  QTV_MoveDisplacement(offset, 0.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, 0.0f});
}

TEST(DeformerFormulas, RotateTurnsByTheWeightedFractionOfTheAngle) {
  // 90 degrees about z through the origin in table B, nothing in table A.
  static float a[100][16], b[100][16];
  // The expected values rest on p lying at distance 1 from this centre and at right angles to z,
  // so its path is the unit circle.
  const float centre[3] = {0.0f, 0.0f, 0.0f}, z[3] = {0.0f, 0.0f, 1.0f};
  BuildRotationMatrixSteps(a, 0.0f, centre, z);
  BuildRotationMatrixSteps(b, 90.0f, centre, z);
  const float p[3] = {1.0f, 0.0f, 0.0f};
  // Each table holds 100 steps. Weights above 1 stop at the full 90 degrees, while 0 and below
  // still give 90 / 100 = 0.9 degrees, the first step, not a standstill.
  struct Case {
    float weight;
    float degrees;
  } cases[] = {{1.0f, 90.0f}, {0.5f, 45.0f}, {1.5f, 90.0f}, {0.0f, 0.9f}, {-1.0f, 0.9f}};
  for (const Case& c : cases) {
    float out[3];
    QTV_RotateDisplacement(a, b, p, c.weight, out);
    const float r = c.degrees * 3.14159265f / 180.0f;
    // The result is an offset, not a position, so the start (1, 0, 0) is taken off. At 45 degrees
    // that leaves about (-0.293, 0.707, 0).
    ExpectNear3(out, {std::cos(r) - 1.0f, std::sin(r), 0.0f}, 1e-4f);
  }
}

TEST(DeformerFormulas, ScaleWorksAlongTheCameraAxesAboutTheReference) {
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Relative to the reference, p is (1, 2, 1). Doubling x therefore adds 1, or 0.5 at half weight.
  const float reference[3] = {1.0f, 1.0f, 0.0f}, p[3] = {2.0f, 3.0f, 1.0f};
  float out[3];
  const float doubleX[3] = {2.0f, 1.0f, 1.0f};
  QTV_ScaleDisplacement(identity, identity, doubleX, reference, p, 1.0f, out);
  ExpectNear3(out, {1.0f, 0.0f, 0.0f});
  QTV_ScaleDisplacement(identity, identity, doubleX, reference, p, 0.5f, out);
  ExpectNear3(out, {0.5f, 0.0f, 0.0f});
  const float none[3] = {0.0f, 0.0f, 0.0f};
  QTV_ScaleDisplacement(identity, identity, none, reference, p, 1.0f, out);
  ExpectNear3(out, {-1.0f, -2.0f, -1.0f});  // onto the reference point

  // A camera turned 90 degrees about z: its horizontal axis is the scene's y.
  float rotation[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverse[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The factor for x now acts on the scene's y, where p is 2 from the reference, so doubling adds
  // 2 there and leaves x alone.
  QTV_ScaleDisplacement(rotation, inverse, doubleX, reference, p, 1.0f, out);
  ExpectNear3(out, {0.0f, 2.0f, 0.0f});
}

TEST(DeformerFormulas, FlattenPullsOntoThePlaneByTheWeightedAmount) {
  // p lies 5 - 1 = 4 above the plane. Its x and y must not matter, since the pull runs along the
  // normal only.
  const float reference[3] = {0.0f, 0.0f, 1.0f}, normal[3] = {0.0f, 0.0f, 1.0f}, p[3] = {3.0f, 4.0f, 5.0f};
  float out[3];
  QTV_FlattenDisplacement(reference, normal, p, 1.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, -4.0f});
  QTV_FlattenDisplacement(reference, normal, p, 1.0f, 0.5f, out);
  ExpectNear3(out, {0.0f, 0.0f, -2.0f});
  QTV_FlattenDisplacement(reference, normal, p, 0.0f, 1.0f, out);
  ExpectNear3(out, {0.0f, 0.0f, 0.0f});
}

TEST(DeformerFormulas, UnmorphNeverRemovesMoreThanTheWholeDelta) {
  const float delta[3] = {1.0f, -2.0f, 4.0f};
  // The share removed is amount * weight, capped at 1: 0.6 * 0.5 gives 0.3 and 2.0 gives 1. An
  // amount that is not a number counts as the whole delta.
  struct Case {
    float amount, weight, removed;
  } cases[] = {{0.3f, 1.0f, 0.3f},
               {0.6f, 0.5f, 0.3f},
               {2.0f, 1.0f, 1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f},
               {0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    float out[3];
    QTV_UnmorphDisplacement(delta, c.amount, c.weight, out);
    ExpectNear3(out, {-c.removed * 1.0f, c.removed * 2.0f, -c.removed * 4.0f});
  }
}

TEST(DeformerFormulas, RigidnessBlendsPeakLinearAndFlatProfiles) {
  // Peak yields the maximum itself, here 0.6, not 1. At rigidness 0.25 and selection 0.4 the mix
  // is 0.5 * 0 + 0.5 * 0.4 = 0.2; at 0.75 it is 0.5 * 0.4 + 0.5 * 1 = 0.7.
  struct Case {
    float rigidness, maximum, selection, factor;
  } cases[] = {
      {0.5f, 1.0f, 0.3f, 0.3f},    // the middle: the selection weight itself
      {0.0f, 0.6f, 0.595f, 0.6f},  // peak: within 0.01 of the maximum
      {0.0f, 0.6f, 0.5f, 0.0f},
      {0.0f, 1.0f, 0.995f, 1.0f},
      {0.0f, 1.0f, 0.98f, 0.0f},
      {1.0f, 1.0f, 0.02f, 1.0f},  // flat: anything above 0.01
      {1.0f, 1.0f, 0.01f, 0.0f},
      {0.25f, 1.0f, 0.4f, 0.2f},   // half peak (0) and half linear
      {0.75f, 1.0f, 0.4f, 0.7f},   // half linear and half flat
  };
  for (const Case& c : cases) {
    const QTV_RigidnessBlend blend = QTV_MakeRigidnessBlend(c.rigidness, c.maximum);
    // The three shares must sum to 1, or a blend would strengthen or weaken the deformation as the
    // rigidness changes.
    EXPECT_NEAR(blend.peak + blend.linear + blend.flat, 1.0f, 1e-6f);
    EXPECT_NEAR(QTV_RigidnessFactor(blend, c.selection), c.factor, 1e-6f)
        << "rigidness " << c.rigidness << " selection " << c.selection;
  }
}

TEST(DeformerFormulas, HintDigitsFollowThePixelSizeAndStayBounded) {
  EXPECT_EQ(QTV_HintDigitsForPixel(0.002f), 3.0f);  // 1 - trunc(-2.7)
  // log10(0.5) is about -0.3 and truncates to 0, leaving 1 digit; for 50 it is about 1.7,
  // truncates to 1 and leaves none.
  EXPECT_EQ(QTV_HintDigitsForPixel(0.5f), 1.0f);
  EXPECT_EQ(QTV_HintDigitsForPixel(50.0f), 0.0f);
  // A zero, negative or undefined length would take log10 of nothing.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(QTV_HintDigitsForPixel(bad), 6.0f) << bad;
}

TEST(DeformerFormulas, SubtractionJobsTakeTheMapOffTheTarget) {
  // 3003 leaves a remainder of 3 when divided by 4 or 8, so a loop that handles only full groups
  // of that size would miss the last values.
  const int32_t count = 3 * 1001;  // several chunks and a tail
  std::vector<float> target(count), source(count);
  for (int32_t i = 0; i < count; ++i) {
    target[i] = static_cast<float>(i);
    source[i] = static_cast<float>(i % 7);
  }
  // The subtraction writes in place, so each run gets its own copy and target stays intact for the
  // comparison.
  std::vector<float> plain = target;
  QTV_SubtractVertexMap(plain.data(), source.data(), count, 1.0f);
  std::vector<float> weighted = target;
  QTV_SubtractVertexMap(weighted.data(), source.data(), count, 0.5f);
  for (int32_t i = 0; i < count; ++i) {
    // Exact equality holds because whole numbers and halves of this size have exact float forms.
    // At i = 8 the source is 1, giving 7 and 7.5.
    ASSERT_EQ(plain[i], target[i] - source[i]) << i;
    ASSERT_EQ(weighted[i], target[i] - 0.5f * source[i]) << i;
  }
}

}  // namespace
