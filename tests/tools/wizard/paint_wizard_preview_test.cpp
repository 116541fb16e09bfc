// The paint setup wizard's UV preview, drawn through the tool manager into an
// OSMesa context of 200 x 200 pixels: the unit UV square spans -0.85 … 0.85
// of the view, so u lands on pixel column 100 + 170 (u - 0.5) and v likewise
// on a row; UVs at odd multiples of 0.05 fall on pixel centres.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "qtv_gl_test_context.h"
#include "tools/wizard/paint_wizard_scene.h"

namespace {

constexpr int kSize = 200;

// A UV box [u0, u1] x [v0, v1] with its edges at odd multiples of 0.05.
struct UVBox {
  float u0, v0, u1, v1;
};
const UVBox kA0 = {0.15f, 0.15f, 0.35f, 0.35f};
const UVBox kA1 = {0.65f, 0.65f, 0.85f, 0.85f};
const UVBox kB0 = {0.15f, 0.65f, 0.35f, 0.85f};

int Pixel(float uv) { return static_cast<int>(std::floor(kSize / 2 + kSize * 0.85f * (uv - 0.5f))); }

// One quad per box, each on its own four vertices (texture vertex i under vertex i).
MeshData Quads(const std::vector<UVBox>& boxes) {
  MeshData data;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const UVBox& b = boxes[i];
    const float x = static_cast<float>(i) * 2.0f;
    const int first = static_cast<int>(data.positions.size());
    data.positions.insert(data.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
    data.uvs.insert(data.uvs.end(), {{b.u0, b.v0}, {b.u1, b.v0}, {b.u1, b.v1}, {b.u0, b.v1}});
    data.polygons.push_back({first, first + 1, first + 2, first + 3});
    data.polygonUVs.push_back({first, first + 1, first + 2, first + 3});
  }
  return data;
}

class PaintWizardPreview : public PaintWizardScene {
 protected:
  void SetUp() override {
    PaintWizardScene::SetUp();
    if (HasFatalFailure()) return;
    if (!gl.IsCurrent()) GTEST_SKIP() << "no OSMesa context";
    tools_->SetCurrentTool(nullptr, wizard);
    ASSERT_EQ(tools_->GetCurrentTool(), wizard);
    wizard->displayUVMapping = true;
    viewports_.current = TestViewport(0);
    a = AddMeshObject("A", Quads({kA0, kA1}));
    b = AddMeshObject("B", Quads({kB0}));
  }

  // A blue frame with a depth of 0.3 and the scene's state (depth test,
  // lighting, face culling, blending on); then the tool overlays of the viewport.
  std::vector<unsigned char> Draw(QTV_Viewport* viewport) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth(0.3);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    tools_->DrawToolOverlays(viewport, 0.0f, 0.0f);
    return gl.ReadRGBA(0, 0, kSize, kSize);
  }

  // The colour at UV (u, v) as 0xRRGGBB.
  static uint32_t At(const std::vector<unsigned char>& frame, float u, float v) {
    const unsigned char* p = &frame[(static_cast<size_t>(Pixel(v)) * kSize + Pixel(u)) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }

  // The box's four edge midpoints are black when it is outlined, else white
  // like the square under it; its middle is white either way.
  static void ExpectBox(const std::vector<unsigned char>& frame, const UVBox& box, bool outlined,
                        const std::string& what) {
    const float mu = (box.u0 + box.u1) / 2, mv = (box.v0 + box.v1) / 2;
    const uint32_t edge = outlined ? 0x000000u : 0xFFFFFFu;
    EXPECT_EQ(At(frame, mu, box.v0), edge) << what << " bottom";
    EXPECT_EQ(At(frame, mu, box.v1), edge) << what << " top";
    EXPECT_EQ(At(frame, box.u0, mv), edge) << what << " left";
    EXPECT_EQ(At(frame, box.u1, mv), edge) << what << " right";
    EXPECT_EQ(At(frame, mu, mv), 0xFFFFFFu) << what << " middle";
  }

  QTV_GLTestContext gl{kSize, kSize};
  QTV_Mesh* a = nullptr;
  QTV_Mesh* b = nullptr;
};

TEST_F(PaintWizardPreview, WhiteSquareWithBlackBorderAndEveryVisiblePolygonOutlined) {
  const std::vector<unsigned char> frame = Draw(TestViewport(0));
  ExpectBox(frame, kA0, true, "A0");
  ExpectBox(frame, kA1, true, "A1");
  ExpectBox(frame, kB0, true, "B0");
  // The square's border lies on the pixel edges at 15 and 185: one of the two
  // pixels beside each is black.
  auto pixel = [&](int x, int y) {
    const unsigned char* p = &frame[(static_cast<size_t>(y) * kSize + x) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  auto blackNear = [&](int x, int y, bool alongX) {
    return pixel(x, y) == 0 || (alongX ? pixel(x - 1, y) : pixel(x, y - 1)) == 0;
  };
  EXPECT_TRUE(blackNear(15, 100, true));
  EXPECT_TRUE(blackNear(185, 100, true));
  EXPECT_TRUE(blackNear(100, 15, false));
  EXPECT_TRUE(blackNear(100, 185, false));
  EXPECT_EQ(pixel(100, 100), 0xFFFFFFu);
  // Outside the square the scene stays.
  EXPECT_EQ(pixel(5, 5), 0x0000FFu);
  EXPECT_EQ(pixel(194, 194), 0x0000FFu);
  EXPECT_EQ(pixel(5, 100), 0x0000FFu);
}

TEST_F(PaintWizardPreview, PartOfTheSceneSelectedShowsOnlyTheClearlySelectedPolygons) {
  // Polygon-mode weights of A0, A1 and B0; a weight of 0.01 lists the polygon
  // as selected without its clear-selection flag. With every visible polygon
  // listed the whole layout shows.
  struct Case {
    const char* name;
    float a0, a1, b0;
    bool drawn[3];
  } cases[] = {
      {"nothing selected", 0, 0, 0, {true, true, true}},
      {"one of three", 1, 0, 0, {true, false, false}},
      {"everything", 1, 1, 1, {true, true, true}},
      {"everything, one faintly", 1, 0.01f, 1, {true, true, true}},
      {"one object of two", 1, 1, 0, {true, true, false}},
      {"faintly selected left out", 1, 0.01f, 0, {true, false, false}},
  };
  QTV_Engine::GetInstance()->selectionMode = 1;
  for (const Case& c : cases) {
    a->SetPolygonSelection(0, c.a0);
    a->SetPolygonSelection(1, c.a1);
    b->SetPolygonSelection(0, c.b0);
    a->InvalidateSelectionArrays();
    b->InvalidateSelectionArrays();
    const std::vector<unsigned char> frame = Draw(TestViewport(0));
    ExpectBox(frame, kA0, c.drawn[0], std::string(c.name) + ": A0");
    ExpectBox(frame, kA1, c.drawn[1], std::string(c.name) + ": A1");
    ExpectBox(frame, kB0, c.drawn[2], std::string(c.name) + ": B0");
  }
}

TEST_F(PaintWizardPreview, SelectedVerticesSelectTheirPolygons) {
  for (int v = 0; v < 4; ++v) a->SetVertexSelection(v, 1.0f);
  a->InvalidateSelectionArrays();
  const std::vector<unsigned char> frame = Draw(TestViewport(0));
  ExpectBox(frame, kA0, true, "A0");
  ExpectBox(frame, kA1, false, "A1");
  ExpectBox(frame, kB0, false, "B0");
}

TEST_F(PaintWizardPreview, HiddenPolygonsAndCornersWithoutTextureVertexAreLeftOut) {
  a->SetPolygonFlag(1, ePolygonFlag_Hidden);
  a->InvalidateVisibleLists();
  a->SetPolygonCornerTextureVertex(0, 2, -1);  // A0 loses its corner at (u1, v1)
  const std::vector<unsigned char> frame = Draw(TestViewport(0));
  ExpectBox(frame, kA1, false, "hidden A1");
  ExpectBox(frame, kB0, true, "B0");
  // A0 is the triangle of its other three corners: its diagonal runs through
  // the box's middle, its top and right edges are gone.
  const float mu = (kA0.u0 + kA0.u1) / 2, mv = (kA0.v0 + kA0.v1) / 2;
  EXPECT_EQ(At(frame, mu, kA0.v0), 0x000000u);
  EXPECT_EQ(At(frame, kA0.u0, mv), 0x000000u);
  EXPECT_EQ(At(frame, mu, mv), 0x000000u);
  EXPECT_EQ(At(frame, mu, kA0.v1), 0xFFFFFFu);
  EXPECT_EQ(At(frame, kA0.u1, mv), 0xFFFFFFu);
}

TEST_F(PaintWizardPreview, NothingOutsideTheCurrentViewportOrWithTheDisplayOff) {
  struct Case {
    const char* name;
    bool display;
    QTV_Viewport* current;
    QTV_Viewport* drawn;
  } cases[] = {
      {"another viewport is current", true, TestViewport(1), TestViewport(0)},
      {"drawing another viewport", true, TestViewport(0), TestViewport(1)},
      {"no current viewport", true, nullptr, TestViewport(0)},
      {"display off", false, TestViewport(0), TestViewport(0)},
  };
  for (const Case& c : cases) {
    wizard->displayUVMapping = c.display;
    viewports_.current = c.current;
    const std::vector<unsigned char> frame = Draw(c.drawn);
    size_t changed = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
      if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 255) ++changed;
    EXPECT_EQ(changed, 0u) << c.name;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << c.name;
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << c.name;
    EXPECT_FALSE(wizard->IsActiveViewport(c.drawn)) << c.name;
  }
}

TEST_F(PaintWizardPreview, LeavesFilledPolygonsAndTheOverlayState) {
  glLineWidth(3.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  Draw(TestViewport(0));
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_EQ(modes[1], GL_FILL);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_FLOAT_EQ(width, 1.0f);
  // The depth buffer was cleared for the preview (it held 0.3 everywhere).
  GLfloat depth[2] = {0.0f, 0.0f};
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
  glReadPixels(100, 100, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
  EXPECT_FLOAT_EQ(depth[0], 1.0f);
  EXPECT_FLOAT_EQ(depth[1], 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
