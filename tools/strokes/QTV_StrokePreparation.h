// Stroke preparation: what the tool manager brings into a known state before
// a tool changes the scene (QTV_ToolManager::BeforeDeform, BeforeTransform,
// BeforePaint) and after a paint stroke (AfterPaint): mirror partners,
// current morphs, undo steps, the viewports' special views, the brush tile
// mapping, the paint-channel check and the undo worker's pause.
//
// The morph manager is the model library's. The symmetry, undo and brush tile
// managers are reached through the slots below, which their libraries fill;
// an empty slot skips its step. The viewports' special display mode and shown
// channel come from the viewport manager. Interface thread only.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Object;
class QTV_Viewport;

struct QTV_StrokePreparationLinks {
  // QTV_SymmetryManager::IsSymmetryActiveFor / EnsureSymmetryCalculated (waits).
  bool (*isSymmetryActiveFor)(QTV_Mesh* mesh) = nullptr;
  void (*ensureSymmetryCalculated)(QTV_Mesh* mesh) = nullptr;
  // QTV_UndoManager::AddUndoStep for the object, clearing the redo list.
  void (*addUndoStep)(QTV_Object* object, int32_t kind, const char* message) = nullptr;
  // QTV_BrushTileManager::SetupForViewport (the viewport may be null).
  void (*setupBrushTileForViewport)(QTV_Viewport* viewport) = nullptr;
};
QTV_StrokePreparationLinks& QTV_GetStrokePreparationLinks();

// The once-per-run paint-channel warning: whether it was shown, and a reset for tests.
bool QTV_WasPaintChannelWarningShown();
void QTV_ResetPaintChannelWarning();
