// The stroke-point brush base: point ownership, rows and answers, the quad band
// of a path, and the feedback drawing read back from an OSMesa context in
// feedback mode.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "strokes/QTV_StrokePointBrush.h"
#include "qtv_gl_test_context.h"
#include "tools/framework/tool_test_support.h"

namespace {

// Points are deleted inside the brush, out of a test's reach, so their destructor reports through
// this global. Every test that uses AddPoints raises it, so a test that reads it must set it to
// zero first.
int g_pointsDeleted = 0;
// The override on the destructor compiles only if the base destructor is virtual, which is also
// what makes a delete through a QTV_Brush_Point pointer reach the counter.
struct CountedPoint : QTV_Brush_Point {
  using QTV_Brush_Point::QTV_Brush_Point;
  ~CountedPoint() override { ++g_pointsDeleted; }
};

// Each point is a bare new that is handed over to the brush; nothing on the test side deletes it.
void AddPoints(QTV_Brush& brush, const std::vector<std::pair<float, float>>& points) {
  for (auto [x, y] : points) brush.AddStrokePoint(new CountedPoint(x, y));
}

// ---- Rows, answers, ownership ----

TEST(StrokePointBrush, ConstructionSetsTheBrushOptions) {
  QTV_Brush brush;
  EXPECT_TRUE(brush.HasFlag(QTV_Tool::kFadeByAngle));
  EXPECT_TRUE(brush.HasFlag(QTV_Tool::kScreenMirroring));
  EXPECT_FALSE(brush.HasFlag(QTV_Tool::kMirrorsOwnShapes));
  EXPECT_TRUE(brush.UsesBrushShape());
  EXPECT_FALSE(brush.SupportsDepthDirection());
  EXPECT_TRUE(brush.AllowsNoCulling() && brush.AllowsBackfaceCulling() && brush.AllowsPerVertexCulling());
  EXPECT_FALSE(brush.AllowsSmartCulling() || brush.AllowsPerPixelCulling());
  EXPECT_EQ(brush.GetHiddenSurfaceRemovalMethod(), 0);  // no culling manager
  // The base brush accepts the position even with a null first argument and coordinates five units
  // apart, so no distance test limits it.
  EXPECT_TRUE(brush.IsInsideBrush(nullptr, 0.0f, 0.0f, 5.0f, 5.0f));
  EXPECT_TRUE(brush.GetStrokePoints().empty());
  // Addresses are compared: the brush has to hand out the shared family settings object itself,
  // not an equal copy.
  EXPECT_EQ(&brush.GetSettingsFamily(), &QTV_BrushFamilySettings());
}

TEST(StrokePointBrush, RowsAreSizeStrengthHardnessAndAngle) {
  QTV_Brush brush;
  brush.BuildInterface();
  struct Row {
    const char* label;
    // Points into the family settings. The check below compares this pointer with the row's own,
    // so a row that edited a private copy holding the same number would fail.
    float* value;
    float minimum, maximum;
    bool percent;
  } rows[] = {{"Size", QTV_BrushFamilySettings().size, 0.001f, 1.0f, true},
              {"Strength", QTV_BrushFamilySettings().strength, 0.01f, 1.0f, true},
              {"Hardness", QTV_BrushFamilySettings().hardness, 0.0f, 1.0f, true},
              {"Angle", QTV_BrushFamilySettings().angle, 0.0f, 360.0f, false}};
  // Stops the test before the loop can index past the end. More than four rows are accepted, but
  // these four have to come first and in this order.
  ASSERT_GE(brush.GetParameters().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    QTV_Parameter* row = brush.GetParameters()[i];
    EXPECT_EQ(row->GetName(), rows[i].label);
    EXPECT_EQ(row->GetFloatValue(), rows[i].value) << rows[i].label;
    EXPECT_FLOAT_EQ(row->minimum, rows[i].minimum) << rows[i].label;
    EXPECT_FLOAT_EQ(row->maximum, rows[i].maximum) << rows[i].label;
    EXPECT_EQ(row->percent, rows[i].percent) << rows[i].label;
    EXPECT_TRUE(row->refreshBrushOutline) << rows[i].label;
  }
  EXPECT_TRUE(brush.HasSizeParameter() && brush.HasStrengthParameter());
}

TEST(StrokePointBrush, TheBrushOwnsItsPoints) {
  g_pointsDeleted = 0;
  {
    QTV_Brush brush;
    AddPoints(brush, {{0, 0}, {1, 1}, {2, 2}});
    // ResetStroke has to delete the points and also empty the list. If the pointers stayed behind,
    // the brush destructor at the end of this block would delete them a second time.
    brush.ResetStroke();
    EXPECT_EQ(g_pointsDeleted, 3);
    EXPECT_TRUE(brush.GetStrokePoints().empty());
    AddPoints(brush, {{0, 0}, {1, 1}});
  }
  // Three deletions from the reset plus two from the destructor, which frees the points added
  // after it.
  EXPECT_EQ(g_pointsDeleted, 5);
}

// ---- The quad band ----

struct Quads {
  // BuildSegmentQuads appends heap records that the caller owns. Holding them in this struct frees
  // them even when a failed ASSERT leaves the test early.
  QTV_List<QTV_BrushQuad*> list;
  ~Quads() {
    for (QTV_BrushQuad* quad : list) delete quad;
  }
};

// The corners come out of a normalized offset, so they are compared within a small tolerance. The
// label names the corner or case in a failure message.
void ExpectCorner(const float c[2], float x, float y, const char* what) {
  EXPECT_NEAR(c[0], x, 1e-5f) << what;
  EXPECT_NEAR(c[1], y, 1e-5f) << what;
}

// The path runs along +x, so with half width 0.1 the offset o is (0, -0.1), the direction turned
// clockwise. That puts S - o at (0, 0.1). With two points the closed flag adds neither a return
// segment nor a joint.
TEST(StrokePointBrush, TwoPointsGiveOneQuadWhateverTheClosedFlag) {
  for (bool closed : {false, true}) {
    QTV_Brush brush;
    AddPoints(brush, {{0, 0}, {1, 0}});
    Quads quads;
    brush.BuildSegmentQuads(quads.list, closed, 0.1f, 1.0f);
    ASSERT_EQ(quads.list.size(), 1u) << closed;
    const QTV_BrushQuad& q = *quads.list[0];
    EXPECT_FALSE(q.joint);
    ExpectCorner(q.c0, 0.0f, 0.1f, "c0 = S - o");
    ExpectCorner(q.c1, 0.0f, -0.1f, "c1 = S + o");
    ExpectCorner(q.c2, 1.0f, -0.1f, "c2 = E + o");
    ExpectCorner(q.c3, 1.0f, 0.1f, "c3 = E - o");
  }
}

// The path is vertical, so its offset has only an x part and normalizing cancels the aspect of 2,
// leaving exactly 0.25. An aspect applied to x after normalizing would show up as 0.5 or 0.125.
TEST(StrokePointBrush, TheOffsetTakesTheAspectBeforeItIsNormalized) {
  QTV_Brush brush;
  AddPoints(brush, {{0, 0}, {0, 1}});
  Quads quads;
  brush.BuildSegmentQuads(quads.list, false, 0.25f, 2.0f);
  ASSERT_EQ(quads.list.size(), 1u);
  ExpectCorner(quads.list[0]->c0, -0.25f, 0.0f, "offset along x only");
}

TEST(StrokePointBrush, FewerThanTwoPointsGiveNothing) {
  QTV_Brush brush;
  Quads quads;
  // The closed flag is set in both calls because closing is the case that could pair a lone point
  // with itself. Both calls share one list, so a record from either one fails the check.
  brush.BuildSegmentQuads(quads.list, true, 0.1f, 1.0f);
  AddPoints(brush, {{0, 0}});
  brush.BuildSegmentQuads(quads.list, true, 0.1f, 1.0f);
  EXPECT_TRUE(quads.list.empty());
}

// An open path gives all its segments first and then the joints of its inner points. A closed path
// alternates, each segment followed by the joint at that segment's start point, so P0 gets a joint
// too.
TEST(StrokePointBrush, OpenAndClosedPathsOrderSegmentsAndJoints) {
  // (segment start x, joint) per record; the joint's centre lies on the path point it fills.
  struct Case {
    bool closed;
    std::vector<bool> joints;
    std::vector<std::pair<float, float>> centres;  // of the joints
  } cases[] = {{false, {false, false, true}, {{1, 0}}},
               {true, {false, true, false, true, false, true}, {{0, 0}, {1, 0}, {1, 1}}}};
  for (const Case& c : cases) {
    QTV_Brush brush;
    AddPoints(brush, {{0, 0}, {1, 0}, {1, 1}});
    Quads quads;
    brush.BuildSegmentQuads(quads.list, c.closed, 0.1f, 1.0f);
    ASSERT_EQ(quads.list.size(), c.joints.size()) << c.closed;
    std::vector<std::pair<float, float>> centres;
    for (size_t i = 0; i < quads.list.size(); ++i) {
      EXPECT_EQ(quads.list[i]->joint, c.joints[i]) << i;
      // In a joint record c3 is the path point itself, while in a segment record it is a corner of
      // the band, so only joints are collected here.
      if (quads.list[i]->joint) centres.push_back({quads.list[i]->c3[0], quads.list[i]->c3[1]});
    }
    ASSERT_EQ(centres.size(), c.centres.size());
    for (size_t i = 0; i < centres.size(); ++i) {
      EXPECT_NEAR(centres[i].first, c.centres[i].first, 1e-5f) << i;
      EXPECT_NEAR(centres[i].second, c.centres[i].second, 1e-5f) << i;
    }
    // The segments come in path order: P0-P1, P1-P2 and, closed, P2-P0 last.
    ExpectCorner(quads.list[0]->c0, 0.0f, 0.1f, "first segment starts at P0");
    // Closed records alternate, so index 4 is the third segment. Its direction is (-0.7071,
    // -0.7071), which makes o (-0.0707, 0.0707) and S - o (1.0707, 0.9293).
    if (c.closed) ExpectCorner(quads.list[4]->c0, 1.0f + 0.1f * 0.70710678f, 1.0f - 0.1f * 0.70710678f, "P2-P0");
  }
}

// The first band has o = (0, -0.1) and ends at (1, -0.1); the second has o = (0.1, 0) and starts
// at (1.1, 0). Their outer edges lie on y = -0.1 and x = 1.1, which cross at (1.1, -0.1).
TEST(StrokePointBrush, ARightAngleJointFillsTheOuterCorner) {
  QTV_Brush brush;
  AddPoints(brush, {{0, 0}, {1, 0}, {1, 1}});
  Quads quads;
  brush.BuildSegmentQuads(quads.list, false, 0.1f, 1.0f);
  ASSERT_EQ(quads.list.size(), 3u);
  const QTV_BrushQuad& j = *quads.list[2];
  ExpectCorner(j.c0, 1.0f, -0.1f, "end of the first band's outer edge");
  ExpectCorner(j.c1, 1.1f, -0.1f, "the side edges meet");
  ExpectCorner(j.c2, 1.1f, 0.0f, "start of the second band's outer edge");
  ExpectCorner(j.c3, 1.0f, 0.0f, "the path point");
}

TEST(StrokePointBrush, JointMitrePointsFollowTheBend) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> points;
    // Expected c1 of the joint. For the fold the edge ends are (1, -0.1) and (1, 0.1), since the
    // offset flips with the direction, and their midpoint is (1, 0).
    float mx, my;
  } cases[] = {
      // Straight on: weight 0 and parallel side edges, so the mitre point is
      // the start of the earlier band's side edge.
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, 0.0f, -0.1f},
      // Folded back: weight 1, the midpoint of the two edge ends.
      {"fold", {{0, 0}, {1, 0}, {0, 0}}, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    QTV_Brush brush;
    AddPoints(brush, c.points);
    Quads quads;
    brush.BuildSegmentQuads(quads.list, false, 0.1f, 1.0f);
    ASSERT_EQ(quads.list.size(), 3u) << c.what;
    ASSERT_TRUE(quads.list[2]->joint);
    ExpectCorner(quads.list[2]->c1, c.mx, c.my, c.what);
  }
}

// A segment of zero length has no direction to normalize. The offset must become zero, so that all
// four corners fall on the point; a NaN from dividing by zero would fail every comparison.
TEST(StrokePointBrush, CoincidentPointsGiveAZeroWidthQuad) {
  QTV_Brush brush;
  AddPoints(brush, {{0.5f, 0.5f}, {0.5f, 0.5f}});
  Quads quads;
  brush.BuildSegmentQuads(quads.list, false, 0.1f, 1.0f);
  ASSERT_EQ(quads.list.size(), 1u);
  for (const float* c : {quads.list[0]->c0, quads.list[0]->c1, quads.list[0]->c2, quads.list[0]->c3})
    ExpectCorner(c, 0.5f, 0.5f, "degenerate");
}

// ---- Drawing ----

struct Vertex {
  float x, y;     // window coordinates
  float r, g, b;  // colour
};
// Both lists keep the order in which the primitives were drawn, and the tests rely on that order.
struct Drawn {
  std::vector<std::pair<Vertex, Vertex>> lines;
  std::vector<Vertex> points;
};

// Runs `draw` in feedback mode (positions and colours).
template <class Draw>
Drawn Capture(Draw draw) {
  std::vector<GLfloat> buffer(1 << 16);
  // The buffer has to be registered before feedback mode is entered; OpenGL rejects both the
  // reverse order and a switch to feedback without a buffer.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative value if the buffer
  // overflowed, in which case the loop below does not run and the result is empty. A line takes 15
  // floats, so the 720 lines of the ellipse need 10800 of the 65536.
  const GLint count = glRenderMode(GL_RENDER);
  Drawn out;
  auto vertex = [&](GLint& i) {
    // A GL_3D_COLOR vertex is x, y, z, r, g, b, a. Depth at +2 and alpha at +6 are skipped, but
    // the index still has to advance by all seven.
    Vertex v{buffer[i], buffer[i + 1], buffer[i + 3], buffer[i + 4], buffer[i + 5]};
    i += 7;
    return v;
  };
  for (GLint i = 0; i < count;) {
    const int token = static_cast<int>(buffer[i++]);
    // The reset token marks a line at which the stipple pattern restarts, such as the first of a
    // strip. It carries the same two vertices as a plain line token.
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      Vertex a = vertex(i);
      Vertex b = vertex(i);
      out.lines.push_back({a, b});
    } else if (token == GL_POINT_TOKEN) {
      out.points.push_back(vertex(i));
    } else {
      // The length of an unknown record isn't known here, so the next token can't be found and
      // parsing has to stop.
      ADD_FAILURE() << "unexpected token " << token;
      break;
    }
  }
  return out;
}

class StrokePointBrushDrawing : public ToolTest {
 protected:
  // Normalized coordinates in the 200 x 100 window.
  static float WX(float x) { return (x + 1.0f) * 100.0f; }
  static float WY(float y) { return (y + 1.0f) * 50.0f; }
  // Rounds to a tenth of a pixel so that float noise does not break string equality. Normalized
  // (0.5, 0.5) is window (150, 75) and gives "1500,750".
  static std::string Key(const Vertex& v) {
    return std::to_string(std::lround(v.x * 10)) + "," + std::to_string(std::lround(v.y * 10));
  }
  static std::string Key(float x, float y) { return Key(Vertex{WX(x), WY(y), 0, 0, 0}); }
  // The segments of one pass as "x0,y0-x1,y1" keys.
  static std::vector<std::string> Segments(const Drawn& d, float colour) {
    // The red channel alone tells the black pass from the white one. Exact comparison works
    // because 0 and 1 have exact float values.
    std::vector<std::string> keys;
    for (auto& [a, b] : d.lines)
      if (a.r == colour) keys.push_back(Key(a) + "-" + Key(b));
    return keys;
  }
  static std::vector<std::string> Points(const Drawn& d, float colour) {
    std::vector<std::string> keys;
    for (const Vertex& v : d.points)
      if (v.r == colour) keys.push_back(Key(v));
    return keys;
  }
  static std::string Seg(float x0, float y0, float x1, float y1) { return Key(x0, y0) + "-" + Key(x1, y1); }

  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(gl.IsCurrent());
    // The press position is drawn as the first point marker, so it is kept away from the path
    // points used below.
    brush.pressX = -0.9f;
    brush.pressY = -0.9f;
  }

  // The size has to agree with WX and WY. The context is declared before the brush, so it is
  // destroyed after it.
  QTV_GLTestContext gl{200, 100};
  QTV_Brush brush;
};

TEST_F(StrokePointBrushDrawing, NothingIsDrawnWithoutPoints) {
  Drawn d = Capture([&] { brush.DrawStrokePath(TestViewport(0), 0.5f, 0.5f, 1.0f, true, true, 0); });
  EXPECT_TRUE(d.lines.empty());
  EXPECT_TRUE(d.points.empty());
}

TEST_F(StrokePointBrushDrawing, OnePointDrawsTheSegmentToTheCursor) {
  AddPoints(brush, {{0.0f, 0.0f}});
  Drawn open = Capture([&] { brush.DrawStrokePath(TestViewport(0), 0.5f, 0.5f, 1.0f, false, false, 0); });
  const std::string toCursor = Seg(0, 0, 0.5f, 0.5f);
  EXPECT_EQ(Segments(open, 0.0f), std::vector<std::string>{toCursor});  // black pass
  EXPECT_EQ(Segments(open, 1.0f), std::vector<std::string>{toCursor});  // white pass
  EXPECT_TRUE(open.points.empty());

  Drawn closed = Capture([&] { brush.DrawStrokePath(TestViewport(0), 0.5f, 0.5f, 1.0f, true, true, 0); });
  // The closing line also runs from the first point to the cursor, so with one point the same
  // segment is drawn twice.
  EXPECT_EQ(Segments(closed, 1.0f), (std::vector<std::string>{toCursor, toCursor}));
  const std::vector<std::string> points{Key(-0.9f, -0.9f), Key(0, 0), Key(0.5f, 0.5f)};
  EXPECT_EQ(Points(closed, 0.0f), points);
  EXPECT_EQ(Points(closed, 1.0f), points);
}

TEST_F(StrokePointBrushDrawing, TheFirstIndexSkipsTheEarlierPath) {
  AddPoints(brush, {{-0.8f, 0}, {-0.4f, 0}, {0, 0}, {0.4f, 0}, {0.8f, 0}});
  Drawn d = Capture([&] { brush.DrawStrokePath(TestViewport(0), 0.8f, 0.6f, 1.0f, false, true, 3); });
  // Index 3 is the point at 0.4. The line leading into it starts at point 2, so the segments begin
  // one point earlier than the markers do.
  EXPECT_EQ(Segments(d, 1.0f),
            (std::vector<std::string>{Seg(0, 0, 0.4f, 0), Seg(0.4f, 0, 0.8f, 0), Seg(0.8f, 0, 0.8f, 0.6f)}));
  EXPECT_EQ(Points(d, 1.0f),
            (std::vector<std::string>{Key(-0.9f, -0.9f), Key(0.4f, 0), Key(0.8f, 0), Key(0.8f, 0.6f)}));
}

TEST_F(StrokePointBrushDrawing, PathDrawingRestoresTheMatricesAndEndsWithWidthTwo) {
  AddPoints(brush, {{0, 0}, {0.5f, 0}});
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Deliberately not identity: under these matrices (0.5, 0) would land at window (70, 40) instead
  // of (150, 50), so drawing that failed to replace them would show up in the segment keys.
  glOrtho(0, 10, 0, 10, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, 4, 0);
  GLfloat projection[16], modelview[16], after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Drawn in normalized coordinates whatever the matrices were.
  Drawn d = Capture([&] { brush.DrawStrokePath(TestViewport(0), 0.5f, 0.5f, 1.0f, false, false, 0); });
  EXPECT_EQ(Segments(d, 1.0f), (std::vector<std::string>{Seg(0, 0, 0.5f, 0), Seg(0.5f, 0, 0.5f, 0.5f)}));
  EXPECT_EQ(gl.GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], modelview[i]) << i;
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], projection[i]) << i;
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  // Unlike the matrices, the line width is left changed, so code that draws lines afterwards has
  // to set its own.
  EXPECT_FLOAT_EQ(width, 2.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
}

TEST_F(StrokePointBrushDrawing, TheEllipseHasAWhiteRingAndABlackRingOnePixelOutside) {
  Drawn d = Capture([&] { brush.DrawEllipseOutline(TestViewport(0), 0.0f, 0.0f, 0.5f, 0.4f); });
  // A closed loop of 360 points gives 360 lines, the last one leading back to the start. The white
  // ring therefore fills 0 to 359 and the black ring starts at 360.
  ASSERT_EQ(d.lines.size(), 720u);  // two loops of 360 points
  const Vertex& white = d.lines[0].first;
  const Vertex& black = d.lines[360].first;
  EXPECT_FLOAT_EQ(white.r, 1.0f);
  EXPECT_FLOAT_EQ(black.r, 0.0f);
  EXPECT_NEAR(white.x, WX(0.5f), 1e-3f);
  EXPECT_NEAR(black.x, WX(0.5f + 2.0f / 200.0f), 1e-3f);  // one pixel further out
  // A quarter of the way round: the top of each ring.
  EXPECT_NEAR(d.lines[90].first.y, WY(0.4f), 1e-2f);
  // Index 450 is the black ring's start plus 90 steps of one degree. One pixel is 2/100 in
  // normalized height, so the tops lie at window y 70 and 71.
  EXPECT_NEAR(d.lines[450].first.y, WY(0.4f + 2.0f / 100.0f), 1e-2f);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.0f);
}

}  // namespace
