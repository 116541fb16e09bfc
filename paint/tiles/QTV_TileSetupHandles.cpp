// The brush tile setup tool's handles: the outline of the tiling drawn over
// the viewports that show it, and the press and drag that move, turn, size or
// frame the tile.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Random.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_TileSetupMath.h"
#include "tiles/QTV_TileSetupTool.h"
#include "viewports/QTV_Viewport.h"

using namespace QTV_TileMath;

namespace {

constexpr double kPiD = 3.1415926535898;
constexpr float kAlpha = 0.15f;

QTV_BrushTileManager* Tiles() { return QTV_BrushTileManager::GetActive(); }

// Height over width, for example 0.5 for 800 x 400. Multiplying a normalised y distance by it
// gives the same scale as x. A missing viewport or one of no width counts as square.
float ViewAspect(const QTV_Viewport* v) {
  return v && v->ScreenWidth > 0 ? static_cast<float>(v->ScreenHeight) / static_cast<float>(v->ScreenWidth) : 1.0f;
}

// F(d): a tile-frame direction in the world, d · Mᵀ.
void FrameDirection(const float M[16], const float d[3], float out[3]) {
  // Each result is a row of M times d plus that row's fourth entry. For a pure rotation that entry
  // is 0 and d is only turned.
  for (int j = 0; j < 3; ++j) out[j] = d[0] * M[4 * j] + d[1] * M[4 * j + 1] + d[2] * M[4 * j + 2] + M[4 * j + 3];
}

// The frame point (a, b, c) in the world: the centre plus F.
void FramePoint(const QTV_BrushTileManager& tiles, float a, float b, float c, float out[3]) {
  const float d[3] = {a, b, c};
  FrameDirection(tiles.TileRotationMatrix.m, d, out);
  for (int k = 0; k < 3; ++k) out[k] += tiles.TileCentre[k];
}

// The projection is done here on the CPU, so the GL matrices must be identity when this is called;
// OnDraw loads them so. Only x and y are passed on, which puts every handle at the same GL depth.
void Vertex(const QTV_Viewport* v, const float p[3]) {
  float q[3];
  CarryPoint(p, v->ViewProjectionMatrix, q);
  glVertex2f(q[0], q[1]);
}

void Colour(bool dark) { dark ? glColor4f(0.0f, 0.0f, 0.0f, kAlpha) : glColor4f(1.0f, 1.0f, 1.0f, kAlpha); }

// Sizes are shown times 100, so a width of 0.25 reads 25. Style 3 shows the width alone because
// its sphere takes its diameter from it. The text argument has no effect.
void Hint(int32_t text, const QTV_BrushTileManager& tiles) {
  if (tiles.GetStyle() == 1)
    QTV_OS::PrintHint(QTV_UITextTable::GetText(1476), tiles.GetTileWidth() * 100.0, tiles.GetTileHeight() * 100.0);
  else if (tiles.GetStyle() == 2)
    QTV_OS::PrintHint(QTV_UITextTable::GetText(1474), tiles.GetTileWidth() * 100.0, tiles.GetTileHeight() * 100.0);
  else if (tiles.GetStyle() == 3)
    QTV_OS::PrintHint(QTV_UITextTable::GetText(1475), tiles.GetTileWidth() * 100.0);
  (void)text;
}

}  // namespace

// Brightness follows the angle between the handle's direction and the view direction. A dot
// product of 1 gives 1.0, 0 gives 0.625 and -1 gives 0.25, so a handle turned away stays visible.
// Without a manager or viewport it is full brightness.
float QTV_TileSetupTool::GetHandleShade(QTV_Viewport* viewport, const float d[3]) {
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles || !viewport) return 1.0f;
  float n[3];
  FrameDirection(tiles->TileRotationMatrix.m, d, n);
  Normalise(n);
  // The view direction (0, 0, 1) · Rᵀ.
  const float* R = viewport->RotationMatrix;
  const float v[3] = {R[2], R[6], R[10]};
  const float dot = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
  return (dot + 1.0f) * 0.5f * 0.75f + 0.25f;
}

// ---- Press, release and drag ----

bool QTV_TileSetupTool::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  QTV_BrushTileManager* tiles = Tiles();
  // Leaves before the press values are recorded. OnMotion repeats these tests before it uses them.
  if (!tiles || !tiles->IsBrushImageLoaded() || !tiles->TileBrushTexture || tiles->GetStyle() == 0) return true;
  if (newPhase == 0) {
    QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
    // The undo step is taken on the press, before the drag changes the tile.
    if (auto* undo = managers ? dynamic_cast<QTV_UndoManager*>(managers->undoManager) : nullptr)
      undo->AddTilingUndo(QTV_UITextTable::GetText(1480), false);
  } else if (newPhase == 1) {
    QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  }
  // A snapshot of the tile for OnMotion, which works out every position, angle and size from it.
  // The matrix is kept transposed, the form in which turnTile multiplies it.
  Transpose(tiles->TileRotationMatrix.m, PressMatrix);
  std::memcpy(PressCentre, tiles->TileCentre, sizeof(PressCentre));
  PressTileWidth = tiles->GetTileWidth();
  PressTileHeight = tiles->GetTileHeight();
  PressTileRepeat = tiles->TileRepeat;
  PressX = x;
  PressY = y;
  // A press that misses the surface keeps depth 0, and PressHitSurface tells it from a hit that
  // happens to lie at depth 0.
  PressDepth = 0.0f;
  PressHitSurface = false;
  if (!viewport) return true;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  if (viewports.PickSurfacePoint(viewport, x, y, &mesh, &polygon)) {
    float hit[3], q[3];
    viewports.GetLastPickedPoint(hit);
    // The picked world point is projected just to read its depth.
    CarryPoint(hit, viewport->ViewProjectionMatrix, q);
    PressDepth = q[2];
    PressHitSurface = true;
  }
  // The press position is taken back into the world at that depth. The result is the pivot for
  // turning and sizing.
  const float p[3] = {x, y, PressDepth};
  CarryPoint(p, viewport->InverseViewProjectionMatrix, PressPoint);
  return true;
}

// Each motion starts again from the press snapshot and the whole drag distance, so rounding does
// not build up over a long drag, and returning to the press position undoes the change.
bool QTV_TileSetupTool::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y)) return false;
  QTV_BrushTileManager* tiles = Tiles();
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  bool live = tiles && tiles->IsBrushImageLoaded() && tiles->TileBrushTexture && tiles->GetStyle() != 0 && viewport;
  // The viewport is 2 normalised units wide, so one pixel is 2 / w. At 800 pixels the dead zone
  // below is 8 / 800 = 0.01, which is four pixels.
  const float w = viewport && viewport->ScreenWidth > 0 ? static_cast<float>(viewport->ScreenWidth) : 1.0f;
  // Four pixels of dead zone; once left, the drag stays live.
  if (largestDragDistance < 8.0f / w) live = false;
  if (live) {
    const float dx = x - pressX, dy = y - pressY;
    const float* W = viewport->ViewProjectionMatrix;
    const float* Wi = viewport->InverseViewProjectionMatrix;
    const float* R = viewport->RotationMatrix;
    const float* Rt = viewport->InverseRotationMatrix;
    const float Z = viewport->GetZoom(), a = ViewAspect(viewport);
    float C[3] = {PressCentre[0], PressCentre[1], PressCentre[2]};
    // Moves the centre along the line of sight: its projected x and y stay and its depth becomes
    // that of the press. The tile keeps its place on the screen.
    auto toClickedDepth = [&]() {
      float q[3];
      CarryPoint(C, W, q);
      q[2] = PressDepth;
      CarryPoint(q, Wi, C);
    };
    // Turns the centre's offset from the pressed point and adds it back, so the pressed point
    // itself stays put. It works on C as it stands, so a depth change has to come first.
    auto turnAboutPress = [&](const float X[16]) {
      const float offset[3] = {C[0] - PressPoint[0], C[1] - PressPoint[1], C[2] - PressPoint[2]};
      float turned[3];
      CarryDirection(offset, X, turned);
      for (int k = 0; k < 3; ++k) C[k] = PressPoint[k] + turned[k];
    };
    // The pressed rotation is carried into view space by R, turned by X and carried back by Rt,
    // which makes the turn follow the screen's axes and not the tile's. The product is transposed
    // back into the form the tile stores.
    auto turnTile = [&](const float X[16]) {
      float t0[16], t1[16];
      Multiply(PressMatrix, R, t0);
      Multiply(t0, X, t1);
      Multiply(t1, Rt, t0);
      Transpose(t0, tiles->TileRotationMatrix.m);
    };
    if (RotateMode && !IsDepthOn()) {
      float alpha = 0.0f, beta = 0.0f, D[16];
      ComputeDragRotation(viewport, dx, dy, alpha, beta, D);
      turnTile(D);
      // A press on the background has no clicked point: the tile turns in place.
      if (UseClickedDepth()) toClickedDepth();
      if (PivotOnClickedPoint() && PressHitSurface) turnAboutPress(D);
      std::memcpy(tiles->TileCentre, C, sizeof(C));
      QTV_OS::PrintHint(QTV_UITextTable::GetText(1478), alpha / kPiD * 180.0, beta / kPiD * 180.0);
      viewports.OnAllViewportsChanged();
    } else if (RotateMode) {
      // With depth on, only the horizontal drag counts and the tile rolls.
      float gamma = 0.0f, Q[16];
      ComputeDragRollRotation(viewport, dx, gamma, Q);
      turnTile(Q);
      if (UseClickedDepth()) toClickedDepth();
      if (PivotOnClickedPoint()) turnAboutPress(Q);
      std::memcpy(tiles->TileCentre, C, sizeof(C));
      QTV_OS::PrintHint(QTV_UITextTable::GetText(1479), gamma / kPiD * 180.0);
      viewports.OnAllViewportsChanged();
    } else if (MoveMode) {
      // The centre moves in projected coordinates so that it follows the mouse at any zoom. With
      // depth on, the vertical drag changes depth and the screen position stays.
      float q[3];
      CarryPoint(PressCentre, W, q);
      if (IsDepthOn()) {
        q[2] += dy;
      } else {
        q[0] += dx, q[1] += dy;
        if (UseClickedDepth()) q[2] = PressDepth;
      }
      CarryPoint(q, Wi, tiles->TileCentre);
      QTV_OS::PrintHint(QTV_UITextTable::GetText(1477), tiles->TileCentre[0], tiles->TileCentre[1],
                        tiles->TileCentre[2]);
      viewports.OnAllViewportsChanged();
    } else if (FrameMode) {
      // The tile takes over the view's rotation and so faces the screen, as the rectangle being
      // dragged does.
      std::memcpy(tiles->TileRotationMatrix.m, R, sizeof(float) * 16);
      float q[3], A[3], B[3];
      CarryPoint(PressCentre, W, q);
      // Both corners are taken at the depth of the pressed centre, so the new centre, halfway
      // between them, stays at that depth.
      const float pa[3] = {pressX, pressY, q[2]}, pb[3] = {x, y, q[2]};
      CarryPoint(pa, Wi, A);
      CarryPoint(pb, Wi, B);
      for (int k = 0; k < 3; ++k) tiles->TileCentre[k] = (A[k] + B[k]) * 0.5f;
      // The zoom turns normalised distance into world size: with Z = 2, a drag of 0.5 to the right
      // gives a width of 1. Height is positive for a downward drag, hence the minus: dy = -0.4
      // with an aspect of 0.5 gives 0.4. Dragging left or up passes a negative size.
      tiles->SetTileWidth(Z * dx);
      tiles->SetTileHeight(Z * -dy * a);
      Hint(0, *tiles);
      viewports.OnAllViewportsChanged();
    } else if (SizeMode) {
      const float right[3] = {1.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
      // The screen's right and up directions expressed in the tile's own frame, to find which tile
      // axis each drag direction changes.
      float r[3], u[3];
      CarryDirection(right, Rt, r);
      CarryDirection(r, tiles->TileRotationMatrix.m, r);
      CarryDirection(up, Rt, u);
      CarryDirection(u, tiles->TileRotationMatrix.m, u);
      Normalise(r);
      Normalise(u);
      float sx = dx, sy = dy;
      // When the screen's right lies more along the tile's y axis than the screen's up does, the
      // tile is lying on its side. The drag components then change places so that the edge under
      // the mouse follows it.
      if (std::fabs(r[1]) > std::fabs(u[1])) std::swap(sx, sy);
      // The centre stays in the middle, so an edge that follows the mouse by Z * sx widens the
      // tile by twice that. With Z = 1, a drag of 0.1 takes a width of 0.5 to 0.7.
      const float width = 2.0f * Z * sx + PressTileWidth, height = 2.0f * Z * sy * a + PressTileHeight;
      tiles->SetTileWidth(width);
      tiles->SetTileHeight(height);
      if (UseClickedDepth()) toClickedDepth();
      if (PivotOnClickedPoint()) {
        // A size of no extent has nothing to scale from: that axis stays.
        const float fx = PressTileWidth != 0.0f ? width / PressTileWidth : 1.0f;
        const float fy = PressTileHeight != 0.0f ? height / PressTileHeight : 1.0f;
        C[0] = PressPoint[0] + (C[0] - PressPoint[0]) * fx;
        C[1] = PressPoint[1] + (C[1] - PressPoint[1]) * fy;
      }
      std::memcpy(tiles->TileCentre, C, sizeof(C));
      Hint(0, *tiles);
    }
  }
  // This runs inside the dead zone and without a live drag as well.
  if (viewports.GetEffectiveSpecialDisplayMode() == 2) {
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
    viewports.OnAllViewportsChanged();
  }
  return true;
}

// ---- Drawing ----

void QTV_TileSetupTool::DrawFixedPlaneHandles(QTV_Viewport* viewport) {
  // The three handle drawers use the manager and viewport without a test, and count on OnDraw
  // having returned early when either is missing.
  QTV_BrushTileManager& tiles = *Tiles();
  const float u = tiles.GetTileWidth() / 2.0f, s = tiles.GetTileHeight() / 2.0f;
  // The corners run around the outline, as the line loop needs.
  float corners[4][3];
  FramePoint(tiles, -u, -s, 0, corners[0]);
  FramePoint(tiles, u, -s, 0, corners[1]);
  FramePoint(tiles, u, s, 0, corners[2]);
  FramePoint(tiles, -u, s, 0, corners[3]);
  // A wide dark pass under a narrow white one gives the lines an edge that shows on light and dark
  // surfaces alike. Widths and point sizes are set before glBegin because GL refuses them inside
  // it.
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    glPointSize(pass == 0 ? 8.0f : 4.0f);
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners) Vertex(viewport, c);
    glEnd();
    glBegin(GL_POINTS);
    Vertex(viewport, tiles.TileCentre);
    glEnd();
  }
}

void QTV_TileSetupTool::DrawCylindricalHandles(QTV_Viewport* viewport) {
  QTV_BrushTileManager& tiles = *Tiles();
  const float r = tiles.GetTileWidth() / 2.0f, s = tiles.GetTileHeight() / 2.0f;
  float T[3], B[3];
  FramePoint(tiles, 0, s, 0, T);
  FramePoint(tiles, 0, -s, 0, B);
  // An arm from the axis to the cylinder's side at angle t. At t = 0 it points along the tile's
  // negative z axis, where the solid side line is drawn.
  auto offset = [&](float t, float out[3]) {
    const float d[3] = {-r * std::sin(t), 0.0f, -r * std::cos(t)};
    FrameDirection(tiles.TileRotationMatrix.m, d, out);
  };
  auto plus = [](const float a[3], const float b[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k];
  };
  glEnable(GL_LINE_STIPPLE);
  glLineWidth(1.0f);
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    // The two patterns are complementary: the white pass fills the gaps the dark pass leaves,
    // giving a black and white dashed line.
    glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
    glBegin(GL_LINES);
    Vertex(viewport, T);
    Vertex(viewport, B);
    for (int j = 1; j <= 7; ++j) {
      float o[3], p[3];
      offset(static_cast<float>(j * 2.0 * kPiD * 0.125), o);
      plus(T, o, p);
      Vertex(viewport, p);
      plus(B, o, p);
      Vertex(viewport, p);
    }
    glEnd();
  }
  glDisable(GL_LINE_STIPPLE);
  float o0[3], B0[3], T0[3];
  offset(0.0f, o0);
  plus(B, o0, B0);
  plus(T, o0, T0);
  const float down[3] = {0, -1, 0}, upward[3] = {0, 1, 0}, back[3] = {0, 0, -1};
  for (int pass = 0; pass < 2; ++pass) {
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    // Shade i belongs to line i: the bottom arm is lit as facing down, the top arm as facing up
    // and the side line as facing back.
    const float shades[3] = {GetHandleShade(viewport, down), GetHandleShade(viewport, upward),
                             GetHandleShade(viewport, back)};
    const float* lines[3][2] = {{B, B0}, {T, T0}, {B0, T0}};
    for (int i = 0; i < 3; ++i) {
      if (pass == 0)
        Colour(true);
      else
        glColor4f(shades[i], shades[i], shades[i], kAlpha);
      glBegin(GL_LINES);
      Vertex(viewport, lines[i][0]);
      Vertex(viewport, lines[i][1]);
      glEnd();
    }
    Colour(pass == 0);
    for (const float* end : {B, T}) {
      glBegin(GL_LINE_LOOP);
      // 360 one-degree steps; the line loop joins the last to the first, so 0 degrees is not
      // repeated.
      for (int k = 0; k < 360; ++k) {
        float o[3], p[3];
        offset(static_cast<float>(k * 3.14159 / 180.0), o);
        plus(end, o, p);
        Vertex(viewport, p);
      }
      glEnd();
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glPointSize(pass == 0 ? 4.0f : 2.0f);
    glBegin(GL_POINTS);
    Vertex(viewport, T);
    Vertex(viewport, B);
    glEnd();
  }
}

void QTV_TileSetupTool::DrawSphericalHandles(QTV_Viewport* viewport) {
  QTV_BrushTileManager& tiles = *Tiles();
  const float r = tiles.GetTileWidth() / 2.0f;
  const float Z = viewport->GetZoom(), a = ViewAspect(viewport);
  float c[3];
  CarryPoint(tiles.TileCentre, viewport->ViewProjectionMatrix, c);
  // The world radius in normalised x units. A zoom of 0 gives a radius of 0 instead of a division
  // by zero.
  const float g = Z != 0.0f ? r / Z : 0.0f;
  // Half a circle from the pole at -r to the pole at +r along the tile's y axis. An angle phi of 0
  // runs over the negative z side, as on the cylinder.
  auto meridian = [&](float phi) {
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k <= 180; ++k) {
      const float t = static_cast<float>(k * 3.14159 / 180.0);
      float p[3];
      FramePoint(tiles, -r * std::sin(t) * std::sin(phi), -r * std::cos(t), -r * std::sin(t) * std::cos(phi), p);
      Vertex(viewport, p);
    }
    glEnd();
  };
  glEnable(GL_LINE_STIPPLE);
  glLineWidth(1.0f);
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
    // The dashed meridians skip phi = 0, which is drawn solid and shaded after them.
    for (int j = 1; j <= 7; ++j) meridian(static_cast<float>(j * 2.0 * kPiD * 0.125));
  }
  glDisable(GL_LINE_STIPPLE);
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glPointSize(pass == 0 ? 4.0f : 2.0f);
    glBegin(GL_POINTS);
    glVertex2f(c[0], c[1]);
    glEnd();
  }
  const float back[3] = {0, 0, -1};
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 360; ++k) {
      const double t = k * 3.14159 / 180.0;
      // The silhouette is drawn flat on the screen, so y is divided by the aspect to look round.
      // At 800 x 400 a g of 0.2 is 80 pixels across, and 0.2 / 0.5 = 0.4 is 80 pixels up.
      glVertex2f(c[0] + g * static_cast<float>(std::cos(t)), c[1] + g * static_cast<float>(std::sin(t)) / a);
    }
    glEnd();
    if (pass == 1) {
      const float shade = GetHandleShade(viewport, back);
      glColor4f(shade, shade, shade, kAlpha);
    }
    meridian(0.0f);
  }
  Colour(false);
  float pole[3];
  // The larger dot marks the pole on the tile's positive y axis, which shows which way up the
  // sphere is.
  FramePoint(tiles, 0, r, 0, pole);
  for (int pass = 0; pass < 2; ++pass) {
    Colour(pass == 0);
    glPointSize(pass == 0 ? 8.0f : 4.0f);
    glBegin(GL_POINTS);
    Vertex(viewport, pole);
    glEnd();
  }
}

void QTV_TileSetupTool::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles || !viewport || !tiles->IsBrushImageLoaded() || !tiles->TileBrushTexture) return;
  tiles->SetupForViewport(viewport);
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  const bool current = QTV_ToolManagerInterface::Get().GetCurrentTool() == this;
  // Vertex hands over projected positions, so both matrices have to be identity or the view would
  // be applied twice.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (!current) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
  }
  const float w = viewport->ScreenWidth > 0 ? static_cast<float>(viewport->ScreenWidth) : 1.0f;
  const float h = viewport->ScreenHeight > 0 ? static_cast<float>(viewport->ScreenHeight) : 1.0f;
  bool pushed = false;
  if (phase == 0 && MoveMode && IsDepthOn() && QTV_RandomInt(2) != 0) {
    const int32_t i = QTV_RandomInt(3) - 1;
    const int32_t j = QTV_RandomInt(3) - 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // A random jitter of the handles during a depth move. One step is 0.5 / w in a space 2 units
    // wide, a quarter of a pixel. The pushed flag makes sure the matrix is popped only if it was
    // pushed.
    glTranslatef(static_cast<float>(i) * 0.5f / w, static_cast<float>(j) * 0.5f / h, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    pushed = true;
  }
  switch (tiles->GetStyle()) {
    case 1: DrawFixedPlaneHandles(viewport); break;
    case 2: DrawCylindricalHandles(viewport); break;
    case 3: DrawSphericalHandles(viewport); break;
    default: break;
  }
  if (pushed) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  if (current) {
    // The triad over everything, its depth clear held to this viewport.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    GLint box[4] = {0, 0, 0, 0};
    // glClear ignores the GL viewport and obeys only the scissor box, so without this box the
    // depth of the neighbouring viewports would be wiped too.
    glGetIntegerv(GL_VIEWPORT, box);
    glScissor(box[0], box[1], box[2], box[3]);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Both passes draw at the same depth, so the coloured lines need less-or-equal to appear over
    // the black ones.
    glDepthFunc(GL_LEQUAL);
    const float Z = viewport->GetZoom();
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float ends[3][3];
    // The length grows with the zoom, so the triad keeps its size on the screen: an axis lying
    // across the view spans 0.25 normalised units, an eighth of the viewport's width.
    for (int k = 0; k < 3; ++k) FramePoint(*tiles, 0.25f * Z * axes[k][0], 0.25f * Z * axes[k][1],
                                           0.25f * Z * axes[k][2], ends[k]);
    for (int pass = 0; pass < 2; ++pass) {
      glLineWidth(pass == 0 ? 3.0f : 1.0f);
      glBegin(GL_LINES);
      for (int k = 0; k < 3; ++k) {
        if (pass == 0)
          glColor4f(0.0f, 0.0f, 0.0f, kAlpha);
        else
          glColor4f(axes[k][0], axes[k][1], axes[k][2], kAlpha);
        Vertex(viewport, tiles->TileCentre);
        Vertex(viewport, ends[k]);
      }
      glEnd();
    }
  }
  // Widths, blending and depth testing are set back so that the guides and later drawing do not
  // inherit them.
  glLineWidth(1.0f);
  glPointSize(1.0f);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // The guides follow the mouse, so they appear only during a press and only in the current
  // viewport.
  if (phase == 0 && viewport == viewports.GetCurrentViewport()) {
    if (MoveMode) {
      if (IsDepthOn())
        DrawAdjustRings(viewport, x, y);
      else
        DrawDirectionGuides(viewport, x, y);
    } else if (RotateMode) {
      if (IsDepthOn())
        DrawHorizontalGuide(viewport, x, y);
      else
        DrawDirectionGuides(viewport, x, y);
    }
  }
}
