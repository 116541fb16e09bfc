// The core defaults of the registry's slots. Managers whose subsystems live in
// higher libraries start here as plain classes; when a library takes its
// manager over, it registers its own factory and the row below goes away.
#include "QTV_BrushShapeManager.h"
#include "QTV_BrushTileManager.h"
#include "QTV_FadeByAngleManager.h"
#include "QTV_HotkeyManager.h"
#include "QTV_IOManager.h"
#include "QTV_LayerManager.h"
#include "QTV_Managers.h"
#include "QTV_MapManager.h"
#include "QTV_MaterialManager.h"
#include "QTV_NavigationManager.h"
#include "QTV_RenderManager.h"
#include "QTV_SelectionManager.h"
#include "QTV_SubDManager.h"
#include "QTV_SymmetryManager.h"
#include "QTV_UndoManager.h"
#include "QTV_UtilityManager.h"
#include "QTV_VertexWeightManager.h"
#include "QTV_ViewportHoverManager.h"
#include "QTV_ViewportManager.h"
#if __has_include("QTV_CullingManager.h")
#include "QTV_CullingManager.h"
#define QTV_HAVE_CULLING_MANAGER 1
#endif

namespace {
#ifndef QTV_HAVE_CULLING_MANAGER
// Stands in the culling slot until the culling manager is part of core: view
// dependent like it, with no work. The typed field stays null.
class CullingPlaceholder : public QTV_Manager {
 public:
  bool IsViewDependent() override { return true; }
};
QTV_Manager* CreateCullingPlaceholder(QTV_Managers&) { return new CullingPlaceholder; }
#endif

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
#ifdef QTV_HAVE_CULLING_MANAGER
    &M::Create<QTV_CullingManager, &M::cullingManager>,
#else
    &CreateCullingPlaceholder,
#endif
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
