// The viewport manager: the four views and their layouts.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_EventViewport;
class QTV_Viewport;
template <class T>
class QTV_OctreeNode;

// The viewport values the tools read.
struct QTV_ViewportInfo {
  int32_t width = 0;       // pixels
  int32_t height = 0;      // pixels
  float aspect = 1.0f;     // height / width
  float zoomScale = 1.0f;  // QTV_Viewport::GetZoomScale
};

// What the tileable maker reads of a viewport, after the viewport has updated
// its matrices for the scene bounds.
struct QTV_ViewportFrame {
  int32_t width = 0;  // drawing area in pixels
  int32_t height = 0;
  float nearClip = 1.0f;    // QTV_Viewport::GetNearClip
  float toScene[16] = {};   // normalized view coordinates to scene, row by row (rows 0, 1 and 3 used)
  float rotation[16] = {};  // the camera rotation matrix
};

// The camera of a viewport as the deformers take it at a press: matrices of
// 16 floats column by column (p' = M p). Identity matrices until filled.
struct QTV_ViewportCamera {
  float view[16];        // scene to view space
  float projection[16];  // view space to normalized device coordinates
  float rotation[16];    // the camera rotation: scene to view, without translation
  float farClip = 0.0f;  // QTV_Viewport::GetFarClip
  QTV_ViewportCamera() {
    for (int i = 0; i < 16; ++i) view[i] = projection[i] = rotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
};

class QTV_Mesh;
class QTV_ViewportManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportManagerInterface& Get() { return QTV_Managers::Get<QTV_ViewportManagerInterface>(QTV_Managers::eViewport); }

  QTV_ViewportManagerInterface() = default;
  ~QTV_ViewportManagerInterface() override = default;

  void OnIdle() override;
  void ResetToDefaults() override;

  // ---- General-operation events (viewports as the event handler sees them) ----
  // The viewport in which a pressed mouse button is held; null (the neutral
  // answer) while none is.
  virtual QTV_EventViewport* GetHoverEventViewport() { return nullptr; }
  // The current viewport; null when none.
  virtual QTV_EventViewport* GetCurrentEventViewport() { return nullptr; }
  // The viewport of an index, 0 the main viewport; null when none.
  virtual QTV_EventViewport* GetEventViewport(int32_t index) { return nullptr; }
  // Makes the viewport the current one. Nothing by default.
  virtual void SetCurrentViewport(QTV_EventViewport* viewport) {}
  // The viewport's camera or settings changed: it is redrawn. Nothing by default.
  virtual void OnViewportChanged(QTV_EventViewport* viewport) {}
  // Redraws the current viewport, recentring it first when asked. Nothing by default.
  virtual void RefreshCurrentViewport(bool recentre) {}
  // Every viewport back to its standard camera. Nothing by default.
  virtual void ResetAllViewports() {}
  // The current viewport maximised, or the layout restored. Nothing by default.
  virtual void ToggleMaximizeViewport(bool refresh) {}

  // ---- tools ----
  // The viewport's size, aspect and zoom scale; false (info untouched) for a
  // null or unknown viewport, and always without a viewport manager.
  virtual bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& info);
  // Fills the frame of the viewport; false (frame untouched) without one.
  virtual bool GetViewportFrame(QTV_Viewport* viewport, QTV_ViewportFrame& frame);
  // The viewport's camera; false (camera untouched) without a viewport manager.
  virtual bool GetViewportCamera(QTV_Viewport* viewport, QTV_ViewportCamera& camera) { return false; }
  // The viewport's view x projection and camera rotation matrices, 16 floats
  // each stored column by column (M·p); false (both untouched) without a
  // viewport, and always without a viewport manager.
  virtual bool GetBrushTileView(QTV_Viewport* viewport, float viewProjection[16], float cameraRotation[16]) {
    return false;
  }
  // Raises or lowers the hold-still flag of the four viewports.
  virtual void SetViewportsHoldStill(bool hold);
  // The viewport the pressed button went down in; null while no button is down.
  virtual QTV_Viewport* GetPressedViewport();
  // The viewport under the pointer; null when none.
  virtual QTV_Viewport* GetHoveredViewport();
  // The current viewport; null when none.
  virtual QTV_Viewport* GetCurrentViewport();
  // Rebuilds and redraws every shown viewport.
  virtual void RedrawShownViewports();

  // ---- Objects and their meshes ----
  // The scene changed as a whole: every viewport redraws. Neutral: nothing.
  virtual void OnAllViewportsChanged();
  // Every viewport redraws its surface: level 2 the whole surface, 1 the
  // painted part. Neutral: nothing.
  virtual void InvalidateAllViewports(int32_t level);
  // The special display mode the viewports show (3 the quick render). Neutral: 0.
  virtual int32_t GetEffectiveSpecialDisplayMode();
  virtual void SetSpecialDisplayMode(int32_t mode);  // neutral: nothing
  // The mesh and polygon under (x, y) of the viewport; false when nothing is
  // hit. Neutral: false.
  virtual bool PickSurfacePoint(QTV_Viewport* viewport, float x, float y, QTV_Mesh** mesh, int32_t* polygon);
  // The same with the base mesh of a subdivision level (mapToBaseMesh), a
  // material bool property the polygons must carry (null: any) and the hit
  // point in normalised coordinates with its depth (null: not asked).
  // Neutral: false, mesh null, polygon -1.
  virtual bool PickSurfacePoint(QTV_Viewport* viewport, float x, float y, bool mapToBaseMesh, const char* propertyName,
                                QTV_Mesh** mesh, int32_t* polygon, float hitPoint[3]) {
    if (mesh) *mesh = nullptr;
    if (polygon) *polygon = -1;
    return false;
  }
  // The surface point (unmorphed) and unit normal of the last accepted pick.
  // Neutral: the origin and (0, 1, 0).
  virtual void GetLastPickedPoint(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
  virtual void GetLastPickedNormal(float out[3]) const {
    out[0] = out[2] = 0.0f;
    out[1] = 1.0f;
  }
  // Appends the octree leaves below `root` whose content reaches the screen
  // rectangle (normalised corners) in the viewport, in walk order; symmetric
  // tests the boxes mirrored too. Neutral: none.
  virtual void CollectPolygonsInScreenRegion(QTV_Viewport* viewport, QTV_Mesh* mesh, QTV_OctreeNode<int>* root,
                                             const float minCorner[2], const float maxCorner[2], bool symmetric,
                                             std::vector<QTV_OctreeNode<int>*>& leaves) {}
  // The channel name the viewport shows ("Color", ...). Neutral: null (none).
  virtual const char* GetViewportChannelName(QTV_Viewport* viewport);
  // The viewport's display mode (3: the material's texture channel).
  // Neutral: -1 (none).
  virtual int32_t GetViewportDisplayMode(QTV_Viewport* viewport);
  // Viewport `index` (0..3) of the layout when it is shown, with its
  // rectangle on the canvas (left, top, width, height in pixels) in rect;
  // null when it is not shown. Neutral: null.
  virtual QTV_Viewport* GetShownViewport(int32_t index, int32_t rect[4]);
  // A point in the viewport's own pixels in the viewport's normalised
  // coordinates; false without a viewport (neutral).
  virtual bool ScreenToNormalized(QTV_Viewport* viewport, int32_t x, int32_t y, float* nx, float* ny);
  // A reference object placed at pixel (x, y) of the viewport: scale (its
  // effective zoom), position (the normalized point carried into the scene)
  // and rotation (the viewport's transposed rotation). False: not placed
  // (neutral).
  virtual bool GetReferencePlacement(QTV_Viewport* viewport, int32_t x, int32_t y, float* scale, float position[3],
                                     float rotation[16]);

  // ---- Selections ----
  // Shows the selection for a moment after a change; ends that display. Neutral: nothing.
  virtual void ShowSelectionTemporarily() {}
  virtual void EndTemporaryHotSelection() {}
  // Updates the viewports that copy another viewport's camera. Neutral: nothing.
  virtual void UpdateLinkedViewports() {}

  // ---- Engine ----
  // The scene defaults: every viewport shows the "Color" channel in display mode 3.
  virtual void ResetViewportDisplay() {}
  // The scene defaults: every viewport's first restore mark, AutoView and
  // ViewLocked cleared and its current preset index -1.
  virtual void ResetViewportMarks() {}
  // The flag of a view change that the idle pass still has to announce; false when none.
  virtual bool IsViewChangePending() { return false; }
  virtual void ClearViewChangePending() {}
};
