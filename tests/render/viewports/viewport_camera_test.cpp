// The viewport camera: defaults, zoom floors, the lock rule, the matrices
// with their fitted clip planes, the frustum test, orientations, linking,
// copying and the pixel mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "spatial/QTV_OctreeQueries.h"
#include "viewports/QTV_Viewport.h"

namespace {

// Checks the viewport camera by itself, on viewports built directly in each test. Setters change
// the look-at point, zoom and rotation; UpdateMatrices combines these with the screen rectangle
// and a scene box into the matrices and clip planes, and UpdateFrustumPlanes follows it before
// boxes are tested. Points are row vectors with the translation in elements 12 to 14. The box
// below is a cube of side 2 around the origin, which keeps the expected depths easy to work out by
// hand.
const float kBoxMin[3] = {-1.0f, -1.0f, -1.0f};
const float kBoxMax[3] = {1.0f, 1.0f, 1.0f};

// p (row vector) carried by m without division.
void Transform(const float m[16], const float p[3], float out[3]) {
  // Without the divide the result is the true point only when w is 1, as it is for the
  // orthographic projection used here.
  for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

// A tolerance of 0 asks for equal elements, which suits matrices that are copied or transposed
// rather than computed.
void ExpectMatrixNear(const float* a, const float* b, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(ViewportCamera, NewViewportHasTheDefaults) {
  QTV_Viewport v;
  EXPECT_EQ(v.Zoom, 1.0f);
  EXPECT_EQ(v.ShadingFlags, 1091u);
  EXPECT_EQ(v.DisplayMode, 3);
  EXPECT_EQ(v.NearClip, 0.01f);
  EXPECT_EQ(v.FarClip, 10.0f);
  EXPECT_EQ(v.ScreenWidth, 640);
  EXPECT_EQ(v.ScreenHeight, 480);
  // Aspect is height over width, 480 / 640, not the more usual width over height.
  EXPECT_FLOAT_EQ(v.Aspect, 0.75f);
  EXPECT_STREQ(v.MaterialChannelName.c_str(), "Color");
  EXPECT_EQ(v.ViewDirection[0], 0.0f);
  EXPECT_EQ(v.ViewDirection[1], 0.0f);
  EXPECT_EQ(v.ViewDirection[2], 1.0f);
  EXPECT_EQ(v.RedrawLevel, 2);
  EXPECT_EQ(v.ViewportIndex, -1);
  // -1 means that no viewport is being followed; linking to null and choosing a fixed orientation
  // both put it back.
  EXPECT_EQ(v.CopyViewportIndex, -1);
  EXPECT_TRUE(v.Shown);
  EXPECT_TRUE(IsIdentityMatrix(v.RotationMatrix, 0.0f));
  EXPECT_NE(v.GetID(), 0u);
}

TEST(ViewportCamera, ZoomFloors) {
  QTV_Viewport v;
  v.FramingZoom = 2.0f;
  v.Zoom = 1e-9f;
  // The floor is relative to FramingZoom: a millionth of 2.0 is 2e-6, which is above the zoom of
  // 1e-9. With a FramingZoom of 0 that floor vanishes, and the fixed 1e-10 further down takes
  // over.
  EXPECT_FLOAT_EQ(v.GetZoomScale(), 2e-6f);
  EXPECT_EQ(v.GetNearClip(), v.GetZoomScale());
  EXPECT_EQ(v.GetFarClip(), 2.0f);
  v.Zoom = 0.0f;
  EXPECT_EQ(v.GetZoom(), 1.1920929e-7f);
  v.FramingZoom = 0.0f;
  EXPECT_EQ(v.GetZoomScale(), 1e-10f);
  v.Zoom = -3.0f;
  // GetZoom lifts a zero but is no plain maximum, since a negative zoom comes back unchanged.
  EXPECT_EQ(v.GetZoom(), -3.0f);
}

TEST(ViewportCamera, LockRuleDecidesWhetherSettersAct) {
  struct Case {
    bool held, locked, autoView, override_;
    bool expectHeld;
  };
  // The rows agree with one rule: the camera counts as held when the hold flag is set, there is no
  // temporary override, and the view is either unlocked or in automatic view. So a lock alone
  // cancels the hold, and automatic view brings it back.
  const Case cases[] = {
      {false, false, false, false, false}, {true, false, false, false, true}, {true, true, false, false, false},
      {true, true, true, false, true},     {true, false, true, false, true},  {true, true, true, true, false},
  };
  for (const Case& c : cases) {
    QTV_Viewport v;
    v.CameraHeld = c.held;
    v.ViewLocked = c.locked;
    v.AutoView = c.autoView;
    v.TemporaryOverride = c.override_;
    SCOPED_TRACE(testing::Message() << c.held << c.locked << c.autoView << c.override_);
    EXPECT_EQ(v.IsCameraHeld(), c.expectHeld);
    EXPECT_EQ(v.MayRecentre(), c.expectHeld);
    EXPECT_EQ(v.IsViewLocked(), c.locked && !c.override_);

    const float point[3] = {1.0f, 2.0f, 3.0f};
    float rotation[16];
    QTV_GetOrientationMatrix(QTV_EventViewport::eLeft, rotation);
    // On a held camera these three setters do nothing, so the checks below find the defaults: zoom
    // 1, look-at 0 and an identity rotation.
    v.SetZoom(5.0f);
    v.MoveLookAt(point);
    v.SetRotationMatrix(rotation);
    EXPECT_EQ(v.Zoom, c.expectHeld ? 1.0f : 5.0f);
    EXPECT_EQ(v.LookAt[0], c.expectHeld ? 0.0f : 1.0f);
    // MoveLookAt carries the background offset along with the look-at point.
    EXPECT_EQ(v.BackgroundOffset[0], c.expectHeld ? 0.0f : 1.0f);
    // Element 0 is 1 in the identity and 0 in the left view, so it alone shows whether the
    // rotation was taken.
    EXPECT_EQ(v.RotationMatrix[0], c.expectHeld ? 1.0f : 0.0f);
  }
}

TEST(ViewportCamera, HeldOrientationKeepsRotationButSetsTheRest) {
  QTV_Viewport v;
  v.CopyViewportIndex = 2;
  v.HoldCamera();
  // The hold protects only RotationMatrix. The automatic view flag, the dropped link and the
  // default rotation are still written, and the same call after ReleaseCamera changes the rotation
  // too.
  v.SetTopView(true);
  EXPECT_TRUE(v.AutoView);
  EXPECT_EQ(v.CopyViewportIndex, -1);
  EXPECT_TRUE(IsIdentityMatrix(v.RotationMatrix, 0.0f));
  float top[16];
  QTV_GetOrientationMatrix(QTV_EventViewport::eTop, top);
  ExpectMatrixNear(v.DefaultRotationMatrix, top, 0.0f);
  v.ReleaseCamera();
  v.SetTopView(false);
  ExpectMatrixNear(v.RotationMatrix, top, 0.0f);
  float transposed[16];
  // The inverse of a pure rotation is its transpose, so an exact comparison is possible.
  TransposeMatrix(transposed, top);
  ExpectMatrixNear(v.InverseRotationMatrix, transposed, 0.0f);
}

TEST(ViewportCamera, UpdateMatricesFitsTheClipPlanes) {
  QTV_Viewport v;
  v.DepthOffset = 0.0f;
  v.UpdateModelViewMatrix();
  v.FitClipPlanesToBounds(kBoxMin, kBoxMax);
  // The planes lie 3 either side of the origin, the sum of the cube's half sizes (1 + 1 + 1),
  // although its real depth in this unrotated view is only 1 either side.
  EXPECT_FLOAT_EQ(v.NearClip, -3.0f);
  EXPECT_FLOAT_EQ(v.FarClip, 3.0f);

  v.UpdateMatrices(kBoxMin, kBoxMax);
  EXPECT_FLOAT_EQ(v.DepthOffset, 4.0f);
  // At a depth offset of 4 the same reach of 3 gives 1 and 7; widened by a tenth, these become 0.9
  // and 7.7.
  EXPECT_FLOAT_EQ(v.NearClip, 0.9f);
  EXPECT_FLOAT_EQ(v.FarClip, 7.7f);
  // The x scale stays at 1 and the y scale takes width over height, so the zoom fixes the visible
  // width and the height follows from the screen's shape.
  EXPECT_FLOAT_EQ(v.ProjectionMatrix[5], 640.0f / 480.0f);
  EXPECT_FLOAT_EQ(v.ProjectionMatrix[0], 1.0f);

  // The inverse matrices undo the forward ones.
  float product[16], identity[16];
  MultiplyMatrices(v.ViewProjectionMatrix, v.InverseViewProjectionMatrix, product);
  SetIdentityMatrix(identity);
  ExpectMatrixNear(product, identity, 1e-5f);
  EXPECT_FLOAT_EQ(v.ViewDirection[2], 1.0f);
}

TEST(ViewportCamera, ProjectionIsOrthographicAndScalesByZoom) {
  QTV_Viewport v;
  v.SetScreenRect(0, 0, 800, 400);
  // Zoom is half the visible width, so a larger value shows more. At 2, around a look-at of 1, the
  // view runs from x = -1 to 3, which puts the test point on the right edge.
  v.Zoom = 2.0f;
  const float look[3] = {1.0f, 1.0f, 0.0f};
  v.MoveLookAt(look);
  v.UpdateMatrices(kBoxMin, kBoxMax);
  const float p[3] = {3.0f, 2.0f, 0.5f};
  float out[3];
  Transform(v.ViewProjectionMatrix, p, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);        // (3 - 1) / 2
  EXPECT_FLOAT_EQ(out[1], 0.5f * 2.0f);  // (2 - 1) / 2 times w/h
  float back[3];
  Transform(v.InverseViewProjectionMatrix, out, back);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-5f);
}

TEST(ViewportCamera, ViewDirectionFollowsTheInverseRotation) {
  QTV_Viewport v;
  v.SetLeftView(false);
  v.UpdateMatrices(kBoxMin, kBoxMax);
  // Elements 8 to 10 are the third row of the inverse rotation, the view's z axis in world space.
  // For the left view it lies along x, and the last check leaves its sign open.
  EXPECT_FLOAT_EQ(v.ViewDirection[0], v.InverseRotationMatrix[8]);
  EXPECT_FLOAT_EQ(v.ViewDirection[1], v.InverseRotationMatrix[9]);
  EXPECT_FLOAT_EQ(v.ViewDirection[2], v.InverseRotationMatrix[10]);
  EXPECT_FLOAT_EQ(std::fabs(v.ViewDirection[0]), 1.0f);
}

TEST(ViewportCamera, ZeroSizeKeepsTheLastMatrices) {
  QTV_Viewport v;
  v.UpdateMatrices(kBoxMin, kBoxMax);
  float before[16];
  std::memcpy(before, v.ViewProjectionMatrix, sizeof(before));
  for (const auto& size : {std::pair<int, int>{0, 300}, {300, 0}, {0, 0}}) {
    v.SetScreenRect(0, 0, size.first, size.second);
    EXPECT_FALSE(v.HasArea());
    EXPECT_TRUE(std::isfinite(v.Aspect));
    // The changed zoom would give different matrices if they were rebuilt, so equality below
    // proves that the update was skipped.
    v.Zoom = 3.0f;
    v.UpdateMatrices(kBoxMin, kBoxMax);
    ExpectMatrixNear(v.ViewProjectionMatrix, before, 0.0f);
    // 5 is finite as well, so the check holds whether the outputs are written or left alone.
    float nx = 5, ny = 5;
    v.ScreenToNormalized(10, 10, nx, ny);
    EXPECT_TRUE(std::isfinite(nx) && std::isfinite(ny));
  }
}

TEST(ViewportCamera, FrustumTest) {
  QTV_Viewport v;
  v.UpdateMatrices(kBoxMin, kBoxMax);
  v.UpdateFrustumPlanes();
  EXPECT_TRUE(v.IsBoxInFrustum(kBoxMin, kBoxMax, 0.0f));
  // Far plane at view depth 7.7: world z = 4 - 7.7 = -3.7.
  const float farMin[3] = {-0.5f, -0.5f, -20.0f}, farMax[3] = {0.5f, 0.5f, -10.0f};
  EXPECT_FALSE(v.IsBoxInFrustum(farMin, farMax, 0.0f));
  const float rightMin[3] = {1.5f, 0.0f, 0.0f}, rightMax[3] = {2.0f, 0.1f, 0.1f};
  EXPECT_FALSE(v.IsBoxInFrustum(rightMin, rightMax, 0.0f));
  // A margin of 0.6 moves the box's left side from 1.5 to 0.9, inside the right plane at x = 1.
  EXPECT_TRUE(v.IsBoxInFrustum(rightMin, rightMax, -0.6f));  // the margin's magnitude grows the box
  // A box ending exactly on the right plane (x = 1) counts as inside.
  const float touchMin[3] = {1.0f, 0.0f, 0.0f}, touchMax[3] = {1.0f, 0.1f, 0.1f};
  EXPECT_TRUE(v.IsBoxInFrustum(touchMin, touchMax, 0.0f));

  QTV_ViewportView view;
  v.GetViewportView(view);
  EXPECT_EQ(view.viewDirection[2], 1.0f);
  EXPECT_TRUE(view.IsBoxInFrustum(kBoxMin, kBoxMax, 0.0f));
  EXPECT_FALSE(view.IsBoxInFrustum(farMin, farMax, 0.0f));
  EXPECT_EQ(std::memcmp(view.viewMatrix, v.ViewProjectionMatrix, sizeof(view.viewMatrix)), 0);
}

TEST(ViewportCamera, LinkingAndCopying) {
  QTV_Viewport main, aux;
  main.ViewportIndex = 0;
  const float look[3] = {1.0f, 2.0f, 3.0f};
  main.MoveLookAt(look);
  main.Zoom = 0.0f;
  main.SetBackView(false);

  float before[16];
  std::memcpy(before, aux.RotationMatrix, sizeof(before));
  aux.CopyViewportIndex = 3;
  // A null source still turns on automatic view and drops the old link, but leaves the rotation as
  // it was.
  aux.LinkToViewport(nullptr, true);
  EXPECT_TRUE(aux.AutoView);
  EXPECT_EQ(aux.CopyViewportIndex, -1);
  ExpectMatrixNear(aux.RotationMatrix, before, 0.0f);

  aux.LinkToViewport(&main, true);
  // The link stores main's ViewportIndex, so that has to be set first; its default of -1 would
  // read as no link.
  EXPECT_EQ(aux.CopyViewportIndex, 0);
  ExpectMatrixNear(aux.RotationMatrix, main.RotationMatrix, 0.0f);
  EXPECT_EQ(aux.LookAt[2], 3.0f);
  // The zoom is taken with GetZoom's floor, so main's zero does not reach the linked viewport.
  EXPECT_EQ(aux.Zoom, 1.1920929e-7f);

  QTV_Viewport copy;
  main.ViewLocked = true;
  main.TemporaryOverride = true;
  main.BackgroundOffset[0] = 42.0f;
  main.MaterialChannelName = "Bump";
  main.SetScreenRect(5, 6, 70, 80);
  copy.CopyCameraFrom(main);
  // The copy receives the lock as it is in effect: locked but overridden arrives as unlocked, and
  // the override itself stays behind. Once the override is cleared, the next copy brings the lock.
  EXPECT_FALSE(copy.ViewLocked);
  EXPECT_FALSE(copy.TemporaryOverride);
  EXPECT_EQ(copy.BackgroundOffset[0], 42.0f);
  EXPECT_STREQ(copy.MaterialChannelName.c_str(), "Bump");
  EXPECT_EQ(copy.ScreenWidth, 70);
  EXPECT_FLOAT_EQ(copy.Aspect, 80.0f / 70.0f);
  EXPECT_EQ(copy.LookAt[1], 2.0f);
  main.TemporaryOverride = false;
  copy.CopyCameraFrom(main);
  EXPECT_TRUE(copy.ViewLocked);
}

TEST(ViewportCamera, PixelMapping) {
  QTV_Viewport v;
  float x, y;
  v.ScreenToNormalized(0, 0, x, y);
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(y, 1.0f);
  v.ScreenToNormalized(640, 480, x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, -1.0f);
  // Pixels run from the top left and normalized y points up: 160 of 640 gives 2 * 0.25 - 1 = -0.5,
  // while 120 of 480 gives 1 - 2 * 0.25 = 0.5.
  EXPECT_FLOAT_EQ(v.ScreenToNormalizedX(160.0f), -0.5f);
  EXPECT_FLOAT_EQ(v.ScreenToNormalizedY(120.0f), 0.5f);
  EXPECT_FLOAT_EQ(v.NormalizedToScreenX(-0.5f), 160.0f);
  EXPECT_FLOAT_EQ(v.NormalizedToScreenY(0.5f), 120.0f);
}

TEST(ViewportCamera, DisplayStateAndRedrawLevel) {
  QTV_Viewport v;
  v.ClearShadingFlags(QTV_Viewport::kSmooth);
  EXPECT_FALSE(v.HasShadingFlag(QTV_Viewport::kSmooth));
  v.SetShadingFlags(QTV_Viewport::kFilter | QTV_Viewport::kWireFrame);
  EXPECT_TRUE(v.HasShadingFlag(QTV_Viewport::kWireFrame));
  v.ResetShadingFlags();
  EXPECT_EQ(v.GetShadingFlags(), 1091u);
  v.ClearRedrawLevel();
  // Raising keeps the larger level, so a later request for 0 cannot cancel the pending 1.
  v.RaiseRedrawLevel(1);
  v.RaiseRedrawLevel(0);
  EXPECT_EQ(v.RedrawLevel, 1);
  v.ForceZoom(1.0f);
  EXPECT_FALSE(v.HasCachedImage());
}

}  // namespace
