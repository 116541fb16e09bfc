// The stroke-point brush base: point list, standard rows, feedback drawing and
// the quad band of a point path.
#include "strokes/QTV_StrokePointBrush.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "managers/QTV_CullingManager.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "framework/QTV_Parameter.h"
#include "texts/QTV_UITextTable.h"

namespace {
// Side edges whose cross product is no larger than this count as parallel, which keeps JointQuad
// from dividing by zero. The product also shrinks with the edge lengths.
constexpr float kEpsilon = 1.1920929e-7f;

struct Vec2 {
  float x, y;
};
Vec2 V(const float p[2]) { return {p[0], p[1]}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(float s, Vec2 a) { return {s * a.x, s * a.y}; }
// Positive when v points counterclockwise from u with y up, zero when they are parallel; JointQuad
// picks its side by this sign.
float Cross(Vec2 u, Vec2 v) { return u.x * v.y - u.y * v.x; }
float Dot(Vec2 u, Vec2 v) { return u.x * v.x + u.y * v.y; }
// A zero vector stays zero.
Vec2 Unit(Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return length > 0.0f ? Vec2{v.x / length, v.y / length} : Vec2{0.0f, 0.0f};
}
void Store(float out[2], Vec2 v) {
  out[0] = v.x;
  out[1] = v.y;
}

// Allocates a copy for the output list; nothing here frees it, so the list's holder must.
QTV_BrushQuad* NewQuad(const QTV_BrushQuad& from, bool joint) {
  QTV_BrushQuad* quad = new QTV_BrushQuad(from);
  quad->joint = joint;
  return quad;
}

// The band of the segment from s to e: c0 = s - o, c1 = s + o, c2 = e + o, c3 = e - o.
QTV_BrushQuad SegmentQuad(Vec2 s, Vec2 e, float w, float aspect) {
  const Vec2 d = e - s;
  // The offset is normalised after the aspect is applied, so its length is w, or zero when both
  // points coincide. From (0, 0) to (1, 0) with w = 0.1 it is (0, -0.1), which puts c0 and c3 to
  // the left of the path and c1 and c2 to the right.
  const Vec2 o = w * Unit({d.y * aspect, -d.x});
  QTV_BrushQuad quad{};
  Store(quad.c0, s - o);
  Store(quad.c1, s + o);
  Store(quad.c2, e + o);
  Store(quad.c3, e - o);
  quad.joint = false;
  return quad;
}

// The piece that fills the bend from segment quad b into segment quad a.
QTV_BrushQuad JointQuad(const QTV_BrushQuad& b, const QTV_BrushQuad& a) {
  // The gap opens on the outer side of the bend: a right turn gives t < 0 and the c0-c3 side. With
  // aspect 1 and w = 0.1, a path (0, 0), (1, 0), (1, 1) turns left, its outer edges meet at (1.1,
  // -0.1), and the joint is the 0.1 square between there and (1, 0).
  const float t = Cross(V(b.c3) - V(b.c0), V(a.c3) - V(a.c0));
  const bool lowSide = t < 0.0f;  // the c0-c3 side
  const Vec2 bs = V(lowSide ? b.c0 : b.c1), be = V(lowSide ? b.c3 : b.c2);
  const Vec2 as = V(lowSide ? a.c0 : a.c1), ae = V(lowSide ? a.c3 : a.c2);
  // Where the two side edges meet.
  const float u = Cross(be - bs, ae - as);
  const float v = std::fabs(u) > kEpsilon ? Cross(as - bs, ae - as) / u : 0.0f;
  const Vec2 x = bs + v * (be - bs);
  // 0 for a straight continuation, towards 1 as the path folds back.
  float k = Dot(Unit(bs - be), Unit(ae - as));
  // Turns of up to 90 degrees keep the exact meeting point. Beyond that it runs far out, so the
  // corner is drawn towards the midpoint of the two edge ends: at 135 degrees k is about 0.707 to
  // the fourth power, or 0.25.
  k = k < 0.0f ? 0.0f : k;
  k = k * k * k * k;
  const Vec2 m = k * (0.5f * (be + as)) + (1.0f - k) * x;
  const Vec2 c = 0.5f * (V(a.c0) + V(a.c1));
  QTV_BrushQuad joint{};
  // The sides list b and a in opposite order so that both joints wind the same way as the segment
  // quads.
  if (lowSide) {
    Store(joint.c0, V(a.c0));
    Store(joint.c1, m);
    Store(joint.c2, V(b.c3));
  } else {
    Store(joint.c0, V(b.c2));
    Store(joint.c1, m);
    Store(joint.c2, V(a.c1));
  }
  Store(joint.c3, c);
  joint.joint = true;
  return joint;
}
}  // namespace

QTV_Brush::QTV_Brush() : strokePoints(new QTV_List<QTV_Brush_Point*>) {
  SetFlag(kFadeByAngle, true);
  SetFlag(kScreenMirroring, true);
}

QTV_Brush::~QTV_Brush() {
  // The list holds raw pointers, so the points must be freed before the list itself.
  ResetStroke();
  delete strokePoints;
  strokePoints = nullptr;
}

int32_t QTV_Brush::GetHiddenSurfaceRemovalMethod() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers && engine->managers->cullingManager)
    return engine->managers->cullingManager->GetChosenMethod();
  return 0;
}

void QTV_Brush::AddToolParameters() {
  auto text = [](int number) { return QTV_UITextTable::GetText(number); };
  AddSliderParameter(text(110), text(111), SizeValue(), 0.001f, 1.0f)->refreshBrushOutline = true;
  AddSliderParameter(text(112), text(113), StrengthValue(), 0.01f, 1.0f)->refreshBrushOutline = true;
  AddSliderParameter(text(134), text(135), HardnessValue(), 0.0f, 1.0f)->refreshBrushOutline = true;
  AddFloatParameter(text(1804), text(1805), AngleValue(), 0.0f, 360.0f)->refreshBrushOutline = true;
}

void QTV_Brush::ResetStroke() {
  if (!strokePoints) return;
  for (QTV_Brush_Point* point : *strokePoints) delete point;
  strokePoints->clear();
}

// ---------------------------------------------------------------------------
// Drawing

void QTV_Brush::DrawEllipseOutline(QTV_Viewport* viewport, float cx, float cy, float rx, float ry) {
  QTV_ViewportInfo info;
  QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info);
  // One pixel outside the white ring; a viewport without a size keeps the rings together.
  const float pixelX = info.width > 0 ? 2.0f / static_cast<float>(info.width) : 0.0f;
  const float pixelY = info.height > 0 ? 2.0f / static_cast<float>(info.height) : 0.0f;
  glLineWidth(1.0f);
  // White first, then black one pixel further out, so the outline shows on light and dark
  // surfaces. No matrices are set here: the pixel step of 2 / width, 0.0025 at 800 pixels, assumes
  // normalised coordinates.
  for (int pass = 0; pass < 2; ++pass) {
    const float c = pass == 0 ? 1.0f : 0.0f;
    const float ex = pass == 0 ? rx : rx + pixelX;
    const float ey = pass == 0 ? ry : ry + pixelY;
    glColor4f(c, c, c, 1.0f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 360; ++i) {
      const float a = static_cast<float>(i) * 3.14159f / 180.0f;
      glVertex2f(cx + ex * std::cos(a), cy + ey * std::sin(a));
    }
    glEnd();
  }
}

void QTV_Brush::DrawStrokePath(QTV_Viewport* viewport, float x, float y, float width, bool close, bool points,
                               int32_t first) {
  const QTV_List<QTV_Brush_Point*>& list = *strokePoints;
  if (list.empty()) return;
  const int32_t count = static_cast<int32_t>(list.size());
  // The matrix mode is saved because the pushes below change it; identity matrices let the points
  // be given in normalised coordinates.
  GLint matrixMode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();

  for (int pass = 0; pass < 2; ++pass) {
    const float c = pass == 0 ? 0.0f : 1.0f;
    glColor4f(c, c, c, 1.0f);
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    glBegin(GL_LINES);
    // Segment i joins points i - 1 and i, so first = 3 still draws the line from point 2 to point
    // 3.
    for (int32_t i = first > 1 ? first : 1; i < count; ++i) {
      glVertex2f(list[i - 1]->x, list[i - 1]->y);
      glVertex2f(list[i]->x, list[i]->y);
    }
    glVertex2f(list[count - 1]->x, list[count - 1]->y);
    glVertex2f(x, y);
    // The path closes through the cursor, not straight from the last point to the first.
    if (close) {
      glVertex2f(list[0]->x, list[0]->y);
      glVertex2f(x, y);
    }
    glEnd();
  }
  if (points) {
    for (int pass = 0; pass < 2; ++pass) {
      const float c = pass == 0 ? 0.0f : 1.0f;
      glColor4f(c, c, c, 1.0f);
      glPointSize(pass == 0 ? 3.0f : 1.0f);
      glBegin(GL_POINTS);
      glVertex2f(pressX, pressY);
      for (int32_t i = first > 0 ? first : 0; i < count; ++i) glVertex2f(list[i]->x, list[i]->y);
      glVertex2f(x, y);
      glEnd();
    }
  }

  // Only the matrices and the matrix mode are put back; line width 2 and the white colour stay
  // current.
  glLineWidth(2.0f);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(matrixMode));
}

// ---------------------------------------------------------------------------
// The quad band

void QTV_Brush::BuildSegmentQuads(QTV_List<QTV_BrushQuad*>& out, bool closed, float w, float aspect) {
  const QTV_List<QTV_Brush_Point*>& p = *strokePoints;
  const size_t n = p.size();
  // The segment quads; with more than two points the closing one comes first.
  std::vector<QTV_BrushQuad> t;
  if (n > 2) t.push_back(SegmentQuad({p[n - 1]->x, p[n - 1]->y}, {p[0]->x, p[0]->y}, w, aspect));
  for (size_t i = 1; i < n; ++i) t.push_back(SegmentQuad({p[i - 1]->x, p[i - 1]->y}, {p[i]->x, p[i]->y}, w, aspect));
  const size_t m = t.size();
  if (m == 0) return;
  // Two points make a single segment, so closed has no effect here.
  if (m == 1) {
    out.push_back(NewQuad(t[0], false));
    return;
  }
  // Each step emits segment i + 1 and then the joint leading into it. Four points give t =
  // closing, S1, S2, S3. Closed, that makes eight quads, the last pair being the closing segment
  // and its joint.
  for (size_t i = 0; i < m; ++i) {
    const QTV_BrushQuad& b = t[i];
    const QTV_BrushQuad& a = t[(i + 1) % m];
    // An open path stops before the closing segment and, at i = 0, skips the joint out of it: four
    // points give S1, S2, joint, S3, joint.
    if (!closed && i == m - 1) break;
    out.push_back(NewQuad(a, false));
    if (closed || i > 0) out.push_back(NewQuad(JointQuad(b, a), true));
  }
}
