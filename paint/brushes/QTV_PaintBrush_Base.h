// The base of every tool that paints into image maps. Adds to the stroke-point
// brush the paint family's shared settings, the blend-mode state with the rule
// that turns the chosen mode into the mode a stroke paints with (Alt+Shift
// erases, Alt picks the opposite effect), the paint answers to the tool
// framework's culling, cursor and hit-test questions, and the services the
// touch-up brush calls while it applies a finished stroke.
//
// Interface thread only (the thread that applies a stroke).
#pragma once

#include <cstdint>

#include "strokes/QTV_StrokePointBrush.h"

class QTV_ImageMap;
class QTV_Mesh;
class QTV_MaterialMapSource;
class QTV_Undo_Node_Paint;
class QTV_Viewport;

// Blend modes the base's rules name.
enum : int32_t {
  kBlendBlur = 2,
  kBlendSmudge = 3,
  kBlendPixelBlur = 4,
  kBlendNeutralize = 29,
  kBlendHighlightRemover = 30,
  kBlendEdgeEnhance = 41,
  kBlendEmboss = 42,
  kBlendNormal = 44,
  kBlendErase = 45,
};

// The paint family's settings, held once for the program: Size 0.1,
// Strength 1, Hardness 0, Angle 0, Spacing 0.1, Density 1.
const QTV_BrushSettingsFamily& QTV_PaintFamilySettings();
// The family's secondary value (1.0 at start; no row reads it).
float& QTV_PaintFamilySecondaryValue();
// Puts the paint family back to its start values.
void QTV_ResetPaintFamilySettings();

class QTV_PaintBrush_Base : public QTV_Brush {
 public:
  // Throws "engine() == NULL in QTV_PaintBrush_Base()" without an engine.
  QTV_PaintBrush_Base();
  ~QTV_PaintBrush_Base() override = default;

  // ---- Tool and brush operations ----
  bool AllowsNoCulling() override;
  bool AllowsBackfaceCulling() override;
  bool AllowsPerPixelCulling() override { return true; }
  bool NeedsFinishedCulling() override { return true; }
  // 0 without a current viewport; Smart becomes Per Pixel, Per Pixel under the
  // quick-render view Per Vertex; the smoothing and highlight modes use at
  // least Per Vertex.
  int32_t GetHiddenSurfaceRemovalMethod() override;
  // The brush rows, with the paint wording of the Strength help.
  void AddToolParameters() override;
  // Refuses a press on a locked or hidden current map layer (warning, false).
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // At a press: a map of the object under the pointer (else the current
  // object) that no brush paints because its texture coordinates overlap too
  // much is named on the message line, where the user looks while painting.
  static void WarnOfMapsThatCannotBePainted();
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_PaintFamilySettings(); }
  // Pen pressure does not change a paint brush's size.
  float GetEffectiveSize() override;
  // Erase exactly when Alt and Shift are held for this press.
  void BeforeMouseDown() override;
  // Deletes the stroke points and ends a stroke still marked in progress.
  void ResetStroke() override;
  bool IsHoveringCurrentViewport() override;
  // "BLANK" over the current viewport, else "DEFAULT_ARROW".
  QTV_String GetCursorName() override;
  bool IsPaintBrush() override { return true; }
  // Size is greater than the distance from the centre, the y difference
  // scaled by the viewport's aspect.
  bool IsInsideBrush(QTV_Viewport* viewport, float cx, float cy, float px, float py) override;
  float GetSecondaryValue() { return QTV_PaintFamilySecondaryValue(); }
  float* SecondaryValue() { return &QTV_PaintFamilySecondaryValue(); }
  void SetSecondaryValue(float value) { QTV_PaintFamilySecondaryValue() = value; }

  // ---- Added virtual operations, in slot order ----
  virtual bool SkipsLivePreview() { return true; }
  virtual bool GeneratesOverlayImageOnPress() { return true; }
  virtual bool CullsHiddenPolygons(QTV_Mesh* mesh);
  virtual bool IsCullingPerVertexOrPolygon();
  virtual bool DrawsStrokePath() { return true; }
  // 45 while erasing; with Alt at the press the opposite effect; else the current mode.
  virtual int32_t GetEffectiveBlendMode();
  virtual int32_t GetFirstBlendMode() { return firstBlendMode; }
  virtual int32_t GetLastBlendMode() { return lastBlendMode; }
  virtual void SetBlendMode(int32_t mode);
  virtual void SetFirstBlendMode(int32_t mode) { firstBlendMode = mode; }
  virtual void SetLastBlendMode(int32_t mode) { lastBlendMode = mode; }
  virtual int32_t GetBlendMode() { return blendMode; }
  virtual int32_t* GetBlendModeField() { return &blendMode; }
  virtual bool RasterizeTriangle(void* options) { return false; }
  virtual bool ShouldShadePolygon(void* options) { return true; }

  // The mode Alt turns `mode` into (the mode itself when it has no opposite).
  static int32_t OppositeBlendMode(int32_t mode);
  // The touch-up brush's flag that its smudge hint was shown.
  static bool smudgeHintShown;

  // ---- Fields, in declaration order ----
  bool geometricStroke = false;
  bool erase = false;
  float affectedRect[4] = {2.0f, 2.0f, -2.0f, -2.0f};  // min x, min y, max x, max y
  bool strokeStarted = false;
  int32_t blendMode = 0;
  int32_t firstBlendMode = 0;
  int32_t lastBlendMode = 0;
  QTV_MaterialMapSource* paintedMapSource = nullptr;
  QTV_MaterialMapSource* paintedLayerData = nullptr;
};

// Puts the polygons of the mesh under the stroke's affected screen rectangle
// into the stroke's affected list (begun for the mesh by the caller) and marks
// the map bindings the stroke touches (QTV_MaterialMapBinding::inStrokeArea;
// every binding of the mesh is cleared first). Hidden and locked polygons,
// polygons outside the view (unless symmetry is on) and polygons whose
// material has no paintable map are left out; when part of the scene's
// visible vertices is selected, a mesh without selected vertices gets none.
void FlagPolygonsThatAreInAffectedUVRangeViaOctree(QTV_PaintBrush_Base* brush, QTV_Mesh* mesh,
                                                  QTV_Viewport* viewport);

// Records the stroke's painted rectangles of one map in the stroke's paint
// undo data: the marked cells of the affected-cell grid become blocks one
// pixel larger than their cells, cut at the map's edges, holding the old
// pixels cut out of the map manager's buffered pre-stroke copies of the image
// and the mask; those copies then take the painted pixels of the same blocks,
// so that they stay current (true). The grid is consumed. Without data
// nothing happens; when the pre-stroke copies are not ready a warning says
// the stroke cannot be undone and nothing is recorded. Copies of another size
// or depth than the map are taken over whole as below. False: the copies are
// not current, and the caller invalidates them.
bool SetupUndoForTotalAffectedArea(QTV_PaintBrush_Base* brush, QTV_Undo_Node_Paint* data,
                                   QTV_MaterialMapSource* source);
// With the pre-stroke copies given: the map's paint map takes them over
// (no pixels copied; they are left empty) and gets the blocks without pixels.
void SetupUndoForTotalAffectedArea(QTV_Undo_Node_Paint* data, QTV_MaterialMapSource* source,
                                   QTV_ImageMap* imageCopy, QTV_ImageMap* maskCopy);
