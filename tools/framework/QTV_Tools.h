// The tool base class: the interface every interactive tool implements
// (navigation and transform tools, selection brushes, chisels, deformers, hair
// tools, paint brushes, utility tools).
//
// The base keeps the mouse bookkeeping every tool shares (press point, current
// point, pen pressure, modifier keys at the press, fine control, direction
// locks), the drag-to-value routines, the cursor choice, the answers the
// culling manager and the panels ask of a tool, the tool's interface rows
// (QTV_Parameter), the shared brush settings of its family with brush
// adjustment, and the standard overlay drawing.
//
// Positions are normalized viewport coordinates: -1..1 across the viewport,
// y upward. Event operations answer false when the event is used up (brush
// adjustment, a refused press); an overriding tool then stops.
//
// Everything runs on the interface thread; the tool state and the statics are
// unguarded. The tool reaches the tool manager, the viewports, the brush
// overlay and the culler through their managers' interfaces (core/managers).
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"
#include "events/QTV_Events.h"
#include "base/QTV_Lists.h"
#include "framework/QTV_Parameter.h"
#include "base/QTV_String.h"

class QTV_GL_Texture;
class QTV_Mesh;
class QTV_ToolList;
class QTV_Viewport;

// The storage of one family's shared brush settings. A family's tools read,
// address and write these values; two families may share one value (the
// chisel family's Size is the brush family's Size).
struct QTV_BrushSettingsFamily {
  float* size;
  float* hardness;
  float* angle;
  float* strength;
  float* spacing;
  float* density;
};
// The tool family (QTV_Tool and every tool that does not redirect): Size 0.1,
// Strength 1, Hardness 0, Angle 0, Spacing 0.05, Density 1.
const QTV_BrushSettingsFamily& QTV_ToolFamilySettings();
// The brush family (QTV_Brush and the tools built on it, paint brushes aside):
// Size 0.1, Strength 1, Hardness 0, Angle 0, Spacing 0.1, Density 1.
const QTV_BrushSettingsFamily& QTV_BrushFamilySettings();
// The chisel family (QTV_Chisel, QTV_Deformer and the tools built on them):
// the brush family's Size, and of its own Strength 1, Hardness 0, Angle 0,
// Spacing 0.05, Density 1.
const QTV_BrushSettingsFamily& QTV_ChiselFamilySettings();
// The engine's start-up values of a family: Size 0.1, Strength 1, Hardness 0, Angle 0.
void QTV_ResetBrushSettingsFamily(const QTV_BrushSettingsFamily& family);

// Falloff of the shared brushes for 0 <= distance <= radius:
// powf(max(0, cos(distance / radius * pi / 2)), 2 * (1 - hardness)).
float QTV_BrushFalloff(float distance, float radius, float hardness);

// Accelerated mapping of a drag distance in pixels to degrees; the curve is
// finer while Alt is held (the remembered state of the current input event).
float QTV_MapPixelsToDegrees(float pixels);

// Two-coloured line drawing for tools that draw their own lines: between
// Begin and End (which must pair), draw the segment list twice, with pass 0
// (black, width 3) and pass 1 (white, width 1), ending each list with glEnd.
// End restores the line width, colour, stipple and blending Begin found.
void QTV_GL_BeginOverlay2D();
void QTV_GL_SetOverlayLineStyle(int pass);
void QTV_GL_LineVertices(const float a[2], const float b[2]);
void QTV_GL_EndOverlay2D();

// The pixel projection of the brush cursor (column by column, for
// glLoadMatrixf): an orthographic projection of 0..width x 0..height with near
// -10000 and far 10000, followed by a translation by (cx, cy, 0).
void QTV_BrushCursorProjection(int32_t width, int32_t height, int32_t cx, int32_t cy, float out[16]);

class QTV_Tool : public virtual QTV_BaseClass {
 public:
  // Option bits of the flags word that the system reads.
  enum Flags : uint32_t {
    kFadeByAngle = 0x2,             // fade rows, presets carry the fade settings
    kScreenMirroring = 0x4,         // the canvas repeats presses and drags mirrored
    kExtraSoft = 0x8,               // Extra Soft available
    kSymmetry = 0x10,               // supports symmetry
    kMouseInput = 0x200,            // receives viewport mouse input
    kHiddenSurfaceRemoval = 0x400,  // culling rows, presets carry the culling settings
    kDragsAnyViewport = 0x800,      // drags arrive whatever viewport is under the pointer
    kNeedsCurrentObject = 0x1000,   // presses only with a current object
    kMirrorsOwnShapes = 0x20000,    // the canvas never repeats calls mirrored
    kAxisLocks = 0x100000,          // Lock X, Y, Z rows; displacements zeroed on locked axes
    kHoldCameras = 0x800000,        // cameras held still from press to release
  };
  static constexpr uint32_t kDefaultFlags = 0xFF887229u;

  // Named "New Tool"; every derived constructor renames it.
  QTV_Tool();
  // Deletes every row.
  ~QTV_Tool() override;

  // ---- Virtual operations, in slot order ----
  virtual bool UpdateBrushAdjustment();
  virtual bool UsesBrushShape() { return false; }
  virtual bool AllowsSnapToClosestVertex() { return false; }
  // Holds the pointer on the press point's line for the switched-off
  // directions; always stores the result as the current point.
  virtual void ConstrainMouseToDirections(float& x, float& y);
  virtual bool* HorizontalFlag() { return &horizontalOn; }
  virtual bool* VerticalFlag() { return &verticalOn; }
  virtual bool* DepthFlag() { return &depthOn; }
  virtual bool IsHorizontalOn() { return horizontalOn; }
  virtual bool IsVerticalOn() { return verticalOn; }
  virtual bool IsDepthOn() { return depthOn; }
  virtual void SetHorizontalOn(bool on) { horizontalOn = on; }
  virtual void SetVerticalOn(bool on) { verticalOn = on; }
  virtual void SetDepthOn(bool on) { depthOn = on; }
  virtual bool IsOrientedStroke() { return false; }
  virtual bool UsesSelectionMask() { return false; }
  virtual bool UsesPostSoftness() { return false; }
  virtual bool DepthExcludesPlanarDirections() { return true; }
  virtual bool SupportsDepthDirection() { return true; }
  virtual bool DepthFollowsHorizontalDrag() { return true; }
  virtual bool UsesDirectionLocks() { return false; }
  virtual bool HasDirectionParameter() { return false; }
  virtual bool ConstrainsPointerToDirections() { return true; }
  virtual bool AllowsNoCulling() { return false; }
  virtual bool AllowsBackfaceCulling() { return false; }
  virtual bool AllowsPerPixelCulling() { return false; }
  virtual bool AllowsSmartCulling() { return false; }
  virtual bool AllowsPerVertexCulling() { return false; }
  virtual const char* DepthLabel();  // interface text 99
  virtual const char* DepthHelp();   // interface text 100
  virtual bool AllowsFineControl() { return false; }
  virtual float ApplyFineControl(float x);
  virtual bool NeedsFinishedCulling() { return false; }
  // 0 None, 1 Backface, 2 Smart, 3 Per Vertex, 4 Per Polygon, 5 Per Pixel.
  virtual int32_t GetHiddenSurfaceRemovalMethod() { return 0; }
  // Keeps at least one direction on; posts event 3005 for any direction flag.
  virtual void OnDirectionChanged(void* address);
  // After a row's value changed (the panel actions); the base passes the
  // row's value address to OnDirectionChanged.
  virtual void OnParameterChanged(QTV_Parameter* row);
  virtual void AddToolParameters() {}
  virtual void AddDirectionParameter();
  virtual void AddLockAndSnapParameters();
  virtual void BuildInterface();
  virtual bool IgnoresViewLock() { return false; }
  virtual void OnViewportChanged(QTV_Viewport* oldViewport, QTV_Viewport* newViewport) {}
  virtual bool IsParameterDisabled(QTV_Parameter* row);
  virtual float GetOverlayScale() { return 1.42f; }
  // Brush-row queries: some top-level row is bound to the shared setting's address.
  virtual bool HasSizeParameter();
  virtual bool HasHardnessParameter();
  virtual bool HasAngleParameter();
  virtual bool HasDensityParameter();
  virtual bool HasStrengthParameter();
  virtual QTV_Parameter* StrengthParameter();
  virtual QTV_Parameter* SizeParameter();
  virtual QTV_Parameter* HardnessParameter();
  virtual QTV_Parameter* AngleParameter();
  virtual QTV_Parameter* SpacingParameter();
  virtual QTV_Parameter* DensityParameter();
  // The first top-level row bound to the address.
  virtual QTV_Parameter* FindParameterByValue(const void* address);
  // The first top-level row whose label equals the text exactly.
  virtual QTV_Parameter* FindParameterByName(const char* text);
  // The first top-level row whose label equals the text ignoring case, else
  // the first whose "INTERNAL_PARAMETER_NAME" does.
  virtual QTV_Parameter* GetParameter(const char* text);
  // Removes and deletes the first top-level row carrying the callback.
  virtual void RemoveParameterByCallback(QTV_EventHandler callback);
  // The base's press (phase 0) samples the modifier keys through RecordPressKeys.
  virtual bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y);
  virtual bool OnMotion(QTV_Viewport* viewport, float x, float y);
  virtual bool OnPassiveMotion(QTV_Viewport* viewport, float x, float y) { return true; }
  virtual void DrawDirectionGuides(QTV_Viewport* viewport, float x, float y);
  virtual void DrawAdjustRings(QTV_Viewport* viewport, float x, float y);
  virtual void DrawHorizontalGuide(QTV_Viewport* viewport, float x, float y);
  virtual void DrawCrosshair(QTV_Viewport* viewport, float x, float y);
  virtual void DrawCrosshairAtPress(QTV_Viewport* viewport);
  virtual void OnDraw(QTV_Viewport* viewport, float x, float y) { movedSinceDraw = false; }
  // The current viewport changed from `old` to `now` (null when none). Nothing here.
  virtual void OnCurrentViewportChanged(QTV_Viewport* old, QTV_Viewport* now) {}
  // matrix: 16 floats row by row, or null.
  virtual void DrawBrushCursor(QTV_Viewport* viewport, float x, float y, const float* matrix);
  // Rotation about the view axis by the horizontal drag dx; matrix (row by row) may be null.
  virtual void ComputeDragRollRotation(QTV_Viewport* viewport, float dx, float& angle, float* matrix);
  virtual bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) { return true; }
  // Shared brush settings of the tool's family (GetSettingsFamily).
  virtual float GetSize();
  virtual float GetHardness();
  virtual float GetAngle();
  virtual float GetStrength();
  virtual float GetSpacing();
  virtual float GetDensity();
  virtual float* SizeValue();
  virtual float* HardnessValue();
  virtual float* AngleValue();
  virtual float* StrengthValue();
  virtual float* DensityValue();
  virtual float* SpacingValue();
  virtual void SetSize(float value);
  virtual void SetHardness(float value);
  virtual void SetAngle(float value);
  virtual void SetStrength(float value);
  virtual void SetSpacing(float value);
  virtual void SetDensity(float value);
  virtual float GetEffectiveStrength();
  virtual float GetEffectiveSize();  // never below 0.01
  virtual float GetEffectiveHardness();
  virtual float GetEffectiveDensity();
  // Formats the text and shows it as the status hint.
  virtual void PrintToolHint(const char* format, QTV_PRINTF_PARAMS);
  virtual bool IsAlternateCursorActive();
  virtual void BeforeMouseDown();
  virtual void AfterMouseUp();
  virtual void OnKeyPressed(int32_t keyCode) {}
  virtual void OnActivate();
  virtual void OnDeactivate();
  virtual void ResetStroke() {}
  virtual void PrepareViewportImages(QTV_Viewport* viewport) {}
  virtual bool IsHoveringCurrentViewport() { return false; }
  virtual QTV_String GetCursorName();
  virtual bool IsActiveViewport(QTV_Viewport* viewport);
  virtual void RefreshEffectImages() {}
  virtual bool ShowsLivePreview() { return true; }
  virtual float GetPostStrength();
  // False for a vertex whose flag word has 1 (hidden) or 4 (locked by its
  // display group) set; true for a null mesh or a vertex the mesh does not have.
  virtual bool IsVertexEnabled(QTV_Mesh* mesh, int32_t vertex);

  // ---- Further virtual answers ----
  // The family whose values the eighteen setting operations reach.
  virtual const QTV_BrushSettingsFamily& GetSettingsFamily();
  // Whether the tool writes itself into the "ToolData" block; false for every tool.
  virtual bool ShouldSaveToolData() { return false; }
  // A navigation tool (QTV_Navigator or derived) answers true; it then gets the Auto-Center row.
  virtual bool IsNavigator() { return false; }
  // A navigation tool's answer whether auto-centering applies (enables the Auto-Center row).
  virtual bool SupportsAutoCenter() { return false; }
  // A paint brush of the paint library (QTV_PaintBrush_Base and derived) answers true.
  virtual bool IsPaintBrush() { return false; }
  // The brush stroke stencil takes the viewport's pixel size (a paint brush
  // stamping an untiled picture); false: the size follows the tool's Size.
  virtual bool UsesViewportSizedOverlay() { return false; }
  // A brush that paints from what the viewport shows (the touch-up brush
  // while its effective type is Blur or Smudge) answers true: it can only
  // paint the material channel the viewport shows.
  virtual bool PaintsFromViewportContents() { return false; }

  // ---- Press record ----
  // Samples Alt, Shift and Ctrl into altAtPress, shiftAtPress and ctrlAtPress.
  // The tool manager calls it for every ordinary press before BeforeMouseDown
  // and OnMouse, so a tool whose OnMouse never reaches the base's still reads
  // the keys of its press.
  void RecordPressKeys();

  // ---- Drag routines ----
  // Vertical drag from (fromX, fromY) to (toX, toY): the first drag offset,
  // times the zoom scale when scaled; negative (downward) drags count only
  // when allowNegative.
  float ComputeDragAmount(QTV_Viewport* viewport, float fromX, float fromY, float toX, float toY, bool scaled,
                          bool allowNegative);
  // The drag as zoom-scaled offsets, the vertical one times the aspect ratio.
  void ComputeDragOffset(QTV_Viewport* viewport, float out[2], float fromX, float fromY, float toX, float toY);
  // Angles (radians) about the vertical (angleX) and horizontal (angleY) axes;
  // matrix = Ry x Rx, row by row, row vectors; may be null.
  void ComputeDragRotation(QTV_Viewport* viewport, float dx, float dy, float& angleX, float& angleY, float* matrix);
  // The same as ComputeDragRollRotation (the name some tools use).
  void ComputeDragTilt(QTV_Viewport* viewport, float dx, float& angle, float* matrix) {
    ComputeDragRollRotation(viewport, dx, angle, matrix);
  }

  // ---- Rows ----
  void ClearParameters();
  QTV_Parameter* AddFloatParameter(const char* label, const char* help, float* value, float minimum, float maximum);
  // A number row shown as a percentage.
  QTV_Parameter* AddSliderParameter(const char* label, const char* help, float* value, float minimum, float maximum);
  QTV_Parameter* AddCheckBoxParameter(const char* label, const char* help, bool* value);
  QTV_Parameter* AddButtonParameter(const char* label, const char* help, QTV_EventHandler callback, int32_t userValue);
  // A child is made for each non-null callback.
  QTV_Parameter* AddButtonGroupParameter(const char* label, const char* help, const char* label1, const char* help1,
                                         QTV_EventHandler callback1, int32_t userValue1, const char* label2,
                                         const char* help2, QTV_EventHandler callback2, int32_t userValue2,
                                         const char* label3, const char* help3, QTV_EventHandler callback3,
                                         int32_t userValue3);
  // The same row under the name some tools use for it.
  QTV_Parameter* AddVectorParameter(const char* label, const char* help, const char* label1, const char* help1,
                                    QTV_EventHandler callback1, int32_t userValue1, const char* label2,
                                    const char* help2, QTV_EventHandler callback2, int32_t userValue2,
                                    const char* label3, const char* help3, QTV_EventHandler callback3,
                                    int32_t userValue3) {
    return AddButtonGroupParameter(label, help, label1, help1, callback1, userValue1, label2, help2, callback2,
                                   userValue2, label3, help3, callback3, userValue3);
  }
  // A child is made for each non-null address.
  QTV_Parameter* AddCheckBoxGroupParameter(const char* label, const char* help, const char* label1,
                                           const char* help1, bool* value1, const char* label2, const char* help2,
                                           bool* value2, const char* label3, const char* help3, bool* value3);
  // atTop: inserted at the row insertion index (after the Direction row).
  QTV_Parameter* AddChoiceParameter(const char* label, const char* help, QTV_EventHandler callback, bool atTop);
  QTV_Parameter* AddSeparator(const char* caption = nullptr, const char* help = nullptr);
  QTV_Parameter* GetParameterByValue(const void* address) { return FindParameterByValue(address); }
  QTV_List<QTV_Parameter*>& GetParameters() { return *rows; }

  // ---- Options ----
  bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }
  void SetFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

  // ---- State kept once for all tools ----
  static bool adjustStart;             // raised by an adjust-mode press, lowered by the next motion
  static float adjustStartValue;       // the adjusted setting at the adjust press, 0..1
  static float largestDragDistance;    // since the last ordinary press, normalized units
  static bool previousSymmetryBit;     // bit 4 of the tool deactivated last

  // ---- Fields, in declaration order ----
  float penPressure = 0.0f;
  bool horizontalOn = true;
  bool verticalOn = true;
  bool depthOn = false;
  float fineFactor = 1.0f;
  bool fineControlActive = false;
  float dragOffsetX = 0.0f;
  float dragOffsetY = 0.0f;
  float dragAmount = 0.0f;
  int32_t rowInsertionIndex = 0;
  QTV_GL_Texture* cursorTexture = nullptr;
  QTV_GL_Texture* alternateCursorTexture = nullptr;
  QTV_GL_Texture* iconTexture = nullptr;
  QTV_ToolList* toolList = nullptr;
  int32_t cursorHotSpotX = 0;
  int32_t cursorHotSpotY = 0;
  bool altAtPress = false;
  bool shiftAtPress = false;
  bool ctrlAtPress = false;
  bool motionSeen = false;
  bool firstMotion = false;
  int32_t motionCount = 0;
  uint32_t flags = kDefaultFlags;
  int32_t button = -1;
  int32_t phase = -1;  // 0 after a press, 1 after a release
  float pressTime = 0.0f;
  bool movedSinceDraw = false;
  QTV_List<QTV_Parameter*>* rows;  // owned, with its rows
  float pressX = 0.0f;
  float pressY = 0.0f;
  float previousX = 0.0f;  // maintained by the canvas
  float previousY = 0.0f;
  float currentX = 0.0f;
  float currentY = 0.0f;

 private:
  QTV_Parameter* AppendRow(QTV_Parameter* row);
  bool IsDirectionAddress(const void* address);
};
