// Tool presets (capture, the "ToolPreset" block, apply), the preset manager
// and the "ToolData" block of the list of all tools.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/QTV_AllToolsList.h"
#include "managers/QTV_CullingManager.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "presets/QTV_PresetManager.h"
#include "object/QTV_TextBlock.h"
#include "presets/QTV_ToolPreset.h"
#include "QTV_ToolsLibrary.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_os_script.h"
#include "tools/framework/tool_test_support.h"
#include "qtv_test_text_file.h"

namespace {

using TextFile = QTV_TestTextFile;

// Gives every test one filed, current tool with a known choice index, next to a fresh preset
// manager. The tests change the tool, capture or read a preset, and check what Apply brings back.
class ToolPresets : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // The angle fade is captured for a tool that has this feature, so the flag is needed for the
    // fade checks below.
    tool.SetFlag(QTV_Tool::kFadeByAngle, true);
    toolManager.File(&tool);
    toolManager.SetCurrentTool(&toolManager.list, &tool);
    // The choice index and the record of its changes live outside the fixture, so they are reset
    // here; otherwise one test's choice would leak into the next.
    TestChoiceIndex() = 1;
    TestChoiceSets().clear();
  }
  // Saves the preset and reads the block back into a fresh one.
  void RoundTrip(QTV_ToolPreset& preset, QTV_ToolPreset& read) {
    TextFile file;
    // A failed save leaves this helper early, with the second preset still at its defaults; the
    // calling test carries on.
    ASSERT_TRUE(preset.SaveToStream_Text(file.get(), true));
    written = file.Text();
    read.LoadFromStream_Text(file.get(), false);
  }

  TestTool tool;
  QTV_PresetManager manager;
  // The text of the latest round trip, kept so that a test can check the written keys as well as
  // the values read back.
  std::string written;
};

TEST_F(ToolPresets, CapturedWrittenReadAndAppliedBackToTheSameValues) {
  tool.amount = 1.25f;
  tool.softness = 0.75f;
  tool.keep = true;
  // Direction is stored as one digit per box, each followed by a space, so switching the vertical
  // box off gives "1 0 0 ".
  tool.SetVerticalOn(false);
  tool.boxB = true;
  // The store switches belong to the manager and are read at capture: this one has to be on before
  // Capture for the shared fade settings to enter the preset.
  manager.storeFadeByAngle = true;
  fade.on = true;
  fade.falloff = 0.6f;
  fade.cutoff = 0.3f;

  QTV_ToolPreset preset;
  preset.SetName("My Preset");
  preset.Capture();
  EXPECT_EQ(preset.toolName, "Test Tool");
  EXPECT_TRUE(preset.storeAngleFade && preset.doAngleFade);
  ASSERT_EQ(preset.GetParameterValues().size(), 6u);  // Direction, Amount, Softness, Keep, Mode, unnamed
  EXPECT_EQ(preset.GetParameterValues()[0]->value, "1 0 0 ");
  EXPECT_EQ(preset.GetParameterValues()[1]->value, "1.25000000");
  // A choice is stored as the index of its item, here the 1 from SetUp.
  EXPECT_EQ(preset.GetParameterValues()[4]->value, "1");
  EXPECT_EQ(preset.GetParameterValues()[5]->name, "AB");  // no label: recorded by its internal name
  EXPECT_EQ(preset.GetParameterValues()[5]->value, "0 1 ");

  QTV_ToolPreset read;
  RoundTrip(preset, read);
  EXPECT_NE(written.find("ToolPreset\tMy Preset\n{\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\tparameterName\tAmount\n\tparameterValue\t1.25000000\n"), std::string::npos) << written;
  // Hidden surface removal was not stored, yet its keys are written with their defaults, so a
  // block has the same keys whatever the switches say.
  EXPECT_NE(written.find("\thiddenSurfaceRemovalMethod\tNone\n\thiddenSurfaceRemovalPrecision\t-1.00000000\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(read.GetName(), "My Preset");
  EXPECT_EQ(read.toolName, "Test Tool");
  ASSERT_EQ(read.GetParameterValues().size(), 6u);
  EXPECT_FLOAT_EQ(read.fadeFalloff, 0.6f);

  // Change everything, then apply the read preset.
  tool.amount = -1.0f;
  tool.softness = 0.1f;
  tool.keep = false;
  tool.SetVerticalOn(true);
  tool.boxB = false;
  TestChoiceIndex() = 0;
  fade.on = false;
  fade.falloff = 0.0f;
  read.Apply();
  EXPECT_FLOAT_EQ(tool.amount, 1.25f);
  EXPECT_FLOAT_EQ(tool.softness, 0.75f);
  EXPECT_TRUE(tool.keep);
  EXPECT_TRUE(tool.IsHorizontalOn());
  EXPECT_FALSE(tool.IsVerticalOn());
  EXPECT_TRUE(tool.boxB);
  EXPECT_FALSE(tool.boxA);
  EXPECT_EQ(TestChoiceIndex(), 1);
  EXPECT_TRUE(fade.on);
  EXPECT_FLOAT_EQ(fade.falloff, 0.6f);
  EXPECT_EQ(toolManager.GetCurrentTool(), &tool);
  // The tool has eight rows while the preset holds six values, so two rows record nothing. Adding
  // the rows again instead of rebuilding them would give 16.
  EXPECT_EQ(tool.GetParameters().size(), 8u);  // rebuilt, not stacked
}

TEST_F(ToolPresets, OutsideValuesAreCheckedBeforeTheyAreApplied) {
  // Each pair tries a different bad value. The lower-case "amount" still finds the row Amount, as
  // the clamp to 2.0 below shows.
  const std::string block =
      "ToolPreset\tOutside\n{\n"
      "parameterValue\t0.9\n"  // before any name: ignored
      "toolName\tTest Tool\n"
      "parameterName\tamount\n"
      "parameterValue\t1e9\n"
      "parameterName\tSoftness\n"
      "parameterValue\tsoft\n"
      "parameterName\tDIRECTIONHORIZVERTDEPTH\n"
      "parameterValue\t0 1\n"
      "parameterName\tMode\n"
      "parameterValue\t-1\n"
      "parameterName\tKeep\n"
      "parameterValue\tyes\n"
      "parameterName\tMissing Row\n"
      "parameterValue\t1\n"
      "hiddenSurfaceRemovalMethod\tnone\n"
      "}\n";
  TextFile file(block);
  QTV_ToolPreset preset;
  preset.LoadFromStream_Text(file.get(), false);
  // Six names make six pairs. The value before the first name adds none, while "Missing Row" is
  // kept on reading and passed over on Apply.
  ASSERT_EQ(preset.GetParameterValues().size(), 6u);
  // The lower-case "none" is not recognised and falls back to 3, the same result as for any other
  // unknown name tried in these tests.
  EXPECT_EQ(preset.hiddenSurfaceRemovalMethod, 3);  // names are matched with their case

  // The starting values are chosen to show a wrong reading: "yes" taken as 0 would clear this
  // flag, and the choice starts at 2, away from the first item.
  tool.keep = true;
  tool.softness = 0.5f;
  TestChoiceIndex() = 2;
  preset.Apply();
  EXPECT_FLOAT_EQ(tool.amount, 2.0f);       // clamped to the row's range
  EXPECT_FLOAT_EQ(tool.softness, 0.01f);    // no number: 0, then clamped into 0.01..1
  EXPECT_TRUE(tool.IsHorizontalOn());       // two digits for three boxes: nothing
  EXPECT_TRUE(tool.IsVerticalOn());
  // The record of changes is checked besides the index, which shows that the list was not set at
  // all, rather than set to the value it already had.
  EXPECT_TRUE(TestChoiceSets().empty());    // -1 is no item of the list
  EXPECT_EQ(TestChoiceIndex(), 2);
  EXPECT_TRUE(tool.keep);                   // no integer: unchanged
}

TEST_F(ToolPresets, ReadingTwiceDoublesThePairsAndTheLaterValueWins) {
  // The second block has no tool name. The one from the first block must survive the second read,
  // or Apply would find no tool.
  const std::string block =
      "ToolPreset\tTwice\n{\ntoolName\tTest Tool\nparameterName\tAmount\nparameterValue\t0.25\n}\n"
      "ToolPreset\tTwice\n{\nparameterName\tAmount\nparameterValue\t0.75\n}\n";
  TextFile file(block);
  QTV_ToolPreset preset;
  preset.LoadFromStream_Text(file.get(), false);
  // The stream now stands after the first block, so this call reads the second. Reading adds to
  // the pairs already held and does not clear them.
  preset.LoadFromStream_Text(file.get(), false);
  EXPECT_EQ(preset.GetParameterValues().size(), 2u);
  // The pairs are applied in order, 0.25 and then 0.75, so the later one stays.
  preset.Apply();
  EXPECT_FLOAT_EQ(tool.amount, 0.75f);
}

TEST_F(ToolPresets, StoreFlagsOffWriteEveryKeyAndApplyChangesNoSharedSetting) {
  QTV_ToolPreset preset;
  // The manager's store switches are off here, so the capture leaves the shared settings out and
  // the preset keeps its defaults.
  preset.Capture();
  QTV_ToolPreset read;
  RoundTrip(preset, read);
  for (const char* key : {"\tstoreAngleFade\t0\n", "\tdoAngleFade\t0\n", "\tfadeFalloff\t0.00000000\n",
                          "\tstoreHiddenSurfaceRemoval\t0\n", "\tstoreLockAlpha\t0\n", "\tlockAlpha\t0\n"})
    EXPECT_NE(written.find(key), std::string::npos) << key;
  // The opposite of the 0 written for doAngleFade. It stays on because storeAngleFade is 0 as
  // well, and the falloff keeps its 0.5 instead of taking the written 0.
  fade.on = true;
  read.Apply();
  EXPECT_TRUE(fade.on);
  EXPECT_FLOAT_EQ(fade.falloff, 0.5f);

  // A flag on for a tool without the feature: recorded, values left at their defaults.
  manager.storeLockAlpha = true;
  QTV_ToolPreset lockPreset;
  lockPreset.Capture();
  EXPECT_TRUE(lockPreset.storeLockAlpha);
  *toolManager.LockAlphaMask() = true;
  // The preset says to store the lock but holds the default, off. Apply must also look at the
  // tool: this one is no paint brush, so the mask stays on.
  lockPreset.Apply();
  EXPECT_TRUE(*toolManager.LockAlphaMask());
}

TEST_F(ToolPresets, APaintBrushPresetCarriesTheLockAlphaFlag) {
  class PaintTool : public TestTool {
   public:
    PaintTool() : TestTool("Paint Tool") {}
    // This override is what separates the tool from the one in the test before: the lock is
    // captured and applied for paint brushes.
    bool IsPaintBrush() override { return true; }
  } paint;
  toolManager.File(&paint);
  toolManager.SetCurrentTool(&toolManager.list, &paint);
  manager.storeLockAlpha = true;
  *toolManager.LockAlphaMask() = true;
  QTV_ToolPreset preset;
  preset.Capture();
  EXPECT_TRUE(preset.storeLockAlpha && preset.lockAlpha);
  *toolManager.LockAlphaMask() = false;
  // The mask was cleared after the capture, so finding it on again shows that the value came from
  // the preset.
  preset.Apply();
  EXPECT_TRUE(*toolManager.LockAlphaMask());
  EXPECT_EQ(toolManager.GetCurrentTool(), &paint);
}

TEST_F(ToolPresets, MethodNames) {
  // The position in this list is the method's number, and presets store the name. Changing a name
  // would make presets already written fall back to 3 when read.
  const char* names[] = {"None", "Backface", "SmartCulling", "PerVertex", "PerPolygon", "PerPixel", "PerPixelHard"};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_STREQ(QTV_ToolPreset::HiddenSurfaceRemovalMethodName(i), names[i]);
    EXPECT_EQ(QTV_ToolPreset::HiddenSurfaceRemovalMethodFromName(names[i]), i);
  }
  // Numbers just outside 0 to 6 give a fixed text instead of reading past the names. "ERROR" is no
  // method name, so it does not lead back to the number.
  EXPECT_STREQ(QTV_ToolPreset::HiddenSurfaceRemovalMethodName(7), "ERROR");
  EXPECT_STREQ(QTV_ToolPreset::HiddenSurfaceRemovalMethodName(-1), "ERROR");
  EXPECT_EQ(QTV_ToolPreset::HiddenSurfaceRemovalMethodFromName("Smart"), 3);
}

TEST_F(ToolPresets, ApplyForAnUnknownToolChangesNothing) {
  QTV_ToolPreset preset;
  preset.toolName = "No Such Tool";
  tool.amount = 0.3f;
  preset.Apply();
  EXPECT_FLOAT_EQ(tool.amount, 0.3f);
  QTV_ToolPreset excluded;
  // A preset marked this way reports false and writes nothing, not even its title line, so no half
  // block is left in the file.
  excluded.SetCustomPropertyBool("excludeFromSaving", true);
  TextFile file;
  EXPECT_FALSE(excluded.SaveToStream_Text(file.get(), true));
  EXPECT_EQ(file.Text(), "");
}

// ---- The preset manager ----

TEST_F(ToolPresets, CreateNamesUniquelyAndHighlightsOnlyTheNewPreset) {
  QTV_TopTreeGroup* group = manager.GetToolPresets();
  EXPECT_EQ(group->GetName(), "Tool Presets");
  EXPECT_TRUE(group->GetCustomPropertyBool("manager/noRename"));
  // The first preset gets the plain name, the next two get (1) and (2).
  manager.CreateToolPreset();
  manager.CreateToolPreset();
  manager.CreateToolPreset();
  ASSERT_EQ(group->GetMembers().size(), 3u);
  EXPECT_EQ(group->GetMembers()[0]->GetName(), "NewTool Preset");
  EXPECT_EQ(group->GetMembers()[1]->GetName(), "NewTool Preset (1)");
  EXPECT_EQ(group->GetMembers()[2]->GetName(), "NewTool Preset (2)");
  // Use and Delete work on highlighted presets, so an older highlight left on would make them act
  // on a preset the user did not just create.
  EXPECT_FALSE(group->GetMembers()[0]->IsHighlighted());
  EXPECT_TRUE(group->GetMembers()[2]->IsHighlighted());
  EXPECT_FALSE(group->IsCollapsed());
  EXPECT_EQ(dynamic_cast<QTV_ToolPreset*>(group->GetMembers()[0])->toolName, "Test Tool");

  // Kinds without a maker create nothing.
  const QTV_PresetManager::PresetMaker viewportMaker = QTV_PresetManager::GetPresetMaker(QTV_PresetManager::eViewport);
  QTV_PresetManager::SetPresetMaker(QTV_PresetManager::eViewport, nullptr);
  manager.CreateViewportPreset();
  EXPECT_TRUE(manager.GetViewportPresets()->GetMembers().empty());
  QTV_PresetManager::SetPresetMaker(QTV_PresetManager::eViewport, viewportMaker);
}

TEST_F(ToolPresets, CreateIsRefusedForTheTileSetupToolAndWithoutATool) {
  // Stands in for the message boxes: it records their text and, in other tests, supplies queued
  // answers.
  QTV_OSScript script;
  toolManager.tileSetupTool = &tool;
  manager.CreateToolPreset();
  EXPECT_TRUE(manager.GetToolPresets()->GetMembers().empty());
  // Fatal, because the next line reads the first box.
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "Cannot make a preset for this tool.\n\nCreate a 'Brush Tile Preset' instead.");

  TestToolManager noCurrentTool;
  // Puts a tool manager without a current tool into the registry, so there is nothing to capture
  // and the group must stay empty.
  StandaloneManager slot(QTV_Managers::eTool, &noCurrentTool);
  manager.CreateToolPreset();
  EXPECT_TRUE(manager.GetToolPresets()->GetMembers().empty());
}

TEST_F(ToolPresets, UseAppliesTheFirstHighlightedAndDeleteAsksOnce) {
  // The amounts 0.2, 0.4 and 0.9 all differ, so the value after Use tells which preset was
  // applied.
  tool.amount = 0.2f;
  manager.CreateToolPreset();
  tool.amount = 0.4f;
  manager.CreateToolPreset();
  QTV_TopTreeGroup* group = manager.GetToolPresets();
  // Creating the second preset took the highlight off the first, so it is set again by hand. With
  // both highlighted, Use takes the first in the group.
  group->GetMembers()[0]->SetHighlighted(true);
  group->GetMembers()[1]->SetHighlighted(true);
  tool.amount = 0.9f;
  manager.UseToolPreset();
  EXPECT_FLOAT_EQ(tool.amount, 0.2f);
  ASSERT_EQ(TextRecorder::messages().size(), 1u);
  EXPECT_EQ(TextRecorder::messages()[0], "Using preset 'NewTool Preset'");
  EXPECT_EQ(viewports.allViewportsChanged, 1);

  QTV_OSScript script;
  // Answering No must leave both presets. Answering Yes then removes both after one question, so
  // two calls make two boxes, not one box per preset.
  script.QueueBoxAnswers({QTV_Box::No});
  manager.DeleteToolPreset();
  EXPECT_EQ(group->GetMembers().size(), 2u);
  script.QueueBoxAnswers({QTV_Box::Yes});
  manager.DeleteToolPreset();
  EXPECT_TRUE(group->GetMembers().empty());
  EXPECT_EQ(script.Boxes().size(), 2u);

  manager.DeleteToolPreset();  // nothing highlighted: no question
  EXPECT_EQ(script.Boxes().size(), 2u);
  manager.UseToolPreset();
  EXPECT_EQ(TextRecorder::messages().size(), 1u);
  // The count rises once more over the rest of the test, while the number of messages stays at one
  // because no further preset was applied.
  EXPECT_EQ(viewports.allViewportsChanged, 2);
}

TEST_F(ToolPresets, ResetKeepsThePresetsAndLoadingReusesAPresetOfTheName) {
  manager.storeFadeByAngle = manager.storeHiddenSurfaceRemoval = manager.storeLockAlpha = true;
  manager.CreateToolPreset();
  // Only the three store switches go back to off; the presets are the user's data and stay.
  manager.ResetToDefaults();
  EXPECT_FALSE(manager.storeFadeByAngle || manager.storeHiddenSurfaceRemoval || manager.storeLockAlpha);
  EXPECT_EQ(manager.GetToolPresets()->GetMembers().size(), 1u);
  // The name differs from the existing preset's in case alone, so the same object comes back and
  // no second one is added.
  QTV_Preset* same = manager.FindOrAddPresetForLoading(QTV_PresetManager::eTool, "newtool PRESET");
  EXPECT_EQ(same, manager.GetToolPresets()->GetMembers()[0]);
  QTV_Preset* added = manager.FindOrAddPresetForLoading(QTV_PresetManager::eTool, "Other");
  EXPECT_NE(added, same);
  EXPECT_EQ(manager.GetToolPresets()->GetMembers().size(), 2u);
}

// The project reader's entry: a block's title finds the preset (ignoring
// case) and its "Name" line names it; a name another preset already bears,
// in any case, is numbered, so that every block read is a preset of its own
// again when the presets are written and read back.
TEST_F(ToolPresets, ReadBlocksKeepEveryPresetThroughASecondRead) {
  // Five blocks give four presets. "shared" clashes with "Shared" and becomes "shared (1)"; the
  // fourth block's "Third" becomes "Third (1)"; the title of the fifth finds the preset "Third"
  // and changes its tool from C to E.
  const std::string blocks = "ToolPreset\tFirst\n{\n\tName\tShared\n\ttoolName\tA\n}\n"
                             "ToolPreset\tSecond\n{\n\tName\tshared\n\ttoolName\tB\n}\n"
                             "ToolPreset\tThird\n{\n\ttoolName\tC\n}\n"
                             "ToolPreset\tFourth\n{\n\tName\tThird\n\ttoolName\tD\n}\n"
                             "ToolPreset\tthird\n{\n\ttoolName\tE\n}\n";
  QTV_TopTreeGroup* group = manager.GetToolPresets();
  auto read = [&](const std::string& text) {
    TextFile file(text);
    char line[1000], key[1000], value[1000];
    // Goes through the text line by line until a "ToolPreset" title turns up; ReadPresetBlock then
    // takes the block's lines from the same stream, and the loop continues behind it.
    while (QTV_ReadTextBlockLine(file.get(), line)) {
      QTV_SplitTextBlockLine(line, key, value);
      if (std::string(key) != "ToolPreset") continue;
      EXPECT_NE(manager.ReadPresetBlock(QTV_PresetManager::eTool, file.get(), value), nullptr) << value;
    }
  };
  auto held = [&] {
    std::vector<std::string> out;
    for (QTV_BaseClass* member : group->GetMembers())
      if (auto* preset = dynamic_cast<QTV_ToolPreset*>(member)) out.push_back(preset->GetName() + ": " + preset->toolName);
    return out;
  };
  read(blocks);
  const std::vector<std::string> expected = {"Shared: A", "shared (1): B", "Third: E", "Third (1): D"};
  EXPECT_EQ(held(), expected);

  TextFile written;
  for (QTV_BaseClass* member : group->GetMembers()) member->SaveToStream_Text(written.get(), true);
  const std::string text = written.Text();
  // The group is emptied first, so the second read has to build the presets from the text and
  // cannot reuse those already there.
  group->DeleteChildren();
  read(text);
  EXPECT_EQ(held(), expected);
}

// A new preset's name follows the shared numbering rule: "(n)" read after the
// base name with any white space before it and any text after it.
TEST_F(ToolPresets, CreateNumbersAfterTheLargestNumberInTheTree) {
  // Each case lists the names that exist before Create, where they are placed, and the name the
  // new preset must get.
  struct Case {
    std::vector<const char*> existing;  // beside "NewTool Preset"
    bool inChildGroup;
    const char* expected;
  } cases[] = {
      {{"NewTool Preset(4)"}, false, "NewTool Preset (5)"},
      {{"NewTool Preset (2) old"}, false, "NewTool Preset (3)"},
      {{"NewTool Preset   (6)"}, false, "NewTool Preset (7)"},
      {{"newtool preset (8)", "NewTool Preset (x)"}, false, "NewTool Preset (9)"},
      {{"NewTool Preset (11)"}, true, "NewTool Preset (12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    QTV_TopTreeGroup* group = manager.GetToolPresets();
    auto add = [](QTV_TreeGroup* to, const char* name) {
      auto* preset = new QTV_ToolPreset;
      // SetName takes a format, so the name is passed as an argument and a percent sign in it
      // would not be read as one.
      preset->SetName("%s", name);
      to->AddMember(preset);
    };
    // The plain name is taken first. While it is free, a new preset gets it without a number, as
    // the first preset in an empty group does.
    add(group, "NewTool Preset");
    QTV_TreeGroup* child = nullptr;
    if (c.inChildGroup) {
      child = new QTV_TreeGroup;
      group->AddChild(child);
    }
    for (const char* name : c.existing) add(child ? child : group, name);
    // In the fourth case the 8 counts in spite of the different case, and "(x)" holds no number,
    // so 9 follows. In the last case the 11 sits in a child group and still leads to 12, although
    // the new preset joins the top group.
    manager.CreateToolPreset();
    ASSERT_FALSE(group->GetMembers().empty());
    EXPECT_EQ(group->GetMembers().back()->GetName(), c.expected);
    // Empties the group for the next case; a number left over, such as the 6, would change what is
    // expected there.
    group->DeleteChildren();
  }
}

TEST(ToolsLibrary, RegistersThePresetManager) {
  // Has to run before the registry is created, since the registry builds its managers from the
  // factories known at that moment.
  QTV_RegisterToolsLibrary();
  QTV_Managers registry;
  ASSERT_NE(registry.presetManager, nullptr);
  EXPECT_EQ(registry.GetManagers()[QTV_Managers::ePreset], registry.presetManager);
  EXPECT_EQ(registry.presetManager->GetToolPresets()->GetName(), "Tool Presets");
  // The factory is static, so it is removed again; otherwise registries created by later tests
  // would make a preset manager too.
  QTV_Managers::SetFactory(QTV_Managers::ePreset, nullptr);
}

// ---- The "ToolData" block ----

TEST_F(ToolPresets, ToolDataHoldsTheListsKeysAndReadsToolEntries) {
  QTV_AllToolsList all;
  all.push_back(&tool);
  TextFile out;
  ASSERT_TRUE(all.SaveToStream_Text(out.get(), true));
  const std::string text = out.Text();
  EXPECT_EQ(text.rfind("ToolData\t\n{\n", 0), 0u) << text;
  // The list contains the tool, but the tool does not ask to be saved, so no entry is written for
  // it.
  EXPECT_EQ(text.find("tool\t"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");

  TextFile in(
      "ToolData\t\n{\n"
      "tool\tNo Such Tool\n{\nReadOnly\t1\nName\tX\n}\n"
      "tool\tTest Tool\n{\nReadOnly\t1\nName\tRenamed\n}\n"
      "}\n");
  // The unknown tool's entry must be skipped with its whole inner block. Otherwise its closing
  // brace would end the outer block and the entry for Test Tool would not be reached.
  all.LoadFromStream_Text(in.get(), false);
  EXPECT_TRUE(tool.ReadOnly);
  EXPECT_EQ(tool.GetName(), "Test Tool");  // filed under its name, whatever the block says

  QTV_AllToolsList excluded;
  excluded.SetCustomPropertyBool("excludeFromSaving", true);
  TextFile nothing;
  EXPECT_FALSE(excluded.SaveToStream_Text(nothing.get(), true));
  EXPECT_EQ(nothing.Text(), "");
}

TEST_F(ToolPresets, ToolDataWritesTakingPartToolsTheWayItReadsThem) {
  class SavedTool : public TestTool {
   public:
    SavedTool() : TestTool("Saved Tool") {}
    // Makes the tool take part in saving, which the plain test tool does not, so an entry with an
    // inner block is written.
    bool ShouldSaveToolData() override { return true; }
  } saved;
  toolManager.File(&saved);
  saved.ReadOnly = true;
  QTV_AllToolsList all;
  all.push_back(&saved);
  TextFile file;
  all.SaveToStream_Text(file.get(), true);
  const std::string text = file.Text();
  EXPECT_NE(text.find("\ttool\tSaved Tool\n\t{\n"), std::string::npos) << text;
  // Cleared between writing and reading, so finding it set again shows that the value came from
  // the block.
  saved.ReadOnly = false;
  // The written entry is indented by one tab while the hand-made block in the test before has no
  // indent; the reader has to accept both.
  all.LoadFromStream_Text(file.get(), false);
  EXPECT_TRUE(saved.ReadOnly);
}

}  // namespace
