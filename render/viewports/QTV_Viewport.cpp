/*
 * Turns a camera (look-at point, rotation, zoom) into the matrices, clip planes and frustum planes
 * that drawing, picking and culling read. Camera setters change only the camera and mostly give
 * way to a hold, so UpdateMatrices has to follow them, and UpdateFrustumPlanes after that, before
 * derived values are current. The inverses are built from the same parts in reverse order rather
 * than by a general inversion, which works only while the rotation is pure and its transpose is
 * kept beside it. The cached picture comes either from the framebuffer copy or from the render
 * data, chosen by a flag.
 */
#include "viewports/QTV_Viewport.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "renderer/QTV_Renderer4.h"
#include "spatial/QTV_OctreeQueries.h"
#include "stencil/QTV_StrokeStencil.h"

namespace {

// The constant of each fixed orientation, in Orientation order.
constexpr float kOrientations[6][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},    // front
    {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},  // back
    {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},   // left
    {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1},   // right
    {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1},   // top
    {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1},   // bottom
};

// z of the point p (row vector) carried by m, without division.
float TransformZ(const float m[16], float x, float y, float z) { return x * m[2] + y * m[6] + z * m[10] + m[14]; }

// out = a x b x c x d.
void Product4(const float* a, const float* b, const float* c, const float* d, float out[16]) {
  // Row vectors meet a first and d last, so the arguments read in the order the steps are applied.
  float ab[16], abc[16];
  MultiplyMatrices(a, b, ab);
  MultiplyMatrices(ab, c, abc);
  MultiplyMatrices(abc, d, out);
}

}  // namespace

void QTV_GetOrientationMatrix(QTV_EventViewport::Orientation orientation, float out[16]) {
  const int index = static_cast<int>(orientation);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    // The scene orientation is the left factor, so points are turned by it first and by the fixed
    // view second.
    MultiplyMatrices(engine->sceneOrientation, kOrientations[index], out);
    return;
  }
  std::memcpy(out, kOrientations[index], sizeof(kOrientations[index]));
}

QTV_Viewport::QTV_Viewport() : MaterialChannelName("Color") {
  // These arrays have no initialiser in the class and would otherwise hold indeterminate values.
  for (float* m : {RotationMatrix, InverseRotationMatrix, ProjectionMatrix, ModelViewMatrix, ViewProjectionMatrix,
                   DefaultRotationMatrix, InverseViewProjectionMatrix, InverseModelViewMatrix, InverseProjectionMatrix})
    SetIdentityMatrix(m);
}

QTV_Viewport::~QTV_Viewport() { ImageCache.Release(); }

// ---------------------------------------------------------------------------
// Camera

float QTV_Viewport::GetZoom() const { return std::fabs(Zoom) > kZoomFloor ? Zoom : kZoomFloor; }

// The result is above zero even for a zero or negative Zoom, which GetZoom would pass on when
// negative, so dividing by it is possible. With Zoom 0 and FramingZoom 50 it is 0.00005.
float QTV_Viewport::GetZoomScale() const {
  const float framed = static_cast<float>(static_cast<double>(FramingZoom) * 1e-6);
  return std::fmax(std::fmax(Zoom, framed), 1e-10f);
}

void QTV_Viewport::SetZoom(float zoom) {
  if (!IsCameraHeld()) Zoom = zoom;
}

void QTV_Viewport::ForceZoom(float zoom) {
  Zoom = zoom;
  TemporaryOverride = false;
}

void QTV_Viewport::CopyLookAt(float out[3]) const { std::memcpy(out, LookAt, sizeof(LookAt)); }

void QTV_Viewport::MoveLookAt(const float point[3]) {
  if (IsCameraHeld()) return;
  // Taken before LookAt is overwritten, since the old position is needed for the difference.
  const float d[3] = {point[0] - LookAt[0], point[1] - LookAt[1], point[2] - LookAt[2]};
  std::memcpy(LookAt, point, sizeof(LookAt));
  // Columns 0 and 1 of the rotation are the view's x and y axes. With an identity rotation a move
  // of (2, 3, 5) adds 2 and 3; the 5 along the line of sight does not shift the background.
  const float* r = RotationMatrix;
  BackgroundOffset[0] += d[0] * r[0] + d[1] * r[4] + d[2] * r[8];
  BackgroundOffset[1] += d[0] * r[1] + d[1] * r[5] + d[2] * r[9];
}

void QTV_Viewport::SetRotationMatrix(const float m[16]) {
  if (IsCameraHeld()) return;
  // memmove allows m to be RotationMatrix itself.
  std::memmove(RotationMatrix, m, sizeof(RotationMatrix));
  // The transpose is the inverse only for a pure rotation, so m must carry no scale or
  // translation.
  TransposeMatrix(InverseRotationMatrix, RotationMatrix);
}

void QTV_Viewport::SetOrientation(Orientation orientation, bool autoView) {
  // Stored before the rotation is set because IsCameraHeld reads it. With the view locked,
  // CameraHeld set and no override, false here lets the new rotation through and true blocks it.
  AutoView = autoView;
  CopyViewportIndex = -1;
  float m[16];
  QTV_GetOrientationMatrix(orientation, m);
  SetRotationMatrix(m);
  std::memcpy(DefaultRotationMatrix, m, sizeof(m));
}

void QTV_Viewport::SetFrontView(bool autoView) { SetOrientation(eFront, autoView); }
void QTV_Viewport::SetBackView(bool autoView) { SetOrientation(eBack, autoView); }
void QTV_Viewport::SetLeftView(bool autoView) { SetOrientation(eLeft, autoView); }
void QTV_Viewport::SetRightView(bool autoView) { SetOrientation(eRight, autoView); }
void QTV_Viewport::SetTopView(bool autoView) { SetOrientation(eTop, autoView); }
void QTV_Viewport::SetBottomView(bool autoView) { SetOrientation(eBottom, autoView); }

void QTV_Viewport::SetToStandardView(Orientation orientation, bool autoView) {
  // The value indexes a table of six matrices, so anything outside it is ignored.
  if (orientation < eFront || orientation > eBottom) return;
  SetOrientation(orientation, autoView);
}

void QTV_Viewport::LinkToViewport(QTV_EventViewport* target, bool autoView) {
  AutoView = autoView;
  auto* other = dynamic_cast<QTV_Viewport*>(target);
  if (!other) {
    CopyViewportIndex = -1;
    return;
  }
  // The link is recorded even while the camera is held; only the copies below are then skipped.
  CopyViewportIndex = other->ViewportIndex;
  // Rotation goes first, because MoveLookAt measures the background shift along the axes of the
  // current rotation.
  SetRotationMatrix(other->RotationMatrix);
  MoveLookAt(other->LookAt);
  if (!IsCameraHeld()) Zoom = other->GetZoom();
}

// ModelViewMatrix, ProjectionMatrix, the clip planes and FrustumPlanes are not taken over, so they
// still describe the receiver's earlier camera until they are rebuilt.
void QTV_Viewport::CopyCameraFrom(const QTV_Viewport& other) {
  // Copying onto itself would not be neutral: the code below clears TemporaryOverride and may
  // clear ViewLocked.
  if (&other == this) return;
  ScreenX = other.ScreenX;
  ScreenY = other.ScreenY;
  ScreenWidth = other.ScreenWidth;
  ScreenHeight = other.ScreenHeight;
  Aspect = other.Aspect;
  ViewportIndex = other.ViewportIndex;
  std::memcpy(ViewProjectionMatrix, other.ViewProjectionMatrix, sizeof(ViewProjectionMatrix));
  std::memcpy(InverseViewProjectionMatrix, other.InverseViewProjectionMatrix, sizeof(InverseViewProjectionMatrix));
  std::memcpy(InverseRotationMatrix, other.InverseRotationMatrix, sizeof(InverseRotationMatrix));
  std::memcpy(RotationMatrix, other.RotationMatrix, sizeof(RotationMatrix));
  std::memcpy(DefaultRotationMatrix, other.DefaultRotationMatrix, sizeof(DefaultRotationMatrix));
  // The override makes IsCameraHeld answer false, so the look-at point is copied even into a held
  // viewport.
  TemporaryOverride = true;
  MoveLookAt(other.LookAt);
  TemporaryOverride = false;
  Zoom = other.GetZoom();
  AutoView = other.AutoView;
  // Copies the lock as it takes effect: a source that is locked but overridden gives an unlocked
  // copy, as the receiver's own override has just been cleared.
  ViewLocked = !other.TemporaryOverride && other.ViewLocked;
  CopyViewportIndex = other.CopyViewportIndex;
  Current = other.Current;
  Maximized = other.Maximized;
  DisplayMode = other.DisplayMode;
  MaterialChannelName = other.MaterialChannelName;
  ShadingFlags = other.ShadingFlags;
  // Must come after MoveLookAt, which added its own shift to the offset; the copy replaces that
  // sum.
  BackgroundOffset[0] = other.BackgroundOffset[0];
  BackgroundOffset[1] = other.BackgroundOffset[1];
}

// ---------------------------------------------------------------------------
// Locks and holds

bool QTV_Viewport::IsViewLocked() { return !TemporaryOverride && ViewLocked; }

bool QTV_Viewport::IsCameraHeld() const {
  if (TemporaryOverride) return false;
  if (ViewLocked && !AutoView) return false;
  return CameraHeld;
}

// ---------------------------------------------------------------------------
// Matrices and frustum

void QTV_Viewport::UpdateModelViewMatrix() {
  // At a zoom scale of 4, a point 4 units to the right of LookAt lands on x = 1, the right border.
  const float scale = 1.0f / GetZoomScale();
  float toOrigin[16], scaling[16], depth[16];
  SetTranslationMatrix(toOrigin, -LookAt[0], -LookAt[1], -LookAt[2]);
  SetScaleMatrix(scaling, scale, scale, scale);
  SetTranslationMatrix(depth, 0.0f, 0.0f, -DepthOffset);
  // The depth shift follows the scaling, so DepthOffset is in scaled view units and doesn't change
  // with zoom.
  Product4(toOrigin, RotationMatrix, scaling, depth, ModelViewMatrix);
}

void QTV_Viewport::FitClipPlanesToBounds(const float minimum[3], const float maximum[3]) {
  float zmin = 0.0f, zmax = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the corner number choose minimum or maximum for each axis: corner 5
    // (binary 101) takes maximum x, minimum y and maximum z.
    const float z = TransformZ(ModelViewMatrix, (corner & 1) ? maximum[0] : minimum[0],
                               (corner & 2) ? maximum[1] : minimum[1], (corner & 4) ? maximum[2] : minimum[2]);
    if (corner == 0 || z < zmin) zmin = z;
    if (corner == 0 || z > zmax) zmax = z;
  }
  const float extent = zmax - zmin;
  // The view looks down negative z, so the largest z is the nearest. For z from -3 to 1 the extent
  // is 4 and the planes become -5 and 7, which leaves one box depth free on both sides.
  NearClip = -zmax - extent;
  FarClip = -zmin + extent;
}

void QTV_Viewport::UpdateInverseMatrices() {
  const float heightOverWidth = static_cast<float>(ScreenHeight) / static_cast<float>(ScreenWidth);
  SetIdentityMatrix(InverseProjectionMatrix);
  InverseProjectionMatrix[5] = heightOverWidth;
  // Undoes the projection's depth mapping. With the planes at 0.9 and 14.3, a normalised depth of
  // -1 gives 6.7 - 7.6 = -0.9, the near plane again.
  InverseProjectionMatrix[10] = -(FarClip - NearClip) * 0.5f;
  InverseProjectionMatrix[14] = -(NearClip + FarClip) * 0.5f;

  const float zs = GetZoomScale();
  float depth[16], scaling[16], fromOrigin[16];
  SetTranslationMatrix(depth, 0.0f, 0.0f, DepthOffset);
  SetScaleMatrix(scaling, zs, zs, zs);
  SetTranslationMatrixFromPoint(fromOrigin, LookAt);
  // Each factor of ModelViewMatrix inverted, in the opposite order. A change to the steps in
  // UpdateModelViewMatrix needs its counterpart here, or picked points no longer land on the
  // surface.
  Product4(depth, scaling, InverseRotationMatrix, fromOrigin, InverseModelViewMatrix);
  MultiplyMatrices(InverseProjectionMatrix, InverseModelViewMatrix, InverseViewProjectionMatrix);
}

void QTV_Viewport::UpdateMatrices(const float minimum[3], const float maximum[3]) {
  // A viewport without area (a minimised window) keeps its last matrices:
  // the projection divides by its size.
  if (!HasArea()) return;
  // The first fit has to see the box without the shift left by the previous call, as the new shift
  // is derived from it.
  DepthOffset = 0.0f;
  UpdateModelViewMatrix();
  FitClipPlanesToBounds(minimum, maximum);
  // Second pass: the nearest plane at distance 1.
  DepthOffset = 1.0f - NearClip;
  UpdateModelViewMatrix();
  FitClipPlanesToBounds(minimum, maximum);
  // The near plane is now about 1, so both factors widen the range: 1 and 13 become 0.9 and 14.3.
  // A box with no depth gives 1 and 1, and the widening keeps FarClip - NearClip from being zero
  // in the divisions below.
  NearClip = NearClip * 0.9f;
  FarClip = static_cast<float>(static_cast<double>(FarClip) * 1.1);

  const float heightOverWidth = static_cast<float>(ScreenHeight) / static_cast<float>(ScreenWidth);
  SetIdentityMatrix(ProjectionMatrix);
  ProjectionMatrix[0] = 1.0f;
  // Width over height: at 640 x 480 it is 1.333, so a scaled y of 0.75 reaches the top border and
  // shapes keep their proportions.
  ProjectionMatrix[5] = 2.0f / (2.0f * heightOverWidth);
  ProjectionMatrix[10] = -2.0f / (FarClip - NearClip);
  ProjectionMatrix[14] = -(FarClip + NearClip) / (FarClip - NearClip);
  MultiplyMatrices(ModelViewMatrix, ProjectionMatrix, ViewProjectionMatrix);
  UpdateInverseMatrices();

  // Row 2 of the inverse rotation is the view's z axis in world space; row 3 is zero for a pure
  // rotation and adds nothing. A rotation equal to the back view's constant gives (0, 0, -1).
  const float* r = InverseRotationMatrix;
  ViewDirection[0] = r[8] + r[12];
  ViewDirection[1] = r[9] + r[13];
  ViewDirection[2] = r[10] + r[14];
}

// UpdateMatrices does not call this. Until it runs, IsBoxInFrustum and GetViewportView go on using
// the planes of the earlier camera.
void QTV_Viewport::UpdateFrustumPlanes() {
  float m[16];
  MultiplyMatrices(ModelViewMatrix, ProjectionMatrix, m);
  // Column j of m (read as rows of four) gives clip coordinate j.
  const auto column = [&m](int j, int k) { return m[4 * k + j]; };
  for (int k = 0; k < 4; ++k) {
    // A point is inside when -w <= x <= w, and likewise for y and z. Each limit rewritten as a sum
    // that must not be negative is one plane; here x <= w becomes w - x >= 0.
    FrustumPlanes[0][k] = column(3, k) - column(0, k);  // right
    FrustumPlanes[1][k] = column(3, k) + column(0, k);  // left
    FrustumPlanes[2][k] = column(3, k) + column(1, k);  // bottom
    FrustumPlanes[3][k] = column(3, k) - column(1, k);  // top
    FrustumPlanes[4][k] = column(3, k) + column(2, k);  // near
    FrustumPlanes[5][k] = column(3, k) - column(2, k);  // far
  }
}

bool QTV_Viewport::IsBoxInFrustum(const float minimum[3], const float maximum[3], float margin) const {
  const float m = std::fabs(margin);
  const float lo[3] = {minimum[0] - m, minimum[1] - m, minimum[2] - m};
  const float hi[3] = {maximum[0] + m, maximum[1] + m, maximum[2] + m};
  // Planes still at their initial zeros put no corner outside, so boxes pass until the planes are
  // first built.
  for (const float* plane : FrustumPlanes) {
    int outside = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const float x = (corner & 1) ? hi[0] : lo[0];
      const float y = (corner & 2) ? hi[1] : lo[1];
      const float z = (corner & 4) ? hi[2] : lo[2];
      if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] < 0.0f) ++outside;
    }
    // A box can lie beyond the view near a corner without being wholly behind one plane; it
    // passes, so a true result means possibly visible.
    if (outside == 8) return false;
  }
  return true;
}

void QTV_Viewport::GetViewportView(QTV_ViewportView& view) const {
  std::memcpy(view.viewMatrix, ViewProjectionMatrix, sizeof(view.viewMatrix));
  std::memcpy(view.viewDirection, ViewDirection, sizeof(view.viewDirection));
  std::memcpy(view.frustumPlanes, FrustumPlanes, sizeof(view.frustumPlanes));
}

void QTV_Viewport::GetStencilView(QTV_StencilViewportView& view) const {
  GetViewportView(view);
  std::memcpy(view.viewProjection, ViewProjectionMatrix, sizeof(view.viewProjection));
  std::memcpy(view.inverseViewProjection, InverseViewProjectionMatrix, sizeof(view.inverseViewProjection));
  std::memcpy(view.projection, ProjectionMatrix, sizeof(view.projection));
  std::memcpy(view.inverseProjection, InverseProjectionMatrix, sizeof(view.inverseProjection));
  std::memcpy(view.rotation, RotationMatrix, sizeof(view.rotation));
  std::memcpy(view.secondView, InverseRotationMatrix, sizeof(view.secondView));
  // The limited scale that the matrices were built with, not the raw Zoom.
  view.zoom = GetZoomScale();
  view.cameraDepthOffset = DepthOffset;
  view.width = ScreenWidth > 0 ? ScreenWidth : 1;
  view.height = ScreenHeight > 0 ? ScreenHeight : 1;
}

// ---------------------------------------------------------------------------
// Screen rectangle

void QTV_Viewport::SetScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  ScreenX = x;
  ScreenY = y;
  ScreenWidth = width;
  ScreenHeight = height;
  Aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 0.0f;
}

void QTV_Viewport::ScreenToNormalized(int32_t x, int32_t y, float& nx, float& ny) const {
  // Pixel 160 of 640 gives -0.5.
  nx = ScreenWidth > 0 ? 2.0f * (static_cast<float>(x) / static_cast<float>(ScreenWidth)) - 1.0f : 0.0f;
  // The fraction is flipped because pixels count downward: row 120 of 480 gives 2 x 0.75 - 1 =
  // 0.5.
  ny = ScreenHeight > 0 ? 2.0f * (1.0f - static_cast<float>(y) / static_cast<float>(ScreenHeight)) - 1.0f : 0.0f;
}

float QTV_Viewport::ScreenToNormalizedX(float x) const {
  return ScreenWidth > 0 ? 2.0f * x / static_cast<float>(ScreenWidth) - 1.0f : 0.0f;
}

float QTV_Viewport::ScreenToNormalizedY(float y) const {
  return ScreenHeight > 0 ? -(2.0f * y / static_cast<float>(ScreenHeight) - 1.0f) : 0.0f;
}

// ---------------------------------------------------------------------------
// Display state and picture cache

void QTV_Viewport::RaiseRedrawLevel(int32_t level) {
  // Requests only raise the level, so a weaker one can't cancel a stronger one before
  // ClearRedrawLevel.
  if (level > RedrawLevel) RedrawLevel = level;
}

void QTV_Viewport::OnCacheViewport() {
  ImageCache.CaptureFramebuffer(ScreenX, ScreenY, ScreenWidth, ScreenHeight);
  CachedInRenderData = false;
}

void QTV_Viewport::OnCacheRenderedPicture() {
  // No capture runs on this path, so the flag is set by hand; HasCachedImage reads it for both
  // kinds of picture.
  ImageCache.valid = true;
  CachedInRenderData = true;
}

void QTV_Viewport::DrawCachedImage() {
  if (!HasCachedImage()) return;
  // A valid cache does not tell where the picture is. This flag does, and when it is set the
  // picture is drawn from r4s, so ImageCache has nothing current to draw.
  if (CachedInRenderData) {
    QTV_Renderer4::DrawPresentedPicture(r4s);
    return;
  }
  ImageCache.Draw();
}
