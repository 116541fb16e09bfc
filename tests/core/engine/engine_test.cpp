/*
 * Drives a whole engine through set-up, scene reset, idle passes, exit and its smaller services.
 * Where the order of work matters, recording managers take the place of the core ones and append
 * each call to g_calls, which the tests compare with an expected list. They must be registered
 * before CreateInstance, because the engine makes its managers during set-up. The fixture supplies
 * the scripted message boxes, the list of exit codes and the folders. As only one engine may
 * exist, tests that need several delete each one before making the next.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cstdio>

#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "engine/QTV_DepthBuffer.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_MaterialManagerInterface.h"
#include "managers/QTV_MorphManagerInterface.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "managers/QTV_PresetManagerInterface.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "engine/QTV_SceneChanges.h"
#include "engine/QTV_SearchPaths.h"
#include "core/engine/engine_test_support.h"

namespace {

// The order in which the engine called the managers' operations.
std::vector<std::string> g_calls;
// Takes the place of the viewport manager's own flag: RecordingViewports reports and clears it, so
// a test can raise a view change without a viewport.
bool g_viewChangePending = false;
// Also written to standard error, where a death test can read what a process did before it ended.
bool g_echoCalls = false;

// Recorders report through this function, so g_calls holds the order across all managers and not
// just within one.
void Note(const char* call) {
  g_calls.push_back(call);
  if (g_echoCalls) fprintf(stderr, "[%s]", call);
}

// Test managers that record the engine's calls, one for each manager it calls.
struct RecordingTools : QTV_ToolManagerInterface {
  void InitializeBrushSettings() override { Note("tools.InitializeBrushSettings"); }
  void EndSelectionStroke() override { Note("tools.EndSelectionStroke"); }
  void EndStaleStroke() override { Note("tools.EndStaleStroke"); }
};
struct RecordingBrushShapes : QTV_BrushShapeManagerInterface {
  void LoadShapeImage(bool) override { Note("brushShapes.LoadShapeImage"); }
  void ReleaseOverlayWorker() override { Note("brushShapes.ReleaseOverlayWorker"); }
};
struct RecordingUndo : QTV_UndoManagerInterface {
  void ClearUndoList() override { Note("undo.ClearUndoList"); }
  void ClearRedoList() override { Note("undo.ClearRedoList"); }
  void StopOptimizeWorker() override { Note("undo.StopOptimizeWorker"); }
};
struct RecordingObjects : QTV_ObjectManagerInterface {
  void RemoveAllObjects() override { Note("objects.RemoveAllObjects"); }
  void CompactPolygonCornerPools() override { Note("objects.CompactPolygonCornerPools"); }
  void CollectTopTreeGroups(QTV_List<QTV_TopTreeGroup*>& groups) override {
    Note("objects.CollectTopTreeGroups");
    // The list has to arrive empty on each call, also at a repeated reset, or groups of the former
    // scene would mix with the new ones.
    EXPECT_TRUE(groups.empty());
  }
  QTV_TopTreeGroup* FindTopTreeGroup(const QTV_List<QTV_TopTreeGroup*>& groups, QTV_BaseClassA* item) override {
    Note("objects.FindTopTreeGroup");
    searchedList = &groups;
    searchedItem = item;
    return nullptr;
  }
  // Static, because the registry's factory makes the recorder and the test holds no pointer to it.
  // Only addresses are kept, for comparison.
  static inline const QTV_List<QTV_TopTreeGroup*>* searchedList = nullptr;
  static inline QTV_BaseClassA* searchedItem = nullptr;
};
struct RecordingMaterials : QTV_MaterialManagerInterface {
  // Gives the object no name here; the set-up test expects it to be called __QTV_EMPTY__ once the
  // engine is ready.
  QTV_BaseClass* CreateMaterialClipboard() override {
    Note("materials.CreateMaterialClipboard");
    return new QTV_BaseClass;
  }
  void EmptyGroupTree() override { Note("materials.EmptyGroupTree"); }
};
struct RecordingUtilities : QTV_UtilityManagerInterface {
  void EmptyGroupTree() override { Note("utilities.EmptyGroupTree"); }
};
struct RecordingPresets : QTV_PresetManagerInterface {
  void ClearPresetGroups() override { Note("presets.ClearPresetGroups"); }
};
struct RecordingLayers : QTV_LayerManagerInterface {
  void ClearImageMapLayers() override { Note("layers.ClearImageMapLayers"); }
  void RecreateDefaultDisplayGroups() override { Note("layers.RecreateDefaultDisplayGroups"); }
};
struct RecordingMaps : QTV_MapManagerInterface {
  void ClearMapSources() override { Note("maps.ClearMapSources"); }
  void PageOutUntouchedMaps() override { Note("maps.PageOutUntouchedMaps"); }
};
struct RecordingMorphs : QTV_MorphManagerInterface {
  void ClearMorphs() override { Note("morphs.ClearMorphs"); }
};
struct RecordingSelections : QTV_SelectionManagerInterface {
  void ClearSoftSelections() override { Note("selections.ClearSoftSelections"); }
};
struct RecordingFadeByAngle : QTV_FadeByAngleManager {
  void ResetFadeByAngle() override { Note("fadeByAngle.ResetFadeByAngle"); }
};
struct RecordingViewports : QTV_ViewportManagerInterface {
  void ResetViewportDisplay() override { Note("viewports.ResetViewportDisplay"); }
  void ResetViewportMarks() override { Note("viewports.ResetViewportMarks"); }
  // The two flag functions are not noted, so polling in an idle pass does not show up in the
  // compared call lists.
  bool IsViewChangePending() override { return g_viewChangePending; }
  void ClearViewChangePending() override { g_viewChangePending = false; }
};
struct RecordingRender : QTV_RenderManagerInterface {
  void ReleaseSharedBuffers() override { Note("render.ReleaseSharedBuffers"); }
  void ReleaseGLSpareBuffers() override { Note("render.ReleaseGLSpareBuffers"); }
};
// Whether the project save the exit asks for is made (or cancelled, or fails).
bool g_saveSucceeds = false;
struct RecordingIO : QTV_IOManagerInterface {
  void ClearBinaryDataFlag() override { Note("io.ClearBinaryDataFlag"); }
  // The save has no return value. Whether it worked shows only in the change mark, which stays set
  // when g_saveSucceeds is false, just as after a cancelled dialog.
  void SaveProjectWithDialog(bool) override {
    Note("io.SaveProjectWithDialog");
    if (g_saveSucceeds) QTV_SceneChanges::MarkSaved();
  }
};

// Gives each recorder type a plain function of the signature that SetFactory takes, so no recorder
// needs a factory of its own.
template <class Recorder>
QTV_Manager* CreateRecorder(QTV_Managers&) {
  return new Recorder;
}

// Registers the recording managers for the engines made while it lives, and
// restores the core defaults afterwards.
class RecordingManagers {
 public:
  // Clears the call list and the view flag as well, since both are globals that an earlier test
  // may have left filled.
  RecordingManagers() {
    g_calls.clear();
    g_viewChangePending = false;
    Register<RecordingTools>(M::eTool);
    Register<RecordingBrushShapes>(M::eBrushShape);
    Register<RecordingUndo>(M::eUndo);
    Register<RecordingObjects>(M::eObject);
    Register<RecordingMaterials>(M::eMaterial);
    Register<RecordingUtilities>(M::eUtility);
    Register<RecordingPresets>(M::ePreset);
    Register<RecordingLayers>(M::eLayer);
    Register<RecordingMaps>(M::eMap);
    Register<RecordingMorphs>(M::eMorph);
    Register<RecordingSelections>(M::eSelection);
    Register<RecordingFadeByAngle>(M::eFadeByAngle);
    Register<RecordingViewports>(M::eViewport);
    Register<RecordingRender>(M::eRender);
    Register<RecordingIO>(M::eIO);
  }
  ~RecordingManagers() {
    for (M::Slot slot : slots_) M::SetFactory(slot, nullptr);
    // Echoing is switched off here too, so that a test which turned it on does not make later ones
    // write to standard error.
    g_echoCalls = false;
  }
  // A copy would reset the factories when it is destroyed, while the first object still counts on
  // them.
  RecordingManagers(const RecordingManagers&) = delete;
  RecordingManagers& operator=(const RecordingManagers&) = delete;

 private:
  using M = QTV_Managers;
  // Remembers the slot, so the destructor resets exactly the factories that were set here.
  template <class Recorder>
  void Register(M::Slot slot) {
    M::SetFactory(slot, &CreateRecorder<Recorder>);
    slots_.push_back(slot);
  }
  std::vector<M::Slot> slots_;
};

// The scene reset's steps, in order.
const std::vector<std::string> kResetSceneCalls = {
    "undo.ClearUndoList",          "undo.ClearRedoList",
    "objects.RemoveAllObjects",    "materials.EmptyGroupTree",
    "utilities.EmptyGroupTree",    "presets.ClearPresetGroups",
    "layers.ClearImageMapLayers",  "maps.ClearMapSources",
    "morphs.ClearMorphs",          "selections.ClearSoftSelections",
    "layers.RecreateDefaultDisplayGroups", "fadeByAngle.ResetFadeByAngle",
    "viewports.ResetViewportDisplay", "viewports.ResetViewportMarks",
    "objects.CollectTopTreeGroups"};

// Checks the state right after CreateInstance, before anything else has touched the engine, and
// then the order of the calls that led to it.
TEST_F(EngineTest, SetUpGivesTheDocumentedStartState) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_EQ(QTV_Engine::GetInstance(), engine);
  EXPECT_EQ(engine->GetName(), "Ternvale");
  ASSERT_NE(engine->managers, nullptr);
  // Fifteen of the managers are recorders here; the registry must still fill the remaining slots
  // with the core defaults.
  EXPECT_EQ(engine->managers->GetManagers().size(), 24u);
  EXPECT_NE(engine->managers->cullingManager, nullptr);

  EXPECT_EQ(std::string(engine->statusText.c_str()), "Processing");
  EXPECT_EQ(engine->selectionMode, 0);
  EXPECT_EQ(engine->undoLimit, 1024);
  EXPECT_EQ(engine->pressureVariesStrength, 1);
  EXPECT_EQ(engine->pressureVariesSize, 1);
  EXPECT_EQ(engine->pressureVariesDensity, 0);
  EXPECT_FLOAT_EQ(engine->tabletCutoff, 0.01f);
  EXPECT_EQ(engine->autoCenter, 1);
  EXPECT_EQ(engine->brushImageSymmetry, 1);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Compares bytes, so even a negative zero would fail here, although it equals zero as a number.
  EXPECT_EQ(std::memcmp(engine->sceneOrientation, identity, sizeof(identity)), 0);
  EXPECT_EQ(engine->backgroundColours[0][0], 1.0f);
  EXPECT_EQ(engine->backgroundColours[1][1], 1.0f);
  EXPECT_EQ(engine->primaryPaintColour[3], 1.0f);
  EXPECT_EQ(engine->secondaryPaintColour[0], 1.0f);

  ASSERT_NE(engine->byteDepthBuffer, nullptr);
  ASSERT_NE(engine->floatDepthBuffer, nullptr);
  EXPECT_EQ(engine->byteDepthBuffer->type, QTV_DEPTH_UC);
  EXPECT_EQ(engine->floatDepthBuffer->type, QTV_DEPTH_FLOAT);
  // The buffers exist with their types from the start, but get no sample block before they are
  // given a size.
  EXPECT_EQ(engine->byteDepthBuffer->samples, nullptr);
  EXPECT_EQ(engine->lockTexture, nullptr) << "no texture list in tests: the placeholders stay null";

  ASSERT_NE(engine->savedSearchPaths, nullptr);
  ASSERT_NE(engine->loadedFolderSearchPaths, nullptr);
  EXPECT_TRUE(engine->savedSearchPaths->empty());

  EXPECT_EQ(std::string(engine->startupProject.c_str()),
            std::string(QTV_OS::GetDataFolder().c_str()) + "Default.ternvale");
  EXPECT_EQ(engine->GetWindowTitle(), "Ternvale - v8.0.0.0");

  // The material clipboard once the managers exist; then the interface set-up:
  // tools first, then the scene reset, then the brush shape picture.
  std::vector<std::string> expected = {"materials.CreateMaterialClipboard", "tools.InitializeBrushSettings"};
  expected.insert(expected.end(), kResetSceneCalls.begin(), kResetSceneCalls.end());
  expected.push_back("brushShapes.LoadShapeImage");
  EXPECT_EQ(g_calls, expected);
  ASSERT_NE(engine->materialClipboard, nullptr);
  EXPECT_EQ(engine->materialClipboard->GetName(), "__QTV_EMPTY__");
}

TEST_F(EngineTest, WithoutManagersOfItsOwnTheSetUpLeavesTheirPartsOut) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->materialClipboard, nullptr) << "the neutral material manager makes no clipboard";
  EXPECT_TRUE(engine->topTreeGroups.empty());
  // The engine itself serves as the item searched for, as it belongs to no group.
  EXPECT_EQ(engine->FindTopTreeGroup(engine), nullptr);
  EXPECT_EQ(engine->managers->cullingManager->GetPolygonCuller(), nullptr) << "the neutral render manager makes none";
}

TEST_F(EngineTest, SecondInstanceIsRefusedWithAnErrorEnd) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // Refusing the second engine shows a box and asks for the process to end with code 1. The test's
  // process-end handler only records the code, so the call returns and hands back the first
  // engine.
  EXPECT_EQ(QTV_Engine::CreateInstance("Ternvale"), engine);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "Only one instance of QTV_Engine is allowed");
  EXPECT_EQ(exitCodes_, std::vector<int>{1});
}

TEST_F(EngineTest, StartUpProjectIsAnExistingFileArgumentOnly) {
  const std::string project = root_ + "/scene.ternvale";
  // Only the existence of the file matters for the choice, so any content will do.
  WriteWholeFile(project, "x");
  struct Case {
    std::string argument;
    std::string expected;
  };
  const std::string fallback = std::string(QTV_OS::GetDataFolder().c_str()) + "Default.ternvale";
  for (const Case& c : {Case{root_ + "/missing.ternvale", fallback}, Case{project, project}}) {
    const char* argv[] = {"ternvale", c.argument.c_str()};
    int count = 0;
    // The list has to be in place before CreateInstance, because the start-up project is chosen
    // during set-up. Entry 0 is the program itself.
    QTV_OS::BuildArgumentList(2, argv, count);
    QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
    EXPECT_EQ(std::string(engine->startupProject.c_str()), c.expected);
    // Without this the next pass would be refused as a second instance. The argument list goes as
    // well, so that no later engine picks up this project.
    QTV_Engine::DeleteInstance();
    QTV_OS::ReleaseArgumentList();
  }
}

TEST_F(EngineTest, IdlePassPostsTheViewChangeOnceItHasSettled) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EventRecorder events;
  // Takes the start-up events off the queue, so later pumps return only what the idle passes post.
  events.Pump({1013, 3006});  // the start-up's own events

  g_viewChangePending = true;
  // A stopped timer reads exactly what it is set to: the clock does not move under the test.
  engine->viewChangeTimer.Stop();
  // 0.5 has an exact float form, so this tests precisely that value: a view at rest for 0.5 s is
  // not reported yet, while 0.6 s is enough.
  engine->viewChangeTimer.SetElapsed(0.5f);
  ASSERT_EQ(engine->viewChangeTimer.GetSeconds(), 0.5f);
  engine->OnIdleOrPassive();
  EXPECT_TRUE(events.Pump({1013}).empty()) << "0.5 s is not yet settled";
  EXPECT_TRUE(g_viewChangePending);

  engine->viewChangeTimer.SetElapsed(0.6f);
  engine->statusText = "Busy";
  engine->OnIdleOrPassive();
  // The first pass posted the event and cleared the pending flag, so this second one must add
  // nothing; a single 1013 is expected for both.
  engine->OnIdleOrPassive();
  EXPECT_EQ(events.Pump({1013}), std::vector<int32_t>{1013});
  EXPECT_FALSE(g_viewChangePending);
  EXPECT_EQ(std::string(engine->statusText.c_str()), "Processing");
}

TEST_F(EngineTest, RedrawRequestsCollapseIntoOne) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // Set-up may already have asked for a redraw, so the test starts from a cleared request.
  engine->ClearRedrawRequest();
  engine->RequestRedraw();
  engine->RequestRedraw();
  EXPECT_TRUE(engine->IsRedrawRequested());
  // One clear takes back both requests, as the request is a flag and not a count.
  engine->ClearRedrawRequest();
  EXPECT_FALSE(engine->IsRedrawRequested());
}

TEST_F(EngineTest, SceneResetRunsItsStepsInOrderAndRepeatsAlike) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EventRecorder events;
  events.Pump({3006});
  // This value and the three after it differ from the start state, so that the reset has something
  // to restore in each place.
  engine->loadedFolderSearchPaths->AddSearchPath("/content/loaded/");
  engine->sceneOrientation[1] = 0.5f;
  engine->backgroundColours[0][2] = 0.7f;
  engine->autoCenter = 0;

  // The second pass starts from an already reset scene and must still make the same calls and post
  // its event again; no step may be skipped because there is nothing to clear.
  for (int pass = 0; pass < 2; ++pass) {
    g_calls.clear();
    engine->ResetScene();
    EXPECT_EQ(g_calls, kResetSceneCalls);
    EXPECT_TRUE(engine->loadedFolderSearchPaths->empty());
    EXPECT_EQ(engine->sceneOrientation[1], 0.0f);
    // Compared with the engine's default and not with a number, because a theme can change the
    // default colours.
    EXPECT_EQ(engine->backgroundColours[0][2], engine->defaultBackgroundColours[0][2]);
    EXPECT_EQ(engine->autoCenter, 1);
    EXPECT_EQ(events.Pump({3006}), std::vector<int32_t>{3006});
  }

  // The object manager searches the engine's own list; a null item asks nobody.
  g_calls.clear();
  EXPECT_EQ(engine->FindTopTreeGroup(engine), nullptr) << "no group knows the item";
  // Compares addresses: the engine has to pass its own list, not a copy of it.
  EXPECT_EQ(RecordingObjects::searchedList, &engine->topTreeGroups);
  EXPECT_EQ(RecordingObjects::searchedItem, engine);
  EXPECT_EQ(engine->FindTopTreeGroup(nullptr), nullptr);
  EXPECT_EQ(g_calls, std::vector<std::string>{"objects.FindTopTreeGroup"});
}

TEST_F(EngineTest, IdlePassAndStrokeEndAskTheirManagersInOrder) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  g_calls.clear();
  // No view change is pending here, so the pass consists only of these two manager calls.
  engine->OnIdleOrPassive();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"io.ClearBinaryDataFlag", "tools.EndSelectionStroke"}));

  g_calls.clear();
  engine->EndStaleStroke();
  engine->PageOutUntouchedMaps();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"tools.EndStaleStroke", "maps.PageOutUntouchedMaps"}));
}

TEST_F(EngineTest, DeclinedExitChangesNothing) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // A known text in the settings file reveals a save, which would overwrite it.
  WriteWholeFile(SettingsFile(), "marker\n");
  g_calls.clear();
  // The answer has to be queued before the request, because the box is answered inside that call.
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(engine->ExitRequested());
  // The question comes before any step of the exit, so after No the workers have not been stopped.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(QTV_Engine::GetInstance(), engine);
  EXPECT_EQ(ReadWholeFile(SettingsFile()), "marker\n");
  EXPECT_TRUE(exitCodes_.empty());
  ASSERT_FALSE(script_.Boxes().empty());
  EXPECT_EQ(script_.Boxes().back().text,
            "Are you sure that you want to exit the program?\n\n(all unsaved changes will be lost)");
}

TEST_F(EngineTest, ConfirmedExitStopsSavesDeletesAndEndsWithZero) {
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // An unusual count, recognisable in the saved file; it proves that the exit writes the engine's
  // current values before the engine is deleted.
  engine->runCount = 41;
  // Left on the queue on purpose: the exit has to drop pending events, which would otherwise
  // outlive the engine they concern.
  QTV_PostEvent(1005);
  g_calls.clear();
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(engine->ExitRequested());
  // The exit deletes the engine, so from here on the local pointer must not be used.
  EXPECT_EQ(QTV_Engine::GetInstance(), nullptr);
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  // The workers are stopped before the shared buffers are released. The two further calls that the
  // death test expects do not occur while a process-end handler receives the exit code.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"brushShapes.ReleaseOverlayWorker", "undo.StopOptimizeWorker",
                                               "render.ReleaseSharedBuffers"}));
  EXPECT_FALSE(QTV_IsEventPending(1005));
  // The line breaks on both sides make this match the whole entry, so neither a longer key nor a
  // longer number passes.
  EXPECT_NE(ReadWholeFile(SettingsFile()).find("\nRunCount\t41\n"), std::string::npos);
}

TEST_F(EngineTest, ExitWithUnsavedChangesSaysSoAndOffersTheSaveFirst) {
  const std::string plainQuestion =
      "Are you sure that you want to exit the program?\n\n(all unsaved changes will be lost)";
  struct Case {
    const char* name;
    bool changed;       // a change since the scene was reset
    long answer;        // the box's answer
    bool saveSucceeds;  // the save asked for is made
    bool exits;
    bool saves;
  };
  // The meaning of No depends on the scene. With nothing unsaved it means stay; with unsaved
  // changes it means save first, then leave if that worked. In the fourth row the save marks the
  // scene as saved and the exit goes on; in the fifth the changes remain, so the program stays
  // open although the save was called.
  const Case cases[] = {
      {"nothing unsaved, yes", false, QTV_Box::Yes, false, true, false},
      {"nothing unsaved, no", false, QTV_Box::No, false, false, false},
      {"unsaved, yes leaves them", true, QTV_Box::Yes, false, true, false},
      {"unsaved, no saves first", true, QTV_Box::No, true, true, true},
      {"unsaved, the save cancelled or failed", true, QTV_Box::No, false, false, true},
      {"unsaved, cancel", true, QTV_Box::Cancel, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingManagers recording;
    QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
    // Sets up a new scene in each pass, because the change mark is not part of the engine object
    // and a former pass may have left it set.
    engine->InitializeInterface();
    ASSERT_FALSE(QTV_SceneChanges::HasUnsaved()) << "a new scene has nothing to save";
    if (c.changed) QTV_SceneChanges::Note();
    g_saveSucceeds = c.saveSucceeds;
    exitCodes_.clear();
    g_calls.clear();
    // The boxes of all passes add up in one list, so the new one is counted from here.
    const size_t boxes = script_.Boxes().size();
    script_.QueueBoxAnswers({c.answer});
    EXPECT_EQ(engine->ExitRequested(), c.exits);
    ASSERT_EQ(script_.Boxes().size(), boxes + 1) << "one question";
    const std::string text = script_.Boxes().back().text.c_str();
    if (c.changed) {
      // Searching backwards from position 0 can match only at the start, which makes this a test
      // of the prefix.
      EXPECT_EQ(text.rfind("Are you sure that you want to exit the program?\n\nThe project has unsaved changes.", 0), 0u)
          << text;
      EXPECT_NE(text.find("No: save the project first"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, plainQuestion);
    }
    // Looks for the save alone, because the rest of the list depends on whether the exit went
    // through.
    const bool saved = std::find(g_calls.begin(), g_calls.end(), "io.SaveProjectWithDialog") != g_calls.end();
    EXPECT_EQ(saved, c.saves);
    EXPECT_EQ(exitCodes_.size(), c.exits ? 1u : 0u);
    EXPECT_EQ(QTV_Engine::GetInstance() == nullptr, c.exits);
    // After a refused exit the engine still exists and would block the next pass. It has to go
    // before the recorders' factories are reset at the end of the pass.
    QTV_Engine::DeleteInstance();
  }
  // The flag is global, so it is put back for the tests that follow.
  g_saveSucceeds = false;
}

using EngineDeathTest = EngineTest;

// Without a process-end handler the exit really ends the process: the engine
// is gone by then, and its registry's managers still take the last two steps.
// The exit waits for the paging thread, which an earlier test of this process
// may have started: the ending process is a fresh run of this test alone.
TEST_F(EngineDeathTest, ExitEndsTheProcessAfterTheLastStepsOfTheManagers) {
  // The style is a flag of the whole test process; the destructor restores it even when an
  // assertion leaves the test early.
  struct ThreadsafeStyle {
    const std::string previous = GTEST_FLAG_GET(death_test_style);
    ThreadsafeStyle() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~ThreadsafeStyle() { GTEST_FLAG_SET(death_test_style, previous); }
  } style;
  // In this style the child process runs the test again from its start, so the recorders, the
  // engine and the queued answer below are set up there as well.
  RecordingManagers recording;
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  ASSERT_NE(engine, nullptr);
  script_.QueueBoxAnswers({QTV_Box::Yes});
  // The statement runs only in the child, so the parent keeps its handler. The child's g_calls
  // cannot be read from here; its echo on standard error is matched instead. The five names follow
  // each other directly in the pattern, so no other noted call may come between them.
  EXPECT_EXIT(
      {
        QTV_Engine::SetProcessEndHandler(nullptr);
        g_echoCalls = true;
        engine->ExitRequested();
      },
      testing::ExitedWithCode(0),
      "\\[brushShapes\\.ReleaseOverlayWorker\\]\\[undo\\.StopOptimizeWorker\\]"
      "\\[render\\.ReleaseSharedBuffers\\]\\[render\\.ReleaseGLSpareBuffers\\]"
      "\\[objects\\.CompactPolygonCornerPools\\]");
}

// ---- Services ----

TEST_F(EngineTest, LargeReallocationKeepsContentsAndLeavesNoTemporaryFile) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  // Lowers the limit so that blocks of a few kilobytes already count as large; the former value is
  // put back at the end.
  const uint32_t previous = QTV_Engine::SetLargeBufferThreshold(4096);

  void* small = QTV_Malloc(10);
  // A new size of zero yields null, which is not an error here: no exit code may have been
  // recorded by the end of the test.
  EXPECT_EQ(engine->ReallocateLargeBuffer(small, 10, 0, false), nullptr);

  QTV_String tempFolder;
  ASSERT_TRUE(QTV_OS::GetTempFolder(tempFolder));
  // Counts names that contain .DAT anywhere. A folder that cannot be opened counts as empty.
  auto countDatFiles = [&] {
    int n = 0;
    if (DIR* dir = opendir(tempFolder.c_str())) {
      while (dirent* entry = readdir(dir))
        if (std::strstr(entry->d_name, ".DAT")) ++n;
      closedir(dir);
    }
    return n;
  };
  // The temporary folder may hold such files already, so the test compares counts and does not
  // expect zero.
  const int before = countDatFiles();

  struct Case {
    uint32_t oldSize, newSize;
  };
  // The rows cover growing, shrinking while still above the limit, growing from a block below the
  // limit, and starting without a block.
  for (const Case& c : {Case{8192, 12288}, Case{12288, 5000}, Case{100, 8192}, Case{0, 8192}}) {
    SCOPED_TRACE(std::to_string(c.oldSize) + " -> " + std::to_string(c.newSize));
    unsigned char* block = static_cast<unsigned char*>(c.oldSize ? QTV_Malloc(c.oldSize) : nullptr);
    // The pattern runs 3, 10, 17 and so on, wraps after 255 (byte 36) to 6 (byte 37) and repeats
    // only every 256 bytes, so contents moved by a few bytes are noticed.
    for (uint32_t i = 0; i < c.oldSize; ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
    auto* grown = static_cast<unsigned char*>(engine->ReallocateLargeBuffer(block, c.oldSize, c.newSize, false));
    ASSERT_NE(grown, nullptr);
    // Only the bytes common to both sizes are defined: 5000 when 12288 shrinks to 5000, none when
    // there was no old block.
    for (uint32_t i = 0; i < std::min(c.oldSize, c.newSize); ++i)
      ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + 3)) << "byte " << i;
    // Frees only the result; the old block must not be used once it has been handed to the call.
    QTV_Free(grown);
  }
  EXPECT_EQ(countDatFiles(), before);
  EXPECT_TRUE(exitCodes_.empty());
  QTV_Engine::SetLargeBufferThreshold(previous);
}

TEST_F(EngineTest, PresetViewMatricesAreOrientationTimesFixed) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  using Getter = void (QTV_Engine::*)(float*) const;
  struct Case {
    Getter get;
    float fixed[16];
  };
  const Case cases[] = {
      {&QTV_Engine::GetFrontViewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {&QTV_Engine::GetBackViewMatrix, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
      {&QTV_Engine::GetLeftViewMatrix, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {&QTV_Engine::GetRightViewMatrix, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
      {&QTV_Engine::GetTopViewMatrix, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
      {&QTV_Engine::GetBottomViewMatrix, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
  };
  // The orientation is still the identity after set-up, so the product is the fixed matrix itself.
  // Zeros with a minus sign from the multiplication still compare as equal.
  for (const Case& c : cases) {
    float out[16];
    (engine->*c.get)(out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], c.fixed[i]) << i;
  }
  // A scaled orientation scales every row of the result.
  engine->sceneOrientation[0] = 2;
  float out[16];
  // Element 0 becomes 2 * -1 = -2, while element 5 has no part in the scaled value and stays 1.
  engine->GetBackViewMatrix(out);
  EXPECT_EQ(out[0], -2.0f);
  EXPECT_EQ(out[5], 1.0f);
}

TEST_F(EngineTest, ColoursAndNames) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  unsigned char first[3], second[3];
  // 0.999 * 255 = 254.745, which rounding would turn into 255.
  engine->backgroundColours[0][0] = 0.999f;
  engine->GetCheckerColorsRGB8(first, second);
  EXPECT_EQ(first[0], 254);  // truncated, not rounded
  EXPECT_EQ(second[1], 255);
  EXPECT_EQ(second[0], 0);

  float rgb[3];
  QTV_Engine::HeatColor(1.0f, rgb);  // hue 0, full saturation, lightness 0.5: red
  EXPECT_NEAR(rgb[0], 1.0f, 1e-5);
  EXPECT_NEAR(rgb[1], 0.0f, 1e-5);
  EXPECT_NEAR(rgb[2], 0.0f, 1e-5);
  // Lightness 0.4 and saturation 0.5 give a spread of 0.8 * 0.5 = 0.4 around 0.4, so the channels
  // run from 0.2 to 0.6, with blue at the top.
  QTV_Engine::HeatColor(0.0f, rgb);  // hue 240, saturation 0.5, lightness 0.4: muted blue
  EXPECT_NEAR(rgb[0], 0.2f, 1e-5);
  EXPECT_NEAR(rgb[1], 0.2f, 1e-5);
  EXPECT_NEAR(rgb[2], 0.6f, 1e-5);

  struct Name {
    const char* channel;
    const char* display;
    const char* shortName;
  };
  // Just the two long names are shortened. The last row has a lower-case name, which must come
  // back unchanged from both functions.
  for (const Name& n : {Name{"Color", "Color", "Color"}, Name{"Transparency", "Transparency", "Transp."},
                        Name{"Displacement", "Displacement", "Displ."}, Name{"Glossy", "Glossy", "Glossy"},
                        Name{"color", "color", "color"}}) {
    EXPECT_STREQ(QTV_Engine::GetChannelDisplayName(n.channel), n.display);
    EXPECT_STREQ(QTV_Engine::GetChannelShortName(n.channel), n.shortName);
  }
}

// Global, because the handlers are lambdas without captures and can reach only variables of static
// storage.
std::vector<std::string> g_lines;

TEST_F(EngineTest, UserMessagesAndTheirEvents) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EventRecorder events;
  events.Pump({3002, 3006});
  g_lines.clear();
  QTV_OS::SetWarningHandler([](const QTV_String& text) { g_lines.push_back(text.c_str()); });
  QTV_OS::SetMessageHandler([](const QTV_String& text) { g_lines.push_back(text.c_str()); });

  engine->AskForCurrentMorph(true);
  ASSERT_EQ(events.Pump({3002}), std::vector<int32_t>{3002});
  // The first argument of event 3002 tells the two requests apart: 1 asks for a morph, 0 for an
  // object.
  EXPECT_EQ(events.Events()[0].A[0], 1);
  engine->AskForObject(true);
  ASSERT_EQ(events.Pump({3002}), std::vector<int32_t>{3002});
  EXPECT_EQ(events.Events()[0].A[0], 0);
  // With false the request must stay without an event.
  engine->AskForObject(false);
  EXPECT_TRUE(events.Pump({3002}).empty());

  // The %s is replaced by the state, ON for true. The next call has no placeholder, so its text
  // must appear unchanged.
  engine->ShowOptionSwitchedMessage(true, "Hot Selection View -  %s");
  engine->ShowOptionSwitchedMessage(false, "Quick Render View");
  // Handlers are removed before the checks, so that messages of later tests do not land in
  // g_lines.
  QTV_OS::SetWarningHandler(nullptr);
  QTV_OS::SetMessageHandler(nullptr);
  EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "Please choose a 'current' morph target."), g_lines.end());
  EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "Hot Selection View -  ON"), g_lines.end());
  EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "Quick Render View"), g_lines.end());
}

TEST_F(EngineTest, SplashPathsAndInformationFile) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  EXPECT_EQ(engine->splashImagePath, settingsFolder_ + "Ternvale-SplashScreen-v8.png");
  EXPECT_EQ(engine->splashInfoFilePath, settingsFolder_ + "Ternvale-SplashScreen-Info-v8.ini");

  engine->LoadSplashScreenInfoFromFile();  // no file: nothing changes
  EXPECT_TRUE(engine->splashFileName.empty());

  // The second case shows that keys ignore letter case, that spaces separate as well as a tab,
  // that line ends may be CR LF and that unknown keys are skipped. The third shows that a key
  // without a value gives an empty text and that the last of repeated keys counts.
  struct Case {
    std::string text, fileName, address;
  };
  for (const Case& c : {Case{"fileName\tsplash.png\nmoreInfoURL\tnews/page\n", "splash.png", "news/page"},
                        Case{"MOREINFOURL  tail\r\nFILENAME\tother.png\r\nunknown\tx\n", "other.png", "tail"},
                        Case{"moreInfoURL\nfileName\ta.png\nfileName\tb.png\n", "b.png", ""}}) {
    // Old values come first, so that the empty address of the last case must come from the loader
    // and not from a fresh member.
    engine->splashFileName = "old";
    engine->splashMoreInfoAddress = "old";
    WriteWholeFile(engine->splashInfoFilePath, c.text);
    engine->LoadSplashScreenInfoFromFile();
    EXPECT_EQ(engine->splashFileName, c.fileName);
    EXPECT_EQ(engine->splashMoreInfoAddress, c.address);
  }
}

TEST_F(EngineTest, InformationFileFollowsTheProgramNameAndThePictureDoesNot) {
  QTV_Engine* engine = QTV_Engine::CreateInstance("Varnock");
  // Both files lie in the folder named after the program, but the picture keeps the Ternvale name
  // while the information file takes the program's own.
  EXPECT_EQ(engine->splashImagePath, root_ + "/config/Varnock/Ternvale-SplashScreen-v8.png");
  EXPECT_EQ(engine->splashInfoFilePath, root_ + "/config/Varnock/Varnock-SplashScreen-Info-v8.ini");
  // Creating the engine is enough to write the settings file; the test asks for no save.
  EXPECT_TRUE(PathExists(root_ + "/config/Varnock/Varnock_v8.ini"));
}

}  // namespace
