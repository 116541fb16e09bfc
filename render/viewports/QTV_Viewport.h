// One orthographic 3D view of the scene: its camera (rotation, look-at point,
// zoom), the matrices derived from it, the frustum planes, its rectangle in
// the canvas, the locks and holds, the display mode and shading flags and the
// picture of its last drawing.
//
// Matrices are 16 floats in OpenGL storage order; points are row vectors
// multiplied on the left (translation in m12..m14) and a product A x B
// applies A first. There is no perspective division anywhere. Pixels count
// from the viewport's top-left corner with y downward; normalised
// coordinates run from -1 to 1 with y upward.
//
// Everything runs on the interface thread. The renderer and the hover
// thread work on copies (CopyCameraFrom, GetViewportView).
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/QTV_String.h"
#include "events/QTV_GeneralOperationEvents.h"
#include "graphics/QTV_ViewportImageCache.h"

class QTV_Object;
struct QTV_StencilViewportView;
struct QTV_ViewportView;
class QTV_ViewportRenderData;

class QTV_Viewport : public QTV_EventViewport {
 public:
  // ShadingFlags bits.
  static constexpr uint32_t kUseViewportDefault = 1;
  static constexpr uint32_t kTextured = 2;
  static constexpr uint32_t kStippled = 4;
  static constexpr uint32_t kWireFrame = 8;
  static constexpr uint32_t kHidden = 32;
  static constexpr uint32_t kSmooth = 64;
  static constexpr uint32_t kFilter = 128;
  static constexpr uint32_t kWireFrameOverlay = 256;
  static constexpr uint32_t kVertexOverlay = 512;
  static constexpr uint32_t kUseLighting = 1024;
  static constexpr uint32_t kDefaultShadingFlags = 1091;
  // The smallest magnitude GetZoom answers (2^-23).
  static constexpr float kZoomFloor = 1.1920929e-7f;

  // Every member at its default; entered into the id map under its id.
  QTV_Viewport();
  ~QTV_Viewport() override;
  QTV_Viewport(const QTV_Viewport&) = delete;
  QTV_Viewport& operator=(const QTV_Viewport&) = delete;

  // ---- Camera ----
  // Zoom, or kZoomFloor when |Zoom| is not above it.
  float GetZoom() const;
  // max(Zoom, FramingZoom x 1e-6, 1e-10): the world length of one normalised unit.
  float GetZoomScale() const;
  float GetNearClip() const { return GetZoomScale(); }
  float GetFramingZoom() const { return FramingZoom; }
  float GetFarClip() const { return GetFramingZoom(); }
  void SetZoom(float zoom);    // unless the camera is held
  void ForceZoom(float zoom);  // whatever the locks; clears TemporaryOverride
  float* GetLookAt() { return LookAt; }
  void CopyLookAt(float out[3]) const;
  // Unless held: moves LookAt and adds the move along the view's x and y
  // axes to BackgroundOffset.
  void MoveLookAt(const float point[3]);
  // Unless held: RotationMatrix = m, InverseRotationMatrix = its transpose.
  void SetRotationMatrix(const float m[16]);
  // AutoView = autoView, unlinked; the orientation's matrix becomes the
  // default rotation and, unless held, the rotation. Matrices are not rebuilt.
  void SetFrontView(bool autoView);
  void SetBackView(bool autoView);
  void SetLeftView(bool autoView);
  void SetRightView(bool autoView);
  void SetTopView(bool autoView);
  void SetBottomView(bool autoView);
  // AutoView = autoView; with another viewport (a QTV_Viewport) the camera
  // follows it and CopyViewportIndex names it, without one it is unlinked.
  void LinkToViewport(QTV_EventViewport* other, bool autoView) override;
  // Copies the rectangle, index, camera and display state of `other`; the
  // receiver rebuilds its own matrices (UpdateMatrices).
  void CopyCameraFrom(const QTV_Viewport& other);

  // Framing (QTV_ViewportFraming.cpp): looks at the centre of the points and
  // zooms so that their sphere fills the view's height. Type 1 the selected
  // vertices of every object, 2 every visible vertex, any other the visible
  // vertices of `object`. Posts the view change (event 1014) with the id.
  void FrameObjects(QTV_Object* object, int32_t type);

  // ---- Locks and holds ----
  bool IsViewLocked() override;
  void SetViewLocked() override { ViewLocked = true; }
  void ClearViewLocked() override { ViewLocked = false; }
  // False with TemporaryOverride, false when locked without AutoView, else CameraHeld.
  bool IsCameraHeld() const;
  bool MayRecentre() override { return IsCameraHeld(); }
  void HoldCamera() { CameraHeld = true; }
  void ReleaseCamera() { CameraHeld = false; }
  void SetAutoView(bool autoView) { AutoView = autoView; }
  bool GetAutoView() const { return AutoView; }
  void SetToStandardView(Orientation orientation, bool autoView) override;

  // ---- Matrices and frustum ----
  // Rebuilds DepthOffset, the clip planes and every matrix for the scene box.
  // A viewport without area keeps its last matrices.
  void UpdateMatrices(const float minimum[3], const float maximum[3]);
  void UpdateModelViewMatrix();
  void FitClipPlanesToBounds(const float minimum[3], const float maximum[3]);
  void UpdateInverseMatrices();
  // FrustumPlanes from ModelViewMatrix x ProjectionMatrix: right, left,
  // bottom, top, near, far, unnormalised; inside where a x + b y + c z + d >= 0.
  void UpdateFrustumPlanes();
  // False only when all eight corners of the box grown by |margin| lie
  // outside one plane.
  bool IsBoxInFrustum(const float minimum[3], const float maximum[3], float margin) const;
  // The view the octree tests read: ViewProjectionMatrix, ViewDirection and FrustumPlanes.
  void GetViewportView(QTV_ViewportView& view) const;
  // The view the stroke stencil reads: the above with the projections and
  // their inverses, the rotation and its transpose, the zoom scale, the depth
  // offset and the size (at least 1 x 1). The scene radius is left alone.
  void GetStencilView(QTV_StencilViewportView& view) const;

  // ---- Screen rectangle and coordinates ----
  // Stores the rectangle and Aspect = height / width (0 for a width of 0 or less).
  void SetScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // Whether the rectangle has area; a viewport without it is not drawn.
  bool HasArea() const { return ScreenWidth > 0 && ScreenHeight > 0; }
  // Pixel to normalised; a dimension without size maps to 0.
  void ScreenToNormalized(int32_t x, int32_t y, float& nx, float& ny) const;
  float ScreenToNormalizedX(float x) const;
  float ScreenToNormalizedY(float y) const;
  float NormalizedToScreenX(float x) const { return static_cast<float>(ScreenWidth) * (x + 1.0f) * 0.5f; }
  float NormalizedToScreenY(float y) const { return static_cast<float>(ScreenHeight) * (1.0f - y) * 0.5f; }

  // ---- Display state ----
  uint32_t GetShadingFlags() const { return ShadingFlags; }
  bool HasShadingFlag(uint32_t bits) const { return (ShadingFlags & bits) != 0; }
  void SetShadingFlags(uint32_t bits) { ShadingFlags |= bits; }
  void ClearShadingFlags(uint32_t bits) { ShadingFlags &= ~bits; }
  void ResetShadingFlags() { ShadingFlags = kDefaultShadingFlags; }
  void SetDisplayMode(int32_t mode) { DisplayMode = mode; }
  void RaiseRedrawLevel(int32_t level);
  void ClearRedrawLevel() { RedrawLevel = 0; }

  // ---- Text block (QTV_ViewportTextBlock.cpp) ----
  // The "viewport" block named by ViewportIndex: camera, marks, locks, link,
  // display mode, channel and the ten shading keys. False, writing nothing,
  // for "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // One key line of the block (keys without regard to case); true when
  // consumed. Every line sets LoadedFromFile; values that do not parse leave
  // their field alone.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool ParseKeyValue_Text(FILE* file, const QTV_String& key, const QTV_String& value) {
    return LoadFromStream_Text_ConsiderCommand(file, key, value);
  }

  // ---- Picture cache ----
  // Copies the viewport's framebuffer rectangle into the cache.
  void OnCacheViewport();
  // The picture of a software render is already kept in the render data's
  // present texture: the cache becomes valid without a copy of the canvas.
  void OnCacheRenderedPicture();
  bool HasCachedImage() const { return ImageCache.valid; }
  void DrawCachedImage();

  // ---- Members, in declared order ----
  float LookAt[3] = {0.0f, 0.0f, 0.0f};
  float Zoom = 1.0f;
  bool CameraHeld = false;
  bool ViewLocked = false;
  bool AutoView = false;
  bool TemporaryOverride = false;
  int32_t RedrawLevel = 2;
  int32_t DisplayMode = 3;
  uint32_t ShadingFlags = kDefaultShadingFlags;
  int32_t ViewportIndex = -1;
  float BackgroundOffset[2] = {0.0f, 0.0f};
  float RotationMatrix[16];
  float InverseRotationMatrix[16];
  float ProjectionMatrix[16];
  float ModelViewMatrix[16];
  float ViewProjectionMatrix[16];
  float ViewDirection[3] = {0.0f, 0.0f, 1.0f};
  float DefaultRotationMatrix[16];
  float InverseViewProjectionMatrix[16];
  float FramingZoom = 1.0f;
  float NearClip = 0.01f;
  float FarClip = 10.0f;
  int32_t ScreenX = 0, ScreenY = 0;
  int32_t ScreenWidth = 640, ScreenHeight = 480;
  float Aspect = 0.75f;
  bool Shown = true;
  int32_t LastRenderedPaint = 0;
  QTV_ViewportRenderData* r4s = nullptr;  // owned by the viewport manager
  int32_t CopyViewportIndex = -1;
  float DepthOffset = 0.0f;
  float InverseModelViewMatrix[16];
  float InverseProjectionMatrix[16];
  QTV_GL_ImageCache ImageCache;
  bool LoadedFromFile = false;
  bool Current = false;
  bool Maximized = false;
  QTV_String MaterialChannelName;
  float FrustumPlanes[6][4] = {};
  bool CachedInRenderData = false;  // the valid cache is r4s's present texture, not ImageCache's tiles

 private:
  void SetOrientation(Orientation orientation, bool autoView);
};

// The rotation of a fixed orientation: the engine's scene orientation times
// the orientation's constant matrix (the constant alone without an engine).
void QTV_GetOrientationMatrix(QTV_EventViewport::Orientation orientation, float out[16]);
