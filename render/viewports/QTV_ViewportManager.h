// The viewport manager: owns the four viewports (0 the main one), knows the
// current, hovered and pressed viewport, lays them out in six layouts or one
// maximised view, keeps the shared special display mode, refreshes cameras
// and answers the picks of the tools (QTV_ViewportPicking.cpp).
//
// Everything runs on the interface thread; the manager holds no lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/QTV_Timer.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "spatial/QTV_OctreeQueries.h"

class QTV_Object;
class QTV_Viewport;
class QTV_ViewportPresetData;
class QTV_ViewportRenderData;

// The current viewport's world-to-normalised matrix (its ViewProjectionMatrix),
// kept by the viewport manager; null while there is none.
extern const float* CurrentViewportMatrix;
// Set by the refresh of the current viewport and the resets; the next
// software render clears it and starts the culler.
extern bool RestartCullingAfterRender;
// Draw the origin axes over every viewport (project key "NavShowOrigin").
extern bool ShowOrigin;

// Appends to `list` the leaves below `node` that pass the frustum test (when
// asked; the viewport's FrustumPlanes must be current) and whose projected
// content box overlaps the rectangle (when both corners are given), depth
// first, children 0 to 7.
void CollectOctreeNodesInFrustum(std::vector<QTV_OctreeNode<int>*>& list, QTV_OctreeNode<int>* node,
                                 const QTV_Viewport* viewport, bool frustumTest, const float* rectangleMin,
                                 const float* rectangleMax);

class QTV_ViewportManager : public QTV_ViewportManagerInterface {
 public:
  static constexpr int32_t kViewportCount = 4;

  // Four viewports, the main one current and maximised in layout 5, then
  // ResetViewportsToDefaults.
  QTV_ViewportManager();
  ~QTV_ViewportManager() override;

  // ---- Manager operations ----
  void OnIdle() override;
  void ResetToDefaults() override;

  // ---- Access and geometry ----
  QTV_Viewport* GetCurrentViewport() override;
  // Null outside 0..3.
  QTV_Viewport* GetViewport(int32_t n);
  QTV_Viewport* GetViewportUnderMouse();
  QTV_Viewport* GetPressedViewport() override;
  QTV_Viewport* GetHoverViewport() { return GetPressedViewport(); }
  QTV_Viewport* GetHoveredViewport() override { return GetViewportUnderMouse(); }
  // The last shown viewport whose rectangle holds the canvas point; null when none.
  QTV_Viewport* GetViewportAtPoint(int32_t x, int32_t y);
  void SetCanvasSize(int32_t width, int32_t height);
  void UpdateLayout();
  bool IsNavigating() const { return navigating; }
  void SetMousePosition(QTV_Viewport* viewport, int32_t x, int32_t y);
  void GetLastPickedPoint(float out[3]) const override;
  void GetLastPickedNormal(float out[3]) const override;
  // "Front", "Top (Auto)", "Copy Main (Auto)", "User", ...
  std::string GetOrientationName(const QTV_Viewport* viewport) const;
  // The viewport's position among the four; -1 for any other.
  int32_t IndexOf(const QTV_Viewport* viewport) const;

  // ---- Current viewport ----
  void SetCurrentViewport(QTV_Viewport* viewport);
  void SetCurrentViewportIndex(int32_t n);

  // ---- Layout and maximised state ----
  void SetViewportSetup(int32_t layout);
  void ToggleMaximizeViewport(bool refresh) override;
  void MaximizeCurrentViewport(bool refresh);
  void MaximizeViewport(int32_t n, bool refresh);
  void RestoreViewportLayout(bool refresh);
  int32_t GetViewportConfiguration() const { return viewportConfiguration; }
  // A layout outside 0..5 (as a project may hold) is taken as 5: it would
  // hide every viewport.
  void SetViewportConfiguration(int32_t layout);
  static int32_t ValidLayout(int32_t layout) { return layout >= 0 && layout <= 5 ? layout : 5; }

  // ---- Display modes ----
  void SetViewportDisplayMode(QTV_Viewport* viewport, int32_t mode);
  void SetViewportDisplayTextureChannel(QTV_Viewport* viewport, const char* name);
  void SetSpecialDisplayMode(int32_t mode) override;
  void ToggleSpecialDisplayMode(int32_t mode);
  int32_t GetEffectiveSpecialDisplayMode() override;
  void ShowSelectionTemporarily() override;
  void EndTemporaryHotSelection() override;
  void ResetTemporaryHotSelection() { temporaryHotSelection = false; }
  void EndTemporaryHotSelectionAndRerender();
  bool IsTemporaryHotSelection() const { return temporaryHotSelection; }
  // Display-group flash: false until display groups flash.
  bool IsFlashInProgress() const { return false; }
  void AfterCanvasPaint();

  // ---- Refresh ----
  void InvalidateAllViewports(int32_t level) override;
  // Something the viewport shows changed: the display lists go stale, the
  // viewport is redrawn in full and its picture is out of date.
  void OnViewportChanged(QTV_Viewport* viewport);
  // Only the viewport's camera changed (a turn, pan or zoom): as
  // OnViewportChanged, but the display lists stay, since they hold the
  // surface in world space.
  void OnViewportCameraChanged(QTV_Viewport* viewport);
  void OnAllViewportsChanged() override;
  void RefreshCurrentViewport(bool focusDepth) override;
  void UpdateLinkedViewports() override;
  void OnBackgroundChanged();
  void FocusOnSelectionDepth();
  void FocusOnSelectionDepthIf(bool flag);
  void RedrawShownViewports() override { OnAllViewportsChanged(); }

  // ---- Defaults ----
  void ResetViewportsToDefaults();

  // ---- Commands (QTV_ViewportCommands.cpp) ----
  // The look-at coordinate on the axis (0 x, 1 y, 2 z) to the middle of every
  // object, or to 0; other axes do nothing.
  void CentreViewport(QTV_Viewport* viewport, int32_t axis);
  void ZeroViewport(QTV_Viewport* viewport, int32_t axis);
  // Pans the current view by normalised units (the view spans -1..1).
  void MoveCurrentViewport(float dx, float dy);
  // The colour dialogs for the background checker and the wireframe.
  void ChangeBackgroundColor1();
  void ChangeBackgroundColor2();
  void ChangeBothBackgroundColors();
  void ChangeWireframeColor();
  void RevertBackgroundColors();
  // Frames the current viewport (refused with a warning when locked), or
  // every shown viewport that is not held: the selection when any mesh has
  // one (and Shift is not held), else every object; nothing without objects.
  void ResetCurrentViewport();
  void ResetAllViewports() override;

  // ---- Project blocks (QTV_ViewportTextBlock.cpp) ----
  // The four "viewport" blocks in index order; false when any was left out.
  bool SaveViewportBlocks(FILE* file);
  // Reads the block that follows a "viewport" line named `name` into that
  // viewport (0 for a name that is no number); a block of any other number
  // is read past into no viewport.
  void LoadViewportBlock(FILE* file, const char* name);
  // After a load: the highest viewport read from the file with its Current
  // mark becomes current; none leaves the current viewport as it is.
  void ApplyLoadedCurrentViewport();

  // ---- Viewport presets (QTV_ViewportPresetData.cpp) ----
  // The effective special display mode, the layout and the four cameras.
  void CaptureViewportSetup(QTV_ViewportPresetData* const records[kViewportCount], int32_t& specialMode,
                            int32_t& layout);
  // Brings them back: the mode (changed only when it differs), the layout
  // number, each camera with its maximised mark, then the first maximised
  // viewport alone (or the layout restored) and the current view refreshed.
  // The current viewport stays.
  void ApplyViewportSetup(const QTV_ViewportPresetData* const records[kViewportCount], int32_t specialMode,
                          int32_t layout);

  // ---- Drawing (QTV_ViewportDrawing.cpp), with the canvas's GL context current ----
  // What DrawViewport did.
  enum DrawResult : int32_t { kDrawnNothing = 0, kDrawnFromCache = 1, kRendered = 2 };
  // One viewport into the GL viewport the caller set to its rectangle: from
  // its picture cache while nothing moves and its redraw level is 0, else by
  // the renderer in the drawing kind of its display. A viewport without area
  // is not drawn. `underlay` (the caller's opaque fill of the rectangle,
  // drawn in the GL viewport and state the caller set, leaving the matrix
  // stacks as it found them) is drawn first, and left out when the render is
  // a software picture that goes opaque over every pixel of the rectangle.
  int32_t DrawViewport(QTV_Viewport* viewport, const std::function<void()>& underlay = {});
  // Origin axes (with ShowOrigin), the tools' drawing and the mirror guides.
  void DrawViewportOverlays(QTV_Viewport* viewport);
  void DrawOriginAxes(QTV_Viewport* viewport);
  // The viewport's render data (made at the first draw, owned here); null for another viewport.
  QTV_ViewportRenderData* GetRenderData(QTV_Viewport* viewport);

  // ---- Picking (QTV_ViewportPicking.cpp) ----
  // The mesh, polygon and (optionally) normalised hit point under (x, y) of
  // the viewport; false (mesh null, polygon -1) when nothing is hit. With a
  // property name, polygons whose material lacks that bool property are left
  // out; with mapToBaseMesh a subdivision level answers its base mesh.
  bool PickSurfacePoint(QTV_Viewport* viewport, float x, float y, bool mapToBaseMesh, const char* propertyName,
                        QTV_Mesh** mesh, int32_t* polygon, float hitPoint[3]) override;
  bool PickSurfacePoint(QTV_Viewport* viewport, float x, float y, QTV_Mesh** mesh, int32_t* polygon) override;
  // The leaves below root that pass the mesh octree's node test.
  std::deque<QTV_OctreeNode<int>*> CollectPolygonsInScreenRegion(QTV_Mesh* mesh, QTV_Viewport* viewport,
                                                                 QTV_OctreeNode<int>* root, bool frustumTest,
                                                                 bool facingTest, bool rectangleTest,
                                                                 const float rectangleMin[2],
                                                                 const float rectangleMax[2], bool mirror);
  void CollectPolygonsInScreenRegion(QTV_Viewport* viewport, QTV_Mesh* mesh, QTV_OctreeNode<int>* root,
                                     const float minCorner[2], const float maxCorner[2], bool symmetric,
                                     std::vector<QTV_OctreeNode<int>*>& leaves) override;
  // The box of every object; -1..1 without objects, grown by 0.5 for a point.
  void GetSceneBounds(float minimum[3], float maximum[3]) const;
  // The displayed boxes of every object's mesh joined; false (box untouched)
  // when there is none.
  static bool GetObjectsBox(float minimum[3], float maximum[3]);

  // ---- Interface operations answered from the viewports ----
  QTV_EventViewport* GetHoverEventViewport() override;
  QTV_EventViewport* GetCurrentEventViewport() override;
  QTV_EventViewport* GetEventViewport(int32_t index) override;
  void SetCurrentViewport(QTV_EventViewport* viewport) override;
  void OnViewportChanged(QTV_EventViewport* viewport) override;
  bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& info) override;
  bool GetViewportFrame(QTV_Viewport* viewport, QTV_ViewportFrame& frame) override;
  // The viewport's matrices rebuilt for the scene, then copied: the model-view,
  // projection and rotation matrices and the far clip.
  bool GetViewportCamera(QTV_Viewport* viewport, QTV_ViewportCamera& camera) override;
  bool GetBrushTileView(QTV_Viewport* viewport, float viewProjection[16], float cameraRotation[16]) override;
  void SetViewportsHoldStill(bool hold) override;
  const char* GetViewportChannelName(QTV_Viewport* viewport) override;
  // The viewport's DisplayMode; -1 for a viewport not of the layout.
  int32_t GetViewportDisplayMode(QTV_Viewport* viewport) override;
  QTV_Viewport* GetShownViewport(int32_t index, int32_t rect[4]) override;
  bool ScreenToNormalized(QTV_Viewport* viewport, int32_t x, int32_t y, float* nx, float* ny) override;
  bool GetReferencePlacement(QTV_Viewport* viewport, int32_t x, int32_t y, float* scale, float position[3],
                             float rotation[16]) override;
  void ResetViewportDisplay() override;
  void ResetViewportMarks() override;
  // The idle pass has nothing to announce: a settled camera motion is
  // announced by OnIdle itself, as a camera change of the shown viewports
  // (their display lists stay).
  bool IsViewChangePending() override { return false; }
  void ClearViewChangePending() override { navigating = false; }

  // ---- Fields, in this order ----
  int32_t currentIndex = 0;
  int32_t maximizedIndex = 0;
  int32_t viewportConfiguration = 5;
  QTV_Viewport* viewports[kViewportCount] = {};  // owned
  bool temporaryHotSelection = false;
  bool displayGroupFlash = false;
  int32_t specialDisplayMode = 0;
  int32_t canvasWidth = 100, canvasHeight = 100;
  int32_t hoverIndex = -1;
  int32_t pressedIndex = -1;
  float wireframeColor[3] = {0.0f, 0.0f, 0.0f};
  QTV_Timer refreshTimer;
  bool configurationLoaded = false;
  bool navigating = false;
  float mouseX = 0.0f, mouseY = 0.0f;

 private:
  // Scene box, matrices and frustum planes of the viewport; the published
  // view of the current viewport follows.
  void RebuildCamera(QTV_Viewport* viewport);
  void PublishCurrentView();
  void RefreshAfterSpecialModeChange();
  void AfterBackgroundColourChange(bool chosen);

  QTV_ViewportView currentView_;  // what the octree tests read as the current view
  float lastPickedNormal_[3] = {0.0f, 1.0f, 0.0f};
  float lastPickedPoint_[3] = {0.0f, 0.0f, 0.0f};
  // The paint whose views had the maps' image layers composited (0: none
  // yet): the other views of the same paint show what the first composited.
  int32_t layersResolvedPaint_ = 0;
};

// Selects the projection matrix and pops it, then the model-view matrix.
void PopViewportMatrices();

// Registers the manager's factory in the viewport slot of the registry.
void QTV_RegisterViewportManager();
// The engine's viewport manager, or null when the slot holds another.
QTV_ViewportManager* QTV_GetViewportManager();
