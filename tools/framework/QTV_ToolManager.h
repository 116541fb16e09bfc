// The tool manager: owns every tool of the program, files them into the tool
// lists that the interface shows as palettes, keeps the one current tool that
// receives the canvas's presses, drags, hovers and draw calls, the short
// history of previous and recent tools, the option switches that brushes,
// deformers and panels read, and the stroke-state flags.
//
// It serves the tool manager's interface (QTV_ToolManagerInterface), through
// which every tool asks for the current tool, the brush adjustment mode and
// the locks. The subsystems it calls that live beside or above the tools
// library (viewports, navigation, brush overlay, symmetry, brush tiles, undo)
// are reached through their managers' interfaces.
//
// Everything runs on the interface thread, except that other threads (the
// viewport hover thread) read the three stroke-state flags, which are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "framework/QTV_AllToolsList.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "base/QTV_Timer.h"
#include "framework/QTV_ToolList.h"

class QTV_Tool;
class QTV_Viewport;

class QTV_ToolManager : public QTV_ToolManagerInterface {
 public:
  // The nine lists with their labels and hints, and the defaults.
  QTV_ToolManager();
  // Deletes every tool once, list by list, then the lists; a manager put in
  // the tool slot for code without an engine leaves it.
  ~QTV_ToolManager() override;

  // Creates and files every tool (QTV_ToolCatalogue.cpp); the picker becomes current.
  void Initialize() override;
  // The current tool's idle work with the object manager's current mesh and
  // the current viewport, then the paint buffers' release.
  void OnIdle() override;
  void ResetToDefaults() override;

  // The manager that serves the tool slot (the engine's, else the one put in
  // place for code without an engine) when it is a tool manager; else null.
  static QTV_ToolManager* GetActive();

  // ---- Lists ----
  // Appends the tool (null: a separator) to the list; a real tool also goes
  // to AllTools, gets the list as home list and its name in ToolsByName (the
  // last filing wins).
  void AddToolToList(QTV_Tool* tool, QTV_ToolList* list);
  void AddToRecentTools(QTV_Tool* tool);
  QTV_Tool* FindTool(const char* name) override;

  // ---- The tool switch ----
  void SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) override;
  // The n-th real tool of the list (separators not counted); false when there is none or it refuses.
  bool SetCurrentToolByIndex(QTV_ToolList* list, int32_t n);
  // Event 1021: back to the previous tool.
  void UsePreviousTool() override;
  // Event 1009: back to the last tool that is not a view tool. False without
  // a previous tool, without such a tool, or when that tool refuses; true when
  // it is (or already was) the current tool.
  bool UseLastNonNavigatorTool() override;
  // Events 1022-1024, the weld tool's buttons over the chosen objects' meshes
  // (QTV_WeldTool.cpp). Unweld answers true: the weld tool did the work.
  void WeldVertices(bool permanent) override;
  bool UnweldVertices() override;
  void SetToolToBrushTileSetup();
  void SwapBrushColors();
  QTV_Tool* GetCurrentTool() override { return CurrentTool; }
  bool GetCurrentToolFlags(uint32_t& flags) override;
  bool IsPaintBrushCurrent() override { return IsPaintBrushTool(CurrentTool); }
  // The current tool's own answer (QTV_Tool::PaintsFromViewportContents).
  bool IsCurrentToolViewportDependent() override;
  // The PaintChannel... switches below.
  bool IsPaintChannelOn(QTV_PaintChannel channel) override;
  void SetPaintChannel(QTV_PaintChannel channel, bool on) override;

  // ---- Mouse delivery ----
  // What the canvas hands the current tool once it has found the viewport and
  // normalized the point. Nothing reaches a tool without mouse input (bit 9),
  // or one that needs a current object (bit 12) while there is none.
  // A press (phase 0): the previous point becomes the press point, the tool
  // records the modifier keys (outside brush adjustment), then
  // BeforeMouseDown, OnMouse and its mirrored repeats. A release (phase 1):
  // the tool's direction constraint, OnMouse, its repeats, AfterMouseUp; in a
  // viewport other than the pressed one it only sets the tool's phase. False
  // when no tool took the call.
  bool DeliverMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y);
  // A drag: the direction constraint, OnMotion and its repeats while the press
  // was made with button 0, then the previous point becomes (x, y). Without
  // bit 11 only in the pressed viewport.
  bool DeliverMotion(QTV_Viewport* viewport, float x, float y);
  // Pointer motion without a button.
  bool DeliverPassiveMotion(QTV_Viewport* viewport, float x, float y);
  // Raised while a call is a mirrored repeat of screen mirroring.
  bool IsMirroredRepeat() const { return MirroredRepeat; }

  // ---- Options ----
  int32_t GetBrushAdjustmentMode() override { return BrushAdjustmentMode; }
  void SetBrushAdjustmentMode(int32_t mode) override;
  bool IsMirrorHorizontal() override;
  bool IsMirrorVertical() override;
  bool HasToolFocus() const { return CurrentTool && ToolFocus; }
  void SetToolFocus(bool focus);
  bool* LockSwitch(int32_t axis) override;
  // The lock-alpha-mask option lives in the interface's switch (LockAlphaMask()).
  // A paint brush (the tool's own answer, QTV_Tool::IsPaintBrush); null answers false.
  bool IsPaintBrushTool(QTV_Tool* tool);
  bool IsBrushTileSetupTool(QTV_Tool* tool) override { return tool && tool == TileSetupTool; }

  // ---- Stroke state (read by other threads) ----
  bool IsDeforming() const { return Deforming.load(); }
  void SetDeforming(bool on) { Deforming.store(on); }
  // True while a selection tool's stroke runs (it raises the mark at the stroke's start).
  bool IsSelecting() const override { return Selecting.load(); }
  void SetSelecting(bool on) { Selecting.store(on); }
  bool IsStrokeInProgress() const { return StrokeInProgress.load(); }
  bool IsEditInProgress() override { return IsDeforming() || IsStrokeInProgress() || IsSelecting(); }
  bool CurrentToolFadesByAngle() override;
  bool CurrentToolRespectsSelection() override;
  bool IsDeformDragInProgress() override { return IsDeforming(); }
  void DrawToolOverlays(QTV_Viewport* viewport, float x, float y) override;
  void GetMirrorGuides(bool& horizontal, bool& vertical) override;
  // True also asks the undo worker to pause; false lets it run again.
  void SetStrokeInProgress(bool on);
  // The engine's idle pass: a selection stroke still marked ends and every
  // surface is redrawn; a stroke mark left over by a tool that is no paint
  // brush is cleared.
  void EndSelectionStroke() override;
  void EndStaleStroke() override;
  // Passed on to the current tool.
  void OnCurrentViewportChanged(QTV_Viewport* old, QTV_Viewport* now) override;

  // ---- Brush-setting events (QTV_ToolBrushSettingEvents.cpp) ----
  // The current tool's row of the setting, through its Has...Parameter and
  // ...Parameter answers; the values through its getter and setter.
  bool HasBrushSetting(QTV_BrushSetting setting) override;
  float GetBrushSettingValue(QTV_BrushSetting setting) override;
  void SetBrushSettingValue(QTV_BrushSetting setting, float value) override;
  float GetBrushSettingMinimum(QTV_BrushSetting setting) override;
  float GetBrushSettingMaximum(QTV_BrushSetting setting) override;
  std::string GetBrushSettingOwnerName(QTV_BrushSetting setting) override;
  std::string GetBrushSettingRowName(QTV_BrushSetting setting) override;

  // ---- Stroke preparation (QTV_StrokePreparation.cpp) ----
  void BeforeDeform(const char* message, bool currentObjectOnly);
  void BeforeTransform();
  void BeforePaint();
  void AfterPaint();

  // ---- Fields, in this order ----
  QTV_Tool* CurrentTool = nullptr;
  QTV_Tool* PreviousTool = nullptr;
  QTV_Tool* LastNonNavigatorTool = nullptr;
  QTV_Timer IdleTimer;
  std::map<std::string, QTV_Tool*> ToolsByName;
  int32_t BrushAdjustmentMode = 0;
  int32_t MaxRecentTools = 6;
  QTV_ToolList RecentTools;
  QTV_Tool* TileSetupTool = nullptr;
  QTV_AllToolsList AllTools;
  QTV_ToolList* SelectionTools = nullptr;
  QTV_ToolList* DeformationTools = nullptr;
  QTV_ToolList* UtilityTools = nullptr;
  QTV_ToolList* HairTools = nullptr;
  QTV_ToolList* PaintTools = nullptr;
  QTV_ToolList* NavigateAndTransformTools = nullptr;
  QTV_ToolList* TransformationTools = nullptr;
  QTV_ToolList* NavigationTools = nullptr;
  QTV_ToolList* ObjectTransformTools = nullptr;
  QTV_Tool* MoveViewTool = nullptr;
  QTV_Tool* RotateViewTool = nullptr;
  QTV_Tool* ZoomViewTool = nullptr;
  QTV_Tool* TexturePickerTool = nullptr;
  QTV_Tool* ColorPickerTool = nullptr;
  bool MirrorX = false;
  bool MirrorY = false;
  bool ExtraSoftBrushStrokes = false;
  bool AntiAlias = true;
  bool UseBrushImageAsStencil = false;
  bool DeformerLockX = false;
  bool DeformerLockY = false;
  bool DeformerLockZ = false;
  bool PaintChannelCurrent = true;
  bool PaintChannelColor = false;
  bool PaintChannelBump = false;
  bool PaintChannelTransparent = false;
  bool PaintChannelDisplacement = false;
  bool PaintChannelAmbient = false;
  bool PaintChannelSpecular = false;
  bool PaintChannelGlossy = false;
  bool ToolFocus = false;
  std::atomic<bool> Deforming{false};
  std::atomic<bool> Selecting{false};
  std::atomic<bool> StrokeInProgress{false};
  bool MirroredRepeat = false;

 private:
  bool AcceptsMouse(QTV_Tool* tool);
  // The mirrored repeats of a call: -x, -y and both, as the mirror switches
  // ask, with the tool's previous point mirrored the same way.
  template <class Call>
  void RepeatMirrored(QTV_Tool* tool, float x, float y, Call call);
  QTV_Viewport* pressedViewport_ = nullptr;
  int32_t pressedButton_ = -1;

  // Step 4 of the switch: deactivate, remember, activate, rebuild rows.
  void ReplaceCurrentTool(QTV_Tool* tool, const char* messageAfterActivate);
  // Steps 6 to 8 of the switch: brush shape, symmetry and culling, events 3001 and 3005.
  void AfterToolChange();
  bool IsPaintTool(QTV_Tool* tool);
  // The field of a paint-channel switch; null for an unknown channel.
  bool* PaintChannelSwitch(QTV_PaintChannel channel);
};

// The class tests of the panels, presets and the hover thread; null answers false.
bool QTV_IsPaintBrushTool(QTV_Tool* tool);
bool QTV_IsSelectionBrushTool(QTV_Tool* tool);

// Registers the tool and touch-up render managers with the manager registry;
// part of the tools library's start.
void QTV_RegisterToolManagers();
