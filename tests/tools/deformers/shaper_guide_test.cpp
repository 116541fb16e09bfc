// The geometric shaper's guides drawn under an OSMesa context: a projection
// of identity puts view-space points straight onto the viewport.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "deformers/QTV_Deformers.h"
#include "qtv_gl_test_context.h"

namespace {

constexpr int kSide = 64;

// The grey level of a pixel after drawing on a mid-grey background.
unsigned char Shade(const std::vector<unsigned char>& rgba, int x, int y) { return rgba[4 * (y * kSide + x)]; }

// Whether a line crosses the pixel's neighbourhood: the white middle pass lies
// within two pixels of it (a line on a pixel edge may fall on either side).
bool WhiteNear(const std::vector<unsigned char>& rgba, int x, int y, bool vertical) {
  for (int d = -2; d <= 1; ++d)
    if (Shade(rgba, vertical ? x + d : x, vertical ? y : y + d) == 255) return true;
  return false;
}

TEST(ShaperGuides, TheBoxGuideOutlinesTheViewSelectionBox) {
  QTV_GLTestContext gl(kSide, kSide);
  ASSERT_TRUE(gl.IsCurrent());
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  QTV_GeometricShaper shaper;
  const float box[6] = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
  std::copy(box, box + 6, shaper.viewSelectionBox);
  shaper.DrawBoxGuide(nullptr);
  const std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, kSide, kSide);
  // The outline lies on columns and rows 16 and 48.
  EXPECT_TRUE(WhiteNear(rgba, 48, 32, true));
  EXPECT_TRUE(WhiteNear(rgba, 16, 32, true));
  EXPECT_TRUE(WhiteNear(rgba, 32, 48, false));
  EXPECT_TRUE(WhiteNear(rgba, 32, 16, false));
  EXPECT_EQ(Shade(rgba, 32, 32), Shade(rgba, 4, 4));  // the inside is untouched, as outside
  EXPECT_NE(Shade(rgba, 32, 32), 255);
  EXPECT_NE(Shade(rgba, 32, 32), 0);
}

TEST(ShaperGuides, ThePlaneGuideIsALineThroughTheReferencePoint) {
  QTV_GLTestContext gl(kSide, kSide);
  ASSERT_TRUE(gl.IsCurrent());
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  QTV_GeometricShaper shaper;
  shaper.shaperHorizontal = false;
  shaper.shaperVertical = true;
  shaper.referencePoint[0] = 0.25f;  // column 40
  shaper.DrawPlaneGuide(nullptr);
  const std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, kSide, kSide);
  for (int y : {2, 32, 61}) EXPECT_TRUE(WhiteNear(rgba, 40, y, true)) << y;
  EXPECT_FALSE(WhiteNear(rgba, 20, 32, true));
}

}  // namespace
