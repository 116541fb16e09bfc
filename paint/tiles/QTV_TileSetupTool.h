// The brush tile setup tool: sets how the brush image is laid onto the
// surface (the brush tile manager's mapping style, tile frame, size and
// repeat) through its rows and 24 buttons, and by dragging in the viewport in
// one of four modes (Move, Rotate, Size, Frame) while the handles show the
// tiling. The tool owns none of the settings; every button action, style
// change and drag records one "Tiling Setup" undo step first.
//
// Matrices here follow the drawing code's convention: 16 floats as OpenGL
// stores them, points as row vectors multiplied from the left (p · M), so a
// tile matrix's 16 floats are those of QTV_TileMatrix.
//
// Interface thread only.
#pragma once

#include <cstdint>

#include "framework/QTV_Tools.h"

class QTV_BrushTileManager;

class QTV_TileSetupTool : public QTV_Tool {
 public:
  QTV_TileSetupTool();
  ~QTV_TileSetupTool() override = default;

  // ---- Direction row: the rotation flags while rotating, else the shared ones ----
  bool* HorizontalFlag() override;
  bool* VerticalFlag() override;
  bool* DepthFlag() override;
  bool IsHorizontalOn() override;
  bool IsVerticalOn() override;
  bool IsDepthOn() override;
  void SetHorizontalOn(bool on) override;
  void SetVerticalOn(bool on) override;
  void SetDepthOn(bool on) override;
  // Directions: off with auto-align in Rotate mode, with the Viewport Plane style or in Frame mode.
  bool UsesDirectionLocks() override;
  // The third direction: as above, and off in Size mode too.
  bool SupportsDepthDirection() override;
  bool DepthFollowsHorizontalDrag() override { return RotateMode; }
  bool HasDirectionParameter() override { return true; }
  bool DepthExcludesPlanarDirections() override { return false; }
  const char* DepthLabel() override;
  const char* DepthHelp() override;
  // The base rule, then the four mode boxes act as one radio group.
  void OnParameterChanged(QTV_Parameter* row) override;
  void AddToolParameters() override;
  bool IgnoresViewLock() override { return true; }
  // Press and release, drag, and the handles (QTV_TileSetupHandles.cpp).
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void OnActivate() override;
  // Whether the viewport shows the tiling (asked whether or not the tool is current).
  bool IsActiveViewport(QTV_Viewport* viewport) override;

  // ---- Tiling operations ----
  // The callback of the 24 buttons: event id = button number, object id = the button's row.
  static bool OnTileButton(QTVEvent& event);
  // The style list: 0 label, 1 description, 2 current, 3 set, 4 count.
  static bool OnMappingStyleListEvent(QTVEvent& event);
  // Runs button `number` (0..23; others do nothing and answer true); false
  // when a button that needs a selection finds none (warning text 1473).
  bool RunTileButton(int32_t number);
  // Chooses a style: a change records one "Tiling Setup" step, stores the
  // style, refreshes the viewports and posts 3005; the style in force records nothing.
  void ChooseStyle(int32_t style);
  // The drag rules of the handles.
  bool PivotOnClickedPoint();
  bool UseClickedDepth();
  // The grey of a tile-frame direction: 1 facing the viewer, 0.25 facing away.
  float GetHandleShade(QTV_Viewport* viewport, const float d[3]);

  // Whether the brush tiling is active (a brush image, Tile Brush Image on, a style other than 0).
  static bool IsTilingActive();

  // ---- Fields, in declaration order ----
  float PressMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float PressCentre[3] = {0.0f, 0.0f, 0.0f};
  float PressX = 0.0f;
  float PressY = 0.0f;
  float PressDepth = 0.0f;
  float PressPoint[3] = {0.0f, 0.0f, 0.0f};
  float PressTileHeight = 1.0f;
  float PressTileWidth = 1.0f;
  float PressTileRepeat = 1.0f;
  bool RotateMode = false;
  bool MoveMode = false;
  bool FrameMode = true;
  bool SizeMode = false;
  bool RotateHorizontal = true;
  bool RotateVertical = true;
  bool RotateTilt = true;
  bool ClickedPointIsOrigin = true;
  bool PressHitSurface = false;

 private:
  void DrawFixedPlaneHandles(QTV_Viewport* viewport);
  void DrawCylindricalHandles(QTV_Viewport* viewport);
  void DrawSphericalHandles(QTV_Viewport* viewport);
  void RotateByButton(int32_t axisPair, float angle);
};

// Registers the tool's maker with the tool catalogue.
void QTV_RegisterTileSetupTool();
