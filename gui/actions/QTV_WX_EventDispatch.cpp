/*
 * Turns action names into handler calls: the constructor fills one table of actions and one of
 * number-field handlers, and a lookup, an availability check and RunEventCommand lead from a name
 * to its handler. The choice within an action travels as the event's id, while a check box or list
 * sends its state as the event's integer. An event without a source object did not come from a
 * control, and the check-box helpers then flip the old value. The handlers towards the end cancel
 * running modes, assign hotkeys and edit symmetry; the symmetry ones store settings before they
 * invalidate meshes and post refresh events.
 */
#include "actions/QTV_WX_EventDispatch.h"

#include <wx/app.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "actions/QTV_ActionsInternal.h"

#include "app/QTV_App.h"
#include "app/QTV_MenuFrame.h"
#include "base/QTV_Trace.h"
#include "base/QTV_Utilities.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_SplashWindow.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Draw.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"
#include "utilities/QTV_UtilityManager.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_BaseWindowCommon.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace Actions {

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Does nothing while there is no application object, so a handler can end with this call without a
// check of its own.
void UpdateInterface() {
  if (App* app = App::Get()) app->UpdateInterface();
}

// The narrower refresh: it goes to UpdateInterfacePanels, where UpdateInterface above goes to the
// application's update of the same name. The symmetry switches use this one.
void UpdatePanels() {
  if (App* app = App::Get()) app->UpdateInterfacePanels();
}

// Null both without a viewport manager and when the manager has no current viewport, so one test
// by the caller covers the two cases.
QTV_Viewport* CurrentViewport() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  return viewports ? viewports->GetCurrentViewport() : nullptr;
}

void AllViewportsChanged() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->OnAllViewportsChanged();
}

// Tells a float spin control's event from a plain command event by its dynamic type. On false
// `value` keeps what the caller put there, so the result must be tested before the value is used.
bool GetEventFloat(const wxCommandEvent& event, float& value) {
  const auto* floatEvent = dynamic_cast<const QTVwxFloatEvent*>(&event);
  if (!floatEvent) return false;
  value = floatEvent->GetValue();
  return true;
}

}  // namespace Actions

using namespace Actions;

namespace {

// Stores a setting in the symmetry container of every highlighted object's
// mesh (`store` answers whether the mesh's partners are stale afterwards),
// then brings every mesh in line with the settings.
template <class Store>
void ChangeMeshSymmetry(Store store) {
  // The manager is fetched once and captured by reference, because the loop marks single meshes
  // and the call after it applies the settings to them together.
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ForEachHighlightedObject([&](int32_t, QTV_Object& object) {
    QTV_Mesh* mesh = object.GetMesh();
    // An object without a mesh is skipped before `store` runs. When `store` answers false the mesh
    // keeps its partners, which spares a new calculation for a setting that did not change.
    if (mesh && store(mesh->GetSymmetryContainer())) symmetry.InvalidateSymmetry(mesh);
  });
  // Runs once after the loop, when every highlighted mesh holds its new setting. It also runs when
  // nothing was highlighted or nothing changed.
  symmetry.OnSymmetrySettingsChanged(false);
}

// A float setting from a float spin control's value; nothing without one.
void SetMeshSymmetryFloat(wxCommandEvent& event, float QTV_MeshSymmetryContainer::*field) {
  // The member pointer picks the field, so offset and precision share this path. The number is
  // stored as it arrives, without a range check here.
  float value = 0.0f;
  // An event that is no QTVwxFloatEvent ends here, before any mesh is touched. Without this test
  // the 0 above would overwrite the setting of every highlighted mesh.
  if (!GetEventFloat(event, value)) return;
  ChangeMeshSymmetry([&](QTV_MeshSymmetryContainer& settings) {
    // Always answers true, so each highlighted mesh is invalidated even if the new number equals
    // the old one.
    settings.*field = value;
    return true;
  });
}

// Redraw every viewport, rebuild the right panel's page, update the interface now.
void PostSymmetryPanelRefresh() {
  // These are posted, not run, so the calling handler finishes its changes first. The page rebuild
  // is posted ahead of the interface update because the update is meant for the rebuilt page.
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventRebuildToolPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// The mean coordinate along the container's axis of the mesh's selected
// vertices (weight above 0.0499) that are their own mirror partners: the
// vertices on the mirror plane, or every vertex while there are no partners.
// False when no vertex qualifies.
bool MeasureSymmetryOffset(QTV_Mesh& mesh, float& offset) {
  const QTV_MeshSymmetryContainer& symmetry = mesh.GetSymmetryContainer();
  const QTV_MeshHotSelectionContainer& hot = mesh.GetHotSelectionContainer();
  // The axis indexes a position below, so a stored value outside 0..2 is pulled to the nearest
  // end: -1 reads x and 7 reads z. The container itself is not corrected.
  const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
  double sum = 0.0;
  int64_t count = 0;
  // The vertex count is read once, before the first pass; the mesh must not change during the
  // loop.
  for (int32_t v = 0, n = mesh.GetVertexCount(); v < n; ++v) {
    // Both tests must pass. A weight of exactly 0.0499 is left out and 0.05 is taken; a vertex
    // whose partner is another vertex lies off the mirror plane and would pull the mean to one
    // side.
    if (hot.GetVertexSelection(v) <= 0.0499f || symmetry.GetPartnerVertex(v) != v) continue;
    // Summed in double so that many small float coordinates do not lose precision before the
    // division.
    sum += mesh.GetBasePositions()[v][axis];
    ++count;
  }
  // Leaves `offset` untouched and avoids a division by zero when no vertex qualified.
  if (count == 0) return false;
  // The plain mean, with no weighting by selection strength: two vertices at 0.01 and 0.03 along
  // the axis give 0.02, whatever their weights above the limit.
  offset = static_cast<float>(sum / static_cast<double>(count));
  return true;
}

}  // namespace

// Fills an existing record in place and returns the same reference, which lets the tables write
// straight into their entries. The handler object is kept as a pointer and must outlive the
// record.
EventCommand& MakeEventCommand(EventCommand& record, std::string name, wxEvtHandler* handlerObject,
                               wxCommandEventFunction handler, int32_t id) {
  // Only the first "::" counts. "EventDispatch::Undo" has it at 13, so the name starts at 15 and
  // becomes "Undo"; "GUI::EventDispatch::Undo" would keep "EventDispatch::Undo". A name without a
  // qualifier is stored whole.
  const size_t qualifier = name.find("::");
  record.name = qualifier == std::string::npos ? std::move(name) : name.substr(qualifier + 2);
  record.handler = handler;
  record.handlerObject = handlerObject;
  record.id = id;
  return record;
}

// The same by value, for a caller that has no record to fill yet.
EventCommand MakeEventCommand(std::string name, wxEvtHandler* handlerObject, wxCommandEventFunction handler,
                              int32_t id) {
  EventCommand record;
  return MakeEventCommand(record, std::move(name), handlerObject, handler, id);
}

// True means that the command had a handler and it was called, not that the action succeeded. An
// empty command returns false and leaves the event as it was.
bool RunEventCommand(const EventCommand& command, wxCommandEvent& event, int32_t id) {
  if (command.IsEmpty()) return false;
  // Replaces whatever id the event carried, since handlers read their variant from it. The
  // caller's event keeps the new id after the call.
  event.SetId(id);
  // The application's hook catches what a handler throws; the toolkit's own
  // cast passes a handler of a derived event type.
  const wxEventFunction function = wxEventFunctionCast(command.handler);
  // Without an application object there is no HandleEvent to go through, so the handler is called
  // directly and an exception reaches the caller.
  if (wxTheApp)
    wxTheApp->HandleEvent(command.handlerObject, function, event);
  else
    (command.handlerObject->*command.handler)(event);
  return true;
}

// Runs a command with no control behind it: the event has no source object, its integer is 0 and
// it is no float event. Check-box handlers therefore toggle, and handlers that need a float do
// nothing.
bool RunEventCommand(const EventCommand& command, int32_t id) {
  wxCommandEvent event(wxEVT_NULL, 0);
  return RunEventCommand(command, event, id);
}

// Returns the new state and stores nothing; `current` matters only when the event has no source
// object. Use the _B form below to change a variable in place.
bool GetValueAfterCheckboxChecked_OnOffLogic(wxCommandEvent& event, bool current) {
  QTV_TRACE("QTV::GUI::GetValueAfterCheckboxChecked_OnOffLogic", 1);
  QTV_Engine::RequestRedrawIfRunning();
  // A control has already changed its own display, so its state is taken as it is. Flipping the
  // old value instead could leave the box and the setting in disagreement.
  if (event.GetEventObject()) return event.GetInt() != 0;
  // No control showed the change, so the interface is asked to catch up. The event is handled
  // later, after the caller has stored the returned value.
  QTV_PostEvent(eEventUpdateInterface);
  return !current;
}

// Changes `value` itself, so the caller must not also assign a result. With a source object, an
// integer of 1 gives true whatever the old value was; without one, true becomes false.
void GetValueAfterCheckboxChecked_OnOffLogic_B(wxCommandEvent& event, bool& value) {
  QTV_TRACE("QTV::GUI::GetValueAfterCheckboxChecked_OnOffLogic_B", 1);
  QTV_Engine::RequestRedrawIfRunning();
  if (event.GetEventObject()) {
    value = event.GetInt() != 0;
    return;
  }
  QTV_PostEvent(eEventUpdateInterface);
  value = !value;
}

namespace {
// The value the first object of a multi-object check-box action decided.
bool multiselectionValue = false;
}  // namespace

// Gives a whole multi-object selection one state. Flipping each object on its own would turn on,
// off into off, on; here the first goes off and the second follows it. `taken` is the position in
// the run and has to start at 0, or the value from an earlier action is used again.
void ConsiderMultiselectedObjectCheckbox_OnOffLogic(wxCommandEvent& event, int32_t taken, bool& target) {
  QTV_TRACE("QTV::GUI::ConsiderMultiselectedObjectCheckbox_OnOffLogic", 1);
  QTV_Engine::RequestRedrawIfRunning();
  // Only the first object reads the event. Its own old state decides the toggle when there is no
  // control, and the interface update is then posted once instead of once per object.
  if (taken == 0) multiselectionValue = GetValueAfterCheckboxChecked_OnOffLogic(event, target);
  target = multiselectionValue;
}

// Prepares the hotkey manager to tie the next hotkey to a command. Returns with nothing armed when
// the command name is empty or the user cancels. `label` is only used for the texts shown; the
// command name and id are what is armed.
void ArmHotkeyAssignmentForCommand(std::string label, std::string commandName, int32_t id, bool updateInterface) {
  QTV_HotkeyManagerInterface& hotkeys = QTV_HotkeyManagerInterface::Get();
  // Comes before every early return, so an assignment armed earlier cannot survive a cancelled or
  // empty request and catch a key meant for something else.
  hotkeys.DisarmAssignment();
  if (commandName.empty()) return;
  // An unlabelled control gets its own pair of texts, 1773 and 1774, in place of 1771 and 1772,
  // which go with a label.
  const bool named = !label.empty();
  const char* prompt = QTV_UITextTable::GetText(named ? 1771 : 1773);
  const char* note = QTV_UITextTable::GetText(named ? 1772 : 1774);
  App* app = App::Get();
  // Without an application object the preference cannot be read, and the question is asked. With
  // the prompt switched off the same note is still shown, but as a warning and with no chance to
  // cancel.
  if (!app || app->GetDoPromptforHotkeyAssignment()) {
    if (!QTV_OS::ConfirmOkCancel(prompt, label.c_str())) return;
    QTV_OS::PrintMessage(note, label.c_str());
  } else {
    QTV_OS::PrintWarning(note, label.c_str());
  }
  // Reached only after the confirmation, or with prompting off. The interface update follows it so
  // that the display reflects the armed state.
  hotkeys.ArmAssignment(commandName.c_str(), id);
  if (updateInterface) UpdateInterface();
}

// Builds both lookup tables from fixed lists. An action can be run by name only if it has a row in
// the first list; writing its method alone is not enough.
EventDispatch::EventDispatch() {
  QTV_TRACE("QTV::GUI::EventDispatch::EventDispatch", 1);
  using D = EventDispatch;
  // Pairs the lookup name with its method. Nothing ties the text to the method, so renaming one
  // calls for the same change in the other, and in the requirement table if the name is there too.
  struct Row {
    const char* name;
    void (D::*handler)(wxCommandEvent&);
  };
  // One list in the order of the program's action list; families built later
  // join it at their places. The float rows of the fade and symmetry panels
  // are found by name too, beside their families.
  static const Row kActions[] = {
      {"DummyEvent", &D::DummyEvent},
      {"ClickApplicationName", &D::ClickApplicationName},
      {"CancelEverything", &D::CancelEverything},
      {"SetActionPanelMode_Blank", &D::SetActionPanelMode_Blank},
      {"SetActionPanelMode_CurrentTool", &D::SetActionPanelMode_CurrentTool},
      {"SetActionPanelMode_SelectedManagerItem", &D::SetActionPanelMode_SelectedManagerItem},
      {"SetActionPanelMode_NewImageMapDialog", &D::SetActionPanelMode_NewImageMapDialog},
      {"SetActionPanelMode_ResizeImageMapDialog", &D::SetActionPanelMode_ResizeImageMapDialog},
      {"SetActionPanelMode_ViewportConfiguration", &D::SetActionPanelMode_ViewportConfiguration},
      {"SetActionPanelMode_ViewportDisplayMode", &D::SetActionPanelMode_ViewportDisplayMode},
      {"SetActionPanelMode_ViewportShadingOptions", &D::SetActionPanelMode_ViewportShadingOptions},
      {"SetActionPanelMode_ViewportFramingOptions", &D::SetActionPanelMode_ViewportFramingOptions},
      {"SetActionPanelMode_ViewportGeneralOptions", &D::SetActionPanelMode_ViewportGeneralOptions},
      {"SetActionPanelMode_ViewportRenderOptions", &D::SetActionPanelMode_ViewportRenderOptions},
      {"SetActionPanelMode_ImportOptions", &D::SetActionPanelMode_ImportOptions},
      {"SetActionPanelMode_ExportOptions", &D::SetActionPanelMode_ExportOptions},
      {"SetActionPanelMode_Control", &D::SetActionPanelMode_Control},
      {"SetActionPanelMode_Symmetry", &D::SetActionPanelMode_Symmetry},
      {"SetActionPanelMode_Tablet", &D::SetActionPanelMode_Tablet},
      {"SetActionPanelMode_MouseWheel", &D::SetActionPanelMode_MouseWheel},
      {"SetActionPanelMode_PaintChannels", &D::SetActionPanelMode_PaintChannels},
      {"ReferenceObjectChecked", &D::ReferenceObjectChecked},
      {"DrawDoubleSidedChecked", &D::DrawDoubleSidedChecked},
      {"SymmetryAxisSelected", &D::SymmetryAxisSelected},
      {"SymmetryOffsetChanged", &D::SymmetryOffsetChanged},
      {"SymmetryPrecisionChanged", &D::SymmetryPrecisionChanged},
      {"SymmetryEnabledChecked", &D::SymmetryEnabledChecked},
      {"SymmetryPreSmoothChecked", &D::SymmetryPreSmoothChecked},
      {"GetSymmetryOffsetFromSelectionPressed", &D::GetSymmetryOffsetFromSelectionPressed},
      {"CreateNewObjectFolder", &D::CreateNewObjectFolder},
      {"DeleteObjectorFolder", &D::DeleteObjectorFolder},
      {"ExportTemplateDialog", &D::ExportTemplateDialog},
      {"RenameItem", &D::RenameItem},
      {"CreateSelectionPreset", &D::CreateSelectionPreset},
      {"CreateNewSelectionFolder", &D::CreateNewSelectionFolder},
      {"ApplySelectionPresets", &D::ApplySelectionPresets},
      {"ReplaceSelectionPreset", &D::ReplaceSelectionPreset},
      {"DeleteSelectionPreset", &D::DeleteSelectionPreset},
      {"SelectAll", &D::SelectAll},
      {"SelectNone", &D::SelectNone},
      {"SoftenSelection", &D::SoftenSelection},
      {"HardenSelection", &D::HardenSelection},
      {"GrowSelection", &D::GrowSelection},
      {"ShrinkSelection", &D::ShrinkSelection},
      {"NormalizeSelection", &D::NormalizeSelection},
      {"InvertSelection", &D::InvertSelection},
      {"InvertPolygonSelection", &D::InvertPolygonSelection},
      {"CreateNewMorph", &D::CreateNewMorph},
      {"CreateNewMorphFolder", &D::CreateNewMorphFolder},
      {"DeleteMorph", &D::DeleteMorph},
      {"DuplicateMorph", &D::DuplicateMorph},
      {"SpawnMorph", &D::SpawnMorph},
      {"BakeMorphs", &D::BakeMorphs},
      {"MakeMorphSymmetricLeftToRight", &D::MakeMorphSymmetricLeftToRight},
      {"MakeMorphSymmetricRightToLeft", &D::MakeMorphSymmetricRightToLeft},
      {"ExportMorph", &D::ExportMorph},
      {"ToolCheckBoxChecked", &D::ToolCheckBoxChecked},
      {"ToolComboBoxSelected", &D::ToolComboBoxSelected},
      {"ToolButtonPressed", &D::ToolButtonPressed},
      {"DisplayGroupColorChanged", &D::DisplayGroupColorChanged},
      {"MaterialChannelColorChanged", &D::MaterialChannelColorChanged},
      {"PrimaryBrushColorChanged", &D::PrimaryBrushColorChanged},
      {"SecondaryBrushColorChanged", &D::SecondaryBrushColorChanged},
      {"CreateNewDisplayGroup", &D::CreateNewDisplayGroup},
      {"CreateDisplayGroupsFromMaterials", &D::CreateDisplayGroupsFromMaterials},
      {"CreateDisplayGroupsFromGroups", &D::CreateDisplayGroupsFromGroups},
      {"DeleteDisplayGroups", &D::DeleteDisplayGroups},
      {"RigidEdgesChanged", &D::RigidEdgesChanged},
      {"AddSelectionToCurrentDisplayGroup", &D::AddSelectionToCurrentDisplayGroup},
      {"RemoveSelectionFromCurrentDisplayGroup", &D::RemoveSelectionFromCurrentDisplayGroup},
      {"AddObjectsToLayer", &D::AddObjectsToLayer},
      {"RemoveObjectsFromLayer", &D::RemoveObjectsFromLayer},
      {"SelectLayer", &D::SelectLayer},
      {"UnselectLayer", &D::UnselectLayer},
      {"ImportImageMap", &D::ImportImageMap},
      {"ExportImageMap", &D::ExportImageMap},
      {"ImportMapIntoCurrentLayer", &D::ImportMapIntoCurrentLayer},
      {"ExportMapFromCurrentLayer", &D::ExportMapFromCurrentLayer},
      {"ClearImageMaps", &D::ClearImageMaps},
      {"DeleteImageMaps", &D::DeleteImageMaps},
      {"InvertImageMaps", &D::InvertImageMaps},
      {"NormalizeImageMaps", &D::NormalizeImageMaps},
      {"ConvertImageMapsToGreyscale", &D::ConvertImageMapsToGreyscale},
      {"ShowNewImageMapDialog", &D::ShowNewImageMapDialog},
      {"ShowResizeImageMapDialog", &D::ShowResizeImageMapDialog},
      {"CreateNewMaterial", &D::CreateNewMaterial},
      {"AssignMaterialToSelection", &D::AssignMaterialToSelection},
      {"DeleteMaterials", &D::DeleteMaterials},
      {"CopyMaterial", &D::CopyMaterial},
      {"PasteMaterial", &D::PasteMaterial},
      {"IsHairStrandChecked", &D::IsHairStrandChecked},
      {"IsCurrentHairStrandChecked", &D::IsCurrentHairStrandChecked},
      {"FlipHairGrowthDirectionChecked", &D::FlipHairGrowthDirectionChecked},
      {"RotateHairGrowthDirectionChecked", &D::RotateHairGrowthDirectionChecked},
      {"IsHairGrowthChecked", &D::IsHairGrowthChecked},
      {"CreateNewImageLayer", &D::CreateNewImageLayer},
      {"DeleteImageMapLayers", &D::DeleteImageMapLayers},
      {"MergeVisibleImageLayers", &D::MergeVisibleImageLayers},
      {"ImageMapLayerBlendTypeSelected", &D::ImageMapLayerBlendTypeSelected},
      {"ExportableToTemplateChecked", &D::ExportableToTemplateChecked},
      {"IsFixedAssetChecked", &D::IsFixedAssetChecked},
      {"MaterialChannelMapSelected", &D::MaterialChannelMapSelected},
      {"CreateNewGroup", &D::CreateNewGroup},
      {"AssignGroupToSelection", &D::AssignGroupToSelection},
      {"DeleteGroups", &D::DeleteGroups},
      {"SetCurrentTool", &D::SetCurrentTool},
      {"NewProject", &D::NewProject},
      {"LoadProject", &D::LoadProject},
      {"SaveProject", &D::SaveProject},
      {"SaveProjectAs", &D::SaveProjectAs},
      {"SaveProjectWithPrompt", &D::SaveProjectWithPrompt},
      {"Import", &D::Import},
      {"Export", &D::Export},
      {"GeneralOptions", &D::GeneralOptions},
      {"ExitRequested", &D::ExitRequested},
      {"SetSelectionModeToVertex", &D::SetSelectionModeToVertex},
      {"SetSelectionModeToPolygon", &D::SetSelectionModeToPolygon},
      {"SetDeformerLockX", &D::SetDeformerLockX},
      {"SetDeformerLockY", &D::SetDeformerLockY},
      {"SetDeformerLockZ", &D::SetDeformerLockZ},
      {"SetSnapToClosestVertex", &D::SetSnapToClosestVertex},
      {"SetExtraSoftBrushStrokes", &D::SetExtraSoftBrushStrokes},
      {"SetAntiAlias", &D::SetAntiAlias},
      {"SetLockAlphaMask", &D::SetLockAlphaMask},
      {"SetFadeByAngle", &D::SetFadeByAngle},
      {"SetFadeFalloff", &D::SetFadeFalloff},
      {"SetFadeCutoff", &D::SetFadeCutoff},
      {"SetCullingMethod", &D::SetCullingMethod},
      {"SetCullingMethod_SmartCulling", &D::SetCullingMethod_SmartCulling},
      {"SetCullingMethod_PerVertex", &D::SetCullingMethod_PerVertex},
      {"SetCullingMethod_None", &D::SetCullingMethod_None},
      {"SetCullingMethod_PerPolygon", &D::SetCullingMethod_PerPolygon},
      {"SetCullingMethod_Backface", &D::SetCullingMethod_Backface},
      {"SetCullingMethod_PerPixel", &D::SetCullingMethod_PerPixel},
      {"SetCullingMethod_PerPixelHard", &D::SetCullingMethod_PerPixelHard},
      {"SetMirrorX", &D::SetMirrorX},
      {"SetMirrorY", &D::SetMirrorY},
      {"SetUseSymmetry", &D::SetUseSymmetry},
      {"SetFlipSymmetry", &D::SetFlipSymmetry},
      {"SetBrushImageSymmetry", &D::SetBrushImageSymmetry},
      {"SetTabletVarySize", &D::SetTabletVarySize},
      {"SetTabletVaryHardness", &D::SetTabletVaryHardness},
      {"SetTabletVaryStrength", &D::SetTabletVaryStrength},
      {"SetTabletVaryDensity", &D::SetTabletVaryDensity},
      {"SetAutoPressure", &D::SetAutoPressure},
      {"SetMouseWheelNavZoom", &D::SetMouseWheelNavZoom},
      {"SetMouseWheelVarySize", &D::SetMouseWheelVarySize},
      {"SetMouseWheelVaryHardness", &D::SetMouseWheelVaryHardness},
      {"SetMouseWheelVaryStrength", &D::SetMouseWheelVaryStrength},
      {"SetMouseWheelVaryDensity", &D::SetMouseWheelVaryDensity},
      {"SetPaintChannelCurrent", &D::SetPaintChannelCurrent},
      {"SetPaintChannelTransparent", &D::SetPaintChannelTransparent},
      {"SetPaintChannelSpecular", &D::SetPaintChannelSpecular},
      {"SetPaintChannelColor", &D::SetPaintChannelColor},
      {"SetPaintChannelDisplacement", &D::SetPaintChannelDisplacement},
      {"SetPaintChannelBump", &D::SetPaintChannelBump},
      {"SetPaintChannelAmbient", &D::SetPaintChannelAmbient},
      {"Undo", &D::Undo},
      {"Redo", &D::Redo},
      {"UndoNavigation", &D::UndoNavigation},
      {"RedoNavigation", &D::RedoNavigation},
      {"HideSelection", &D::HideSelection},
      {"ShowAll", &D::ShowAll},
      {"LockSelection", &D::LockSelection},
      {"UnlockAll", &D::UnlockAll},
      {"EditSubmenuObjects", &D::EditSubmenuObjects},
      {"EditSubmenuSelect", &D::EditSubmenuSelect},
      {"EditSubmenuMorphs", &D::EditSubmenuMorphs},
      {"EditSubmenuMaps", &D::EditSubmenuMaps},
      {"EditSubmenuMapLayers", &D::EditSubmenuMapLayers},
      {"EditSubmenuDisplayGroups", &D::EditSubmenuDisplayGroups},
      {"EditSubmenuMaterials", &D::EditSubmenuMaterials},
      {"EditSubmenuGroups", &D::EditSubmenuGroups},
      {"ChangeViewportSetup", &D::ChangeViewportSetup},
      {"ChangeViewportSetup_FourViewportsB", &D::ChangeViewportSetup_FourViewportsB},
      {"ChangeViewportSetup_OneViewport", &D::ChangeViewportSetup_OneViewport},
      {"ChangeViewportSetup_TwoViewportsTall", &D::ChangeViewportSetup_TwoViewportsTall},
      {"ChangeViewportSetup_TwoViewportsWide", &D::ChangeViewportSetup_TwoViewportsWide},
      {"ChangeViewportSetup_ThreeViewports", &D::ChangeViewportSetup_ThreeViewports},
      {"ChangeViewportSetup_FourViewports", &D::ChangeViewportSetup_FourViewports},
      {"SetViewportHotSelection", &D::SetViewportHotSelection},
      {"SetViewportBrushTile", &D::SetViewportBrushTile},
      {"SetViewportResolutionVisualizer", &D::SetViewportResolutionVisualizer},
      {"SetViewportQuickRender", &D::SetViewportQuickRender},
      {"SetViewportDisplayTextureChannel", &D::SetViewportDisplayTextureChannel},
      {"SetViewportDisplayMode_LayerColors", &D::SetViewportDisplayMode_LayerColors},
      {"SetViewportDisplayMode_MaterialColors", &D::SetViewportDisplayMode_MaterialColors},
      {"SetViewportDisplayMode_SimpleGrey", &D::SetViewportDisplayMode_SimpleGrey},
      {"SetViewportDisplayMode_ConcaveShading", &D::SetViewportDisplayMode_ConcaveShading},
      {"FrameViewport", &D::FrameViewport},
      {"FrameViewport_All", &D::FrameViewport_All},
      {"FrameViewport_Selection", &D::FrameViewport_Selection},
      {"FrameViewport_Object", &D::FrameViewport_Object},
      {"FrameViewport_Project", &D::FrameViewport_Project},
      {"FrameViewport_Selection_All", &D::FrameViewport_Selection_All},
      {"FrameViewport_Object_All", &D::FrameViewport_Object_All},
      {"FrameViewport_Project_All", &D::FrameViewport_Project_All},
      {"CentreViewport", &D::CentreViewport},
      {"CentreViewport_All", &D::CentreViewport_All},
      {"CentreViewport_X", &D::CentreViewport_X},
      {"CentreViewport_Y", &D::CentreViewport_Y},
      {"CentreViewport_Z", &D::CentreViewport_Z},
      {"CentreViewport_X_All", &D::CentreViewport_X_All},
      {"CentreViewport_Y_All", &D::CentreViewport_Y_All},
      {"CentreViewport_Z_All", &D::CentreViewport_Z_All},
      {"ZeroViewport", &D::ZeroViewport},
      {"ZeroViewport_All", &D::ZeroViewport_All},
      {"ZeroViewport_X", &D::ZeroViewport_X},
      {"ZeroViewport_Y", &D::ZeroViewport_Y},
      {"ZeroViewport_Z", &D::ZeroViewport_Z},
      {"ZeroViewport_X_All", &D::ZeroViewport_X_All},
      {"ZeroViewport_Y_All", &D::ZeroViewport_Y_All},
      {"ZeroViewport_Z_All", &D::ZeroViewport_Z_All},
      {"SetViewportShadingOption", &D::SetViewportShadingOption},
      {"SetViewportShadingOption_Smooth", &D::SetViewportShadingOption_Smooth},
      {"SetViewportShadingOption_WireFrameOverlay", &D::SetViewportShadingOption_WireFrameOverlay},
      {"SetViewportShadingOption_VertexOverlay", &D::SetViewportShadingOption_VertexOverlay},
      {"SetViewportShadingOption_UseLighting", &D::SetViewportShadingOption_UseLighting},
      {"SetViewportShadingOption_Filter", &D::SetViewportShadingOption_Filter},
      {"CopyViewport", &D::CopyViewport},
      {"PasteViewport", &D::PasteViewport},
      {"CopyAllViewports", &D::CopyAllViewports},
      {"PasteAllViewports", &D::PasteAllViewports},
      {"ChangeBackgroundColor1", &D::ChangeBackgroundColor1},
      {"ChangeBackgroundColor2", &D::ChangeBackgroundColor2},
      {"ChangeBothBackgroundColors", &D::ChangeBothBackgroundColors},
      {"RevertBackgroundColors", &D::RevertBackgroundColors},
      {"ChangeWireframeColor", &D::ChangeWireframeColor},
      {"SetShowOrigin", &D::SetShowOrigin},
      {"QuickRenderRenderDoubleSidedChanged", &D::QuickRenderRenderDoubleSidedChanged},
      {"QuickRenderRenderMixColorsChanged", &D::QuickRenderRenderMixColorsChanged},
      {"QuickRenderRenderColorMapsChanged", &D::QuickRenderRenderColorMapsChanged},
      {"QuickRenderRenderBumpMapsChanged", &D::QuickRenderRenderBumpMapsChanged},
      {"QuickRenderRenderTransparencyMapsChanged", &D::QuickRenderRenderTransparencyMapsChanged},
      {"QuickRenderRenderDisplacementMapsChanged", &D::QuickRenderRenderDisplacementMapsChanged},
      {"QuickRenderRenderAmbientMapsChanged", &D::QuickRenderRenderAmbientMapsChanged},
      {"QuickRenderRenderSpecularMapsChanged", &D::QuickRenderRenderSpecularMapsChanged},
      {"LoadBrushShape", &D::LoadBrushShape},
      {"ResetBrushShape", &D::ResetBrushShape},
      {"LoadBrushImage", &D::LoadBrushImage},
      {"ClearBrushImage", &D::ClearBrushImage},
      {"SetTileBrushTexture", &D::SetTileBrushTexture},
      {"SetMixColorAndTexture", &D::SetMixColorAndTexture},
      {"SetUseBrushImageAsStencil", &D::SetUseBrushImageAsStencil},
      {"SetFlipBrushTextureX", &D::SetFlipBrushTextureX},
      {"SetFlipBrushTextureY", &D::SetFlipBrushTextureY},
      {"HelpLink", &D::HelpLink},
      {"LiveSlashScreenMoreInfo", &D::LiveSlashScreenMoreInfo},
      {"TutorialsLink", &D::TutorialsLink},
      {"ShowSplashScreen", &D::ShowSplashScreen},
      {"OnSelectSecondaryMenu_None", &D::OnSelectSecondaryMenu_None},
      {"OnSelectSecondaryMenu_File", &D::OnSelectSecondaryMenu_File},
      {"OnSelectSecondaryMenu_Edit", &D::OnSelectSecondaryMenu_Edit},
      {"OnSelectSecondaryMenu_Viewport", &D::OnSelectSecondaryMenu_Viewport},
      {"OnSelectSecondaryMenu_Help", &D::OnSelectSecondaryMenu_Help},
      {"OnSelectSecondaryMenu_Navigation", &D::OnSelectSecondaryMenu_Navigation},
      {"OnSelectSecondaryMenu_Transforms", &D::OnSelectSecondaryMenu_Transforms},
      {"OnSelectSecondaryMenu_PaintBrushes", &D::OnSelectSecondaryMenu_PaintBrushes},
      {"OnSelectSecondaryMenu_Deformers", &D::OnSelectSecondaryMenu_Deformers},
      {"OnSelectSecondaryMenu_Selection", &D::OnSelectSecondaryMenu_Selection},
      {"OnSelectSecondaryMenu_MoreTools", &D::OnSelectSecondaryMenu_MoreTools},
      {"OnSelectSecondaryMenu_HairTools", &D::OnSelectSecondaryMenu_HairTools},
      {"OnSelectSecondaryMenu_Manager", &D::OnSelectSecondaryMenu_Manager},
      {"OnSelectSecondaryMenu_BrushControl", &D::OnSelectSecondaryMenu_BrushControl},
      {"OnSelectSecondaryMenu_AdditionalToolOptions", &D::OnSelectSecondaryMenu_AdditionalToolOptions},
      {"OnSelectSecondaryMenu_Preferences", &D::OnSelectSecondaryMenu_Preferences},
      {"HideMenuFrame", &D::HideMenuFrame},
      {"ToggleMenuFrame", &D::ToggleMenuFrame},
      {"ToggleLeftPanel", &D::ToggleLeftPanel},
      {"ToggleRightPanel", &D::ToggleRightPanel},
      {"ToggleTopPanel", &D::ToggleTopPanel},
      {"CloseActiveWindow", &D::CloseActiveWindow},
      {"OnMainContextItemMenuSelected", &D::OnMainContextItemMenuSelected},
      {"ArmHotkeyAssignment", &D::ArmHotkeyAssignment},
      {"SetViewportToFront", &D::SetViewportToFront},
      {"SetViewportToBack", &D::SetViewportToBack},
      {"SetViewportToLeft", &D::SetViewportToLeft},
      {"SetViewportToRight", &D::SetViewportToRight},
      {"SetViewportToTop", &D::SetViewportToTop},
      {"SetViewportToBottom", &D::SetViewportToBottom},
      {"SetBrushAdjustmentMode", &D::SetBrushAdjustmentMode},
      {"SetBrushAdjustmentMode_None", &D::SetBrushAdjustmentMode_None},
      {"SetBrushAdjustmentMode_Size", &D::SetBrushAdjustmentMode_Size},
      {"SetBrushAdjustmentMode_Strength", &D::SetBrushAdjustmentMode_Strength},
      {"SetBrushAdjustmentMode_Hardness", &D::SetBrushAdjustmentMode_Hardness},
      {"SetBrushAdjustmentMode_Angle", &D::SetBrushAdjustmentMode_Angle},
      {"SetBrushAdjustmentMode_Density", &D::SetBrushAdjustmentMode_Density},
      {"ToggleMaximizeViewport", &D::ToggleMaximizeViewport},
      {"MoveViewport_Up", &D::MoveViewport_Up},
      {"MoveViewport_Down", &D::MoveViewport_Down},
      {"MoveViewport_Left", &D::MoveViewport_Left},
      {"MoveViewport_Right", &D::MoveViewport_Right},
      {"ToggleMoveView", &D::ToggleMoveView},
      {"ToggleZoomView", &D::ToggleZoomView},
      {"ToggleRotateView", &D::ToggleRotateView},
      {"SwapBrushColors", &D::SwapBrushColors},
      {"SetCurrentToolToPrevious", &D::SetCurrentToolToPrevious},
      {"ResetCurrentViewport", &D::ResetCurrentViewport},
      {"ResetAllViewports", &D::ResetAllViewports},
      {"RefreshAllViewports", &D::RefreshAllViewports},
      {"IsolationModeImageMapLayers", &D::IsolationModeImageMapLayers},
      {"ToggleAlphaMaskBendMode", &D::ToggleAlphaMaskBendMode},
      {"SetToolToBrushTileSetup", &D::SetToolToBrushTileSetup},
      {"ShowLayersInManager", &D::ShowLayersInManager},
      {"CreateBrushTilePreset", &D::CreateBrushTilePreset},
      {"DeleteBrushTilePreset", &D::DeleteBrushTilePreset},
      {"UseBrushTilePreset", &D::UseBrushTilePreset},
      {"CreateViewportPreset", &D::CreateViewportPreset},
      {"DeleteViewportPreset", &D::DeleteViewportPreset},
      {"UseViewportPreset", &D::UseViewportPreset},
      {"CreateToolPreset", &D::CreateToolPreset},
      {"DeleteToolPreset", &D::DeleteToolPreset},
      {"UseToolPreset", &D::UseToolPreset},
      {"SetToolPresetStoresFadeByAngle", &D::SetToolPresetStoresFadeByAngle},
      {"SetToolPresetsStoreHiddenSurfaceRemoval", &D::SetToolPresetsStoreHiddenSurfaceRemoval},
      {"SetToolPresetsStoreLockAlpha", &D::SetToolPresetsStoreLockAlpha},
      {"SetDoPromptforHotkeyAssignment", &D::SetDoPromptforHotkeyAssignment},
      {"DeleteHotkeys", &D::DeleteHotkeys},
      {"ResetAllHotkeys", &D::ResetAllHotkeys},
      {"EnterPressedForTool", &D::EnterPressedForTool},
      {"UpdateGenericDialogWindow", &D::UpdateGenericDialogWindow},
  };
  // Each row becomes a record keyed by its name. If two rows shared a name, the later one would
  // replace the earlier without notice.
  for (const Row& row : kActions) Register(row.name, row.handler);
  // The handlers of number fields, which the panels find by name.
  static const Row kControlHandlers[] = {
      {"SetTabletSensitivity", &D::SetTabletSensitivity},
      {"SetTabletCutoff", &D::SetTabletCutoff},
      {"SetAutoPressureMidpoint", &D::SetAutoPressureMidpoint},
      {"SetMouseWheelSensitivity", &D::SetMouseWheelSensitivity},
      {"MorphStrengthChanged", &D::MorphStrengthChanged},
      {"MinMorphStrengthChanged", &D::MinMorphStrengthChanged},
      {"MaxMorphStrengthChanged", &D::MaxMorphStrengthChanged},
      {"ImageMapLayerStrengthChanged", &D::ImageMapLayerStrengthChanged},
      {"MaterialChannelStrengthChanged", &D::MaterialChannelStrengthChanged},
      {"MaterialChannelOffsetChanged", &D::MaterialChannelOffsetChanged},
      {"SetMaxSmoothingAngle", &D::SetMaxSmoothingAngle},
  };
  // These go into a table of their own, so FindAction does not see them:
  // RunActionByName("MorphStrengthChanged") returns false, while FindControlHandler finds it. A
  // plain command event carries no number for such a field.
  for (const Row& row : kControlHandlers)
    MakeEventCommand(controlHandlers_[row.name], row.name, this, static_cast<wxCommandEventFunction>(row.handler), -1);
}

EventDispatch::~EventDispatch() = default;

// The cast to the base-class handler type is valid because the record's handler object is this
// very EventDispatch. The record points back at this object, so it must not be used after the
// dispatcher is gone.
void EventDispatch::Register(const char* name, void (EventDispatch::*handler)(wxCommandEvent&)) {
  // operator[] creates the entry when the name is new and returns the old one otherwise, so
  // registering a name again overwrites its record. The id -1 stands for no variant.
  EventCommand& record = actions_[name];
  MakeEventCommand(record, name, this, static_cast<wxCommandEventFunction>(handler), -1);
}

// Null for a null or unknown name. The record found belongs to the table; callers read it and must
// not delete it. The match is exact, including upper and lower case.
const EventCommand* EventDispatch::FindAction(const char* name) const {
  if (!name) return nullptr;
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : &found->second;
}

bool EventDispatch::HasAction(const char* name) const { return FindAction(name) != nullptr; }

// Looks only in the number-field table. Float rows such as SymmetryOffsetChanged and
// SetFadeFalloff are registered as actions, so they are found through FindAction instead.
const EventCommand* EventDispatch::FindControlHandler(const char* name) const {
  if (!name) return nullptr;
  const auto found = controlHandlers_.find(name);
  return found == controlHandlers_.end() ? nullptr : &found->second;
}

// Lets a named variant share its general handler: the value goes in as the event's id and the
// handler is called directly. With value 1 and FrameViewport, the handler reads 1 and frames the
// selection.
void EventDispatch::RunVariant(wxCommandEvent& event, int32_t value, void (EventDispatch::*generic)(wxCommandEvent&)) {
  // Overwrites the id the event arrived with, so anything that needs the old id has to read it
  // before this call.
  event.SetId(value);
  (this->*generic)(event);
}

namespace {

// What an action needs beyond the table: the layer manager, an operation the
// input/output manager reports it can do, or a tool that a library built.
enum class Need { kLayers, kInputOutput, kBrushTileSetupTool };
// `operation` is read only for kInputOutput rows; the others leave it at its zero value, which has
// no meaning there.
struct Requirement {
  const char* name;
  Need need;
  QTV_IOOperation operation;
};
// An action missing from this list is available as soon as it is registered. Each name appears
// once, because the search stops at the first match, and it must equal the registered name exactly
// or the check is silently skipped. Two actions may share an operation: SaveProjectWithPrompt
// depends on SaveProject, and both map exports on ExportImageMaps.
constexpr Requirement kRequirements[] = {
    {"NewProject", Need::kInputOutput, QTV_IOOperation::NewProject},
    {"LoadProject", Need::kInputOutput, QTV_IOOperation::LoadProject},
    {"SaveProject", Need::kInputOutput, QTV_IOOperation::SaveProject},
    {"SaveProjectWithPrompt", Need::kInputOutput, QTV_IOOperation::SaveProject},
    {"SaveProjectAs", Need::kInputOutput, QTV_IOOperation::SaveProjectAs},
    {"ExportTemplateDialog", Need::kInputOutput, QTV_IOOperation::ExportTemplate},
    {"AddObjectsToLayer", Need::kLayers, {}},
    {"RemoveObjectsFromLayer", Need::kLayers, {}},
    {"CreateNewDisplayGroup", Need::kLayers, {}},
    {"CreateDisplayGroupsFromGroups", Need::kLayers, {}},
    {"DeleteDisplayGroups", Need::kLayers, {}},
    {"DisplayGroupColorChanged", Need::kLayers, {}},
    {"AddSelectionToCurrentDisplayGroup", Need::kLayers, {}},
    {"RemoveSelectionFromCurrentDisplayGroup", Need::kLayers, {}},
    {"HideSelection", Need::kLayers, {}},
    {"ShowAll", Need::kLayers, {}},
    {"LockSelection", Need::kLayers, {}},
    {"UnlockAll", Need::kLayers, {}},
    {"SelectLayer", Need::kLayers, {}},
    {"UnselectLayer", Need::kLayers, {}},
    {"CreateNewImageLayer", Need::kLayers, {}},
    {"DeleteImageMapLayers", Need::kLayers, {}},
    {"MergeVisibleImageLayers", Need::kLayers, {}},
    {"ImageMapLayerBlendTypeSelected", Need::kLayers, {}},
    {"CreateDisplayGroupsFromMaterials", Need::kLayers, {}},
    {"RigidEdgesChanged", Need::kLayers, {}},
    {"ExportMorph", Need::kInputOutput, QTV_IOOperation::ExportMorph},
    {"ImportImageMap", Need::kInputOutput, QTV_IOOperation::ImportImageMap},
    {"ImportMapIntoCurrentLayer", Need::kInputOutput, QTV_IOOperation::ImportMapIntoLayer},
    {"ExportImageMap", Need::kInputOutput, QTV_IOOperation::ExportImageMaps},
    {"ExportMapFromCurrentLayer", Need::kInputOutput, QTV_IOOperation::ExportImageMaps},
    {"SetToolToBrushTileSetup", Need::kBrushTileSetupTool, {}},
};


// Whether a library registered the brush tile set-up tool, so that the tool
// manager made it.
bool BrushTileSetupToolBuilt() {
  // Also false while there is no active tool manager, so the action stays unavailable until the
  // tools exist.
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  return tools && tools->TileSetupTool;
}

}  // namespace

// Answers for the present moment and caches nothing, since the managers asked here may change
// their answer. Callers should ask again before each use.
bool EventDispatch::IsActionAvailable(const char* name) const {
  // Rejects null and unregistered names first, which also keeps a null pointer away from strcmp
  // below.
  if (!HasAction(name)) return false;
  // A linear search over a short table. Nearly every route ends inside the switch, which returns
  // for each kind of need.
  for (const Requirement& need : kRequirements) {
    if (std::strcmp(need.name, name) != 0) continue;
    switch (need.need) {
      // The layer manager is asked about the command by its name, whereas the input/output manager
      // is asked about the operation from the row. Renaming a layer action therefore affects the
      // layer manager's answer as well.
      case Need::kLayers: return QTV_LayerManagerInterface::Get().IsCommandAvailable(name);
      case Need::kInputOutput: return QTV_IOManagerInterface::Get().IsOperationAvailable(need.operation);
      case Need::kBrushTileSetupTool: return BrushTileSetupToolBuilt();
    }
  }
  // Registered and without a special requirement: nothing more to check.
  return true;
}

// The entry point for callers that know only a name. False means that the name is unknown or the
// action is unavailable now, and then nothing has run; true says only that the handler was called.
bool EventDispatch::RunActionByName(const char* name, int32_t value) {
  const EventCommand* record = FindAction(name);
  // The lookup comes first, so an unknown name never reaches the availability check.
  if (!record || !IsActionAvailable(name)) return false;
  // A value of -1 means none given and falls back to the record's id, which Register also sets to
  // -1. RunActionByName("FrameViewport", 2) gives the event id 2, and the handler frames every
  // object.
  RunEventCommand(*record, value == -1 ? record->id : value);
  return true;
}

// ---- Actions ----

void EventDispatch::DummyEvent(wxCommandEvent& event) { QTV_ACTION(DummyEvent); }

// Escape: the menu frame hidden, the splash window asked to close, brush
// adjustment and the special views off, the current tool's path dropped, and
// every display list, map and viewport drawn again.
void EventDispatch::CancelEverything(wxCommandEvent& event) {
  QTV_ACTION(CancelEverything);
  // Called as a plain method with the same event, so it runs at once, before the steps below.
  HideMenuFrame(event);
  App* app = App::Get();
  // Close(false) is a request that the window may veto; it is not destroyed by force.
  if (SplashScreenWindow* splash = app ? app->GetSplashScreenWindow() : nullptr) splash->Close(false);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  // The manager pointer is kept because the current tool is needed further down; each step has its
  // own null test, so a missing manager skips only its own part.
  if (tools) tools->SetBrushAdjustmentMode(0);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->SetSpecialDisplayMode(0);
  // The tool gets the key as if it had been pressed over a viewport, so each tool decides for
  // itself what to drop.
  if (QTV_Tool* tool = tools ? tools->GetCurrentTool() : nullptr) tool->OnKeyPressed(27);
  // Done before the refresh event is posted, so the coming redraw builds the lists again and does
  // not reuse old ones.
  QTV_InvalidateDisplayLists();
  // Filled from the map tree and emptied by the loop below. With no tree it stays empty and the
  // loop does not run.
  QTV_RootClassQueue<QTV_BaseClass*> items;
  if (QTV_TreeGroup* maps = QTV_MapManagerInterface::Get().GetMapTree())
    CollectTreeItems(maps, 0, items, false);
  // Takes the front item, then pops it, until the queue is empty. Tree items that are no
  // QTV_MaterialMapSource fail the cast and are passed over.
  for (; !items.empty(); items.pop_front())
    if (auto* source = dynamic_cast<QTV_MaterialMapSource*>(static_cast<QTV_BaseClass*>(items))) source->OnWholeMapChanged();
  // The layer tile grids are reset apart from the map sources, as the layer group is not reached
  // through the loop above.
  if (QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup()) layers->ResetLayerTileGrids();
  // Posted last, when lists, maps and tile grids are already marked, so the redraw sees them in
  // their new state.
  QTV_PostEvent(eEventRefreshEverything);
  UpdateInterface();
}

// ---- The hotkey popup of a control ----

namespace {

// Menu item ids that hold only within this popup. They are compared with the menu event's own id
// and have nothing to do with engine ids.
constexpr int kAssignHotkeyItem = 1;
constexpr int kSearchHelpItem = 2;

// The control whose popup is open and its engine id (null and -1 otherwise).
wxWindow* gContextControl = nullptr;
// Kept separately because the popup's menu event carries the id of the chosen item, not that of
// the control.
int32_t gContextId = -1;
// Points at a local variable of ArmHotkeyAssignment while its popup is open. It is borrowed: never
// delete it or keep it past the popup.
wxMenu* gContextPopup = nullptr;

}  // namespace

// Null whenever no popup is open, so callers must test the result each time.
wxMenu* EventDispatch::GetContextPopup() { return gContextPopup; }
wxWindow* EventDispatch::GetContextControl() { return gContextControl; }

// Opens the popup for the control that sent the event and blocks until it closes. The shared
// context variables carry the control and its id over to OnMainContextItemMenuSelected, which runs
// in between.
void EventDispatch::ArmHotkeyAssignment(wxCommandEvent& event) {
  QTV_ACTION(ArmHotkeyAssignment);
  // Gives null when the event has no source object or the object is no window.
  auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
  // The command name lives in these properties; a control without them has nothing to assign, so
  // no popup opens.
  BaseWindowCommon* common = GetWindowProperties(control);
  if (!common) return;
  // Lives on the stack, so the menu and its binding end with this method and need no unbinding.
  wxMenu popup;
  wxMenuItem* item = popup.Append(kAssignHotkeyItem, wxString::FromUTF8(Text(1775)));
  // Greys the item for a command that could not be run by name. A command held only in the
  // number-field table, such as MorphStrengthChanged, is greyed for that reason.
  item->Enable(IsActionAvailable(common->GetCommandName().c_str()));
  popup.Bind(wxEVT_MENU, &EventDispatch::OnMainContextItemMenuSelected, this);
  // All three are set before PopupMenu, because the selection handler reads the control and the id
  // while that call is still running.
  gContextControl = control;
  gContextId = GetEventQTVID(event);
  gContextPopup = &popup;
  control->PopupMenu(&popup);  // modal until the popup closes
  // Cleared before the local menu is destroyed; otherwise GetContextPopup would hand out a
  // dangling pointer.
  gContextPopup = nullptr;
  gContextControl = nullptr;
  gContextId = -1;
}

// Runs from inside PopupMenu. The control comes from the shared context, since the event's own
// source is not the control that was clicked.
void EventDispatch::OnMainContextItemMenuSelected(wxCommandEvent& event) {
  QTV_ACTION(OnMainContextItemMenuSelected);
  BaseWindowCommon* common = GetWindowProperties(gContextControl);
  if (!common) return;
  // The control's visible label goes into the messages and its command name is what gets armed.
  // The interface is not updated from here, as the last argument is false.
  if (event.GetId() == kAssignHotkeyItem)
    ArmHotkeyAssignmentForCommand(ToUTF8String(gContextControl->GetLabel()), common->GetCommandName(), gContextId,
                                  false);
  else if (event.GetId() == kSearchHelpItem)
    SearchForHelpFromWindow(common);
}

void EventDispatch::SetDoPromptforHotkeyAssignment(wxCommandEvent& event) {
  QTV_ACTION(SetDoPromptforHotkeyAssignment);
  App* app = App::Get();
  if (!app) return;
  // Works on a local copy, because the check-box helper needs a bool it can change and the
  // application must be told through its setter.
  bool prompt = app->GetDoPromptforHotkeyAssignment();
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, prompt);
  app->SetDoPromptforHotkeyAssignment(prompt);  // saves the settings file
}

void EventDispatch::DeleteHotkeys(wxCommandEvent& event) {
  QTV_ACTION(DeleteHotkeys);
  QTV_HotkeyManagerInterface::Get().DeleteHighlightedHotkeys();
  UpdateInterface();
}

// The hotkey manager asks first.
void EventDispatch::ResetAllHotkeys(wxCommandEvent& event) {
  QTV_ACTION(ResetAllHotkeys);
  QTV_HotkeyManagerInterface::Get().ResetAllHotkeys();
  UpdateInterface();
}

// Symmetry switches: the mirror partners of every mesh follow at once.

void EventDispatch::SetUseSymmetry(wxCommandEvent& event) {
  QTV_ACTION(SetUseSymmetry);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  // Writes straight into the manager's field, so the manager does not notice the change until
  // OnSymmetrySettingsChanged is called below.
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, symmetry.UseSymmetry);
  // Reads the value after the change: 399 when symmetry has just been switched on, 400 when off.
  // Passing the text through "%s" keeps a percent sign in it from being taken as a format.
  QTV_OS::PrintMessageNoRepeat("%s", Text(symmetry.UseSymmetry ? 399 : 400));
  symmetry.OnSymmetrySettingsChanged(true);
  // Follows the settings call so that the report is based on partners that match the new state.
  // With symmetry off there is nothing to report.
  if (symmetry.UseSymmetry) symmetry.ReportAsymmetricVertices();
  UpdatePanels();
}

void EventDispatch::SetFlipSymmetry(wxCommandEvent& event) {
  QTV_ACTION(SetFlipSymmetry);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  // As with UseSymmetry, the field is changed in place and the next call makes the meshes follow.
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, symmetry.FlipSymmetry);
  symmetry.OnSymmetrySettingsChanged(false);
  UpdatePanels();
}

// Symmetry settings of the highlighted objects: each changed mesh gets its
// partners calculated again, then every mesh follows the settings.

// The list index is the axis (0 x, 1 y, 2 z); only a mesh whose axis changes
// is invalidated. Another index is no axis and changes nothing.
void EventDispatch::SymmetryAxisSelected(wxCommandEvent& event) {
  QTV_ACTION(SymmetryAxisSelected);
  const int32_t axis = event.GetInt();
  // Keeps a bad index out of the container, where it would later serve as a coordinate index. A
  // list without a selection sends -1 and ends here. Run by name the integer is 0, which selects
  // x.
  if (axis < 0 || axis > 2) return;
  ChangeMeshSymmetry([axis](QTV_MeshSymmetryContainer& settings) {
    // With the axis at 1 for one mesh and 0 for another, choosing 1 invalidates only the second.
    if (settings.symmetryAxis == axis) return false;
    settings.symmetryAxis = axis;
    return true;
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}

// The float rows change nothing without a value (a menu item or a hotkey).
void EventDispatch::SymmetryOffsetChanged(wxCommandEvent& event) {
  QTV_ACTION(SymmetryOffsetChanged);
  // Only the member pointer differs from the precision handler below; reading the event and
  // invalidating the meshes are shared.
  SetMeshSymmetryFloat(event, &QTV_MeshSymmetryContainer::symmetryOffset);
}

void EventDispatch::SymmetryPrecisionChanged(wxCommandEvent& event) {
  QTV_ACTION(SymmetryPrecisionChanged);
  SetMeshSymmetryFloat(event, &QTV_MeshSymmetryContainer::symmetryPrecision);
}

// The box's state, read directly: run by name the payload is 0 (off).
void EventDispatch::SymmetryPreSmoothChecked(wxCommandEvent& event) {
  QTV_ACTION(SymmetryPreSmoothChecked);
  // Read once before the loop, so every mesh gets the same state. No toggle helper is involved,
  // and the old setting has no influence.
  const bool on = event.GetInt() != 0;
  ChangeMeshSymmetry([on](QTV_MeshSymmetryContainer& settings) {
    settings.symmetryPreSmooth = on;
    return true;
  });
  PostSymmetryPanelRefresh();
}

// The first highlighted object decides the state; the others take it.
void EventDispatch::SymmetryEnabledChecked(wxCommandEvent& event) {
  QTV_ACTION(SymmetryEnabledChecked);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  // The flag sits on the object and not in the mesh's symmetry container, so this handler has its
  // own loop and does not use ChangeMeshSymmetry.
  ForEachHighlightedObject([&](int32_t taken, QTV_Object& object) {
    // Passing `taken` is what makes the first object decide. Toggled without a control, objects
    // that are on, off, on all end up off.
    ConsiderMultiselectedObjectCheckbox_OnOffLogic(event, taken, object.SymmetryEnabled);
    // An object without a mesh still takes the flag; it only has no partners to invalidate.
    if (QTV_Mesh* mesh = object.GetMesh()) symmetry.InvalidateSymmetry(mesh);
  });
  symmetry.OnSymmetrySettingsChanged(false);
  PostSymmetryPanelRefresh();
}

// An object without a selected vertex on its mirror plane keeps its offset
// and is named in a warning; the others are still measured.
void EventDispatch::GetSymmetryOffsetFromSelectionPressed(wxCommandEvent& event) {
  // Measures each object separately, so highlighted objects can end with different offsets.
  QTV_ACTION(GetSymmetryOffsetFromSelectionPressed);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ForEachHighlightedObject([&](int32_t, QTV_Object& object) {
    QTV_Mesh* mesh = object.GetMesh();
    // Inside the lambda a return ends only this object's turn, and the loop goes on to the next.
    // The same holds for the return after the warning.
    if (!mesh) return;
    float offset = 0.0f;
    if (!MeasureSymmetryOffset(*mesh, offset)) {
      // Text 755 is itself the format, with the object's name as its argument, so a change or
      // translation of it must keep a matching string placeholder.
      QTV_OS::PrintWarningNoRepeat(Text(755), object.GetName().c_str());
      return;
    }
    // Stored before the mesh is invalidated, so the new partners are calculated with this offset.
    // Selected plane vertices at 0.01 and 0.03 store 0.02.
    mesh->GetSymmetryContainer().symmetryOffset = offset;
    QTV_OS::PrintMessageNoRepeat("%s - %s - %.8f", object.GetName().c_str(), Text(750), offset);
    symmetry.InvalidateSymmetry(mesh);
  });
  // Called once after the loop, even if no object could be measured; only meshes that got a new
  // offset were invalidated.
  symmetry.OnSymmetrySettingsChanged(false);
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterface);
}

}  // namespace QTV::GUI
