// The hotkey manager: built-in bindings, key presses, assignment, the hotkey
// file and the manager tree's groups. Key presses go straight to the
// manager's dispatch; named actions are recorded through the 5001 slot.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QTV_ToolsLibrary.h"
#include "base/QTV_Utilities.h"
#include "events/QTV_InterfaceEvents.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "managers/QTV_Managers.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_engine_scene.h"
#include "texts/QTV_UITextTable.h"

namespace {

// The modifier values are single bits, so a combination is their OR. A binding's table key holds
// the modifiers above bit 16 and the key code below it.
constexpr int32_t kShift = 1, kCtrl = 2, kAlt = 4;
// Letter keys go by their capital's character code, such as 'S' = 83. Keys without a character
// have codes above that range, and the keypad's Enter has a code of its own, apart from the main
// Enter's 13.
constexpr int32_t kF1 = 340, kF4 = 343, kF5 = 344, kF6 = 345, kKeypadEnter = 370;

// A file that cannot be opened reads as an empty string. Binary mode keeps tabs and line ends as
// they are stored, which the whole-file comparisons rely on.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole content but creates no folders, so a test that writes outside the settings
// folder makes the folder first. The stream closes on return, so the manager can read the text
// straight away.
void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// One record of the hotkey file, byte for byte as the manager saves it. The tabs, the order of the
// fields and the empty auxiliary lines all count, because one test compares a whole saved file
// with a chain of these blocks. Other tests use it to make input files.
std::string Block(const char* name, const char* desc, const char* command, int keyCode, int mods, int value,
                  const char* aux1 = "", const char* aux2 = "") {
  std::ostringstream out;
  out << "hotKey\t" << name << "\n{\n\tdesc\t" << desc << "\n\teventCommand\t" << command << "\n\tkeyCode\t"
      << keyCode << "\n\tmodifiers\t" << mods << "\n\teventID\t" << value << "\n\tauxName01\t" << aux1
      << "\n\tauxName02\t" << aux2 << "\n}\n";
  return out.str();
}

// Each test gets a scene with a new settings folder and the hotkey manager registered. Commands
// that the manager dispatches do not run: they land in actions_ as name and value, while boxes and
// log lines are read back from the scene's script_ and log_.
class Hotkeys : public EngineScene {
 public:
  Hotkeys() : EngineScene("hotkeys") {}

  // The factory registered here belongs to the process, not to the scene, which is why TearDown
  // has to take it out again.
  void RegisterManagers() override { QTV_RegisterHotkeyManager(); }

  void SetUp() override {
    actions_.clear();
    EngineScene::SetUp();
    QTV_InitializeEvents();  // the scene's process scope puts the handlers and slots back
    // The recorder goes in after QTV_InitializeEvents so that it is the one left in the slot. It
    // answers true for any name, so every bound command counts as handled unless a test swaps the
    // slot.
    QTV_GetInterfaceSlots().runActionByName = [](const char* name, int32_t value) {
      actions_.emplace_back(name, value);
      return true;
    };
    // Stopped and set to one second, the gate starts open, and what it reads depends on the test
    // and not on how fast the machine runs.
    QTV_HotkeyManager::GetRepeatGate().Stop();
    QTV_HotkeyManager::GetRepeatGate().SetElapsed(1.0f);
  }

  // The scene goes down first, while the factory is still registered; only then is the factory
  // cleared, so that it does not reach tests outside this fixture.
  void TearDown() override {
    EngineScene::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eHotkey, nullptr);
  }

  // The cast is to a reference, so a registered manager of another type throws here instead of
  // letting a test go on with the wrong object.
  QTV_HotkeyManager& Manager() { return dynamic_cast<QTV_HotkeyManager&>(QTV_HotkeyManagerInterface::Get()); }
  // The folder and the file name are joined without a separator, so the settings folder has to end
  // in one.
  std::string OwnFile() const { return engine_->settingsFolder.c_str() + std::string("Hotkeys.ini"); }
  std::string EarlierFolder() const { return root_ + "/config/Quellor/"; }
  // A key press with the repeat gate open.
  bool Press(int32_t keyCode, int32_t mods, bool prompt = false) {
    // Presses in a test follow each other within microseconds, and the gate would turn down the
    // later ones. Tests of the gate itself call ProcessHotkey directly instead.
    QTV_HotkeyManager::GetRepeatGate().SetElapsed(1.0f);
    return Manager().ProcessHotkey(keyCode, mods, prompt);
  }
  // The names come in the group's own order, so comparing the result checks the sorting as well as
  // the content.
  std::vector<std::string> Labels(QTV_TreeGroup* group) {
    std::vector<std::string> out;
    for (QTV_BaseClass* member : group->GetMembers()) out.push_back(member->GetName());
    return out;
  }

  // Static so that the slot's lambda can reach it without a capture. It therefore outlives each
  // test, and SetUp has to empty it.
  static inline std::vector<std::pair<std::string, int32_t>> actions_;
};

// ---- Built-in bindings and dispatch ----

TEST_F(Hotkeys, FreshSettingsFolderHoldsTheBuiltInBindingsOnly) {
  QTV_HotkeyManager& manager = Manager();
  // 43 records are the 38 reserved ones counted below plus 5 that the user may change. Later tests
  // build their expected sizes on these numbers.
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  int reserved = 0;
  for (auto& [key, hotkey] : manager.hotkeyTable) {
    reserved += hotkey->reserved;
    // The key is derived from the record's own code and modifiers, so changing either in place
    // would leave the record filed under a stale key.
    EXPECT_EQ(key, QTV_HotkeyManager::TableKey(hotkey->keyCode, hotkey->modifiers));
  }
  EXPECT_EQ(reserved, 38);
  EXPECT_EQ(manager.GetHotkey('O', kCtrl, false)->eventCommand, "LoadProject");
  EXPECT_EQ(manager.GetHotkey('O', 0, false)->eventCommand, "SetViewportShadingOption_WireFrameOverlay");
  EXPECT_FALSE(manager.GetHotkey('O', 0, false)->reserved);
  // A built-in binding's desc is made from its numbers: 'Z' is 90 and Ctrl is 2.
  EXPECT_EQ(manager.GetHotkey('Z', kCtrl, false)->desc, "keyCode_90_mod_2");
  // Ctrl and Shift give 2 | 1 = 3, so the key is 3 * 65536 + 83 = 196691.
  EXPECT_EQ(QTV_HotkeyManager::TableKey('S', kCtrl | kShift), (3u << 16) | 83u);
  EXPECT_FALSE(Exists(OwnFile())) << "no file until the user changes a binding";

  // A second reset finds the same records and adds none.
  HotkeyInfo* g = manager.GetHotkey('G', 0, false);
  manager.ResetToDefaults();
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  // The same pointer comes back, so a reset keeps a default record that is already there instead
  // of building a new one.
  EXPECT_EQ(manager.GetHotkey('G', 0, false), g);
}

TEST_F(Hotkeys, KeyPressesRunTheirNamedActions) {
  struct Case {
    int32_t keyCode, mods;
    bool handled;
    const char* action;
  } cases[] = {
      {13, 0, true, "EnterPressedForTool"},
      {kKeypadEnter, 0, true, "EnterPressedForTool"},
      {'O', kShift, true, "SetViewportShadingOption_VertexOverlay"},
      {'O', 0, true, "SetViewportShadingOption_WireFrameOverlay"},
      {kF1, kAlt, true, "DummyEvent"},
      {kF4, 0, false, nullptr},  // free key
      {'Z', kCtrl | kAlt, false, nullptr},
  };
  // Modifiers have to match exactly: Ctrl+Alt+Z (6) finds nothing although Ctrl+Z (2) is bound. A
  // row without an action must also record nothing, so that a press passed on has no side effect.
  for (const Case& c : cases) {
    actions_.clear();
    EXPECT_EQ(Press(c.keyCode, c.mods), c.handled) << c.keyCode << "/" << c.mods;
    if (c.action) {
      ASSERT_EQ(actions_.size(), 1u);
      EXPECT_EQ(actions_[0].first, c.action);
      // -1 is the value of a binding that carries no event ID.
      EXPECT_EQ(actions_[0].second, -1);
    } else {
      EXPECT_TRUE(actions_.empty());
    }
  }

  // An action name the action table does not hold: not consumed.
  QTV_GetInterfaceSlots().runActionByName = [](const char*, int32_t) { return false; };
  // G is bound, so the false can only be the slot's own answer handed back to the caller.
  EXPECT_FALSE(Press('G', 0));
}

TEST_F(Hotkeys, HeldKeyRepeatsNoFasterThanTheGate) {
  QTV_Timer& gate = QTV_HotkeyManager::GetRepeatGate();
  gate.SetElapsed(1.0f);
  EXPECT_TRUE(Manager().ProcessHotkey(kF5, 0, false));
  // The limit lies somewhere between the two readings tried here: 0.03 s is refused and 0.06 s is
  // let through.
  gate.SetElapsed(0.03f);
  EXPECT_FALSE(Manager().ProcessHotkey(kF5, 0, false)) << "30 ms later the press passes on";
  EXPECT_EQ(actions_.size(), 1u);
  gate.SetElapsed(0.06f);
  EXPECT_TRUE(Manager().ProcessHotkey(kF5, 0, false));
  EXPECT_EQ(actions_.size(), 2u);

  // A scripted press's reading stands for the stopwatch's at that one press only.
  gate.SetElapsed(1.0f);
  // The stopwatch still says 1 s, so the refusal below can come only from the reading given here.
  // The press uses that reading up even though it is refused.
  QTV_HotkeyManager::SetGateReadingForNextPress(0.03f);
  EXPECT_FALSE(Manager().ProcessHotkey(kF5, 0, false)) << "read as 30 ms";
  EXPECT_TRUE(Manager().ProcessHotkey(kF5, 0, false)) << "the stopwatch's own 1 s again";
  // The stopwatch now starts from about zero and would refuse the press, so its success shows that
  // the 0.08 s reading took precedence. With the refused presses left out, four actions have run
  // by then.
  gate.Start();
  QTV_HotkeyManager::SetGateReadingForNextPress(0.08f);
  EXPECT_TRUE(Manager().ProcessHotkey(kF5, 0, false)) << "read as 80 ms";
  EXPECT_EQ(actions_.size(), 4u);

  // An armed assignment is not gated.
  gate.Start();
  Manager().ArmAssignment("Undo", -1);
  EXPECT_TRUE(Manager().ProcessHotkey(kF6, 0, false));
  EXPECT_EQ(Manager().GetHotkey(kF6, 0, false)->eventCommand, "Undo");
}

// ---- Assignment ----

TEST_F(Hotkeys, ArmedCommandBindsTheNextKeyAndWritesTheFile) {
  QTV_HotkeyManager& manager = Manager();
  manager.ArmAssignment("SetViewportShadingOption_Smooth", -1);
  EXPECT_TRUE(manager.IsArmed());
  EXPECT_TRUE(Press(kF4, 0));
  // Arming lasts for one assignment, and the command and event ID go back to empty and -1 with it.
  EXPECT_FALSE(manager.IsArmed());
  EXPECT_TRUE(manager.armedCommand.empty());
  EXPECT_EQ(manager.armedEventID, -1);
  ASSERT_FALSE(log_.warnings.empty());
  // Text 1777 reports a binding that was made and 1778 one that was refused. Without a prompt they
  // go to the log as warnings, with a prompt into a box.
  EXPECT_EQ(log_.warnings.back(), QTV_UITextTable::GetText(1777));
  EXPECT_TRUE(actions_.empty()) << "binding runs nothing";

  // Every non-reserved binding with a command, in table order; the records
  // have no names before their first save.
  const std::string expected =
      Block("", "keyCode_8_mod_0", "SetCurrentToolToPrevious", 8, 0, -1) +
      Block("", "keyCode_71_mod_0", "SetViewportShadingOption_UseLighting", 71, 0, -1) +
      Block("", "keyCode_79_mod_0", "SetViewportShadingOption_WireFrameOverlay", 79, 0, -1) +
      Block("", "keyCode_343_mod_0", "SetViewportShadingOption_Smooth", 343, 0, -1) +
      Block("", "keyCode_67_mod_1", "SwapBrushColors", 67, 1, -1) +
      Block("", "keyCode_79_mod_1", "SetViewportShadingOption_VertexOverlay", 79, 1, -1);
  EXPECT_EQ(ReadWholeFile(OwnFile()), expected);
  manager.SaveHotkeys();
  EXPECT_NE(ReadWholeFile(OwnFile()).find("hotKey\tkeyCode_343_mod_0\n{\n"), std::string::npos)
      << "a saved hotkey is named by its desc";

  // The binding press ran nothing, so after this the one recorded action is the new binding's own.
  actions_.clear();
  EXPECT_TRUE(Press(kF4, 0));
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_EQ(actions_[0].first, "SetViewportShadingOption_Smooth");
}

TEST_F(Hotkeys, PromptedAssignmentShowsItsBox) {
  QTV_HotkeyManager& manager = Manager();
  // One answer for each box: F6 is free and gets the success text, while Space is reserved and
  // gets the refusal.
  script_.QueueBoxAnswers({QTV_Box::Ok, QTV_Box::Ok});
  manager.ArmAssignment("Undo", -1);
  EXPECT_TRUE(Press(kF6, 0, true));
  manager.ArmAssignment("Undo", -1);
  EXPECT_TRUE(Press(' ', 0, true));
  const auto boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, QTV_UITextTable::GetText(1777));
  EXPECT_EQ(boxes[1].text, QTV_UITextTable::GetText(1778));
}

TEST_F(Hotkeys, FailedAssignmentsLeaveTheBindingsAsTheyWere) {
  QTV_HotkeyManager& manager = Manager();
  // There are two grounds for refusal. Space, Ctrl+S and F1 are reserved, so even a valid command
  // fails on them. G and F6 could be bound, but there the command fails because its tool cannot be
  // resolved. A refused press is still consumed and still ends the arming.
  struct Case {
    int32_t keyCode, mods;
    const char* command;
    int32_t value;
    const char* before;  // null: the key is free
  } cases[] = {
      {' ', 0, "Undo", -1, "ToggleMenuFrame"},
      {'S', kCtrl, "Undo", -1, "SaveProjectWithPrompt"},
      {kF1, 0, "Undo", -1, "ToggleMoveView"},
      {'G', 0, "SetCurrentTool", 0, "SetViewportShadingOption_UseLighting"},  // no tool of id 0
      {'G', 0, "SetCurrentTool", 12345678, "SetViewportShadingOption_UseLighting"},
      {'G', 0, "ToolCheckBoxChecked", 1, "SetViewportShadingOption_UseLighting"},  // no current tool
      {kF6, 0, "SetCurrentTool", 0, nullptr},
  };
  for (const Case& c : cases) {
    log_.warnings.clear();
    manager.ArmAssignment(c.command, c.value);
    EXPECT_TRUE(Press(c.keyCode, c.mods)) << c.command;
    EXPECT_FALSE(manager.IsArmed());
    ASSERT_FALSE(log_.warnings.empty());
    EXPECT_EQ(log_.warnings.back(), QTV_UITextTable::GetText(1778));
    HotkeyInfo* hotkey = manager.GetHotkey(c.keyCode, c.mods, false);
    // A refusal must not leave half a change: an occupied key keeps both its command and its event
    // ID, and a free key must not gain an empty record.
    if (c.before) {
      ASSERT_NE(hotkey, nullptr);
      EXPECT_EQ(hotkey->eventCommand, c.before);
      EXPECT_EQ(hotkey->eventID, -1);
    } else {
      EXPECT_EQ(hotkey, nullptr) << "no record is left for a free key";
    }
  }
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  // A refused assignment does not save either, so the settings folder still has no file.
  EXPECT_FALSE(Exists(OwnFile()));
}

TEST_F(Hotkeys, TextureChannelBindingKeepsTheChannelByName) {
  QTV_HotkeyManager& manager = Manager();
  // The ID is a number handed out for the name and may differ in another run, so the binding has
  // to keep the name to find the channel again.
  const int32_t channel = QTV_GetIdForName("HotkeyTestChannel");
  manager.ArmAssignment("SetViewportDisplayTextureChannel", channel);
  EXPECT_TRUE(Press(kF6, 0));
  HotkeyInfo* hotkey = manager.GetHotkey(kF6, 0, false);
  ASSERT_NE(hotkey, nullptr);
  EXPECT_EQ(hotkey->auxName01, "HotkeyTestChannel");
  EXPECT_NE(ReadWholeFile(OwnFile()).find("\tauxName01\tHotkeyTestChannel\n"), std::string::npos);

  // With the number spoilt, the press can send the right channel only by looking it up from
  // auxName01.
  hotkey->eventID = -1;  // a value from another run
  EXPECT_TRUE(Press(kF6, 0));
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_EQ(actions_[0], std::make_pair(std::string("SetViewportDisplayTextureChannel"), channel));
}

TEST_F(Hotkeys, PresetCommandWithoutHighlightedPresetAsksForOne) {
  QTV_HotkeyManager& manager = Manager();
  // The box appears although the press below asks for no prompt, so an answer has to be waiting
  // for it.
  script_.QueueBoxAnswers({QTV_Box::Ok});
  manager.ArmAssignment("UseToolPreset", -1);
  EXPECT_TRUE(Press(kF6, 0));
  const auto boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Please highlight a preset in the manager first");
  // The press was consumed, yet no record was made for the free key.
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false), nullptr);
}

TEST_F(Hotkeys, IgnoredKeyPressKeepsTheArming) {
  QTV_HotkeyManager& manager = Manager();
  manager.ArmAssignment("Undo", -1);
  // The skipped press returns false, so it passes on to whoever handles keys next, and the arming
  // waits for the press after it.
  manager.IgnoreNextHotkey();
  EXPECT_FALSE(Press(kF6, 0));
  EXPECT_TRUE(manager.IsArmed());
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false), nullptr);
  EXPECT_TRUE(Press(kF6, 0));
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false)->eventCommand, "Undo");

  // The skip works the same without an arming: one press of a bound key runs nothing, and the next
  // one works again.
  manager.IgnoreNextHotkey();
  EXPECT_FALSE(Press('G', 0));
  EXPECT_TRUE(actions_.empty());
  EXPECT_TRUE(Press('G', 0));
}

TEST_F(Hotkeys, ArmingFromAMenuPromptsThenArms) {
  // The answers are used in order: Cancel turns the first request down and leaves nothing armed,
  // while Ok lets the second one through.
  script_.QueueBoxAnswers({QTV_Box::Cancel, QTV_Box::Ok});
  EXPECT_FALSE(ArmHotkeyAssignmentForCommand("Undo", "Undo", -1, true));
  EXPECT_FALSE(Manager().IsArmed());
  // The first argument is only the label shown to the user. Left empty, it brings up the general
  // text 1773, and the command armed is still the second argument.
  EXPECT_TRUE(ArmHotkeyAssignmentForCommand("", "Redo", 7, true));
  EXPECT_TRUE(Manager().IsArmed());
  EXPECT_EQ(Manager().armedCommand, "Redo");
  EXPECT_EQ(Manager().armedEventID, 7);
  const auto boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // rfind from position 0 tests only whether the box text starts this way, as the box may say more
  // after it.
  EXPECT_EQ(boxes[0].text.rfind("\"Undo\" is armed for hotkey assignment.", 0), 0u);
  EXPECT_EQ(boxes[1].text, QTV_UITextTable::GetText(1773));
  EXPECT_EQ(log_.messages.back(), QTV_UITextTable::GetText(1774));

  // Without the prompt the command is armed at once, and the sentence goes to the log instead of a
  // box.
  EXPECT_TRUE(ArmHotkeyAssignmentForCommand("Undo", "Undo", -1, false));
  EXPECT_EQ(log_.warnings.back(), "\"Undo\" is armed for hotkey assignment.");
  // The call before left "Undo" armed, so this one shows that an empty command clears an earlier
  // arming besides returning false.
  EXPECT_FALSE(ArmHotkeyAssignmentForCommand("Undo", "", -1, false));
  EXPECT_FALSE(Manager().IsArmed()) << "an empty command only disarms";
}

// ---- Deleting and resetting ----

TEST_F(Hotkeys, DeletingHighlightedBindingsAsksAndRewritesTheFile) {
  QTV_HotkeyManager& manager = Manager();
  // Without this the groups would be empty, and the checks below on members of destroyed records
  // would prove nothing.
  manager.UpdateManagerGroup();  // the groups list the records about to go
  manager.GetHotkey('G', 0, false)->SetHighlighted(true);
  manager.GetHotkey('S', kCtrl, false)->SetHighlighted(true);
  // One reserved record in the selection blocks the whole deletion, even for G, which could be
  // deleted alone. The refusal comes before any question is asked.
  manager.DeleteHighlightedHotkeys();  // a reserved one among them: nothing happens
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  EXPECT_TRUE(script_.Boxes().empty());

  manager.GetHotkey('S', kCtrl, false)->SetHighlighted(false);
  script_.QueueBoxAnswers({QTV_Box::No, QTV_Box::Yes, QTV_Box::Yes});
  // The answer is No, so G stays in the table and stays highlighted, which is why the next call
  // can ask about it again.
  manager.DeleteHighlightedHotkeys();
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  manager.DeleteHighlightedHotkeys();
  EXPECT_EQ(manager.GetHotkey('G', 0, false), nullptr);
  for (QTV_BaseClass* member : manager.GetEditableGroup()->GetMembers())
    EXPECT_TRUE(member->IsIntact()) << "a destroyed record left its group";
  // The five changeable bindings less G, without another UpdateManagerGroup: deleting takes the
  // record out of its group by itself.
  EXPECT_EQ(manager.GetEditableGroup()->GetMembers().size(), 4u);
  EXPECT_EQ(ReadWholeFile(OwnFile()).find("UseLighting"), std::string::npos);

  manager.GetHotkey('O', 0, false)->SetHighlighted(true);
  manager.GetHotkey('O', kShift, false)->SetHighlighted(true);
  manager.DeleteHighlightedHotkeys();
  const auto boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // A single item gets the fixed text 304, while several get a sentence with their number.
  EXPECT_EQ(boxes[0].text, QTV_UITextTable::GetText(304));
  EXPECT_EQ(boxes[2].text, "Are you sure you want to delete the 2 selected items?");
  // 43 less G and the two bindings of O.
  EXPECT_EQ(manager.hotkeyTable.size(), 40u);

  // The file records no deletions: the next reset brings the defaults back.
  manager.ResetToDefaults();
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  // The reset restores G in the table only. The file is left as the deletion wrote it.
  EXPECT_EQ(ReadWholeFile(OwnFile()).find("UseLighting"), std::string::npos);
}

TEST_F(Hotkeys, ResettingAllBindingsLeavesTheDefaults) {
  QTV_HotkeyManager& manager = Manager();
  // The two kinds of change a full reset has to undo: F6 becomes an added record, and G a default
  // with another command.
  manager.ArmAssignment("Undo", -1);
  Press(kF6, 0);
  manager.ArmAssignment("Redo", -1);
  Press('G', 0);
  manager.UpdateManagerGroup();
  script_.QueueBoxAnswers({QTV_Box::Yes});
  manager.ResetAllHotkeys();
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  // The old records are destroyed, so the groups are emptied and stay so until UpdateManagerGroup
  // fills them again.
  EXPECT_TRUE(manager.GetEditableGroup()->GetMembers().empty()) << "the groups let go of the old records";
  EXPECT_TRUE(manager.GetReservedGroup()->GetMembers().empty());
  // Unlike ResetToDefaults, this reset also rewrites the file, so the user's commands are gone
  // from it and G has its default command there.
  const std::string file = ReadWholeFile(OwnFile());
  EXPECT_EQ(file.find("Undo"), std::string::npos);
  EXPECT_NE(file.find("\teventCommand\tSetViewportShadingOption_UseLighting\n"), std::string::npos);
  actions_.clear();
  EXPECT_TRUE(Press('G', 0));
  EXPECT_EQ(actions_.at(0).first, "SetViewportShadingOption_UseLighting");
}

// ---- The hotkey file ----

TEST_F(Hotkeys, EarlierProductsFileIsCopiedOnlyWhenOursIsMissing) {
  // The folder has to exist before the file can be written. The quotes keep a path with spaces in
  // one piece for the shell.
  ASSERT_EQ(system(("mkdir -p '" + EarlierFolder() + "'").c_str()), 0);
  const std::string earlier = Block("old", "old", "Undo", kF6, 0, -1);
  WriteWholeFile(EarlierFolder() + "Hotkeys.ini", earlier);

  QTV_HotkeyManager& manager = Manager();
  // Our file does not exist yet, so the reset copies the earlier one as it is and then loads from
  // the copy.
  manager.ResetToDefaults();
  ASSERT_NE(manager.GetHotkey(kF6, 0, false), nullptr);
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false)->eventCommand, "Undo");
  EXPECT_EQ(ReadWholeFile(OwnFile()), earlier);

  manager.ArmAssignment("Redo", -1);
  // This assignment saves, and the save goes to our file alone.
  Press(kF4, 0);
  EXPECT_NE(ReadWholeFile(OwnFile()).find("Redo"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(EarlierFolder() + "Hotkeys.ini"), earlier) << "the earlier file stays untouched";
}

TEST_F(Hotkeys, UnopenableOwnFileIsNotReplacedByTheEarlierOne) {
  // A folder with the file's own name makes the path exist while it cannot be read or written as a
  // file. The manager must take that as "present", or it would bring in the earlier bindings.
  ASSERT_EQ(system(("mkdir -p '" + EarlierFolder() + "' '" + OwnFile() + "'").c_str()), 0);
  WriteWholeFile(EarlierFolder() + "Hotkeys.ini", Block("old", "old", "Undo", kF6, 0, -1));
  QTV_HotkeyManager& manager = Manager();
  manager.ResetToDefaults();
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false), nullptr);
  EXPECT_EQ(manager.hotkeyTable.size(), 43u);
  manager.ArmAssignment("Undo", -1);
  // The save fails on the same folder, but the binding is kept and the press still reports
  // success.
  EXPECT_TRUE(Press(kF6, 0)) << "an unwritable file leaves the change in the table";
  EXPECT_EQ(manager.GetHotkey(kF6, 0, false)->eventCommand, "Undo");
}

TEST_F(Hotkeys, FileBlocksAreReadLeniently) {
  // The blocks in turn: a stray line; keywords in other letter case; spaces instead of tabs; a
  // reserved key; two blocks for one key, the first with an event ID that is no number and both
  // without modifiers; a blank command; and a block without its closing brace.
  const std::string file =
      "junk line\n"
      "HOTKEY\tloud\n{\n\tDESC\tLoud\n\teventcommand\tUndo\n\tkeyCode\t345\n\tmodifiers\t0\n}\n"
      "hotkey   spaced\n{\n  desc   Spaced  \n  eventCommand   Redo\n  keyCode 346\n}\n"
      "hotKey\tsaver\n{\n\teventCommand\tUndo\n\tkeyCode\t83\n\tmodifiers\t2\n}\n"  // reserved: dropped
      "hotKey\tfirst\n{\n\teventCommand\tUndo\n\tkeyCode\t347\n\teventID\tnope\n}\n"
      "hotKey\tsecond\n{\n\teventCommand\tRedo\n\tkeyCode\t347\n\tunknown\tx\n}\n"  // the last one wins
      "hotKey\tblank\n{\n\teventCommand\t\n\tkeyCode\t348\n}\n"
      "hotKey\tcut\n{\n\teventCommand\tUndo\n\tkeyCode\t349\n";  // end of file inside the block
  WriteWholeFile(OwnFile(), file);
  QTV_HotkeyManager& manager = Manager();
  manager.ResetToDefaults();

  HotkeyInfo* loud = manager.GetHotkey(345, 0, false);
  ASSERT_NE(loud, nullptr);
  EXPECT_EQ(loud->desc, "Loud");
  EXPECT_EQ(loud->eventCommand, "Undo");
  EXPECT_EQ(loud->eventID, -1);
  HotkeyInfo* spaced = manager.GetHotkey(346, 0, false);
  ASSERT_NE(spaced, nullptr);
  // The spaces around a value are dropped, so "Spaced  " loses its tail.
  EXPECT_EQ(spaced->desc, "Spaced");
  EXPECT_EQ(spaced->eventCommand, "Redo");
  EXPECT_EQ(manager.GetHotkey('S', kCtrl, false)->eventCommand, "SaveProjectWithPrompt");
  EXPECT_TRUE(manager.GetHotkey('S', kCtrl, false)->reserved);
  // Both blocks leave out the modifiers, which then count as 0, so they meet at the same key.
  EXPECT_EQ(manager.GetHotkey(347, 0, false)->eventCommand, "Redo");
  EXPECT_EQ(manager.GetHotkey(347, 0, false)->eventID, -1);
  // A blank command is still loaded as a record; it is only left out when saving.
  ASSERT_NE(manager.GetHotkey(348, 0, false), nullptr);
  EXPECT_EQ(manager.GetHotkey(349, 0, false)->eventCommand, "Undo");
  // Codes 345 to 349 add one record each. The second block for 347 replaces the first, and the one
  // for Ctrl+S adds nothing.
  EXPECT_EQ(manager.hotkeyTable.size(), 43u + 5u);

  // A save leaves out the binding without a command.
  manager.SaveHotkeys();
  const std::string saved = ReadWholeFile(OwnFile());
  EXPECT_EQ(saved.find("keyCode\t348\n"), std::string::npos);
  // The block's heading said "loud", yet the first save writes an empty name: a heading is read as
  // the start of a block and its name is not kept.
  EXPECT_NE(saved.find("hotKey\t\n{\n\tdesc\tLoud\n"), std::string::npos);
}

TEST_F(Hotkeys, FileIsWrittenInTableOrder) {
  QTV_HotkeyManager& manager = Manager();
  // The keys are bound out of order on purpose, so that the file cannot come out sorted just by
  // following the presses. Their table keys are 66 and 90 without modifiers, then 65602, 131138
  // and 196674 for B with Shift, Ctrl and both.
  for (auto [code, mods] : {std::pair{'Z', 0}, {'B', kCtrl | kShift}, {'B', kCtrl}, {'B', kShift}, {'B', 0}}) {
    manager.ArmAssignment("Undo", -1);
    Press(code, mods);
  }
  const std::string file = ReadWholeFile(OwnFile());
  const size_t a = file.find("keyCode_66_mod_0\n"), z = file.find("keyCode_90_mod_0\n"),
               sa = file.find("keyCode_66_mod_1\n"), ca = file.find("keyCode_66_mod_2\n"),
               csa = file.find("keyCode_66_mod_3\n");
  // Checking the last position is enough: a text that is not found gives npos, the largest value,
  // which would break the rising chain below.
  ASSERT_NE(csa, std::string::npos);
  EXPECT_LT(a, z);
  EXPECT_LT(z, sa);
  EXPECT_LT(sa, ca);
  EXPECT_LT(ca, csa);
}

TEST_F(Hotkeys, DescWithFormatCharactersIsNamedSafely) {
  WriteWholeFile(OwnFile(), "hotKey\tx\n{\n\tdesc\t%s%n:a/b\n\teventCommand\tUndo\n\tkeyCode\t345\n}\n");
  QTV_HotkeyManager& manager = Manager();
  manager.ResetToDefaults();
  manager.SaveHotkeys();
  // The percent signs, the colon and the slash each turn into an underscore in the name that
  // saving sets. The desc keeps its characters, so the next save writes the user's text unchanged.
  EXPECT_EQ(manager.GetHotkey(345, 0, false)->GetName(), "_s_n_a_b");
  EXPECT_EQ(manager.GetHotkey(345, 0, false)->desc, "%s%n:a/b");
}

// ---- Key names and the manager tree ----

TEST(HotkeyNames, NamedKeyCodes) {
  struct Case {
    int32_t code;
    const char* name;  // null: no name
  } cases[] = {{8, "BACKSPACE"},   {9, "TAB"},          {13, "ENTER"},           {27, "ESCAPE"},
               {32, "SPACE"},      {127, "DELETE"},     {193, "SPECIAL1"},       {212, "SPECIAL20"},
               {300, "START"},     {317, "DOWN"},       {323, "HELP"},           {324, "NUMPAD0"},
               {333, "NUMPAD9"},   {334, "MULTIPLY"},   {336, "SEPARATOR"},      {339, "DIVIDE"},
               {340, "F1"},        {363, "F24"},        {364, "NUMLOCK"},        {368, "SPACE"},
               {369, "TAB"},       {370, "ENTER"},      {371, "NUMPAD_F1"},      {374, "NUMPAD_F4"},
               {375, "NUMPAD_HOME"}, {385, "NUMPAD_DELETE"}, {392, "NUMPAD_DIVIDE"}, {395, "WINDOWS_MENU"},
               {65, nullptr},      {192, nullptr},      {213, nullptr},          {396, nullptr},
               {400, nullptr},     {-1, nullptr}};
  for (const Case& c : cases) {
    // The text starts out filled to show that a code without a name leaves the caller's string
    // alone. Codes 192, 213 and 396 lie just outside named ranges, and 65 is a letter.
    std::string text = "prepared";
    EXPECT_EQ(QTV_HotkeyManager::GetKeyName(c.code, text), c.name != nullptr) << c.code;
    EXPECT_EQ(text, c.name ? c.name : "prepared") << c.code;
  }
}

TEST(HotkeyNames, ReadableCommandNames) {
  // Known prefixes are cut off, along with anything in front of them: "XSetActionPanelMode_Blank"
  // loses its X too. Some are replaced instead of cut, such as "OnSelectSecondaryMenu_", which
  // becomes "Menu_". A command without a known prefix stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"SetBrushAdjustmentMode_Size", "AdjustBrushSize"},
      {"OnSelectSecondaryMenu_File", "Menu_File"},
      {"CentreViewport_X_All", "CenterViewport_X_All"},
      {"SetViewportShadingOption_Smooth", "Smooth"},
      {"ChangeViewportSetup_OneViewport", "OneViewport"},
      {"SetViewportDisplayMode_SimpleGrey", "SimpleGrey"},
      {"XSetActionPanelMode_Blank", "Blank"},
      {"Undo", "Undo"},
      {"", ""},
  };
  for (auto [command, readable] : cases)
    EXPECT_EQ(QTV_HotkeyManager::GetReadableCommandName(command), readable) << command;
}

TEST(HotkeyNames, DescriptionsOfSingleHotkeys) {
  // Modifiers are listed as SHIFT, CTRL, ALT whatever the key, so 7 = 1 + 2 + 4 shows all three. A
  // code with neither a name nor a printable character is shown as a number. Tool and preset
  // commands show auxName01 in place of the command, so SetCurrentTool without one has an empty
  // label.
  struct Case {
    const char* command;
    const char* aux;
    int32_t keyCode, mods;
    const char* description;
    const char* name;
  } cases[] = {
      {"Redo", "", 'Z', kCtrl | kShift, "Redo ( SHIFT+CTRL+Z )", "Redo ( SHIFT+CTRL+Z )"},
      {"X", "", 'S', kCtrl | kAlt, "X ( CTRL+ALT+S )", "X ( CTRL+ALT+S )"},
      {"X", "", 5, 0, "X ( KEYCODE=5 )", "X ( KEYCODE=5 )"},
      {"X", "", 0, 0, "X ( KEYCODE=0 )", "X ( KEYCODE=0 )"},
      {"X", "", '/', 0, "X ( / )", "X ( _ )"},
      {"X", "", 340, 7, "X ( SHIFT+CTRL+ALT+F1 )", "X ( SHIFT+CTRL+ALT+F1 )"},
      {"", "", 'G', 0, " ( G )", " ( G )"},
      {"SetCurrentTool", "", 'G', 0, " ( G )", " ( G )"},
      {"SetCurrentTool", "Smooth", 'G', 0, "Smooth ( G )", "Smooth ( G )"},
      {"UseToolPreset", "Soft", 'G', 0, "Tool Preset-Soft ( G )", "Tool Preset-Soft ( G )"},
      {"ApplySelectionPresets", "Ring", 'G', 0, "Selection Preset-Ring ( G )", "Selection Preset-Ring ( G )"},
  };
  for (const Case& c : cases) {
    HotkeyInfo hotkey;
    hotkey.eventCommand = c.command;
    hotkey.auxName01 = c.aux;
    hotkey.keyCode = c.keyCode;
    hotkey.modifiers = c.mods;
    // This fills both the description and the name from the fields, so they have to be set first.
    // The two differ only where a character is not allowed in a name: "/" becomes "_".
    hotkey.UpdateDescription();
    EXPECT_EQ(hotkey.description, c.description);
    EXPECT_EQ(hotkey.GetName(), c.name);
  }
}

TEST_F(Hotkeys, ManagerTreeListsBindingsByCommand) {
  QTV_HotkeyManager& manager = Manager();
  EXPECT_EQ(manager.GetTopGroup()->GetName(), "Hotkeys");
  manager.UpdateManagerGroup();
  // The order follows the full command names and not the labels shown. "UseLighting" comes before
  // "SwapBrushColors" because its command starts with "SetViewport".
  EXPECT_EQ(Labels(manager.GetEditableGroup()),
            (std::vector<std::string>{"SetCurrentToolToPrevious ( BACKSPACE )", "UseLighting ( G )",
                                      "VertexOverlay ( SHIFT+O )", "WireFrameOverlay ( O )",
                                      "SwapBrushColors ( SHIFT+C )"}));
  const std::vector<std::string> reserved = Labels(manager.GetReservedGroup());
  EXPECT_EQ(reserved.size(), 37u) << "the DummyEvent binding is not listed";
  EXPECT_EQ(reserved.front(), "CancelEverything ( ESCAPE )");
  auto redo = std::find(reserved.begin(), reserved.end(), "Redo ( SHIFT+CTRL+Z )");
  auto refresh = std::find(reserved.begin(), reserved.end(), "RefreshAllViewports ( F5 )");
  ASSERT_NE(redo, reserved.end());
  // Table order would be the other way round: F5 alone has key 344, and Ctrl+Shift+Z has 196608 +
  // 90 = 196698.
  EXPECT_LT(redo, refresh);

  // A second rebuild lists every record once again.
  manager.UpdateManagerGroup();
  // 5 changeable and 37 reserved bindings. A rebuild that did not empty the groups first would
  // give twice as many.
  EXPECT_EQ(manager.GetEditableGroup()->GetMembers().size() + manager.GetReservedGroup()->GetMembers().size(),
            42u);
}

TEST(ToolsLibrary, RegistersTheHotkeyManager) {
  // The library has to register its factories before the registry is constructed, as that is where
  // the managers are made.
  QTV_RegisterToolsLibrary();
  QTV_Managers registry;
  ASSERT_NE(registry.hotkeyManager, nullptr);
  EXPECT_NE(dynamic_cast<QTV_HotkeyManager*>(registry.hotkeyManager), nullptr);
  // The fixture's TearDown does not run for a plain TEST, so the factories are cleared by hand,
  // the preset manager's among them because the library registers that one too.
  QTV_Managers::SetFactory(QTV_Managers::eHotkey, nullptr);
  QTV_Managers::SetFactory(QTV_Managers::ePreset, nullptr);
}

}  // namespace
