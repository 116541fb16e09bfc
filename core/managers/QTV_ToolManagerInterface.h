// What subsystems below its library ask of the tool manager (tools library): the current tool, tool lists and strokes.
// The library's QTV_ToolManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Tool;
class QTV_Viewport;
class QTV_ToolList;
// The brush settings of the current tool that the wheel and the keys step.
enum class QTV_BrushSetting : int32_t { Strength, Size, Density, Hardness, Spacing };
// The paint-channel switches: which material channels a paint stroke paints.
// Current paints the channel the viewport shows; the others paint the channel
// of their name ("Color", "Bump", "Transparency", "Displacement", "Ambient",
// "Specular").
enum class QTV_PaintChannel : int32_t { Current, Color, Bump, Transparency, Displacement, Ambient, Specular };

class QTV_ToolManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ToolManagerInterface& Get() { return QTV_Managers::Get<QTV_ToolManagerInterface>(QTV_Managers::eTool); }

  // ---- General-operation events ----
  // Back to the last tool that was not a navigation tool; false without a
  // previous tool or without such a tool (the neutral answer: false).
  virtual bool UseLastNonNavigatorTool() { return false; }
  // Back to the previous tool. Nothing by default.
  virtual void UsePreviousTool() {}
  // The weld tool's buttons over the chosen objects' meshes: weld (for good
  // when permanent) and unweld. Weld does nothing by default. Unweld answers
  // false when no weld tool did the work (the neutral answer); the caller
  // then unwelds the chosen objects itself.
  virtual void WeldVertices(bool permanent) {}
  virtual bool UnweldVertices() { return false; }

  // ---- tools and tool presets ----
  // Without a tool manager the interface keeps the plain switches itself (the
  // current tool, the brush adjustment mode, the axis locks and the
  // lock-alpha-mask flag), so tools and their tests run alone.
  virtual QTV_Tool* GetCurrentTool() { return currentTool_; }
  // The current tool's flag word in `flags`; false (flags untouched) without
  // a current tool, and always without a tool manager.
  virtual bool GetCurrentToolFlags(uint32_t& /*flags*/) { return false; }
  // The current tool is a paint brush. Neutral: false.
  virtual bool IsPaintBrushCurrent() { return false; }
  // Makes the tool current, then posts events 3001 and 3005; null changes
  // nothing. The tool manager also deactivates the old tool, activates the
  // new one and rebuilds its rows.
  virtual void SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool);
  // The tool filed under that name (byte for byte), or null; null without a tool manager.
  virtual QTV_Tool* FindTool(const char* name) { return nullptr; }
  // 0 off, 1 Size, 2 Strength, 3 Hardness, 4 Angle, 5 Density.
  virtual int32_t GetBrushAdjustmentMode() { return brushAdjustmentMode_; }
  // Switching from a mode to 0 posts event 3006; a mode other than 0 shows
  // the warning text 1833.
  virtual void SetBrushAdjustmentMode(int32_t mode);
  // Screen mirroring across the vertical / horizontal centre line; off without a tool manager.
  virtual bool IsMirrorHorizontal() { return false; }
  virtual bool IsMirrorVertical() { return false; }
  // The Lock X, Y and Z switches (axis 0..2; other values are clamped), bound to the tools' Lock rows.
  virtual bool* LockSwitch(int32_t axis);
  // The lock-alpha-mask flag of the paint brushes.
  virtual bool* LockAlphaMask() { return &lockAlphaMask_; }
  // Whether the tool is the Brush Tile Setup tool; false without a tool manager.
  virtual bool IsBrushTileSetupTool(QTV_Tool* tool) { return false; }

  // ---- What painting asks of the current tool ----
  // The current tool paints from what the viewport shows (a touch-up brush
  // whose effective type is Blur or Smudge), so it can only paint the channel
  // the viewport shows; false without a tool manager.
  virtual bool IsCurrentToolViewportDependent() { return false; }
  // The paint-channel switches. Without a tool manager the interface keeps
  // them itself: Current on, the others off.
  virtual bool IsPaintChannelOn(QTV_PaintChannel channel);
  virtual void SetPaintChannel(QTV_PaintChannel channel, bool on);

  // ---- Engine ----
  // The start values of the shared brush settings of the sculpting and paint
  // brush families: Size 0.1, Strength 1.0, Hardness 0, Angle 0.
  virtual void InitializeBrushSettings() {}
  // The idle pass: when the manager still reports a selection stroke, clears
  // it and tells the object manager that every surface changed.
  virtual void EndSelectionStroke() {}
  // The idle pass: when the current tool is not a paint brush and a stroke is
  // still marked in progress, clears the mark (which releases the undo worker).
  virtual void EndStaleStroke() {}

  // ---- What the hover information asks ----
  // A deformer drag, a stroke or a selection stroke is in progress (read by
  // the hover thread too). Neutral: false.
  virtual bool IsEditInProgress() { return false; }
  // The current tool is a brush that supports fade by angle. Neutral: false.
  virtual bool CurrentToolFadesByAngle() { return false; }
  // The current tool acts only on the selection when there is one. Neutral: false.
  virtual bool CurrentToolRespectsSelection() { return false; }

  // ---- What the viewport drawing asks ----
  // A deformer drag is in progress (a selection stroke: IsSelecting). Neutral: false.
  virtual bool IsDeformDragInProgress() { return false; }
  // Draws over the viewport what the tools draw there (the brush tile set-up
  // tool first, then the current tool) at the pointer position. Neutral: nothing.
  virtual void DrawToolOverlays(QTV_Viewport* /*viewport*/, float /*x*/, float /*y*/) {}
  // The screen-mirror guide lines to draw over the viewports for the current
  // tool (horizontal: the vertical centre line). Neutral: none.
  virtual void GetMirrorGuides(bool& horizontal, bool& vertical) { horizontal = vertical = false; }

  // ---- Viewports ----
  // Whether a selection stroke runs (the viewports show the selection, the
  // hover waits). Neutral: false.
  virtual bool IsSelecting() const { return false; }
  // The current viewport changed from `old` to `now` (null when none): the
  // current tool hears of it. Neutral: nothing.
  virtual void OnCurrentViewportChanged(QTV_Viewport* old, QTV_Viewport* now) {}

  // ---- Culling ----
  // The current tool's culling method for the one the user chose, in `method`;
  // false (and `method` untouched) when there is no current tool.
  virtual bool GetCurrentToolCullingMethod(int32_t /*chosenMethod*/, int32_t& /*method*/) { return false; }

  // ---- Brush-setting events ----
  // True when there is a current tool and it has the setting's parameter row
  // (for strength, size and hardness also its Has...Parameter answer).
  virtual bool HasBrushSetting(QTV_BrushSetting /*setting*/) { return false; }
  // The current tool's value and its store (asked only when HasBrushSetting answered true).
  virtual float GetBrushSettingValue(QTV_BrushSetting /*setting*/) { return 0.0f; }
  virtual void SetBrushSettingValue(QTV_BrushSetting /*setting*/, float /*value*/) {}
  // The bounds of the setting's row (used for strength).
  virtual float GetBrushSettingMinimum(QTV_BrushSetting /*setting*/) { return 0.0f; }
  virtual float GetBrushSettingMaximum(QTV_BrushSetting /*setting*/) { return 1.0f; }
  // The name of the tool that owns the row, and the row's own name.
  virtual std::string GetBrushSettingOwnerName(QTV_BrushSetting /*setting*/) { return std::string(); }
  virtual std::string GetBrushSettingRowName(QTV_BrushSetting /*setting*/) { return std::string(); }

  // ---- Auto pressure ----
  // "Use Auto Pressure": a faux pen pressure from each point's place in the
  // stroke path, highest at "Midpoint" (a fraction of the path). Written by
  // the interface and read by the stroke overlay worker on its own thread.
  // Not saved: off and 0.05 at the start of every run.
  std::atomic<bool> autoPressure{false};
  std::atomic<float> autoPressureMidpoint{0.05f};

 protected:
  QTV_Tool* currentTool_ = nullptr;
  int32_t brushAdjustmentMode_ = 0;
  bool locks_[3] = {false, false, false};
  bool lockAlphaMask_ = false;
  bool paintChannels_[7] = {true, false, false, false, false, false, false};
};
