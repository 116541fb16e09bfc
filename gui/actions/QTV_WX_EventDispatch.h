// The named actions: the command record every menu item, control and hotkey
// carries, and the one event handler whose member functions are the actions,
// with the table that finds an action by its name.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <map>
#include <string>

class QTVwxFloatEvent;  // widgets/QTV_FloatSpinCtrl.h

namespace QTV::GUI {

// A command record: which handler runs on which object, with which id. A
// record without a handler or a handler object is inert (empty). Controls,
// rows and menu items copy it by value.
struct EventCommand {
  std::string name;                           // the action name, without a class qualifier
  wxCommandEventFunction handler = nullptr;  // member function of the handler object's class
  wxEvtHandler* handlerObject = nullptr;
  int32_t id = -1;  // handed to the handler as the command event's id; -1 means none

  bool IsEmpty() const { return handler == nullptr || handlerObject == nullptr; }
};

// Fills `record` and answers it. A name with "::" keeps only what follows the
// first "::" ("EventDispatch::SaveProject" becomes "SaveProject").
EventCommand& MakeEventCommand(EventCommand& record, std::string name, wxEvtHandler* handlerObject,
                               wxCommandEventFunction handler, int32_t id = -1);
EventCommand MakeEventCommand(std::string name, wxEvtHandler* handlerObject, wxCommandEventFunction handler,
                              int32_t id = -1);
// The same for a member function of a class derived from wxEvtHandler.
template <class T>
EventCommand MakeEventCommand(std::string name, T* handlerObject, void (T::*handler)(wxCommandEvent&),
                              int32_t id = -1) {
  return MakeEventCommand(std::move(name), static_cast<wxEvtHandler*>(handlerObject),
                          static_cast<wxCommandEventFunction>(handler), id);
}

// Runs a record: its handler on its handler object with `event`, through the
// toolkit application's HandleEvent hook (directly when no application
// exists). The event's id becomes `id`. False (nothing run) for an empty record.
bool RunEventCommand(const EventCommand& command, wxCommandEvent& event, int32_t id);
// The same with a fresh command event without a source (menus, runs by name).
bool RunEventCommand(const EventCommand& command, int32_t id);

// The on/off decision of a check-box action: the clicked box's new state when
// a control sent the command, else the opposite of `current` (and the
// interface update, event 3006, is posted so that the boxes catch up).
bool GetValueAfterCheckboxChecked_OnOffLogic(wxCommandEvent& event, bool current);
void GetValueAfterCheckboxChecked_OnOffLogic_B(wxCommandEvent& event, bool& value);
// The same decision for a flag of several highlighted objects: the first
// object (`taken` 0, the number of objects already handled) decides from its
// own flag, and every further object of the same action receives that value.
void ConsiderMultiselectedObjectCheckbox_OnOffLogic(wxCommandEvent& event, int32_t taken, bool& target);

// Arms the hotkey manager so that the next key pressed is bound to the
// command `commandName` with `id`, after telling (and, when the application
// asks for it, asking) the user. An empty name only disarms it.
void ArmHotkeyAssignmentForCommand(std::string label, std::string commandName, int32_t id, bool updateInterface);

// The action table. One instance, made by the application before the engine
// exists; it is on no window's handler chain and is reached only through the
// records it registers. Actions that are not built yet are not in the table:
// HasAction answers false for them and the items that carry them are greyed.
class EventDispatch : public wxEvtHandler {
 public:
  EventDispatch();
  ~EventDispatch() override;

  // Runs the action `name` with the command event's id = value (the record's
  // own id when value is -1). False, and nothing happens, for a name that is
  // not in the table (exact, case-sensitive).
  bool RunActionByName(const char* name, int32_t value);
  bool HasAction(const char* name) const;
  // The registered record of `name`, or null.
  const EventCommand* FindAction(const char* name) const;
  // The number of actions registered.
  size_t GetActionCount() const { return actions_.size(); }

  // ---- Actions ----
  // Each reads its value (a tool id, a layout, an axis, a flag) through
  // GetEventQTVID; the variants set the event's id to their constant and run
  // the generic action.
  void DummyEvent(wxCommandEvent& event);

  // Project, file and application
  void Import(wxCommandEvent& event);
  void ExitRequested(wxCommandEvent& event);

  // Undo and redo of the scene and of the cameras
  void Undo(wxCommandEvent& event);
  void Redo(wxCommandEvent& event);
  void UndoNavigation(wxCommandEvent& event);
  void RedoNavigation(wxCommandEvent& event);

  // Project, file and application: the splash screen's "More Info" button
  void LiveSlashScreenMoreInfo(wxCommandEvent& event);

  // Tools
  void SetCurrentTool(wxCommandEvent& event);
  // The current tool's rows: the event's engine id names the row
  // (QTV_Parameter). A float row's value comes with a float event; the tool
  // panel binds ToolFloatChanged to its spin controls directly (it is not in
  // the table).
  void ToolFloatChanged(wxCommandEvent& event);
  void ToolCheckBoxChecked(wxCommandEvent& event);
  void ToolComboBoxSelected(wxCommandEvent& event);
  void ToolButtonPressed(wxCommandEvent& event);

  // Stroke options and brush colours
  void SetExtraSoftBrushStrokes(wxCommandEvent& event);
  void SetMirrorX(wxCommandEvent& event);
  void SetMirrorY(wxCommandEvent& event);
  void SwapBrushColors(wxCommandEvent& event);

  // Fade by angle; the two float rows take the percent value of a float event
  void SetFadeByAngle(wxCommandEvent& event);
  void SetFadeFalloff(wxCommandEvent& event);
  void SetFadeCutoff(wxCommandEvent& event);

  // Hidden-surface removal: the method is the event's engine id
  void SetCullingMethod(wxCommandEvent& event);
  void SetCullingMethod_None(wxCommandEvent& event);
  void SetCullingMethod_Backface(wxCommandEvent& event);
  void SetCullingMethod_SmartCulling(wxCommandEvent& event);
  void SetCullingMethod_PerVertex(wxCommandEvent& event);
  void SetCullingMethod_PerPolygon(wxCommandEvent& event);
  void SetCullingMethod_PerPixel(wxCommandEvent& event);
  void SetCullingMethod_PerPixelHard(wxCommandEvent& event);

  // Symmetry switches
  void SetUseSymmetry(wxCommandEvent& event);
  void SetFlipSymmetry(wxCommandEvent& event);
  // Symmetry settings of the highlighted objects and their meshes: the axis
  // (the list index), offset and precision (the float value), pre-smoothing
  // (the box's state), the objects' own switch, and the offset measured from
  // the selected vertices on the mirror plane.
  void SymmetryAxisSelected(wxCommandEvent& event);
  void SymmetryOffsetChanged(wxCommandEvent& event);
  void SymmetryPrecisionChanged(wxCommandEvent& event);
  void SymmetryPreSmoothChecked(wxCommandEvent& event);
  void SymmetryEnabledChecked(wxCommandEvent& event);
  void GetSymmetryOffsetFromSelectionPressed(wxCommandEvent& event);

  // Polygon groups and the folders of the object, morph and selection trees
  void CreateNewGroup(wxCommandEvent& event);
  void AssignGroupToSelection(wxCommandEvent& event);
  void DeleteGroups(wxCommandEvent& event);
  void CreateNewObjectFolder(wxCommandEvent& event);
  void CreateNewMorphFolder(wxCommandEvent& event);
  void CreateNewSelectionFolder(wxCommandEvent& event);

  // Selections
  void SetSelectionModeToVertex(wxCommandEvent& event);
  void SetSelectionModeToPolygon(wxCommandEvent& event);
  void ApplySelectionPresets(wxCommandEvent& event);

  // Viewport layout
  void ChangeViewportSetup(wxCommandEvent& event);
  void ChangeViewportSetup_OneViewport(wxCommandEvent& event);
  void ChangeViewportSetup_TwoViewportsTall(wxCommandEvent& event);
  void ChangeViewportSetup_TwoViewportsWide(wxCommandEvent& event);
  void ChangeViewportSetup_ThreeViewports(wxCommandEvent& event);
  void ChangeViewportSetup_FourViewports(wxCommandEvent& event);
  void ChangeViewportSetup_FourViewportsB(wxCommandEvent& event);

  // Display modes and special views
  void SetViewportDisplayMode_LayerColors(wxCommandEvent& event);
  void SetViewportDisplayMode_MaterialColors(wxCommandEvent& event);
  void SetViewportDisplayMode_SimpleGrey(wxCommandEvent& event);
  void SetViewportDisplayMode_ConcaveShading(wxCommandEvent& event);
  void SetViewportDisplayTextureChannel(wxCommandEvent& event);
  void SetViewportHotSelection(wxCommandEvent& event);
  void SetViewportBrushTile(wxCommandEvent& event);
  void SetViewportResolutionVisualizer(wxCommandEvent& event);
  void SetViewportQuickRender(wxCommandEvent& event);

  // Shading options
  void SetViewportShadingOption(wxCommandEvent& event);
  void SetViewportShadingOption_Smooth(wxCommandEvent& event);
  void SetViewportShadingOption_Filter(wxCommandEvent& event);
  void SetViewportShadingOption_WireFrameOverlay(wxCommandEvent& event);
  void SetViewportShadingOption_VertexOverlay(wxCommandEvent& event);
  void SetViewportShadingOption_UseLighting(wxCommandEvent& event);

  // Framing, centring and zeroing
  void FrameViewport(wxCommandEvent& event);
  void FrameViewport_All(wxCommandEvent& event);
  void FrameViewport_Object(wxCommandEvent& event);
  void FrameViewport_Selection(wxCommandEvent& event);
  void FrameViewport_Project(wxCommandEvent& event);
  void FrameViewport_Object_All(wxCommandEvent& event);
  void FrameViewport_Selection_All(wxCommandEvent& event);
  void FrameViewport_Project_All(wxCommandEvent& event);
  void CentreViewport(wxCommandEvent& event);
  void CentreViewport_All(wxCommandEvent& event);
  void CentreViewport_X(wxCommandEvent& event);
  void CentreViewport_Y(wxCommandEvent& event);
  void CentreViewport_Z(wxCommandEvent& event);
  void CentreViewport_X_All(wxCommandEvent& event);
  void CentreViewport_Y_All(wxCommandEvent& event);
  void CentreViewport_Z_All(wxCommandEvent& event);
  void ZeroViewport(wxCommandEvent& event);
  void ZeroViewport_All(wxCommandEvent& event);
  void ZeroViewport_X(wxCommandEvent& event);
  void ZeroViewport_Y(wxCommandEvent& event);
  void ZeroViewport_Z(wxCommandEvent& event);
  void ZeroViewport_X_All(wxCommandEvent& event);
  void ZeroViewport_Y_All(wxCommandEvent& event);
  void ZeroViewport_Z_All(wxCommandEvent& event);

  // Camera clipboard, colours and the axis marker
  void CopyViewport(wxCommandEvent& event);
  void PasteViewport(wxCommandEvent& event);
  void CopyAllViewports(wxCommandEvent& event);
  void PasteAllViewports(wxCommandEvent& event);
  void ChangeBackgroundColor1(wxCommandEvent& event);
  void ChangeBackgroundColor2(wxCommandEvent& event);
  void ChangeBothBackgroundColors(wxCommandEvent& event);
  void RevertBackgroundColors(wxCommandEvent& event);
  void ChangeWireframeColor(wxCommandEvent& event);
  void SetShowOrigin(wxCommandEvent& event);
  void RefreshAllViewports(wxCommandEvent& event);

 private:
  void Register(const char* name, void (EventDispatch::*handler)(wxCommandEvent&));
  // Runs `generic` with the event's id set to `value` (the variants).
  void RunVariant(wxCommandEvent& event, int32_t value, void (EventDispatch::*generic)(wxCommandEvent&));

  std::map<std::string, EventCommand> actions_;
};

}  // namespace QTV::GUI
