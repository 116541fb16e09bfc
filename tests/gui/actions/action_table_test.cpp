// The action table as a whole: every action of the program's list that is
// built is in it, in the list's order of families; availability of the
// actions whose subsystem may be absent; what running an action by name hands
// its handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "qtv_test_managers.h"
#include "texts/QTV_UITextTable.h"

using QTV::GUI::EventCommand;
using QTV::GUI::EventDispatch;

namespace {

// The program's action list, in its order.
const char* const kListedActions[] = {
    "DummyEvent", "ClickApplicationName", "CancelEverything", "SetActionPanelMode_Blank",
    "SetActionPanelMode_CurrentTool", "SetActionPanelMode_SelectedManagerItem",
    "SetActionPanelMode_NewImageMapDialog", "SetActionPanelMode_ResizeImageMapDialog",
    "SetActionPanelMode_ViewportConfiguration", "SetActionPanelMode_ViewportDisplayMode",
    "SetActionPanelMode_ViewportShadingOptions", "SetActionPanelMode_ViewportFramingOptions",
    "SetActionPanelMode_ViewportGeneralOptions", "SetActionPanelMode_ViewportRenderOptions",
    "SetActionPanelMode_ImportOptions", "SetActionPanelMode_ExportOptions", "SetActionPanelMode_Control",
    "SetActionPanelMode_Symmetry", "SetActionPanelMode_Tablet", "SetActionPanelMode_MouseWheel",
    "SetActionPanelMode_PaintChannels", "ReferenceObjectChecked", "DrawDoubleSidedChecked",
    "SymmetryAxisSelected", "SymmetryEnabledChecked", "SymmetryPreSmoothChecked",
    "GetSymmetryOffsetFromSelectionPressed", "CreateNewObjectFolder", "DeleteObjectorFolder",
    "ExportTemplateDialog", "RenameItem", "CreateSelectionPreset", "CreateNewSelectionFolder",
    "ApplySelectionPresets", "ReplaceSelectionPreset", "DeleteSelectionPreset", "SelectAll", "SelectNone",
    "SoftenSelection", "HardenSelection", "GrowSelection", "ShrinkSelection", "NormalizeSelection",
    "InvertSelection", "InvertPolygonSelection", "CreateNewMorph", "CreateNewMorphFolder", "DeleteMorph",
    "DuplicateMorph", "SpawnMorph", "BakeMorphs", "MakeMorphSymmetricLeftToRight",
    "MakeMorphSymmetricRightToLeft", "ExportMorph", "ToolCheckBoxChecked", "ToolComboBoxSelected",
    "ToolButtonPressed", "DisplayGroupColorChanged", "MaterialChannelColorChanged", "PrimaryBrushColorChanged",
    "SecondaryBrushColorChanged", "CreateNewDisplayGroup", "CreateDisplayGroupsFromMaterials",
    "CreateDisplayGroupsFromGroups", "DeleteDisplayGroups", "RigidEdgesChanged",
    "AddSelectionToCurrentDisplayGroup", "RemoveSelectionFromCurrentDisplayGroup", "AddObjectsToLayer",
    "RemoveObjectsFromLayer", "SelectLayer", "UnselectLayer", "ImportImageMap", "ExportImageMap",
    "ImportMapIntoCurrentLayer", "ExportMapFromCurrentLayer", "ClearImageMaps", "DeleteImageMaps",
    "InvertImageMaps", "NormalizeImageMaps", "ConvertImageMapsToGreyscale", "ShowNewImageMapDialog",
    "ShowResizeImageMapDialog", "CreateNewMaterial", "AssignMaterialToSelection", "DeleteMaterials",
    "CopyMaterial", "PasteMaterial", "IsHairStrandChecked", "IsCurrentHairStrandChecked",
    "FlipHairGrowthDirectionChecked", "RotateHairGrowthDirectionChecked", "IsHairGrowthChecked",
    "CreateNewImageLayer", "DeleteImageMapLayers", "MergeVisibleImageLayers", "ImageMapLayerBlendTypeSelected",
    "ExportableToTemplateChecked", "IsFixedAssetChecked", "MaterialChannelMapSelected", "CreateNewGroup",
    "AssignGroupToSelection", "DeleteGroups", "SetCurrentTool", "NewProject", "LoadProject", "SaveProject",
    "SaveProjectAs", "SaveProjectWithPrompt", "Import", "Export", "GeneralOptions", "ExitRequested",
    "SetSelectionModeToVertex", "SetSelectionModeToPolygon", "SetDeformerLockX", "SetDeformerLockY",
    "SetDeformerLockZ", "SetSnapToClosestVertex", "SetExtraSoftBrushStrokes", "SetAntiAlias", "SetLockAlphaMask",
    "SetFadeByAngle", "SetCullingMethod", "SetCullingMethod_SmartCulling", "SetCullingMethod_PerVertex",
    "SetCullingMethod_None", "SetCullingMethod_PerPolygon", "SetCullingMethod_Backface",
    "SetCullingMethod_PerPixel", "SetCullingMethod_PerPixelHard", "SetMirrorX", "SetMirrorY", "SetUseSymmetry",
    "SetFlipSymmetry", "SetBrushImageSymmetry", "SetTabletVarySize", "SetTabletVaryHardness",
    "SetTabletVaryStrength", "SetTabletVaryDensity", "SetAutoPressure", "SetMouseWheelNavZoom",
    "SetMouseWheelVarySize", "SetMouseWheelVaryHardness", "SetMouseWheelVaryStrength", "SetMouseWheelVaryDensity",
    "SetPaintChannelCurrent", "SetPaintChannelTransparent", "SetPaintChannelSpecular", "SetPaintChannelColor",
    "SetPaintChannelDisplacement", "SetPaintChannelBump", "SetPaintChannelAmbient", "Undo", "Redo",
    "UndoNavigation", "RedoNavigation", "HideSelection", "ShowAll", "LockSelection", "UnlockAll",
    "EditSubmenuObjects", "EditSubmenuSelect", "EditSubmenuMorphs", "EditSubmenuMaps", "EditSubmenuMapLayers",
    "EditSubmenuDisplayGroups", "EditSubmenuMaterials", "EditSubmenuGroups", "ChangeViewportSetup",
    "ChangeViewportSetup_FourViewportsB", "ChangeViewportSetup_OneViewport",
    "ChangeViewportSetup_TwoViewportsTall", "ChangeViewportSetup_TwoViewportsWide",
    "ChangeViewportSetup_ThreeViewports", "ChangeViewportSetup_FourViewports", "SetViewportHotSelection",
    "SetViewportBrushTile", "SetViewportResolutionVisualizer", "SetViewportQuickRender",
    "SetViewportDisplayTextureChannel", "SetViewportDisplayMode_LayerColors",
    "SetViewportDisplayMode_MaterialColors", "SetViewportDisplayMode_SimpleGrey",
    "SetViewportDisplayMode_ConcaveShading", "FrameViewport", "FrameViewport_All", "FrameViewport_Selection",
    "FrameViewport_Object", "FrameViewport_Project", "FrameViewport_Selection_All", "FrameViewport_Object_All",
    "FrameViewport_Project_All", "CentreViewport", "CentreViewport_All", "CentreViewport_X", "CentreViewport_Y",
    "CentreViewport_Z", "CentreViewport_X_All", "CentreViewport_Y_All", "CentreViewport_Z_All", "ZeroViewport",
    "ZeroViewport_All", "ZeroViewport_X", "ZeroViewport_Y", "ZeroViewport_Z", "ZeroViewport_X_All",
    "ZeroViewport_Y_All", "ZeroViewport_Z_All", "SetViewportShadingOption", "SetViewportShadingOption_Smooth",
    "SetViewportShadingOption_WireFrameOverlay", "SetViewportShadingOption_VertexOverlay",
    "SetViewportShadingOption_UseLighting", "SetViewportShadingOption_Filter", "CopyViewport", "PasteViewport",
    "CopyAllViewports", "PasteAllViewports", "ChangeBackgroundColor1", "ChangeBackgroundColor2",
    "ChangeBothBackgroundColors", "RevertBackgroundColors", "ChangeWireframeColor", "SetShowOrigin",
    "QuickRenderRenderDoubleSidedChanged", "QuickRenderRenderMixColorsChanged",
    "QuickRenderRenderColorMapsChanged", "QuickRenderRenderBumpMapsChanged",
    "QuickRenderRenderTransparencyMapsChanged", "QuickRenderRenderDisplacementMapsChanged",
    "QuickRenderRenderAmbientMapsChanged", "QuickRenderRenderSpecularMapsChanged", "LoadBrushShape",
    "ResetBrushShape", "LoadBrushImage", "ClearBrushImage", "SetTileBrushTexture", "SetMixColorAndTexture",
    "SetUseBrushImageAsStencil", "SetFlipBrushTextureX", "SetFlipBrushTextureY", "HelpLink",
    "LiveSlashScreenMoreInfo", "TutorialsLink", "ShowSplashScreen", "OnSelectSecondaryMenu_None",
    "OnSelectSecondaryMenu_File", "OnSelectSecondaryMenu_Edit", "OnSelectSecondaryMenu_Viewport",
    "OnSelectSecondaryMenu_Help", "OnSelectSecondaryMenu_Navigation", "OnSelectSecondaryMenu_Transforms",
    "OnSelectSecondaryMenu_PaintBrushes", "OnSelectSecondaryMenu_Deformers", "OnSelectSecondaryMenu_Selection",
    "OnSelectSecondaryMenu_MoreTools", "OnSelectSecondaryMenu_HairTools", "OnSelectSecondaryMenu_Manager",
    "OnSelectSecondaryMenu_BrushControl", "OnSelectSecondaryMenu_AdditionalToolOptions",
    "OnSelectSecondaryMenu_Preferences", "HideMenuFrame", "ToggleMenuFrame", "ToggleLeftPanel",
    "ToggleRightPanel", "ToggleTopPanel", "CloseActiveWindow", "OnMainContextItemMenuSelected",
    "ArmHotkeyAssignment", "SetViewportToFront", "SetViewportToBack", "SetViewportToLeft", "SetViewportToRight",
    "SetViewportToTop", "SetViewportToBottom", "SetBrushAdjustmentMode", "SetBrushAdjustmentMode_None",
    "SetBrushAdjustmentMode_Size", "SetBrushAdjustmentMode_Strength", "SetBrushAdjustmentMode_Hardness",
    "SetBrushAdjustmentMode_Angle", "SetBrushAdjustmentMode_Density", "ToggleMaximizeViewport", "MoveViewport_Up",
    "MoveViewport_Down", "MoveViewport_Left", "MoveViewport_Right", "ToggleMoveView", "ToggleZoomView",
    "ToggleRotateView", "SwapBrushColors", "SetCurrentToolToPrevious", "ResetCurrentViewport",
    "ResetAllViewports", "RefreshAllViewports", "IsolationModeImageMapLayers", "ToggleAlphaMaskBendMode",
    "SetToolToBrushTileSetup", "ShowLayersInManager", "CreateBrushTilePreset", "DeleteBrushTilePreset",
    "UseBrushTilePreset", "CreateViewportPreset", "DeleteViewportPreset", "UseViewportPreset", "CreateToolPreset",
    "DeleteToolPreset", "UseToolPreset", "SetToolPresetStoresFadeByAngle",
    "SetToolPresetsStoreHiddenSurfaceRemoval", "SetToolPresetsStoreLockAlpha", "SetDoPromptforHotkeyAssignment",
    "DeleteHotkeys", "ResetAllHotkeys", "EnterPressedForTool", "UpdateGenericDialogWindow"};

// Runs without a scene: a plain EventDispatch is enough to look records up, since nothing here
// runs a handler. The per-name loops prove that rows are present or absent, and the count at the
// end proves that no further row has slipped in. Adding an action to the table therefore means
// adding its name to kListedActions too.
TEST(ActionTable, EveryListedActionIsRegisteredWithItsOwnHandler) {
  EventDispatch actions;
  std::vector<const void*> seen;
  for (const char* name : kListedActions) {
    // The record is read straight away below, so a missing name has to end the test here instead
    // of only being noted.
    const EventCommand* record = actions.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_TRUE(actions.HasAction(name)) << name;
    EXPECT_EQ(record->name, name);
    // A record at rest holds -1. The id for a particular run is passed separately, as in
    // RunActionByName("ChangeViewportSetup", 2).
    EXPECT_EQ(record->id, -1) << name;
    // The record points back at the dispatcher it was looked up in, so it can be run only while
    // that dispatcher is alive.
    EXPECT_EQ(record->handlerObject, &actions) << name;
    EXPECT_FALSE(record->IsEmpty()) << name;
  }
  // Exact names only, odd spellings kept.
  for (const char* name : {"saveproject", "SaveProject ", "DeleteObjectOrFolder", "SetDoPromptForHotkeyAssignment",
                           "ChangeViewportSetup_FourViewportsb", ""})
    EXPECT_FALSE(actions.HasAction(name)) << name;
  // The counterpart of the failed lookups above: "DeleteObjectOrFolder" is not found while
  // "DeleteObjectorFolder" is. Tidying the spelling in the table would break callers that use the
  // name as it stands.
  EXPECT_TRUE(actions.HasAction("DeleteObjectorFolder"));
  EXPECT_TRUE(actions.HasAction("SetDoPromptforHotkeyAssignment"));
  // The float rows of the fade and symmetry panels, found by name, stay.
  for (const char* name : {"SetFadeFalloff", "SetFadeCutoff", "SymmetryOffsetChanged", "SymmetryPrecisionChanged"})
    EXPECT_TRUE(actions.HasAction(name)) << name;
  // The handlers bound straight to their spin controls are not in the table.
  for (const char* name : {"SetCullingPrecision", "QuickRenderQualityChanged", "QuickRenderDisplacementStrengthChanged",
                           "QuickRenderBumpStrengthChanged", "ToolFloatChanged"})
    EXPECT_FALSE(actions.HasAction(name)) << name;
  // The 4 stands for the fade and symmetry names checked above, which are in the table but not in
  // the list. A name entered twice in kListedActions would pass the loop but raise the expected
  // total, so the list has to stay free of duplicates.
  EXPECT_EQ(actions.GetActionCount(), std::size(kListedActions) + 4);
}

// An input/output manager that can do every project operation and records
// what it is asked; the saving with confirmation behaves as the manager's.
class ProjectIO : public QTV_IOManagerInterface {
 public:
  // The operation asked about is ignored: one flag switches the whole set of project actions on or
  // off together.
  bool IsOperationAvailable(QTV_IOOperation) override { return available; }
  // The recorded string is the name of the manager's method, not of the action. The tests compare
  // these strings exactly, so a changed text here needs the same change in their tables.
  void NewProject() override { calls.push_back("NewProject"); }
  void LoadProjectDialog() override { calls.push_back("LoadProjectDialog"); }
  void SaveProjectAs() override { calls.push_back("SaveProjectAs"); }
  // Answers false, yet the project test expects RunActionByName to return true for this action.
  // The result of a run by name therefore says that the action ran, not how its operation ended.
  bool ExportTemplateDialog() override {
    calls.push_back("ExportTemplateDialog");
    return false;
  }
  // The call is recorded before the question is asked, so a declined save still shows up in calls.
  // Only saves tells whether the save went through.
  void SaveProjectWithDialog(bool confirm) override {
    calls.push_back(confirm ? "SaveProjectWithDialog(confirm)" : "SaveProjectWithDialog");
    // The order of the condition matters: with confirm false the box is never opened, which is why
    // SaveProject needs no queued answer. With confirm true, anything but agreement leaves before
    // the counter is raised.
    if (confirm && !QTV_OS::ConfirmOkCancel(QTV_UITextTable::GetText(1919), "spot.tvp")) {
      // The text is passed as an argument to "%s" and not as the format itself, so a percent sign
      // in it would be printed as it is.
      QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1920));
      return;
    }
    ++saves;
  }
  // Starts as true so that a test which does not touch it finds the project actions available; the
  // test of the declined save relies on this.
  bool available = true;
  // Counts only saves completed by SaveProjectWithDialog. SaveProjectAs is recorded in calls but
  // leaves this number alone.
  int saves = 0;
  std::vector<std::string> calls;
};
// The way from a test to the manager made for it: the factory below captures nothing, so it leaves
// the instance here. It is a plain pointer for looking and setting, and nothing in these tests
// deletes through it. The tests check it for null before use.
ProjectIO* gProjectIO = nullptr;

// Takes the managers of ActionScene and swaps only the input/output one for the recording
// ProjectIO. The layer manager stays the one ActionScene registers, which the first test on this
// fixture depends on.
class AvailabilityScene : public ActionScene {
 protected:
  void RegisterManagers() override {
    // The base goes first so that the factory set next is the last one given for the slot. In the
    // other order, a registration by the base could replace ProjectIO.
    ActionScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eIO, [](QTV_Managers& registry) -> QTV_Manager* {
      gProjectIO = new ProjectIO;
      // The factory both fills the registry's typed slot and returns the same object. Both have to
      // name one instance, or the actions could ask a different manager from the one the test
      // controls.
      registry.ioManager = gProjectIO;
      return gProjectIO;
    });
  }
};

// The display-group actions follow the layer manager: the program's manager
// carries them out.
TEST_F(AvailabilityScene, DisplayGroupActionsAreAvailableWithTheLayerManager) {
  // The same six names are used with the neutral layer manager further down, so the manager in the
  // slot is what makes the difference between the two outcomes. Nothing is run here; only the
  // availability is asked.
  for (const char* name : {"AddObjectsToLayer", "RemoveObjectsFromLayer", "CreateNewDisplayGroup",
                           "CreateDisplayGroupsFromGroups", "DeleteDisplayGroups", "DisplayGroupColorChanged"})
    EXPECT_TRUE(actions_.IsActionAvailable(name)) << name;
}

// With the neutral interface in the layer manager's slot the display-group
// actions are in the table but unavailable; running one prints nothing and
// changes nothing, and its record run directly does nothing either.
class NeutralLayersScene : public AvailabilityScene {
 protected:
  void RegisterManagers() override {
    // Keeps ProjectIO in place and then replaces the layer factory, again after the base so that
    // this choice stands.
    AvailabilityScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eLayer, [](QTV_Managers& registry) -> QTV_Manager* {
      // An object of the interface class itself, not of a derived manager, so the actions meet the
      // interface's own default answers. The slot is filled and not null.
      auto* layers = new QTV_LayerManagerInterface;
      registry.layerManager = layers;
      return layers;
    });
  }
};

TEST_F(NeutralLayersScene, DisplayGroupActionsWaitForTheLayerManager) {
  for (const char* name : {"AddObjectsToLayer", "RemoveObjectsFromLayer", "CreateNewDisplayGroup",
                           "CreateDisplayGroupsFromGroups", "DeleteDisplayGroups", "DisplayGroupColorChanged"}) {
    // The expectations in this loop print no name of their own; the trace adds the action to a
    // failure's output.
    SCOPED_TRACE(name);
    EXPECT_TRUE(actions_.HasAction(name));
    EXPECT_FALSE(actions_.IsActionAvailable(name));
    // Clears any request left by the set-up or by the previous name, which would otherwise be
    // taken for one made by this action.
    engine_->ClearRedrawRequest();
    // The two ways of running differ. By name, availability is checked first and the run is
    // refused with false. Through the record that check is passed over and true comes back, so the
    // handler itself has to cope with the neutral manager and leave the redraw flag down.
    EXPECT_FALSE(actions_.RunActionByName(name, -1));
    EXPECT_TRUE(QTV::GUI::RunEventCommand(*actions_.FindAction(name), -1));
    EXPECT_FALSE(engine_->IsRedrawRequested());
  }
  // The log is not emptied between the names, so one look after the loop covers all twelve runs.
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_TRUE(log_.warnings.empty());
  EXPECT_EQ(PumpEvents({eEventUpdateInterface, eEventRefreshEverything, eEventAllViewportsChanged}),
            std::vector<int32_t>{});
  // Shows that only the actions tied to the layer manager are held back. An unknown name, asked
  // for next, simply counts as unavailable.
  EXPECT_TRUE(actions_.IsActionAvailable("CreateNewGroup"));
  EXPECT_FALSE(actions_.IsActionAvailable("NoSuchAction"));
}

// The project actions follow the input/output manager's answer, and reach
// its operations with the prompt flag of each.
TEST_F(AvailabilityScene, ProjectActionsFollowTheInputOutputManager) {
  ASSERT_NE(gProjectIO, nullptr);
  struct Case {
    const char* action;
    const char* call;
  };
  // SaveProject and SaveProjectWithPrompt end in the same manager method and differ only in its
  // flag. The recorded strings "SaveProjectWithDialog" and "SaveProjectWithDialog(confirm)" keep
  // them apart, so a swapped flag fails the test.
  const Case cases[] = {{"NewProject", "NewProject"},
                        {"LoadProject", "LoadProjectDialog"},
                        {"SaveProject", "SaveProjectWithDialog"},
                        {"SaveProjectWithPrompt", "SaveProjectWithDialog(confirm)"},
                        {"SaveProjectAs", "SaveProjectAs"},
                        {"ExportTemplateDialog", "ExportTemplateDialog"}};
  // The refusals come first, while calls is still empty, so the check after the loop proves that
  // none of the six reached the manager.
  gProjectIO->available = false;
  for (const Case& c : cases) {
    EXPECT_FALSE(actions_.IsActionAvailable(c.action)) << c.action;
    EXPECT_FALSE(actions_.RunActionByName(c.action, -1)) << c.action;
  }
  EXPECT_TRUE(gProjectIO->calls.empty());
  gProjectIO->available = true;
  // One answer is enough for six actions, because only SaveProjectWithPrompt opens the box. It has
  // to be queued before the loop gets there.
  script_.QueueBoxAnswers({QTV_Box::Ok});
  for (const Case& c : cases) {
    // Emptied for each action so that the comparison is with a list of exactly one call. A second
    // or a wrong call fails as surely as a missing one.
    gProjectIO->calls.clear();
    EXPECT_TRUE(actions_.IsActionAvailable(c.action)) << c.action;
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1)) << c.action;
    EXPECT_EQ(gProjectIO->calls, std::vector<std::string>{c.call}) << c.action;
  }
}

// Declining the confirmation saves nothing and says so.
TEST_F(AvailabilityScene, SaveProjectWithPromptDeclinedSavesNothing) {
  ASSERT_NE(gProjectIO, nullptr);
  script_.QueueBoxAnswers({QTV_Box::Cancel});
  // Still true although the box is answered with Cancel: the action was found and run, and the
  // refusal shows only in saves and in the warning.
  EXPECT_TRUE(actions_.RunActionByName("SaveProjectWithPrompt", -1));
  EXPECT_EQ(gProjectIO->saves, 0);
  // Must stop the test on failure, as the next line reads the first box.
  ASSERT_EQ(script_.Boxes().size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // beginning of the text and leaves the rest open.
  EXPECT_EQ(script_.Boxes()[0].text.rfind("Save the following project?", 0), 0u);
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cancelled saving project"});
  // No answer is queued for this run. The counter goes from 0 to 1 while the number of boxes stays
  // at 1, so the earlier refusal has no lasting effect on saving.
  EXPECT_TRUE(actions_.RunActionByName("SaveProject", -1));
  EXPECT_EQ(gProjectIO->saves, 1);
  EXPECT_EQ(script_.Boxes().size(), 1u) << "saving under the project's name asks nothing";
}

// A run by name hands its value to the handler as the event's id.
TEST_F(ActionScene, RunByNameHandsTheValueToTheHandler) {
  QTV_Tool* zoom = tools_->ZoomViewTool;
  ASSERT_NE(zoom, nullptr);
  // 42 names no tool (the id of an early object, or nothing): the tool stays.
  QTV_Tool* before = tools_->GetCurrentTool();
  EXPECT_TRUE(actions_.RunActionByName("SetCurrentTool", 42));
  // The cast gives null both when no object has the id and when the object is not a tool, and in
  // both cases the current tool must be unchanged. Should 42 happen to be a tool in this run, the
  // check is skipped, since the action would then rightly select it.
  if (!dynamic_cast<QTV_Tool*>(QTV_BaseClassA::GetByID(42))) { EXPECT_EQ(tools_->GetCurrentTool(), before); }
  EXPECT_TRUE(actions_.RunActionByName("SetCurrentTool", static_cast<int32_t>(zoom->GetID())));
  EXPECT_EQ(tools_->GetCurrentTool(), zoom);
  // Here the value is a plain setting and not an object's id: 2 goes in and the viewport
  // configuration reads 2, so the number arrives unchanged.
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup", 2));
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 2);
}

// The two names kept for stored hotkeys do nothing at all: no redraw, no event.
TEST_F(ActionScene, KeptNamesDoNothing) {
  for (const char* name : {"IsolationModeImageMapLayers", "ToggleAlphaMaskBendMode"}) {
    engine_->ClearRedrawRequest();
    // True although nothing happens, so a stored hotkey still finds a valid action. The 5 is
    // handed along to show that a value makes no difference.
    EXPECT_TRUE(actions_.RunActionByName(name, 5)) << name;
    EXPECT_FALSE(engine_->IsRedrawRequested()) << name;
  }
  engine_->ClearRedrawRequest();
  // The control for the loop above: the same flag, cleared in the same way, does rise for an
  // ordinary action, so its staying down there means something.
  EXPECT_TRUE(actions_.RunActionByName("DummyEvent", -1));
  EXPECT_TRUE(engine_->IsRedrawRequested()) << "every other action asks for a redraw";
  // Covers all three runs, since the log is not cleared in between.
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
