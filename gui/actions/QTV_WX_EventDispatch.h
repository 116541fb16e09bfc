// The named actions: the command record every menu item, control and hotkey
// carries, and the one event handler whose member functions are the actions,
// with the table that finds an action by its name. The table and the actions
// of its own live in QTV_WX_EventDispatch.cpp; each family of actions has a
// source file of its own beside it (QTV_Actions<Family>.cpp).
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <map>
#include <string>

class QTVwxFloatEvent;  // widgets/QTV_FloatSpinCtrl.h
class wxMenu;
class wxWindow;

namespace QTV::GUI {

class BaseWindowCommon;  // widgets/QTV_BaseWindowCommon.h
class FloatSpinCtrl;     // widgets/QTV_FloatSpinCtrl.h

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

// Sets the named bool property (with `flags`) on the item the event's engine
// id names and on every highlighted item of its tree: the box's state, or the
// item's value toggled; with forceOff the value written is false.
void SetCustomPropertyBoolForAllHighlightedItems(wxCommandEvent& event, const char* name, int32_t flags,
                                                 bool forceOff);
// Every material that is no hair strand loses "hair/isCurrentHairStrand".
void ClearCurrentHairStrandFromNonStrandMaterials();
// Every mesh's "hair/rootDistanceMapValid" becomes false.
void InvalidateAllRootDistanceMaps();
// The first float spin control beside `control` (a child of its parent)
// marked as a morph's strength spinner, or null.
FloatSpinCtrl* GetStrengthSpinnerFromSamePanel(wxWindow* control);

// Opens a help search in the browser: for a tool (the object `id` names) the
// tool's name, else the label and the command name; the plain support page
// when neither. The query text is percent-encoded, a space as '+'.
void SearchForHelpOnItem(std::string commandName, std::string label, int32_t id);
void SearchForHelpFromWindow(BaseWindowCommon* control);
// The query part of a help search address for one or two texts ("?s=a" or
// "?s=a+b"), each percent-encoded.
std::string MakeHelpSearchQuery(const std::string& first, const std::string& second);

// Shows the menu frame's page `code` (1000 none, 1001 File, ...): the frame
// is shown after one interface rebuild when it was not on screen.
void SetSecondaryMenuFromEvent(wxCommandEvent& event, int32_t code);
// Position 0, 1 or 2 (Move, Zoom, Rotate View) of the navigation tool list
// becomes the current tool; when it already is, the last tool used before
// navigation comes back (event 1009).
void ToggleNavigationTool(int32_t position);

// The action table. One instance, made by the application before the engine
// exists; it is on no window's handler chain and is reached only through the
// records it registers. An action whose subsystem is absent is in the table
// but unavailable: the items that carry it are greyed as for an unknown name,
// and running it does nothing.
class EventDispatch : public wxEvtHandler {
 public:
  EventDispatch();
  ~EventDispatch() override;

  // Runs the action `name` with the command event's id = value (the record's
  // own id when value is -1). False, and nothing happens, for a name that is
  // not in the table (exact, case-sensitive) or an unavailable action.
  bool RunActionByName(const char* name, int32_t value);
  bool HasAction(const char* name) const;
  // Whether the action is in the table and its subsystem can do it now: the
  // display-group and image-layer actions need the layer manager, the project,
  // image-file and morph-file actions the input/output manager's answer for
  // their operation, the brush tile set-up the tool made by its library.
  bool IsActionAvailable(const char* name) const;
  // The registered record of `name`, or null.
  const EventCommand* FindAction(const char* name) const;
  // The record of a handler that the panels bind to their number fields by
  // name (strengths, tablet and wheel settings, the smoothing angle): kept
  // out of the action table, so no hotkey or menu runs it; null for any
  // other name.
  const EventCommand* FindControlHandler(const char* name) const;
  // The number of actions registered.
  size_t GetActionCount() const { return actions_.size(); }
  // The "Assign Hotkey" popup of a control while it is up (null otherwise),
  // and the control it belongs to.
  static wxMenu* GetContextPopup();
  static wxWindow* GetContextControl();

  // ---- Actions ----
  // Each reads its value (a tool id, a layout, an axis, a flag) through
  // GetEventQTVID; the variants set the event's id to their constant and run
  // the generic action.

  // The table's own (QTV_WX_EventDispatch.cpp)
  void DummyEvent(wxCommandEvent& event);
  void CancelEverything(wxCommandEvent& event);
  // A right press on a control: the one-item popup "Assign Hotkey".
  void ArmHotkeyAssignment(wxCommandEvent& event);
  void OnMainContextItemMenuSelected(wxCommandEvent& event);
  void SetDoPromptforHotkeyAssignment(wxCommandEvent& event);
  void DeleteHotkeys(wxCommandEvent& event);
  void ResetAllHotkeys(wxCommandEvent& event);
  // Names kept for stored hotkeys; they do nothing at all.
  void IsolationModeImageMapLayers(wxCommandEvent&) {}
  void ToggleAlphaMaskBendMode(wxCommandEvent&) {}

  // Value helpers' check boxes (QTV_ActionsValueHelpers.cpp)
  void ReferenceObjectChecked(wxCommandEvent& event);
  void DrawDoubleSidedChecked(wxCommandEvent& event);
  void IsFixedAssetChecked(wxCommandEvent& event);
  void ExportableToTemplateChecked(wxCommandEvent& event);
  void IsHairStrandChecked(wxCommandEvent& event);
  void IsCurrentHairStrandChecked(wxCommandEvent& event);
  void FlipHairGrowthDirectionChecked(wxCommandEvent& event);
  void RotateHairGrowthDirectionChecked(wxCommandEvent& event);
  void IsHairGrowthChecked(wxCommandEvent& event);
  // Bound directly to the culling "Precision" spin control (percent); not in the table.
  void SetCullingPrecision(wxCommandEvent& event);

  // Project, file, application and help (QTV_ActionsFiles.cpp)
  void NewProject(wxCommandEvent& event);
  void LoadProject(wxCommandEvent& event);
  void SaveProject(wxCommandEvent& event);
  void SaveProjectWithPrompt(wxCommandEvent& event);
  void SaveProjectAs(wxCommandEvent& event);
  void Import(wxCommandEvent& event);
  void Export(wxCommandEvent& event);
  void ExportTemplateDialog(wxCommandEvent& event);
  void RenameItem(wxCommandEvent& event);
  void ExitRequested(wxCommandEvent& event);
  void EnterPressedForTool(wxCommandEvent& event);
  void ClickApplicationName(wxCommandEvent& event);
  void ShowSplashScreen(wxCommandEvent& event);
  void LiveSlashScreenMoreInfo(wxCommandEvent& event);
  void HelpLink(wxCommandEvent& event);
  void TutorialsLink(wxCommandEvent& event);

  // Panels, menus and windows (QTV_ActionsPanels.cpp)
  void SetActionPanelMode_Blank(wxCommandEvent& event);
  void SetActionPanelMode_CurrentTool(wxCommandEvent& event);
  void SetActionPanelMode_SelectedManagerItem(wxCommandEvent& event);
  void SetActionPanelMode_NewImageMapDialog(wxCommandEvent& event);
  void SetActionPanelMode_ResizeImageMapDialog(wxCommandEvent& event);
  void SetActionPanelMode_ImportOptions(wxCommandEvent& event);
  void SetActionPanelMode_ExportOptions(wxCommandEvent& event);
  void SetActionPanelMode_Control(wxCommandEvent& event);
  void SetActionPanelMode_Symmetry(wxCommandEvent& event);
  void SetActionPanelMode_Tablet(wxCommandEvent& event);
  void SetActionPanelMode_MouseWheel(wxCommandEvent& event);
  void SetActionPanelMode_PaintChannels(wxCommandEvent& event);
  void EditSubmenuObjects(wxCommandEvent& event);
  void EditSubmenuSelect(wxCommandEvent& event);
  void EditSubmenuMorphs(wxCommandEvent& event);
  void EditSubmenuMaps(wxCommandEvent& event);
  void EditSubmenuMapLayers(wxCommandEvent& event);
  void EditSubmenuDisplayGroups(wxCommandEvent& event);
  void EditSubmenuMaterials(wxCommandEvent& event);
  void EditSubmenuGroups(wxCommandEvent& event);
  void OnSelectSecondaryMenu_None(wxCommandEvent& event);
  void OnSelectSecondaryMenu_File(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Edit(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Help(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Transforms(wxCommandEvent& event);
  void OnSelectSecondaryMenu_PaintBrushes(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Deformers(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Selection(wxCommandEvent& event);
  void OnSelectSecondaryMenu_MoreTools(wxCommandEvent& event);
  void OnSelectSecondaryMenu_HairTools(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Manager(wxCommandEvent& event);
  void OnSelectSecondaryMenu_BrushControl(wxCommandEvent& event);
  void OnSelectSecondaryMenu_AdditionalToolOptions(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Preferences(wxCommandEvent& event);
  void ShowLayersInManager(wxCommandEvent& event);
  void HideMenuFrame(wxCommandEvent& event);
  void ToggleMenuFrame(wxCommandEvent& event);
  void ToggleLeftPanel(wxCommandEvent& event);
  void ToggleRightPanel(wxCommandEvent& event);
  void ToggleTopPanel(wxCommandEvent& event);
  void CloseActiveWindow(wxCommandEvent& event);
  void GeneralOptions(wxCommandEvent& event);
  void UpdateGenericDialogWindow(wxCommandEvent& event);
  void ShowNewImageMapDialog(wxCommandEvent& event);
  void ShowResizeImageMapDialog(wxCommandEvent& event);

  // Viewport cameras, framing and navigation (QTV_ActionsViewports.cpp)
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
  void MoveViewport_Up(wxCommandEvent& event);
  void MoveViewport_Down(wxCommandEvent& event);
  void MoveViewport_Left(wxCommandEvent& event);
  void MoveViewport_Right(wxCommandEvent& event);
  void SetViewportToFront(wxCommandEvent& event);
  void SetViewportToBack(wxCommandEvent& event);
  void SetViewportToLeft(wxCommandEvent& event);
  void SetViewportToRight(wxCommandEvent& event);
  void SetViewportToTop(wxCommandEvent& event);
  void SetViewportToBottom(wxCommandEvent& event);
  void CopyViewport(wxCommandEvent& event);
  void PasteViewport(wxCommandEvent& event);
  void CopyAllViewports(wxCommandEvent& event);
  void PasteAllViewports(wxCommandEvent& event);
  void UndoNavigation(wxCommandEvent& event);
  void RedoNavigation(wxCommandEvent& event);
  void ResetCurrentViewport(wxCommandEvent& event);
  void ResetAllViewports(wxCommandEvent& event);
  void RefreshAllViewports(wxCommandEvent& event);
  void ToggleMaximizeViewport(wxCommandEvent& event);
  void CreateViewportPreset(wxCommandEvent& event);
  void DeleteViewportPreset(wxCommandEvent& event);
  void UseViewportPreset(wxCommandEvent& event);
  void ToggleMoveView(wxCommandEvent& event);
  void ToggleZoomView(wxCommandEvent& event);
  void ToggleRotateView(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Viewport(wxCommandEvent& event);
  void OnSelectSecondaryMenu_Navigation(wxCommandEvent& event);
  void SetActionPanelMode_ViewportConfiguration(wxCommandEvent& event);
  void SetActionPanelMode_ViewportDisplayMode(wxCommandEvent& event);
  void SetActionPanelMode_ViewportShadingOptions(wxCommandEvent& event);
  void SetActionPanelMode_ViewportFramingOptions(wxCommandEvent& event);
  void SetActionPanelMode_ViewportGeneralOptions(wxCommandEvent& event);
  void SetActionPanelMode_ViewportRenderOptions(wxCommandEvent& event);

  // Viewport layout, display, shading and special views (QTV_ActionsViewportDisplay.cpp)
  void ChangeViewportSetup(wxCommandEvent& event);
  void ChangeViewportSetup_OneViewport(wxCommandEvent& event);
  void ChangeViewportSetup_TwoViewportsTall(wxCommandEvent& event);
  void ChangeViewportSetup_TwoViewportsWide(wxCommandEvent& event);
  void ChangeViewportSetup_ThreeViewports(wxCommandEvent& event);
  void ChangeViewportSetup_FourViewports(wxCommandEvent& event);
  void ChangeViewportSetup_FourViewportsB(wxCommandEvent& event);
  void SetViewportDisplayMode_LayerColors(wxCommandEvent& event);
  void SetViewportDisplayMode_MaterialColors(wxCommandEvent& event);
  void SetViewportDisplayMode_SimpleGrey(wxCommandEvent& event);
  void SetViewportDisplayMode_ConcaveShading(wxCommandEvent& event);
  void SetViewportDisplayTextureChannel(wxCommandEvent& event);
  void SetViewportHotSelection(wxCommandEvent& event);
  void SetViewportBrushTile(wxCommandEvent& event);
  void SetViewportResolutionVisualizer(wxCommandEvent& event);
  void SetViewportQuickRender(wxCommandEvent& event);
  void SetViewportShadingOption(wxCommandEvent& event);
  void SetViewportShadingOption_Smooth(wxCommandEvent& event);
  void SetViewportShadingOption_Filter(wxCommandEvent& event);
  void SetViewportShadingOption_WireFrameOverlay(wxCommandEvent& event);
  void SetViewportShadingOption_VertexOverlay(wxCommandEvent& event);
  void SetViewportShadingOption_UseLighting(wxCommandEvent& event);
  void ChangeBackgroundColor1(wxCommandEvent& event);
  void ChangeBackgroundColor2(wxCommandEvent& event);
  void ChangeBothBackgroundColors(wxCommandEvent& event);
  void RevertBackgroundColors(wxCommandEvent& event);
  void ChangeWireframeColor(wxCommandEvent& event);
  void SetShowOrigin(wxCommandEvent& event);
  void SetAntiAlias(wxCommandEvent& event);

  // Quick-render options (QTV_ActionsQuickRender.cpp); the three float
  // handlers are bound to their spin controls directly (not in the table).
  void QuickRenderQualityChanged(wxCommandEvent& event);
  void QuickRenderDisplacementStrengthChanged(wxCommandEvent& event);
  void QuickRenderBumpStrengthChanged(wxCommandEvent& event);
  void QuickRenderRenderDoubleSidedChanged(wxCommandEvent& event);
  void QuickRenderRenderMixColorsChanged(wxCommandEvent& event);
  void QuickRenderRenderColorMapsChanged(wxCommandEvent& event);
  void QuickRenderRenderBumpMapsChanged(wxCommandEvent& event);
  void QuickRenderRenderTransparencyMapsChanged(wxCommandEvent& event);
  void QuickRenderRenderDisplacementMapsChanged(wxCommandEvent& event);
  void QuickRenderRenderAmbientMapsChanged(wxCommandEvent& event);
  void QuickRenderRenderSpecularMapsChanged(wxCommandEvent& event);

  // Groups, folders, display groups and undo (QTV_ActionsGroups.cpp)
  void CreateNewObjectFolder(wxCommandEvent& event);
  void DeleteObjectorFolder(wxCommandEvent& event);
  void CreateNewGroup(wxCommandEvent& event);
  void DeleteGroups(wxCommandEvent& event);
  void CreateNewDisplayGroup(wxCommandEvent& event);
  void CreateDisplayGroupsFromGroups(wxCommandEvent& event);
  void DeleteDisplayGroups(wxCommandEvent& event);
  void DisplayGroupColorChanged(wxCommandEvent& event);
  void AddObjectsToLayer(wxCommandEvent& event);
  void RemoveObjectsFromLayer(wxCommandEvent& event);
  void Undo(wxCommandEvent& event);
  void Redo(wxCommandEvent& event);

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

  // Tool selection, tool rows, presets and brush adjustment (QTV_ActionsTools.cpp)
  void SetCurrentTool(wxCommandEvent& event);
  void SetCurrentToolToPrevious(wxCommandEvent& event);
  void SetToolToBrushTileSetup(wxCommandEvent& event);
  // The current tool's rows: the event's engine id names the row
  // (QTV_Parameter). A float row's value comes with a float event; the tool
  // panel binds ToolFloatChanged to its spin controls directly (it is not in
  // the table).
  void ToolFloatChanged(wxCommandEvent& event);
  void ToolCheckBoxChecked(wxCommandEvent& event);
  void ToolComboBoxSelected(wxCommandEvent& event);
  void ToolButtonPressed(wxCommandEvent& event);
  void CreateToolPreset(wxCommandEvent& event);
  void DeleteToolPreset(wxCommandEvent& event);
  void UseToolPreset(wxCommandEvent& event);
  void CreateBrushTilePreset(wxCommandEvent& event);
  void DeleteBrushTilePreset(wxCommandEvent& event);
  void UseBrushTilePreset(wxCommandEvent& event);
  // The mode is the event's engine id (0 off, 1 size ... 5 density).
  void SetBrushAdjustmentMode(wxCommandEvent& event);
  void SetBrushAdjustmentMode_None(wxCommandEvent& event);
  void SetBrushAdjustmentMode_Size(wxCommandEvent& event);
  void SetBrushAdjustmentMode_Strength(wxCommandEvent& event);
  void SetBrushAdjustmentMode_Hardness(wxCommandEvent& event);
  void SetBrushAdjustmentMode_Angle(wxCommandEvent& event);
  void SetBrushAdjustmentMode_Density(wxCommandEvent& event);

  // Tablet, mouse wheel, culling and fade preferences (QTV_ActionsInput.cpp).
  // The float handlers take the percent value of a float event; the
  // preference panels bind them to their spin controls directly.
  void SetTabletSensitivity(wxCommandEvent& event);
  void SetTabletCutoff(wxCommandEvent& event);
  void SetTabletVaryStrength(wxCommandEvent& event);
  void SetTabletVarySize(wxCommandEvent& event);
  void SetTabletVaryHardness(wxCommandEvent& event);
  void SetTabletVaryDensity(wxCommandEvent& event);
  void SetAutoPressure(wxCommandEvent& event);
  void SetAutoPressureMidpoint(wxCommandEvent& event);
  void SetMouseWheelSensitivity(wxCommandEvent& event);
  void SetMouseWheelNavZoom(wxCommandEvent& event);
  void SetMouseWheelVaryStrength(wxCommandEvent& event);
  void SetMouseWheelVarySize(wxCommandEvent& event);
  void SetMouseWheelVaryDensity(wxCommandEvent& event);
  void SetMouseWheelVaryHardness(wxCommandEvent& event);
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
  // What new tool presets store: the box's state (a hotkey turns it off).
  void SetToolPresetStoresFadeByAngle(wxCommandEvent& event);
  void SetToolPresetsStoreHiddenSurfaceRemoval(wxCommandEvent& event);
  void SetToolPresetsStoreLockAlpha(wxCommandEvent& event);

  // Selections, selection presets, polygon assignment, hiding and locking
  // (QTV_ActionsSelections.cpp)
  void SelectAll(wxCommandEvent& event);
  void SelectNone(wxCommandEvent& event);
  void GrowSelection(wxCommandEvent& event);
  void ShrinkSelection(wxCommandEvent& event);
  void SoftenSelection(wxCommandEvent& event);
  void HardenSelection(wxCommandEvent& event);
  void NormalizeSelection(wxCommandEvent& event);
  void InvertSelection(wxCommandEvent& event);
  void InvertPolygonSelection(wxCommandEvent& event);
  void SetSelectionModeToVertex(wxCommandEvent& event);
  void SetSelectionModeToPolygon(wxCommandEvent& event);
  void CreateSelectionPreset(wxCommandEvent& event);
  void ApplySelectionPresets(wxCommandEvent& event);
  void ReplaceSelectionPreset(wxCommandEvent& event);
  void DeleteSelectionPreset(wxCommandEvent& event);
  void CreateNewSelectionFolder(wxCommandEvent& event);
  void AssignGroupToSelection(wxCommandEvent& event);
  void AssignMaterialToSelection(wxCommandEvent& event);
  void AddSelectionToCurrentDisplayGroup(wxCommandEvent& event);
  void RemoveSelectionFromCurrentDisplayGroup(wxCommandEvent& event);
  void HideSelection(wxCommandEvent& event);
  void ShowAll(wxCommandEvent& event);
  void LockSelection(wxCommandEvent& event);
  void UnlockAll(wxCommandEvent& event);

  // Morphs (QTV_ActionsMorphs.cpp). The three strength handlers take the
  // percent value of a morph row's float spin controls, bound directly.
  void CreateNewMorph(wxCommandEvent& event);
  void CreateNewMorphFolder(wxCommandEvent& event);
  void DeleteMorph(wxCommandEvent& event);
  void DuplicateMorph(wxCommandEvent& event);
  void SpawnMorph(wxCommandEvent& event);
  void BakeMorphs(wxCommandEvent& event);
  void MakeMorphSymmetricLeftToRight(wxCommandEvent& event);
  void MakeMorphSymmetricRightToLeft(wxCommandEvent& event);
  void ExportMorph(wxCommandEvent& event);
  void MorphStrengthChanged(wxCommandEvent& event);
  void MinMorphStrengthChanged(wxCommandEvent& event);
  void MaxMorphStrengthChanged(wxCommandEvent& event);

  // Image maps, image-map layers, display-group selection and paint channels
  // (QTV_ActionsMaps.cpp). The layer's strength spin control is bound to
  // ImageMapLayerStrengthChanged directly.
  void ClearImageMaps(wxCommandEvent& event);
  void ConvertImageMapsToGreyscale(wxCommandEvent& event);
  void InvertImageMaps(wxCommandEvent& event);
  void NormalizeImageMaps(wxCommandEvent& event);
  void DeleteImageMaps(wxCommandEvent& event);
  void ExportImageMap(wxCommandEvent& event);
  void ExportMapFromCurrentLayer(wxCommandEvent& event);
  void ImportImageMap(wxCommandEvent& event);
  void ImportMapIntoCurrentLayer(wxCommandEvent& event);
  void CreateNewImageLayer(wxCommandEvent& event);
  void DeleteImageMapLayers(wxCommandEvent& event);
  void MergeVisibleImageLayers(wxCommandEvent& event);
  void ImageMapLayerBlendTypeSelected(wxCommandEvent& event);
  void ImageMapLayerStrengthChanged(wxCommandEvent& event);
  void SelectLayer(wxCommandEvent& event);
  void UnselectLayer(wxCommandEvent& event);
  void SetPaintChannelCurrent(wxCommandEvent& event);
  void SetPaintChannelColor(wxCommandEvent& event);
  void SetPaintChannelTransparent(wxCommandEvent& event);
  void SetPaintChannelBump(wxCommandEvent& event);
  void SetPaintChannelDisplacement(wxCommandEvent& event);
  void SetPaintChannelAmbient(wxCommandEvent& event);
  void SetPaintChannelSpecular(wxCommandEvent& event);

  // Materials and their channels (QTV_ActionsMaterials.cpp). A channel row's
  // strength and offset spin controls are bound to their handlers directly.
  void CreateNewMaterial(wxCommandEvent& event);
  void DeleteMaterials(wxCommandEvent& event);
  void CopyMaterial(wxCommandEvent& event);
  void PasteMaterial(wxCommandEvent& event);
  void CreateDisplayGroupsFromMaterials(wxCommandEvent& event);
  void MaterialChannelColorChanged(wxCommandEvent& event);
  void MaterialChannelMapSelected(wxCommandEvent& event);
  void MaterialChannelStrengthChanged(wxCommandEvent& event);
  void MaterialChannelOffsetChanged(wxCommandEvent& event);

  // Brush image and shape, brush colours and stroke options
  // (QTV_ActionsBrush.cpp). SetMaxSmoothingAngle is bound to its spin
  // control directly and takes degrees.
  void LoadBrushImage(wxCommandEvent& event);
  void ClearBrushImage(wxCommandEvent& event);
  void LoadBrushShape(wxCommandEvent& event);
  void ResetBrushShape(wxCommandEvent& event);
  void SetBrushImageSymmetry(wxCommandEvent& event);
  void SetFlipBrushTextureX(wxCommandEvent& event);
  void SetFlipBrushTextureY(wxCommandEvent& event);
  void SetTileBrushTexture(wxCommandEvent& event);
  void SetUseBrushImageAsStencil(wxCommandEvent& event);
  void SetMixColorAndTexture(wxCommandEvent& event);
  void PrimaryBrushColorChanged(wxCommandEvent& event);
  void SecondaryBrushColorChanged(wxCommandEvent& event);
  void SwapBrushColors(wxCommandEvent& event);
  void SetLockAlphaMask(wxCommandEvent& event);
  void SetExtraSoftBrushStrokes(wxCommandEvent& event);
  void SetMirrorX(wxCommandEvent& event);
  void SetMirrorY(wxCommandEvent& event);
  void SetSnapToClosestVertex(wxCommandEvent& event);
  void SetDeformerLockX(wxCommandEvent& event);
  void SetDeformerLockY(wxCommandEvent& event);
  void SetDeformerLockZ(wxCommandEvent& event);
  void SetMaxSmoothingAngle(wxCommandEvent& event);
  void RigidEdgesChanged(wxCommandEvent& event);

 private:
  void Register(const char* name, void (EventDispatch::*handler)(wxCommandEvent&));
  // Runs `generic` with the event's id set to `value` (the variants).
  void RunVariant(wxCommandEvent& event, int32_t value, void (EventDispatch::*generic)(wxCommandEvent&));

  std::map<std::string, EventCommand> actions_;
  std::map<std::string, EventCommand> controlHandlers_;
};

}  // namespace QTV::GUI
