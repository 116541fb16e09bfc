// The engine's registry of its 24 managers: creates them in a fixed order,
// gives typed access to each and broadcasts initialisation, idle, stop and
// reset calls to all of them in that order.
//
// The registry is the one way in which a lower library reaches a subsystem
// above it. Each manager's interface (the operations other subsystems call,
// virtual, with a neutral default) is declared in core/managers; the library
// that owns the manager derives its implementation from that interface and
// registers a factory for its slot (SetFactory) before the engine builds the
// registry. A slot without a registered factory gets the interface itself,
// whose operations do nothing or answer the neutral value.
//
// Callers reach a manager through Get<Interface>(slot) (each interface has a
// static Get() for it): the running engine's manager, else the one put in
// place with SetStandalone (code and tests that run without an engine), else
// the slot's neutral default.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "managers/QTV_Manager.h"

class QTV_BaseClassA;
class QTV_FadeByAngleManager;
class QTV_CullingManager;
class QTV_SymmetryManagerInterface;
class QTV_ViewportManagerInterface;
class QTV_ViewportHoverManagerInterface;
class QTV_ToolManager;
class QTV_RenderManagerInterface;
class QTV_HotkeyManagerInterface;
class QTV_TouchupRenderManager;
class QTV_VertexWeightManagerInterface;
class QTV_BrushTileManagerInterface;
class QTV_BrushShapeManagerInterface;
class QTV_ObjectManager;
class QTV_LayerManagerInterface;
class QTV_MapManagerInterface;
class QTV_SubDManagerInterface;
class QTV_PresetManager;
class QTV_MaterialManagerInterface;
class QTV_UndoManagerInterface;
class QTV_NavigationManagerInterface;
class QTV_UtilityManagerInterface;
class QTV_MorphManager;
class QTV_SelectionManagerInterface;
class QTV_IOManagerInterface;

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

  // The manager that serves `slot` as interface I (see above). Never fails:
  // a slot whose manager is not an I answers with I's neutral default.
  template <class I>
  static I& Get(Slot slot) {
    return Serve<I>(Find(slot));
  }
  // The same for a registry the caller holds (the engine's own, also while no
  // engine is current); a null registry answers as without an engine.
  template <class I>
  static I& Get(QTV_Managers* registry, Slot slot) {
    return Serve<I>(Find(registry, slot));
  }
  // The running engine's manager of the slot, else the standalone one; null when neither.
  static QTV_Manager* Find(Slot slot);
  // The registry's manager of the slot; without a registry the standalone one.
  static QTV_Manager* Find(QTV_Managers* registry, Slot slot);
  // Puts a manager in a slot for code that runs without an engine; null
  // clears the slot. The caller keeps ownership. A running engine's
  // registry takes precedence.
  static void SetStandalone(Slot slot, QTV_Manager* manager);
  static QTV_Manager* GetStandalone(Slot slot);
  // The registry of the running engine; null while there is none.
  static QTV_Managers* GetCurrent();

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
  QTV_SymmetryManagerInterface* symmetryManager = nullptr;
  QTV_ViewportManagerInterface* viewportManager = nullptr;
  QTV_ViewportHoverManagerInterface* viewportHoverManager = nullptr;
  QTV_ToolManager* toolManager = nullptr;
  QTV_RenderManagerInterface* renderManager = nullptr;
  QTV_HotkeyManagerInterface* hotkeyManager = nullptr;
  QTV_TouchupRenderManager* touchupRenderManager = nullptr;
  QTV_VertexWeightManagerInterface* vertexWeightManager = nullptr;
  QTV_BrushTileManagerInterface* brushTileManager = nullptr;
  QTV_BrushShapeManagerInterface* brushShapeManager = nullptr;
  QTV_ObjectManager* objectManager = nullptr;
  QTV_LayerManagerInterface* layerManager = nullptr;
  QTV_MapManagerInterface* mapManager = nullptr;
  QTV_SubDManagerInterface* subDManager = nullptr;
  QTV_PresetManager* presetManager = nullptr;
  QTV_MaterialManagerInterface* materialManager = nullptr;
  QTV_UndoManagerInterface* undoManager = nullptr;
  QTV_NavigationManagerInterface* navigationManager = nullptr;
  QTV_UtilityManagerInterface* utilityManager = nullptr;
  QTV_MorphManager* morphManager = nullptr;
  QTV_SelectionManagerInterface* selectionManager = nullptr;
  QTV_IOManagerInterface* ioManager = nullptr;

 private:
  template <class I>
  static I& Serve(QTV_Manager* manager) {
    if (I* served = dynamic_cast<I*>(manager)) return *served;
    static I* const neutral = new I;  // made once, lives until the process ends
    return *neutral;
  }

  QTV_List<QTV_Manager*> managers_;
};
