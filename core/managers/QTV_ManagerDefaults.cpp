// The core defaults of the registry's slots. Managers whose subsystems live in
// higher libraries start here as plain classes; when a library takes its
// manager over, it registers its own factory and the row below goes away.
#include "managers/QTV_BrushShapeManager.h"
#include "managers/QTV_BrushTileManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_HotkeyManager.h"
#include "managers/QTV_IOManager.h"
#include "managers/QTV_LayerManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManager.h"
#include "managers/QTV_MaterialManager.h"
#include "managers/QTV_NavigationManager.h"
#include "managers/QTV_RenderManager.h"
#include "managers/QTV_SelectionManager.h"
#include "managers/QTV_SubDManager.h"
#include "managers/QTV_SymmetryManager.h"
#include "managers/QTV_UndoManager.h"
#include "managers/QTV_UtilityManager.h"
#include "managers/QTV_VertexWeightManager.h"
#include "managers/QTV_ViewportHoverManager.h"
#include "managers/QTV_ViewportManager.h"
#include "managers/QTV_CullingManager.h"

namespace {

// Stands in the object slot until the model library registers the object
// manager (QTV_RegisterObjectManager). The typed field stays null.
class ObjectPlaceholder : public QTV_Manager {};
QTV_Manager* CreateObjectPlaceholder(QTV_Managers&) { return new ObjectPlaceholder; }

// Stands in the morph slot until the model library registers the morph
// manager (QTV_RegisterMorphManager). The typed field stays null.
class MorphPlaceholder : public QTV_Manager {};
QTV_Manager* CreateMorphPlaceholder(QTV_Managers&) { return new MorphPlaceholder; }

// Stands in the preset slot until the tools library registers the preset
// manager (QTV_RegisterToolsLibrary): a manager without work. The typed field stays null.
class PresetPlaceholder : public QTV_Manager {};
QTV_Manager* CreatePresetPlaceholder(QTV_Managers&) { return new PresetPlaceholder; }

// Stand in the tool and touch-up render slots until the tools library registers
// its managers (QTV_RegisterToolsLibrary). The touch-up render manager is view
// dependent. The typed fields stay null.
class ToolPlaceholder : public QTV_Manager {};
QTV_Manager* CreateToolPlaceholder(QTV_Managers&) { return new ToolPlaceholder; }
class TouchupRenderPlaceholder : public QTV_Manager {
 public:
  bool IsViewDependent() override { return true; }
};
QTV_Manager* CreateTouchupRenderPlaceholder(QTV_Managers&) { return new TouchupRenderPlaceholder; }

using M = QTV_Managers;
const M::Factory kDefaults[M::eSlotCount] = {
    &M::Create<QTV_FadeByAngleManager, &M::fadeByAngleManager>,
    &M::Create<QTV_CullingManager, &M::cullingManager>,
    &M::Create<QTV_SymmetryManager, &M::symmetryManager>,
    &M::Create<QTV_ViewportManager, &M::viewportManager>,
    &M::Create<QTV_ViewportHoverManager, &M::viewportHoverManager>,
    &CreateToolPlaceholder,
    &M::Create<QTV_RenderManager, &M::renderManager>,
    &M::Create<QTV_HotkeyManager, &M::hotkeyManager>,
    &CreateTouchupRenderPlaceholder,
    &M::Create<QTV_VertexWeightManager, &M::vertexWeightManager>,
    &M::Create<QTV_BrushTileManager, &M::brushTileManager>,
    &M::Create<QTV_BrushShapeManager, &M::brushShapeManager>,
    &CreateObjectPlaceholder,
    &M::Create<QTV_LayerManager, &M::layerManager>,
    &M::Create<QTV_MapManager, &M::mapManager>,
    &M::Create<QTV_SubDManager, &M::subDManager>,
    &CreatePresetPlaceholder,
    &M::Create<QTV_MaterialManager, &M::materialManager>,
    &M::Create<QTV_UndoManager, &M::undoManager>,
    &M::Create<QTV_NavigationManager, &M::navigationManager>,
    &M::Create<QTV_UtilityManager, &M::utilityManager>,
    &CreateMorphPlaceholder,
    &M::Create<QTV_SelectionManager, &M::selectionManager>,
    &M::Create<QTV_IOManager, &M::ioManager>,
};
}  // namespace

QTV_Managers::Factory QTV_DefaultManagerFactory(QTV_Managers::Slot slot) {
  return slot >= 0 && slot < QTV_Managers::eSlotCount ? kDefaults[slot] : nullptr;
}
