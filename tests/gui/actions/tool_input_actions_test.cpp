// The tool, preset, brush adjustment, tablet, mouse wheel and preset-store
// actions on the assembled engine, and the table's rows of these families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_Parameter.h"
#include "gui/actions/action_scene.h"
#include "gui/actions/command_events.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "presets/QTV_Preset.h"
#include "presets/QTV_PresetManager.h"

using QTV::GUI::EventDispatch;

namespace {

// Drives the tool, brush, tablet, mouse wheel and preset actions and checks what they leave in the
// engine, the tool manager and the preset manager. Actions listed in the table are run by name, as
// a hotkey would, or clicked with a box state through events_; spin handlers are not in the table
// and are called through a member pointer with a float. Several tests also read the posted events,
// and empty the queues first where earlier steps may have filled them. Tests that borrow the tile
// set-up slot put its old pointer back.
class ToolInputActions : public ActionScene {
 protected:
  CommandEvents events_{actions_};
};

// The names of the tool, input, selection, morph, map, material and brush
// families that menus, hotkeys and panels run by name.
const char* const kTableNames[] = {
    "CreateSelectionPreset", "CreateNewSelectionFolder", "ApplySelectionPresets", "ReplaceSelectionPreset",
    "DeleteSelectionPreset", "SelectAll", "SelectNone", "SoftenSelection", "HardenSelection", "GrowSelection",
    "ShrinkSelection", "NormalizeSelection", "InvertSelection", "InvertPolygonSelection", "CreateNewMorph",
    "CreateNewMorphFolder", "DeleteMorph", "DuplicateMorph", "SpawnMorph", "BakeMorphs",
    "MakeMorphSymmetricLeftToRight", "MakeMorphSymmetricRightToLeft", "ExportMorph", "ToolCheckBoxChecked",
    "ToolComboBoxSelected", "ToolButtonPressed", "MaterialChannelColorChanged", "PrimaryBrushColorChanged",
    "SecondaryBrushColorChanged", "CreateDisplayGroupsFromMaterials", "RigidEdgesChanged",
    "AddSelectionToCurrentDisplayGroup", "RemoveSelectionFromCurrentDisplayGroup", "SelectLayer", "UnselectLayer",
    "ImportImageMap", "ExportImageMap", "ImportMapIntoCurrentLayer", "ExportMapFromCurrentLayer", "ClearImageMaps",
    "DeleteImageMaps", "InvertImageMaps", "NormalizeImageMaps", "ConvertImageMapsToGreyscale", "CreateNewMaterial",
    "AssignMaterialToSelection", "DeleteMaterials", "CopyMaterial", "PasteMaterial", "CreateNewImageLayer",
    "DeleteImageMapLayers", "MergeVisibleImageLayers", "ImageMapLayerBlendTypeSelected", "MaterialChannelMapSelected",
    "AssignGroupToSelection", "SetCurrentTool", "SetSelectionModeToVertex", "SetSelectionModeToPolygon",
    "SetDeformerLockX", "SetDeformerLockY", "SetDeformerLockZ", "SetSnapToClosestVertex", "SetExtraSoftBrushStrokes",
    "SetLockAlphaMask", "SetFadeByAngle", "SetCullingMethod", "SetCullingMethod_SmartCulling",
    "SetCullingMethod_PerVertex", "SetCullingMethod_None", "SetCullingMethod_PerPolygon", "SetCullingMethod_Backface",
    "SetCullingMethod_PerPixel", "SetCullingMethod_PerPixelHard", "SetMirrorX", "SetBrushImageSymmetry",
    "SetTabletVarySize", "SetTabletVaryHardness", "SetTabletVaryStrength", "SetTabletVaryDensity", "SetAutoPressure",
    "SetMouseWheelNavZoom", "SetMouseWheelVarySize", "SetMouseWheelVaryHardness", "SetMouseWheelVaryStrength",
    "SetMouseWheelVaryDensity", "SetPaintChannelCurrent", "SetPaintChannelTransparent", "SetPaintChannelSpecular",
    "SetPaintChannelColor", "SetPaintChannelDisplacement", "SetPaintChannelBump", "SetPaintChannelAmbient",
    "HideSelection", "ShowAll", "LockSelection", "UnlockAll", "LoadBrushShape", "ResetBrushShape", "LoadBrushImage",
    "ClearBrushImage", "SetTileBrushTexture", "SetMixColorAndTexture", "SetUseBrushImageAsStencil",
    "SetFlipBrushTextureX", "SetFlipBrushTextureY", "SetBrushAdjustmentMode", "SetBrushAdjustmentMode_None",
    "SetBrushAdjustmentMode_Size", "SetBrushAdjustmentMode_Strength", "SetBrushAdjustmentMode_Hardness",
    "SetBrushAdjustmentMode_Angle", "SetBrushAdjustmentMode_Density", "SwapBrushColors", "SetCurrentToolToPrevious",
    "SetToolToBrushTileSetup", "CreateBrushTilePreset", "DeleteBrushTilePreset", "UseBrushTilePreset",
    "CreateToolPreset", "DeleteToolPreset", "UseToolPreset", "SetToolPresetStoresFadeByAngle",
    "SetToolPresetsStoreHiddenSurfaceRemoval", "SetToolPresetsStoreLockAlpha"};

TEST_F(ToolInputActions, EveryNameOfTheseFamiliesIsInTheTableAndTheSpinHandlersAreNot) {
  for (const char* name : kTableNames) {
    // Being found is not enough: the record must also point at this scene's own action object and
    // carry the id -1, so that it is not tied to one control.
    const QTV::GUI::EventCommand* record = actions_.FindAction(name);
    // Fatal because the next lines read through the pointer. The first missing name therefore ends
    // the test, and the names after it are not looked at in that run.
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->handlerObject, &actions_) << name;
    EXPECT_EQ(record->id, -1) << name;
  }
  // Bound to their spin controls by the panels.
  for (const char* name : {"ToolFloatChanged", "SetTabletSensitivity", "SetTabletCutoff", "SetAutoPressureMidpoint",
                           "SetMouseWheelSensitivity", "MorphStrengthChanged", "MinMorphStrengthChanged",
                           "MaxMorphStrengthChanged", "ImageMapLayerStrengthChanged",
                           "MaterialChannelStrengthChanged", "MaterialChannelOffsetChanged", "SetMaxSmoothingAngle"})
    EXPECT_FALSE(actions_.HasAction(name)) << name;
}

// The actions whose subsystems came later are available now.
TEST_F(ToolInputActions, ActionsOfEveryBuiltSubsystemAreAvailable) {
  // The availability of an action is asked with one selected object in the scene. The loop only
  // asks and runs none of the actions, so the order of the names does not matter.
  AddSelectedQuad("quad");
  for (const char* name :
       {"SelectAll", "ClearImageMaps", "CreateNewMaterial", "BakeMorphs", "LoadBrushShape", "ImportImageMap",
        "ExportMorph", "ExportImageMap", "ExportMapFromCurrentLayer", "AddSelectionToCurrentDisplayGroup",
        "HideSelection", "ShowAll", "LockSelection", "UnlockAll", "CreateNewImageLayer",
        "ImageMapLayerBlendTypeSelected", "CreateDisplayGroupsFromMaterials", "RigidEdgesChanged",
        "RemoveSelectionFromCurrentDisplayGroup", "SelectLayer", "UnselectLayer", "DeleteImageMapLayers",
        "MergeVisibleImageLayers", "ImportMapIntoCurrentLayer"})
    EXPECT_TRUE(actions_.IsActionAvailable(name)) << name;
}

// The brush tile set-up needs its tool, which no library of this program
// makes yet; with one in place the action reaches the tool manager, which
// wants a brush image first.
TEST_F(ToolInputActions, BrushTileSetupWaitsForItsTool) {
  // The slot may be filled or empty at the start; the comparison below holds in both cases, and
  // the rest of the test sets the slot itself.
  QTV_Tool* const setup = tools_->TileSetupTool;
  EXPECT_EQ(actions_.IsActionAvailable("SetToolToBrushTileSetup"), setup != nullptr);
  tools_->TileSetupTool = nullptr;
  EXPECT_FALSE(actions_.IsActionAvailable("SetToolToBrushTileSetup"));
  // An unavailable action is not run, and false tells the caller so.
  EXPECT_FALSE(actions_.RunActionByName("SetToolToBrushTileSetup", -1));
  tools_->TileSetupTool = tools_->RotateViewTool;  // a stand-in
  EXPECT_TRUE(actions_.IsActionAvailable("SetToolToBrushTileSetup"));
  // True means that the action was run, not that the tool changed: the manager prints its message
  // about the missing brush image, and the current tool is still not the one in the slot.
  EXPECT_TRUE(actions_.RunActionByName("SetToolToBrushTileSetup", -1));
  EXPECT_TRUE(Messaged("Please specify a brush image before using this feature (Brush Tile Setup)"));
  EXPECT_NE(tools_->GetCurrentTool(), tools_->RotateViewTool);
  // Gives the slot its old value back, null included, so the borrowed tool does not stay there
  // after the test.
  tools_->TileSetupTool = setup;
}

// A float row stores its value clamped with the maximum tested first, then
// announces what its flags ask for.
TEST_F(ToolInputActions, ToolFloatRowsClampMaximumFirstAndRecomputeShapesWhenFlagged) {
  QTV_Tool* owner = tools_->ZoomViewTool;
  ASSERT_NE(owner, nullptr);
  float value = 0.0f;
  // The row holds the address of the local value, so the handler's result can be read straight
  // from that variable. The row and the value must both outlive the events sent below.
  QTV_Parameter row(owner, "Row", "", QTV_PARAMETER_FLOAT, &value, nullptr, 0);
  row.reshapeObjects = true;
  row.minimum = 0.5f;  // above the maximum: a low value becomes the minimum, a high one the maximum
  row.maximum = 0.2f;
  // The event brings only a number and this id; the id is what leads the handler to the row.
  const int32_t id = static_cast<int32_t>(row.GetID());
  struct Case {
    float sent, expected;
  };
  // With the bounds reversed, 0.1 is not over the maximum 0.2 but is under the minimum 0.5, so 0.5
  // is stored. 0.9 is over 0.2 and is stored as 0.2, and the minimum is not applied after that.
  for (const Case& c : {Case{0.1f, 0.5f}, Case{0.9f, 0.2f}}) {
    events_.SendFloat(&EventDispatch::ToolFloatChanged, c.sent, id);
    EXPECT_FLOAT_EQ(value, c.expected) << c.sent;
    // Both kinds of event are watched and the whole list is compared, so a second shape event or
    // an added viewport event would fail here.
    EXPECT_EQ(PumpEvents({eEventAllShapesChanged, eEventAllViewportsChanged}),
              std::vector<int32_t>{eEventAllShapesChanged});
  }
  // The same row without its flag: the value still goes through the handler, but no shape event
  // may follow.
  row.reshapeObjects = false;
  events_.SendFloat(&EventDispatch::ToolFloatChanged, 0.3f, id);
  EXPECT_TRUE(PumpEvents({eEventAllShapesChanged}).empty());
}

TEST_F(ToolInputActions, BrushAdjustmentModesSetTheirOwnNumber) {
  struct Case {
    const char* action;
    int32_t mode;
  };
  const Case cases[] = {{"SetBrushAdjustmentMode_Size", 1},     {"SetBrushAdjustmentMode_Strength", 2},
                        {"SetBrushAdjustmentMode_Hardness", 3}, {"SetBrushAdjustmentMode_Angle", 4},
                        {"SetBrushAdjustmentMode_Density", 5},  {"SetBrushAdjustmentMode", 3}};
  for (const Case& c : cases) {
    // Each run passes the id 3. The five named modes ignore it and set their own number, as Size
    // gives 1; only the plain SetBrushAdjustmentMode takes its mode from the id and so gives 3.
    EXPECT_TRUE(actions_.RunActionByName(c.action, 3));
    EXPECT_EQ(tools_->GetBrushAdjustmentMode(), c.mode) << c.action;
  }
  // Off while a mode is set: the interface catches up; off again: nothing posted.
  QTV_ClearEventQueues();
  // The mode is still 3 from the last case, so there is something to switch off. The id 4 would
  // mean the angle mode for the plain action; here it is ignored and the mode becomes 0.
  EXPECT_TRUE(actions_.RunActionByName("SetBrushAdjustmentMode_None", 4));
  EXPECT_EQ(tools_->GetBrushAdjustmentMode(), 0);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  EXPECT_TRUE(actions_.RunActionByName("SetBrushAdjustmentMode_None", -1));
  EXPECT_TRUE(PumpEvents({eEventUpdateInterface}).empty());
}

int CountPresets(QTV_TopTreeGroup* group) {
  int count = 0;
  // Popping shortens only the local queue, so the group keeps its presets and can be counted
  // again. An empty group gives 0.
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front()) ++count;
  return count;
}

TEST_F(ToolInputActions, ToolPresetsAreRefusedForTheTileSetupToolAndDeletedOnlyWhenHighlighted) {
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  ASSERT_NE(presets, nullptr);
  QTV_TopTreeGroup* group = presets->GetToolPresets();
  // The brush tile set-up tool comes with the paint tools; any tool may stand in for it here.
  QTV_Tool* const setup = tools_->TileSetupTool;
  // The refusal depends on the current tool being the one in this slot, so the same tool is put in
  // the slot and then made current.
  tools_->TileSetupTool = tools_->RotateViewTool;
  ASSERT_NE(tools_->TileSetupTool, nullptr);
  Use(tools_->TileSetupTool);
  // The action counts as run although it refuses: no preset is made, and one box gives the reason.
  EXPECT_TRUE(actions_.RunActionByName("CreateToolPreset", -1));
  EXPECT_EQ(CountPresets(group), 0);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "Cannot make a preset for this tool.\n\nCreate a 'Brush Tile Preset' instead.");
  tools_->TileSetupTool = setup;

  // Zoom is not the tool in the slot, so this time the preset is made and the count goes from 0 to
  // 1.
  Use(tools_->ZoomViewTool);
  EXPECT_TRUE(actions_.RunActionByName("CreateToolPreset", -1));
  ASSERT_EQ(CountPresets(group), 1);
  // Clears the highlight of each preset, so the deletion below has no target whatever state a new
  // preset starts in.
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front())
    queue->SetHighlighted(false);
  EXPECT_TRUE(actions_.RunActionByName("DeleteToolPreset", -1));
  // The one box is still the refusal from the first half; a question about deleting would make it
  // two.
  EXPECT_EQ(script_.Boxes().size(), 1u) << "asked with nothing highlighted";
  EXPECT_EQ(CountPresets(group), 1);
}

// The wheel modes exclude each other.
TEST_F(ToolInputActions, MouseWheelModesExcludeEachOther) {
  // Fixes the starting point by writing the flags directly, with zoom as the one active mode that
  // the next action has to turn off.
  engine_->ClearMouseWheelModes();
  engine_->wheelZoomsView = 1;
  QTV_ClearEventQueues();
  EXPECT_TRUE(actions_.RunActionByName("SetMouseWheelVarySize", -1));
  EXPECT_EQ(engine_->wheelVariesSize, 1);
  // A sum of 0 shows that none of the other four is on, including the zoom mode set above.
  EXPECT_EQ(engine_->wheelZoomsView + engine_->wheelVariesStrength + engine_->wheelVariesDensity +
                engine_->wheelVariesHardness,
            0);
  std::vector<int32_t> posted = PumpEvents({eEventUpdateInterface, eEventRebuildToolPage});
  // The order in which the two events are posted is not part of the test, so the ids are sorted
  // before they are compared; the expected list is written in ascending order.
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, (std::vector<int32_t>{eEventRebuildToolPage, eEventUpdateInterface}));

  // Unchecking the active mode leaves all five off. The wheel does not fall back to zooming by
  // itself; that takes the click below.
  events_.Click("SetMouseWheelVarySize", false);
  EXPECT_EQ(engine_->wheelZoomsView + engine_->wheelVariesStrength + engine_->wheelVariesDensity +
                engine_->wheelVariesHardness + engine_->wheelVariesSize,
            0);
  events_.Click("SetMouseWheelNavZoom", true);
  EXPECT_EQ(engine_->wheelZoomsView, 1);
}

TEST_F(ToolInputActions, PercentPreferencesAreStoredAsFractions) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  struct Case {
    // The spin handlers have no name in the table, so each case keeps a pointer to the handler
    // itself.
    void (EventDispatch::*handler)(wxCommandEvent&);
    float sent;
    float expected;
    // A small reader function per case, since the value has to be fetched after the event was
    // handled and from a different field each time.
    float (*stored)(QTV_Engine*);
  };
  const Case cases[] = {
      {&EventDispatch::SetTabletCutoff, 35.0f, 0.35f, [](QTV_Engine* e) { return e->tabletCutoff; }},
      {&EventDispatch::SetTabletSensitivity, 80.0f, 0.8f, [](QTV_Engine* e) { return e->tabletSensitivity; }},
      {&EventDispatch::SetMouseWheelSensitivity, 50.0f, 0.5f, [](QTV_Engine* e) { return e->mouseWheelSensitivity; }},
  };
  for (const Case& c : cases) {
    // Each number arrives in percent and is stored divided by 100: 35 gives 0.35 and 80 gives 0.8.
    events_.SendFloat(c.handler, c.sent);
    EXPECT_FLOAT_EQ(c.stored(engine_), c.expected) << c.sent;
  }
  // Read before the first change. The midpoint and the auto-pressure switch belong to the tool
  // manager, not to the engine, so they are checked apart from the table above.
  EXPECT_FLOAT_EQ(tools.autoPressureMidpoint.load(), 0.05f) << "the midpoint's start value";
  events_.SendFloat(&EventDispatch::SetAutoPressureMidpoint, 30.0f);
  EXPECT_FLOAT_EQ(tools.autoPressureMidpoint.load(), 0.3f);
  EXPECT_FALSE(tools.autoPressure.load());
  // Run by name there is no box state, so the switch is toggled from off to on; the click after it
  // carries an unchecked box and turns it off.
  EXPECT_TRUE(actions_.RunActionByName("SetAutoPressure", -1));
  EXPECT_TRUE(tools.autoPressure.load());
  events_.Click("SetAutoPressure", false);
  EXPECT_FALSE(tools.autoPressure.load());
}

TEST_F(ToolInputActions, TabletSwitchesFollowTheBoxOrToggle) {
  struct Case {
    const char* action;
    // A pointer to the member lets one loop check four different engine flags.
    uint8_t QTV_Engine::*flag;
  };
  const Case cases[] = {{"SetTabletVaryStrength", &QTV_Engine::pressureVariesStrength},
                        {"SetTabletVarySize", &QTV_Engine::pressureVariesSize},
                        {"SetTabletVaryHardness", &QTV_Engine::pressureVariesHardness},
                        {"SetTabletVaryDensity", &QTV_Engine::pressureVariesDensity}};
  for (const Case& c : cases) {
    // From 0, the run by name toggles the flag to 1. The click with a checked box must leave it at
    // 1, where a toggle would give 0, and the unchecked box then sets it to 0.
    engine_->*c.flag = 0;
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_EQ(engine_->*c.flag, 1) << c.action;
    events_.Click(c.action, true);
    EXPECT_EQ(engine_->*c.flag, 1) << c.action;
    events_.Click(c.action, false);
    EXPECT_EQ(engine_->*c.flag, 0) << c.action;
  }
}

// The store flags take the box's state; a hotkey carries none and turns them off.
TEST_F(ToolInputActions, PresetStoreFlagsTakeTheBoxState) {
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  ASSERT_NE(presets, nullptr);
  struct Case {
    const char* action;
    bool QTV_PresetManager::*flag;
  };
  const Case cases[] = {{"SetToolPresetStoresFadeByAngle", &QTV_PresetManager::storeFadeByAngle},
                        {"SetToolPresetsStoreHiddenSurfaceRemoval", &QTV_PresetManager::storeHiddenSurfaceRemoval},
                        {"SetToolPresetsStoreLockAlpha", &QTV_PresetManager::storeLockAlpha}};
  for (const Case& c : cases) {
    // Sets the flag first, so that the run by name has something to turn off.
    events_.Click(c.action, true);
    EXPECT_TRUE(presets->*c.flag) << c.action;
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_FALSE(presets->*c.flag) << c.action;
    // The second run tells "set to off" from "toggle": a toggle would bring the flag back to true,
    // but it has to stay false.
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_FALSE(presets->*c.flag) << c.action << " toggled";
  }
}

}  // namespace
