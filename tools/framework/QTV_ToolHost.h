// What the tools ask of the subsystems around them: the tool manager (current
// tool, brush adjustment mode, axis locks, screen mirroring), the viewports,
// the brush shape overlay, the culler and the fade-by-angle settings.
//
// Those subsystems sit beside or above the tool base, so the tools reach them
// through this one interface. The default host answers as a program without
// them would (no current tool, no viewport sizes, a valid empty overlay) and
// keeps the tool manager's plain switches itself, so tools and their tests run
// alone. The tool manager derives from QTV_ToolHost and installs itself; tests
// install a host of their own. Everything here runs on the interface thread.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Tool;
class QTV_ToolList;
class QTV_Viewport;

// The viewport values the tools read.
struct QTV_ViewportInfo {
  int32_t width = 0;       // pixels
  int32_t height = 0;      // pixels
  float aspect = 1.0f;     // height / width
  float zoomScale = 1.0f;  // QTV_Viewport::GetZoomScale
};

// The brush shape manager's cursor preview image as a GL texture.
struct QTV_CursorPreview {
  uint32_t texture = 0;  // GL texture name, 0 when there is none
  int32_t width = 0;     // image size in pixels
  int32_t height = 0;
};

class QTV_ToolHost {
 public:
  virtual ~QTV_ToolHost() = default;

  // The installed host, or the built-in default one.
  static QTV_ToolHost& Get();
  // Null reinstalls the default host. The caller keeps ownership.
  static void Install(QTV_ToolHost* host);

  // ---- Tool manager ----
  virtual QTV_Tool* GetCurrentTool() { return currentTool_; }
  // Deactivates the old tool, activates the new one and rebuilds its rows; then
  // events 3001 and 3005.
  virtual void SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool);
  // The tool filed under that name (byte for byte), or null.
  virtual QTV_Tool* FindTool(const char* name) { return nullptr; }
  // 0 off, 1 Size, 2 Strength, 3 Hardness, 4 Angle, 5 Density.
  virtual int32_t GetBrushAdjustmentMode() { return brushAdjustmentMode_; }
  // Switching from a mode to 0 posts event 3006; a mode other than 0 shows
  // the warning text 1833.
  virtual void SetBrushAdjustmentMode(int32_t mode);
  // Screen mirroring across the vertical / horizontal centre line.
  virtual bool IsMirrorHorizontal() { return false; }
  virtual bool IsMirrorVertical() { return false; }
  // The Lock X, Y and Z switches (axis 0..2), bound to the tools' Lock rows.
  virtual bool* LockSwitch(int32_t axis) { return &locks_[axis < 0 ? 0 : axis > 2 ? 2 : axis]; }
  // The lock-alpha-mask flag of the paint brushes.
  virtual bool* LockAlphaMask() { return &lockAlphaMask_; }
  virtual bool IsPaintBrushTool(QTV_Tool* tool) { return false; }
  virtual bool IsBrushTileSetupTool(QTV_Tool* tool) { return false; }

  // ---- Viewports ----
  // False (info untouched) for a null or unknown viewport.
  virtual bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& info) { return false; }
  // Raises or lowers the hold-still flag of the four viewports.
  virtual void SetViewportsHoldStill(bool hold) {}
  virtual QTV_Viewport* GetPressedViewport() { return nullptr; }  // null while no button is down
  virtual QTV_Viewport* GetHoveredViewport() { return nullptr; }
  virtual QTV_Viewport* GetCurrentViewport() { return nullptr; }
  // Rebuilds and redraws every shown viewport.
  virtual void RedrawShownViewports() {}
  // QTV_ViewportManager::OnAllViewportsChanged.
  virtual void OnAllViewportsChanged() {}

  // ---- Brush shape overlay ----
  virtual void InvalidateBrushOverlay() {}
  virtual bool ValidateBrushOverlay() { return true; }
  virtual void SetupOverlayAndBrushShape(QTV_Viewport* viewport, QTV_Tool* tool) {}
  // Pairs of pixel offsets (dx, dy) from the brush centre; null when there are none.
  virtual const int32_t* GetOutlinePoints(int32_t& pairCount) {
    pairCount = 0;
    return nullptr;
  }
  // The preview texture, created (at most 512 x 512 texels) when missing; false when there is no image.
  virtual bool GetCursorPreview(QTV_CursorPreview& preview) { return false; }

  // ---- Culling, fade by angle, mesh flags ----
  // Starts the culler when its result is stale.
  virtual void StartCullingIfStale();
  // The fade-by-angle manager's on/off flag, falloff and cutoff; false without one.
  virtual bool GetFadeByAngle(bool& on, float& falloff, float& cutoff) { return false; }
  // Sets the flag, then the falloff and cutoff (which the manager clamps).
  virtual void SetFadeByAngle(bool on, float falloff, float cutoff) {}
  // Whether any bit of mask is set in the vertex's flag word.
  virtual bool IsVertexFlagSet(QTV_Mesh* mesh, int32_t vertex, uint32_t mask) { return false; }

  // ---- Time ----
  // The engine stopwatch's seconds (0 without an engine).
  virtual float GetEngineSeconds();

 protected:
  QTV_Tool* currentTool_ = nullptr;
  int32_t brushAdjustmentMode_ = 0;
  bool locks_[3] = {false, false, false};
  bool lockAlphaMask_ = false;
};
