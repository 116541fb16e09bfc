/*
 * Checks the engine's small state rules without running a transfer: its defaults, the clamped
 * radius, the kept error code and the cancel flag. Each engine is built inside its test and its
 * fields are read right after the call, so no scene or files are needed.
 */
#include <gtest/gtest.h>

#include "engine/QTV_VarnockTransferEngine.h"
#include "qtv_os_script.h"

namespace {

TEST(VarnockEngine, StartsWithItsDefaults) {
  QTV_VarnockTransferEngine engine;
  EXPECT_EQ(engine.GetError(), 0);
  EXPECT_EQ(engine.materialFormat, 9);
  EXPECT_EQ(engine.outputSize, 2);
  EXPECT_TRUE(engine.exportMaps);
  EXPECT_FALSE(engine.clientMode);
  EXPECT_FLOAT_EQ(engine.errorRadius, 0.01f);
  EXPECT_NE(engine.voxelGrid, nullptr);
}

TEST(VarnockEngine, ErrorRadiusIsClamped) {
  struct Case {
    // The square must follow the clamped radius, not the given one: 2 becomes 1 and squares to 1.
    // NaN fails every ordered comparison, so it needs its own route to 0.
    float given, radius, squared;
  } cases[] = {{-0.5f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}, {0.1f, 0.1f, 0.01f}, {NAN, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    QTV_VarnockTransferEngine engine;
    engine.SetErrorRadius(c.given);
    EXPECT_FLOAT_EQ(engine.errorRadius, c.radius) << c.given;
    EXPECT_FLOAT_EQ(engine.errorRadiusSquared, c.squared) << c.given;
  }
}

TEST(VarnockEngine, ErrorsAreShownAndTheLastOneKept) {
  QTV_OSScript script;
  QTV_VarnockTransferEngine engine;
  engine.SetError(0);
  EXPECT_EQ(engine.GetError(), 0);
  EXPECT_TRUE(script.Boxes().empty());
  engine.SetError(7);
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "Error 7");
  engine.SetError(5);
  EXPECT_EQ(engine.GetError(), 5);
}

class Answers : public QTV_VarnockProgress {
 public:
  bool OnProgress(int percent) override {
    seen.push_back(percent);
    return answer;
  }
  bool answer = true;
  std::vector<int> seen;
};

TEST(VarnockEngine, AFalseProgressAnswerCancelsForGood) {
  QTV_VarnockTransferEngine engine;
  engine.ReportProgress(10);
  EXPECT_EQ(engine.progress, 10);
  Answers answers;
  engine.SetProgressCallback(&answers);
  answers.answer = false;
  engine.ReportProgress(30);
  EXPECT_TRUE(engine.cancelled);
  answers.answer = true;
  // The callback is asked again and agrees, yet the flag stays set.
  engine.ReportProgress(40);
  EXPECT_TRUE(engine.cancelled);
  EXPECT_EQ(answers.seen, (std::vector<int>{30, 40}));
}

}  // namespace
