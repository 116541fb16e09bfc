// Group, folder, display-group and undo actions: each is one operation of
// the manager that owns the items; the managers ask, confirm, record the undo
// steps and report, the actions add no data of their own.
#include "actions/QTV_ActionsInternal.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "utilities/QTV_UtilityManager.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// The running engine's utility manager; null, with a warning, without one.
QTV_UtilityManager* RequireUtilityManager() {
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  if (!utility) QTV_OS::PrintWarning("%s", "Groups and folders are not available.");
  return utility;
}

QTV_TopTreeGroup* ObjectTree() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetObjectTree() : nullptr;
}

QTV_LayerManagerInterface& Layers() { return QTV_LayerManagerInterface::Get(); }

}  // namespace

// Polygon groups and object folders: without the utility manager the action
// is refused.

#define QTV_UTILITY_ACTION(name, call)                    \
  void EventDispatch::name(wxCommandEvent& event) {       \
    QTV_ACTION(name);                                      \
    QTV_UtilityManager* utility = RequireUtilityManager(); \
    if (!utility) return;                                  \
    call;                                                  \
    UpdateInterface();                                     \
  }
QTV_UTILITY_ACTION(CreateNewGroup, utility->CreateNewGroup(nullptr))
QTV_UTILITY_ACTION(DeleteGroups, utility->DeleteGroups())
// Inside the one highlighted folder of the object tree, else at its top.
QTV_UTILITY_ACTION(CreateNewObjectFolder, utility->CreateNewFolder(ObjectTree()))
#undef QTV_UTILITY_ACTION

// Asks first; the main folder stays.
void EventDispatch::DeleteObjectorFolder(wxCommandEvent& event) {
  QTV_ACTION(DeleteObjectorFolder);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->DeleteHighlighted(true);
  UpdateInterface();
}

// Display groups: the layer manager works on the current and highlighted
// groups and objects. Unavailable while the layer manager is not built.

void EventDispatch::AddObjectsToLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(AddObjectsToLayer);
  Layers().AddObjectsToLayer();
}

void EventDispatch::RemoveObjectsFromLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(RemoveObjectsFromLayer);
  Layers().RemoveObjectsFromLayer();
}

// The new group (named "New Display Group", made unique) takes the selection
// and becomes current.
void EventDispatch::CreateNewDisplayGroup(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(CreateNewDisplayGroup);
  Layers().CreateNewDisplayGroup(nullptr, true, true);
  UpdateInterface();
}

void EventDispatch::CreateDisplayGroupsFromGroups(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(CreateDisplayGroupsFromGroups);
  Layers().CreateDisplayGroupsFromGroups();
}

void EventDispatch::DeleteDisplayGroups(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(DeleteDisplayGroups);
  Layers().DeleteDisplayGroups(true);
  UpdateInterface();
}

void EventDispatch::DisplayGroupColorChanged(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(DisplayGroupColorChanged);
  Layers().OnDisplayGroupColorChanged();
  AllViewportsChanged();
  UpdateInterface();
}

// Undo and redo of the scene: the undo manager replays and reports.

QTV_MANAGER_ACTION(Undo, QTV_UndoManager::GetInstance, Undo, UpdateInterface)
QTV_MANAGER_ACTION(Redo, QTV_UndoManager::GetInstance, Redo, UpdateInterface)

}  // namespace QTV::GUI
