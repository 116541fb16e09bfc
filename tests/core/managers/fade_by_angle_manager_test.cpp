#include <gtest/gtest.h>

#include <cmath>

#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_Managers.h"

namespace {

// A culling manager whose effective method the test chooses (no workers,
// no current tool: SetMethod keeps the method).
class FadeByAngleTest : public testing::Test {
 protected:
  void SetUp() override { QTV_Managers::SetStandalone(QTV_Managers::eCulling, &culling_); }
  void TearDown() override { QTV_Managers::SetStandalone(QTV_Managers::eCulling, nullptr); }

  // The factor for a unit normal at `degrees` from the view direction (0, 0, 1).
  float AtAngle(float degrees) const {
    const float a = degrees * static_cast<float>(M_PI) / 180.0f;
    const float view[3] = {0, 0, 1};
    const float normal[3] = {std::sin(a), 0, std::cos(a)};
    return fade_.ComputeFadeFactor(view, normal);
  }

  QTV_CullingManager culling_;
  QTV_FadeByAngleManager fade_;
};

TEST_F(FadeByAngleTest, DefaultsFadeWithTheViewAngle) {
  EXPECT_FALSE(fade_.enabled);
  EXPECT_FLOAT_EQ(fade_.falloff, 0.8f);
  EXPECT_FLOAT_EQ(fade_.cutoff, 0.05f);
  const struct {
    float degrees, factor, tolerance;
  } cases[] = {
      {0, 1, 0}, {40, 1, 0}, {45, 0.97f, 1e-3f}, {60, 0.4314f, 1e-3f}, {70, 0.14f, 5e-3f},
      {77.2f, 0, 0}, {85, 0, 0}, {90, 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(AtAngle(c.degrees), c.factor, c.tolerance) << c.degrees;
}

TEST_F(FadeByAngleTest, BackFacesByCullingMethod) {
  // With hidden-surface removal on a back face gets nothing ...
  culling_.SetMethod(QTV_CULL_BACKFACE);
  EXPECT_EQ(AtAngle(180), 0.0f);
  EXPECT_EQ(AtAngle(120), 0.0f);
  // ... and with it off it fades like the front face at the same angle.
  culling_.SetMethod(QTV_CULL_NONE);
  EXPECT_NEAR(AtAngle(120), AtAngle(60), 1e-6f);
  EXPECT_FLOAT_EQ(AtAngle(180), 1.0f);
}

TEST_F(FadeByAngleTest, ParameterEdges) {
  // Falloff 1 and cutoff 0: 1 for everything, back faces with culling on too.
  culling_.SetMethod(QTV_CULL_SMART);
  fade_.SetFalloff(1);
  fade_.SetCutoff(0);
  for (float degrees : {0.0f, 60.0f, 89.0f, 90.0f, 135.0f, 180.0f}) EXPECT_EQ(AtAngle(degrees), 1.0f) << degrees;

  // Falloff 1 with a cutoff: a step just above the cutoff.
  fade_.SetCutoff(0.25f);  // cos² = 0.25 at 60 degrees
  EXPECT_EQ(AtAngle(61), 0.0f);
  EXPECT_EQ(AtAngle(59), 1.0f);

  // Falloff 0 and cutoff 0: the squared cosine.
  fade_.SetFalloff(0);
  fade_.SetCutoff(0);
  EXPECT_NEAR(AtAngle(60), 0.25f, 1e-5f);
  const float view[3] = {0, 0, 2};
  const float normal[3] = {0, 0.3f, 0.2f};  // not normalised: d = 0.4
  EXPECT_NEAR(fade_.ComputeFadeFactor(view, normal), 0.16f, 1e-6f);
}

TEST_F(FadeByAngleTest, SettersClampAndResetRestoresDefaults) {
  const struct {
    float value, cutoff, falloff;
  } cases[] = {{1, 0.99f, 1}, {2, 0.99f, 1}, {-0.5f, 0, 0}, {0.3f, 0.3f, 0.3f}, {NAN, 0, 0}};
  for (const auto& c : cases) {
    fade_.SetCutoff(c.value);
    fade_.SetFalloff(c.value);
    EXPECT_FLOAT_EQ(fade_.cutoff, c.cutoff) << c.value;
    EXPECT_FLOAT_EQ(fade_.falloff, c.falloff) << c.value;
  }

  fade_.SetFadeByAngle(true, 3, -1);
  bool on = false;
  float falloff = 0, cutoff = 1;
  EXPECT_TRUE(fade_.GetFadeByAngle(on, falloff, cutoff));
  EXPECT_TRUE(on);
  EXPECT_FLOAT_EQ(falloff, 1);
  EXPECT_FLOAT_EQ(cutoff, 0);

  fade_.ResetFadeByAngle();
  EXPECT_FALSE(fade_.enabled);
  EXPECT_FLOAT_EQ(fade_.falloff, 0.8f);
  EXPECT_FLOAT_EQ(fade_.cutoff, 0.05f);
}

}  // namespace
