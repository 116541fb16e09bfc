// What the engine asks of the libraries above core. Each library fills the
// slots of the services it owns when it starts; an empty slot skips its step,
// so the engine builds and runs in tests without those libraries, a display
// or a GL context. Slots are plain function pointers, set on the interface
// thread before the engine is created.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"

class QTV_BaseClass;
class QTV_BaseClassA;
class QTV_Mesh;
class QTV_Object;
class QTV_TopTreeGroup;

struct QTV_EngineHooks {
  // ---- Set-up ----
  // A new material named by the engine "__QTV_EMPTY__": the material clipboard (owned by the engine).
  QTV_BaseClass* (*createMaterialClipboard)() = nullptr;
  // The start values of the shared brush settings of the sculpting and paint
  // brush families: Size 0.1, Strength 1.0, Hardness 0, Angle 0.
  void (*initializeTools)() = nullptr;
  // The brush shape manager loads its brush shape picture.
  void (*loadBrushShapeImage)() = nullptr;
  // A new mesh for an object, registered with the symmetry manager.
  QTV_Mesh* (*createMesh)(QTV_Object* object) = nullptr;

  // ---- Scene reset, in the order the reset calls them ----
  void (*clearUndoAndRedo)() = nullptr;            // the undo list, then the redo list
  void (*deleteAllObjects)() = nullptr;            // the object manager's objects
  void (*emptyGroupTrees)() = nullptr;             // material and utility group trees, recursively
  void (*clearPresetsAndMaps)() = nullptr;         // preset groups, "Image Map Layers", all map sources
  void (*clearMorphsAndSelections)() = nullptr;    // morph manager, then selection manager
  void (*recreateDefaultDisplayGroups)() = nullptr;
  // Scene defaults: fade-by-angle off, falloff 0.8, cutoff 0.05.
  void (*resetFadeByAngle)() = nullptr;
  // Scene defaults: every viewport shows the "Color" channel in display mode 3.
  void (*resetViewportDisplay)() = nullptr;
  // Scene defaults: every viewport's first restore mark, AutoView and ViewLocked
  // cleared and its current preset index -1.
  void (*resetViewportMarks)() = nullptr;
  // Appends the eleven top tree groups in panel order to the emptied list.
  void (*collectTopTreeGroups)(QTV_List<QTV_TopTreeGroup*>& groups) = nullptr;
  // The first group of the list whose tree holds the item (members included); null when none.
  QTV_TopTreeGroup* (*findTopTreeGroup)(const QTV_List<QTV_TopTreeGroup*>& groups, QTV_BaseClassA* item) = nullptr;

  // ---- Idle pass ----
  void (*clearBinaryDataFlag)() = nullptr;  // the input/output manager's flag of a project save
  // When the tool manager still reports a selection stroke: clears it and tells
  // the object manager that every surface changed.
  void (*endSelectionStroke)() = nullptr;
  // The viewport manager's view-change-pending flag.
  bool (*isViewChangePending)() = nullptr;
  void (*clearViewChangePending)() = nullptr;
  // When the current tool is not a paint brush and a stroke is still marked in
  // progress: clears the mark (which releases the undo worker).
  void (*endStaleStroke)() = nullptr;
  // Pages out the pixels of every map source whose touched mark is clear.
  void (*pageOutUntouchedMaps)() = nullptr;

  // ---- Exit and destruction ----
  void (*releaseOverlayWorker)() = nullptr;     // the brush-overlay worker and its buffers
  void (*stopUndoWorker)() = nullptr;
  void (*releaseSharedBuffers)() = nullptr;     // the paint-setup wizard's buffers and the affected points
  void (*compactPolygonCornerPools)() = nullptr;
  void (*releaseGLSpareBuffers)() = nullptr;
};

// The process-wide slots.
QTV_EngineHooks& QTV_GetEngineHooks();
