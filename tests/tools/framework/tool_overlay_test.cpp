// Tool overlays under an OSMesa context: the drawn geometry is read back in
// feedback mode, and every piece must leave the GL state as it found it.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qtv_gl_test_context.h"
#include "tools/framework/tool_test_support.h"

namespace {

struct Segment {
  float x0, y0, x1, y1;
};
struct Primitives {
  std::vector<Segment> lines;
  std::vector<std::pair<float, float>> points;
  std::vector<std::vector<std::pair<float, float>>> polygons;
};

// Runs `draw` in feedback mode and collects its lines and points in window coordinates.
template <class Draw>
Primitives Capture(Draw draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint count = glRenderMode(GL_RENDER);
  Primitives out;
  for (GLint i = 0; i < count;) {
    const int token = static_cast<int>(buffer[i++]);
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      out.lines.push_back({buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]});
      i += 4;
    } else if (token == GL_POINT_TOKEN) {
      out.points.push_back({buffer[i], buffer[i + 1]});
      i += 2;
    } else if (token == GL_POLYGON_TOKEN) {
      const int n = static_cast<int>(buffer[i++]);
      out.polygons.emplace_back();
      for (int k = 0; k < n; ++k, i += 2) out.polygons.back().push_back({buffer[i], buffer[i + 1]});
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      i += 1;
    } else {
      i += 2;  // bitmap and pixel tokens carry one vertex
    }
  }
  return out;
}

// The state the pieces may change, to compare before and after.
struct GLStateSnapshot {
  GLfloat lineWidth, pointSize, color[4];
  GLboolean stipple, blend, texture;
  GLint pattern;
  static GLStateSnapshot Take() {
    GLStateSnapshot s;
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    s.stipple = glIsEnabled(GL_LINE_STIPPLE);
    s.blend = glIsEnabled(GL_BLEND);
    s.texture = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &s.pattern);
    return s;
  }
};

void ExpectSameState(const GLStateSnapshot& a, const GLStateSnapshot& b) {
  EXPECT_FLOAT_EQ(a.lineWidth, b.lineWidth);
  EXPECT_FLOAT_EQ(a.pointSize, b.pointSize);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.color[i], b.color[i]) << i;
  EXPECT_EQ(a.stipple, b.stipple);
  EXPECT_EQ(a.blend, b.blend);
  EXPECT_EQ(a.texture, b.texture);
  EXPECT_EQ(a.pattern, b.pattern);
}

class ToolOverlay : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (!gl.IsCurrent()) GTEST_SKIP() << "no OSMesa context";
    // A state the pieces must not leave changed.
    glLineWidth(2.0f);
    glPointSize(3.0f);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0F0F);
    glDisable(GL_BLEND);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    // Normalized coordinates, scaled down by 4 so that squares up to half side 4 stay in view.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Window coordinates (200 x 100) back to the tool's normalized units under the 1/4 projection.
  static float UnitsX(float wx) { return (wx / 100.0f - 1.0f) * 4.0f; }
  static float UnitsY(float wy) { return (wy / 50.0f - 1.0f) * 4.0f; }

  QTV_GLTestContext gl{200, 100};
  TestTool tool;
};

TEST_F(ToolOverlay, AdjustRingsGrowWithTheDragAndWrap) {
  const struct {
    float drag;
    float halfSides[5];
  } cases[] = {{0.0f, {0.0f, 0.4f, 0.8f, 1.2f, 1.6f}}, {0.3f, {0.6f, 1.0f, 1.4f, 1.8f, 0.2f}}};
  tool.OnMouse(TestViewport(0), 0, 0, 0.25f, -0.5f);
  for (const auto& c : cases) {
    const GLStateSnapshot before = GLStateSnapshot::Take();
    Primitives p = Capture([&] { tool.DrawAdjustRings(TestViewport(0), 0.0f, -0.5f + c.drag); });
    ExpectSameState(before, GLStateSnapshot::Take());
    // Two passes of five loops of four sides, then the crosshair's two passes of two strokes.
    ASSERT_EQ(p.lines.size(), 44u) << c.drag;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 5; ++i) {
        const Segment& bottom = p.lines[pass * 20 + i * 4];  // (px - h, py - h) to (px + h, py - h)
        const float h = c.halfSides[i];
        EXPECT_NEAR(UnitsX(bottom.x0), 0.25f - h, 1e-4f) << c.drag << " ring " << i;
        EXPECT_NEAR(UnitsX(bottom.x1), 0.25f + h, 1e-4f) << c.drag << " ring " << i;
        EXPECT_NEAR(UnitsY(bottom.y0), -0.5f - h, 1e-4f) << c.drag << " ring " << i;
      }
    }
    // The crosshair at the press point: 10 pixels each way of a 200 x 100 viewport.
    const Segment& cross = p.lines[40];
    EXPECT_NEAR(UnitsX(cross.x0), 0.25f - 0.1f, 1e-4f);
    EXPECT_NEAR(UnitsY(cross.y0), -0.5f, 1e-4f);
  }
}

TEST_F(ToolOverlay, DirectionGuidesFollowTheDirectionsAndFineControl) {
  tool.fineControl = true;
  QTV_OS::SetAltPressed(true);
  tool.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f);
  QTV_OS::SetAltPressed(false);

  tool.SetHorizontalOn(false);
  tool.SetVerticalOn(false);
  Primitives none = Capture([&] { tool.DrawDirectionGuides(TestViewport(0), 0.5f, 0.5f); });
  EXPECT_EQ(none.lines.size(), 4u);  // the crosshair only
  EXPECT_TRUE(none.points.empty());

  tool.SetHorizontalOn(true);
  tool.SetVerticalOn(true);
  const GLStateSnapshot before = GLStateSnapshot::Take();
  Primitives both = Capture([&] { tool.DrawDirectionGuides(TestViewport(0), 0.5f, 0.5f); });
  ExpectSameState(before, GLStateSnapshot::Take());
  ASSERT_EQ(both.lines.size(), 8u);
  ASSERT_EQ(both.points.size(), 4u);
  // Fine control: a drag of 0.5 puts the guides' ends 0.05 from the press point.
  EXPECT_NEAR(UnitsX(both.lines[4].x1), 0.05f, 1e-4f);
  EXPECT_NEAR(UnitsY(both.lines[4].y1), 0.0f, 1e-4f);
  EXPECT_NEAR(UnitsX(both.lines[5].x1), 0.0f, 1e-4f);
  EXPECT_NEAR(UnitsY(both.lines[5].y1), 0.05f, 1e-4f);
  EXPECT_NEAR(UnitsX(both.points[0].first), 0.05f, 1e-4f);

  Primitives horizontal = Capture([&] { tool.DrawHorizontalGuide(TestViewport(0), 0.5f, 0.9f); });
  ASSERT_EQ(horizontal.lines.size(), 6u);
  EXPECT_NEAR(UnitsY(horizontal.lines[4].y1), 0.0f, 1e-4f);
}

TEST_F(ToolOverlay, TwoTonedStippleDrawsBlackAndWhiteDashes) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  tool.OnMouse(TestViewport(0), 0, 0, -0.5f, 0.0f);
  tool.SetVerticalOn(false);
  tool.DrawDirectionGuides(TestViewport(0), 0.5f, 0.0f);
  // Along the guide (the rows beside y = 50, x 50 to 150) pixels both darker and lighter than grey appear.
  int dark = 0, light = 0;
  for (int y = 49; y <= 50; ++y)
    for (int x = 70; x < 140; ++x) {
      const uint32_t red = gl.Pixel(x, y) >> 24;
      if (red < 100) ++dark;
      if (red > 155) ++light;
    }
  EXPECT_GT(dark, 10);
  EXPECT_GT(light, 10);
}

TEST_F(ToolOverlay, BrushCursorProjectionIsTheGLStacksOwn) {
  const int sizes[][4] = {{200, 100, 100, 50}, {640, 480, 13, 470}, {1, 1, 0, 0}};
  for (const auto& s : sizes) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, s[0], 0, s[1], -10000, 10000);
    glTranslatef(static_cast<float>(s[2]), static_cast<float>(s[3]), 0);
    float stack[16], cpu[16];
    glGetFloatv(GL_PROJECTION_MATRIX, stack);
    QTV_BrushCursorProjection(s[0], s[1], s[2], s[3], cpu);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cpu[i], stack[i], 1e-6f * (1 + std::fabs(stack[i]))) << i;
  }
}

TEST_F(ToolOverlay, BrushCursorDrawsTheOutlineAroundThePointer) {
  brushShape.outline = {10, 0, 0, 10};
  brushShape.overlayValid = true;
  const GLStateSnapshot before = GLStateSnapshot::Take();
  Primitives p = Capture([&] { tool.DrawBrushCursor(TestViewport(0), 0.0f, 0.0f, nullptr); });
  ExpectSameState(before, GLStateSnapshot::Take());
  EXPECT_EQ(brushShape.setups, 0);  // a valid overlay is not rebuilt
  ASSERT_EQ(p.points.size(), 6u);
  // Pass 0 is offset by (1, -1) pixels; the centre of 200 x 100 is (100, 50).
  EXPECT_NEAR(p.points[0].first, 111.0f, 1e-3f);
  EXPECT_NEAR(p.points[0].second, 49.0f, 1e-3f);
  EXPECT_NEAR(p.points[3].first, 100.0f, 1e-3f);
  EXPECT_NEAR(p.points[3].second, 60.0f, 1e-3f);
  // The pixel matrices stay in place.
  float projection[16], expected[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  QTV_BrushCursorProjection(200, 100, 100, 50, expected);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;

  // An invalid overlay is prepared first.
  brushShape.overlayValid = false;
  Capture([&] { tool.DrawBrushCursor(TestViewport(0), 0.0f, 0.0f, nullptr); });
  EXPECT_EQ(brushShape.setups, 1);
}

TEST_F(ToolOverlay, BrushCursorStaysAtThePressDuringAnAdjustment) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char alpha[4] = {0, 255, 255, 0};
  // Rows of two one-byte texels: at the default alignment of 4 the upload
  // would read the second row from past the array.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 2, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
  brushShape.preview = {texture, 21, 10};

  tool.OnMouse(TestViewport(0), 0, 0, -0.5f, 0.5f);  // an ordinary press, the button stays down
  toolManager.SetBrushAdjustmentMode(1);
  const GLStateSnapshot before = GLStateSnapshot::Take();
  Primitives p = Capture([&] { tool.DrawBrushCursor(TestViewport(0), 0.9f, -0.9f, nullptr); });
  ExpectSameState(before, GLStateSnapshot::Take());
  // The preview quad twice around the press point (50, 75), half sizes 10 and 5.
  ASSERT_GE(p.polygons.size(), 2u);  // each quad arrives as one polygon or two triangles
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const auto& polygon : p.polygons)
    for (const auto& v : polygon) {
      minX = std::min(minX, v.first), maxX = std::max(maxX, v.first);
      minY = std::min(minY, v.second), maxY = std::max(maxY, v.second);
    }
  EXPECT_NEAR(minX, 40.0f, 1e-3f);
  EXPECT_NEAR(maxX, 60.0f, 1e-3f);
  EXPECT_NEAR(minY, 70.0f, 1e-3f);
  EXPECT_NEAR(maxY, 80.0f, 1e-3f);
  // Both matrices end as identity.
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(projection[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FLOAT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  }
  glDeleteTextures(1, &texture);
}

TEST_F(ToolOverlay, BrushCursorOutlineFollowsThePressureWhileTheButtonIsDown) {
  class HalfSizeTool : public TestTool {
   public:
    float GetEffectiveSize() override { return GetSize() * 0.5f; }
  } brush;
  brushShape.outline = {20, 0};
  brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f);
  Primitives held = Capture([&] { brush.DrawBrushCursor(TestViewport(0), 0.0f, 0.0f, nullptr); });
  ASSERT_EQ(held.points.size(), 3u);
  EXPECT_NEAR(held.points[2].first, 110.0f, 1e-3f);  // 20 pixels scaled by 0.5
  brush.OnMouse(TestViewport(0), 0, 1, 0.0f, 0.0f);
  Primitives released = Capture([&] { brush.DrawBrushCursor(TestViewport(0), 0.0f, 0.0f, nullptr); });
  ASSERT_EQ(released.points.size(), 3u);
  EXPECT_NEAR(released.points[2].first, 120.0f, 1e-3f);
}

TEST_F(ToolOverlay, OverlayLinePassesRestoreTheState) {
  const GLStateSnapshot before = GLStateSnapshot::Take();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(5, 0, 0);
  QTV_GL_BeginOverlay2D();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  const float a[2] = {-0.5f, 0.0f}, b[2] = {0.5f, 0.0f};
  for (int pass = 0; pass < 2; ++pass) {
    QTV_GL_SetOverlayLineStyle(pass);
    QTV_GL_LineVertices(a, b);
    glEnd();
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, pass == 0 ? 3.0f : 1.0f);
  }
  QTV_GL_EndOverlay2D();
  ExpectSameState(before, GLStateSnapshot::Take());
  float modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_FLOAT_EQ(modelview[12], 5.0f);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
}

TEST_F(ToolOverlay, NothingIsDrawnForAViewportWithoutASize) {
  Primitives p = Capture([&] {
    tool.DrawCrosshair(TestViewport(1), 0, 0);
    tool.DrawBrushCursor(TestViewport(1), 0, 0, nullptr);
  });
  EXPECT_TRUE(p.lines.empty());
  EXPECT_TRUE(p.points.empty());
}

}  // namespace
