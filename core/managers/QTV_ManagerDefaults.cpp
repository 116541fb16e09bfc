// The core defaults of the registry's slots: each manager's interface (or,
// for the culling manager, the manager itself). A library that implements a
// manager registers its own factory for the slot.
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_MaterialManagerInterface.h"
#include "managers/QTV_MorphManagerInterface.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "managers/QTV_PresetManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_TouchupRenderManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SubDManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "managers/QTV_CullingManager.h"

namespace {

// The managers built above core start as their interfaces: every operation
// does nothing or answers the neutral value, and the typed field stays null.
template <class I>
QTV_Manager* CreateInterface(QTV_Managers&) {
  // These slots have typed fields of a concrete class, such as QTV_ToolManager*, which cannot take
  // a pointer to the interface, so the registry argument goes unused. The object still enters the
  // registry's list through the returned pointer: Find(eTool) yields it while toolManager is null.
  // Code that reads such a field directly has to allow for null.
  return new I;
}

using M = QTV_Managers;
// Entries are matched to slots by position alone and must follow the order of QTV_Managers::Slot:
// index 5 is eTool, index 23 is eIO. All factories share one type, so a swapped pair still
// compiles; Find would then return the wrong manager for both slots, and the cast in Get would
// fail and give the neutral default. An entry left out shifts the later ones and leaves a null at
// the end, which the registry's constructor reports as an error.
const M::Factory kDefaults[M::eSlotCount] = {
    &M::Create<QTV_FadeByAngleManager, &M::fadeByAngleManager>,
    &M::Create<QTV_CullingManager, &M::cullingManager>,
    &M::Create<QTV_SymmetryManagerInterface, &M::symmetryManager>,
    &M::Create<QTV_ViewportManagerInterface, &M::viewportManager>,
    &M::Create<QTV_ViewportHoverManagerInterface, &M::viewportHoverManager>,
    &CreateInterface<QTV_ToolManagerInterface>,
    &M::Create<QTV_RenderManagerInterface, &M::renderManager>,
    &M::Create<QTV_HotkeyManagerInterface, &M::hotkeyManager>,
    &CreateInterface<QTV_TouchupRenderManagerInterface>,
    &M::Create<QTV_VertexWeightManagerInterface, &M::vertexWeightManager>,
    &M::Create<QTV_BrushTileManagerInterface, &M::brushTileManager>,
    &M::Create<QTV_BrushShapeManagerInterface, &M::brushShapeManager>,
    &CreateInterface<QTV_ObjectManagerInterface>,
    &M::Create<QTV_LayerManagerInterface, &M::layerManager>,
    &M::Create<QTV_MapManagerInterface, &M::mapManager>,
    &M::Create<QTV_SubDManagerInterface, &M::subDManager>,
    &CreateInterface<QTV_PresetManagerInterface>,
    &M::Create<QTV_MaterialManagerInterface, &M::materialManager>,
    &M::Create<QTV_UndoManagerInterface, &M::undoManager>,
    &M::Create<QTV_NavigationManagerInterface, &M::navigationManager>,
    &M::Create<QTV_UtilityManagerInterface, &M::utilityManager>,
    &CreateInterface<QTV_MorphManagerInterface>,
    &M::Create<QTV_SelectionManagerInterface, &M::selectionManager>,
    &M::Create<QTV_IOManagerInterface, &M::ioManager>,
};
}  // namespace

QTV_Managers::Factory QTV_DefaultManagerFactory(QTV_Managers::Slot slot) {
  return slot >= 0 && slot < QTV_Managers::eSlotCount ? kDefaults[slot] : nullptr;
}
