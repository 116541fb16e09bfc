// The engine's registry of its 24 managers: creates them in a fixed order,
// gives typed access to each and broadcasts initialisation, idle, stop and
// reset calls to all of them in that order.
//
// The registry lives in core, but most managers belong to higher libraries.
// It therefore creates each manager through a factory per slot: a library
// that defines a manager registers its factory (SetFactory) before the
// engine builds the registry; a slot without a registered factory gets the
// core default of that slot.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "managers/QTV_Manager.h"

class QTV_BaseClassA;
class QTV_FadeByAngleManager;
class QTV_CullingManager;
class QTV_SymmetryManager;
class QTV_ViewportManager;
class QTV_ViewportHoverManager;
class QTV_ToolManager;
class QTV_RenderManager;
class QTV_HotkeyManager;
class QTV_TouchupRenderManager;
class QTV_VertexWeightManager;
class QTV_BrushTileManager;
class QTV_BrushShapeManager;
class QTV_ObjectManager;
class QTV_LayerManager;
class QTV_MapManager;
class QTV_SubDManager;
class QTV_PresetManager;
class QTV_MaterialManager;
class QTV_UndoManager;
class QTV_NavigationManager;
class QTV_UtilityManager;
class QTV_MorphManager;
class QTV_SelectionManager;
class QTV_IOManager;

class QTV_Managers {
 public:
  // Registry order.
  enum Slot : int32_t {
    eFadeByAngle = 0,
    eCulling,
    eSymmetry,
    eViewport,
    eViewportHover,
    eTool,
    eRender,
    eHotkey,
    eTouchupRender,
    eVertexWeight,
    eBrushTile,
    eBrushShape,
    eObject,
    eLayer,
    eMap,
    eSubD,
    ePreset,
    eMaterial,
    eUndo,
    eNavigation,
    eUtility,
    eMorph,
    eSelection,
    eIO,
    eSlotCount
  };

  // Creates the manager of one slot, stores it in its typed field of `registry`
  // and returns it (null when it could not be created).
  using Factory = QTV_Manager* (*)(QTV_Managers& registry);
  // Replaces the factory of a slot (null restores the core default); registries
  // built afterwards use it.
  static void SetFactory(Slot slot, Factory factory);
  static Factory GetFactory(Slot slot);
  // The factory of a manager class M stored in `field`, for SetFactory:
  //   QTV_Managers::SetFactory(QTV_Managers::eTool,
  //                            &QTV_Managers::Create<QTV_ToolManager, &QTV_Managers::toolManager>);
  template <class M, M* QTV_Managers::*field>
  static QTV_Manager* Create(QTV_Managers& registry) {
    M* manager = new M;  // the managed-object allocation: null when memory ran out
    registry.*field = manager;
    return manager;
  }

  // Clears the highlight marks of the manager trees and material channels
  // except on `item`; installed by the library that knows those trees.
  using HighlightClearer = void (*)(QTV_Managers& registry, QTV_BaseClassA* item);
  static void SetHighlightClearer(HighlightClearer clearer);

  // Creates the 24 managers in registry order; each is stored in its typed
  // field and appended to the list right after its creation.
  QTV_Managers();
  virtual ~QTV_Managers() = default;  // never run: the registry lives until the process ends
  QTV_Managers(const QTV_Managers&) = delete;
  QTV_Managers& operator=(const QTV_Managers&) = delete;

  // A fresh queue of the managers in registry order.
  QTV_RootClassQueue<QTV_Manager*> GetManagerQueue() const;
  void InitializeAll();
  void OnIdleAll();
  void StopAllBackgroundWork();
  // StopBackgroundWork on the managers whose IsViewDependent answers true.
  void StopViewDependentWork();
  virtual void ResetAllToDefaults();
  // Null clears every highlight.
  void ClearHighlightsExcept(QTV_BaseClassA* item);

  // The managers, in registry order.
  const QTV_List<QTV_Manager*>& GetManagers() const { return managers_; }

  // ---- Typed access, in registry order ----
  QTV_FadeByAngleManager* fadeByAngleManager = nullptr;
  QTV_CullingManager* cullingManager = nullptr;
  QTV_SymmetryManager* symmetryManager = nullptr;
  QTV_ViewportManager* viewportManager = nullptr;
  QTV_ViewportHoverManager* viewportHoverManager = nullptr;
  QTV_ToolManager* toolManager = nullptr;
  QTV_RenderManager* renderManager = nullptr;
  QTV_HotkeyManager* hotkeyManager = nullptr;
  QTV_TouchupRenderManager* touchupRenderManager = nullptr;
  QTV_VertexWeightManager* vertexWeightManager = nullptr;
  QTV_BrushTileManager* brushTileManager = nullptr;
  QTV_BrushShapeManager* brushShapeManager = nullptr;
  QTV_ObjectManager* objectManager = nullptr;
  QTV_LayerManager* layerManager = nullptr;
  QTV_MapManager* mapManager = nullptr;
  QTV_SubDManager* subDManager = nullptr;
  QTV_PresetManager* presetManager = nullptr;
  QTV_MaterialManager* materialManager = nullptr;
  QTV_UndoManager* undoManager = nullptr;
  QTV_NavigationManager* navigationManager = nullptr;
  QTV_UtilityManager* utilityManager = nullptr;
  QTV_MorphManager* morphManager = nullptr;
  QTV_SelectionManager* selectionManager = nullptr;
  QTV_IOManager* ioManager = nullptr;

 private:
  QTV_List<QTV_Manager*> managers_;
};
