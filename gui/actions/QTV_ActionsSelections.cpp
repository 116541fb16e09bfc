// Selection edits, the two selection modes, selection presets and their
// folders, and what the selected polygons are given: a group, a material, a
// display group, or hiding and locking. The managers print, ask, record the
// undo steps and report; the actions add only the interface refresh.
#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_MaterialManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionManager.h"
#include "utilities/QTV_UtilityManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

QTV_LayerManagerInterface* Layers() { return &QTV_LayerManagerInterface::Get(); }

// The running engine's utility manager; null, with a warning, without one.
QTV_UtilityManager* RequireUtilityManager() {
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  if (!utility) QTV_OS::PrintWarning("%s", "Groups and folders are not available.");
  return utility;
}

}  // namespace

// ---- Edits of the current selection ----

QTV_MANAGER_ACTION(SelectAll, QTV_GetSelectionManager, SelectAll, UpdateInterface)
QTV_MANAGER_ACTION(SelectNone, QTV_GetSelectionManager, ClearSelection, UpdateInterface)
QTV_MANAGER_ACTION(GrowSelection, QTV_GetSelectionManager, GrowSelection, UpdateInterface)
QTV_MANAGER_ACTION(ShrinkSelection, QTV_GetSelectionManager, ShrinkSelection, UpdateInterface)
QTV_MANAGER_ACTION(SoftenSelection, QTV_GetSelectionManager, SoftenSelection, UpdateInterface)
QTV_MANAGER_ACTION(HardenSelection, QTV_GetSelectionManager, HardenSelection, UpdateInterface)
QTV_MANAGER_ACTION(NormalizeSelection, QTV_GetSelectionManager, NormalizeSelection, UpdateInterface)
QTV_MANAGER_ACTION(InvertSelection, QTV_GetSelectionManager, InvertSelection, UpdateInterface)
QTV_MANAGER_ACTION(InvertPolygonSelection, QTV_GetSelectionManager, InvertSelectionViaPolygons, UpdateInterface)
// The modes record their step only when some object has a selection.
QTV_MANAGER_ACTION(SetSelectionModeToVertex, QTV_GetSelectionManager, SetSelectionModeToVertex, UpdatePanels)
QTV_MANAGER_ACTION(SetSelectionModeToPolygon, QTV_GetSelectionManager, SetSelectionModeToPolygon, UpdatePanels)

// ---- Selection presets ----

void EventDispatch::CreateSelectionPreset(wxCommandEvent& event) {
  QTV_ACTION(CreateSelectionPreset);
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) selections->CreateSelectionPreset(nullptr);
  UpdateInterface();
}

QTV_MANAGER_ACTION(ApplySelectionPresets, QTV_GetSelectionManager, ApplySelectionPresets, UpdateInterface)
QTV_MANAGER_ACTION(ReplaceSelectionPreset, QTV_GetSelectionManager, ReplaceSelectionPreset, UpdateInterface)
QTV_MANAGER_ACTION(DeleteSelectionPreset, QTV_GetSelectionManager, DeleteSelectionPreset, UpdateInterface)

void EventDispatch::CreateNewSelectionFolder(wxCommandEvent& event) {
  QTV_ACTION(CreateNewSelectionFolder);
  QTV_UtilityManager* utility = RequireUtilityManager();
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  if (!utility || !selections) return;
  utility->CreateNewFolder(selections->GetPresetTree());
  UpdateInterface();
}

// ---- The selected polygons ----

void EventDispatch::AssignGroupToSelection(wxCommandEvent& event) {
  QTV_ACTION(AssignGroupToSelection);
  QTV_UtilityManager* utility = RequireUtilityManager();
  if (!utility) return;
  utility->AssignGroupToSelection();
  UpdateInterface();
}

QTV_MANAGER_ACTION(AssignMaterialToSelection, QTV_GetMaterialManager, AssignMaterialToSelection, NoRefresh)

// Display groups, hiding and locking: the layer manager's (greyed without it).

#define QTV_LAYER_ACTION(name, refresh)            \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_AVAILABLE_ACTION(name);                     \
    Layers()->name();                               \
    refresh();                                      \
  }
QTV_LAYER_ACTION(AddSelectionToCurrentDisplayGroup, UpdateInterface)
QTV_LAYER_ACTION(RemoveSelectionFromCurrentDisplayGroup, NoRefresh)
QTV_LAYER_ACTION(HideSelection, NoRefresh)
QTV_LAYER_ACTION(ShowAll, NoRefresh)
QTV_LAYER_ACTION(LockSelection, NoRefresh)
QTV_LAYER_ACTION(UnlockAll, NoRefresh)
#undef QTV_LAYER_ACTION

}  // namespace QTV::GUI
