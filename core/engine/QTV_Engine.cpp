// The engine instance: creation and set-up, the interface set-up, the exit
// sequence, the idle pass, the scene reset and file location.
#include "engine/QTV_Engine.h"

#include "app/QTV_ProgramVariant.h"

#include <cstring>
#include <ctime>
#include <string>

#include "managers/QTV_CullingManager.h"
#include "engine/QTV_DepthBuffer.h"
#include "engine/QTV_SceneChanges.h"
#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Textures.h"
#include "base/QTV_Logger.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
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
#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Random.h"
#include "engine/QTV_SearchPaths.h"
#include "platform/QTV_Tablet.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "files/QTV_VirtualMemory.h"
#include "base/String_Functions.h"

namespace {

QTV_Engine* g_instance = nullptr;
QTV_Engine::ProcessEndHandler g_processEndHandler = nullptr;

constexpr int kTextProcessing = 227;
constexpr int kTextConfirmExit = 186;
constexpr const char* kUnsavedChangesExitText =
    "\n\nThe project has unsaved changes.\n\n"
    "Yes: exit, and the changes are lost\n"
    "No: save the project first (the program stays open if it is not saved)\n"
    "Cancel: go back to the program";
constexpr float kViewChangeSettleSeconds = 0.5f;
constexpr uint64_t kLowMemoryBytes = 512ull * 1024 * 1024;
constexpr size_t kPathBufferSize = 1000;

void SetIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void SetRGB(float out[3], float r, float g, float b) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

// The allocator's release hook: gives memory back when an allocation fails,
// on whatever thread allocates.
void ReleaseMemoryForAllocator() {
  if (QTV_Engine* engine = g_instance) engine->PageOutUntouchedMaps();
}

// The tablet reads the engine's pressure settings for every packet.
QTV_TabletSettings ReadTabletSettings() {
  QTV_TabletSettings settings;
  if (const QTV_Engine* engine = g_instance) {
    settings.sensitivity = engine->tabletSensitivity;
    settings.cutoff = engine->tabletCutoff;
  }
  return settings;
}

// Frees the process-wide services and ends the process: the last steps of the
// exit sequence. The engine is gone by now; its registry is not (it lives until
// the process ends), and `registry` still reaches its managers.
[[noreturn]] void EndProcess(QTV_Managers* registry, int exitCode) {
  QTV_FreeMathLookupTables();
  QTV_VirtualMemory_Shutdown();
  QTV_GL_DeleteAllTextures();
  QTV_UITextTable::Clear();
  QTV_OS::ReleaseArgumentList();
  QTV_Managers::Get<QTV_RenderManagerInterface>(registry, QTV_Managers::eRender).ReleaseGLSpareBuffers();
  QTV_Managers::Get<QTV_ObjectManagerInterface>(registry, QTV_Managers::eObject).CompactPolygonCornerPools();
  QTV_EndLogging();
  // The process ends in std::exit, where no window's destructor runs: the
  // single-instance lock file is removed here, so a normal exit leaves none.
  QTV_OS::ReleaseSingleInstanceGuards();
  QTV_OS::Exit(exitCode);
}

}  // namespace

namespace qtv_engine_detail {
void EndAfterError();
}

// ---------------------------------------------------------------------------
// The single instance

QTV_Engine* QTV_Engine::CreateInstance(const char* name) {
  QTV_TRACE("QTV_Engine::CreateInstance", 1);
  if (g_instance) {
    QTV_OS::ShowError("Only one instance of QTV_Engine is allowed");
    qtv_engine_detail::EndAfterError();
    return g_instance;
  }
  QTV_Engine* engine = new QTV_Engine(name);
  if (!engine) QTV_FatalError("Not enough memory for the engine");
  g_instance = engine;
  engine->Initialize();
  return engine;
}

QTV_Engine* QTV_Engine::GetInstance() {
  QTV_ReportPendingError();
  return g_instance;
}

void QTV_Engine::DeleteInstance() {
  QTV_Engine* engine = g_instance;
  delete engine;
  g_instance = nullptr;
}

void QTV_Engine::SetProcessEndHandler(ProcessEndHandler handler) { g_processEndHandler = handler; }

void QTV_Engine::RequestRedrawIfRunning() {
  if (QTV_Engine* engine = g_instance) engine->RequestRedraw();
}

// ---------------------------------------------------------------------------
// Construction and set-up

QTV_Engine::QTV_Engine(const char* name) : programName(name ? name : "") { SetName("%s", programName); }

QTV_Engine::~QTV_Engine() {
  QTV_TRACE("QTV_Engine::~QTV_Engine", 1);
  if (g_instance == this) {
    // The managers outlive the engine: their workers stop with it, so that
    // nothing walks this engine's scene once it is gone.
    if (managers) managers->StopAllBackgroundWork();
    QTV_SetMemoryReleaseHandler(nullptr);
    QTV_SetTabletSettingsReader(nullptr);
  }
  if (byteDepthBuffer) byteDepthBuffer->SetSize(0, 0);
  if (floatDepthBuffer) floatDepthBuffer->SetSize(0, 0);
  QTV_Managers::Get<QTV_RenderManagerInterface>(managers, QTV_Managers::eRender).ReleaseSharedBuffers();
  delete byteDepthBuffer;
  byteDepthBuffer = nullptr;
  delete floatDepthBuffer;
  floatDepthBuffer = nullptr;
  SaveSettings();
  delete savedSearchPaths;  // each list destroys its entries first
  savedSearchPaths = nullptr;
  delete loadedFolderSearchPaths;
  loadedFolderSearchPaths = nullptr;
  delete splashImage;
  splashImage = nullptr;
  delete materialClipboard;
  materialClipboard = nullptr;
}

void QTV_Engine::Initialize() {
  QTV_TRACE("QTV_Engine::Initialize", 1);

  // 1. The instance, the registry pointer and the redraw marks.
  g_instance = this;
  managers = nullptr;
  redrawRequest = 0;
  secondRepaintCounter = 0;

  // 2-3. The settings folder and the splash paths.
  QTV_OS::GetSettingsFolder(settingsFolder, programName);
  LoadSplashScreen();

  // 4. Interface options.
  recycleReplacedFiles = 0;
  SetIdentity(sceneOrientation);
  ResetStatusText();
  brushImageSymmetry = 1;
  autoCenter = 1;
  snapToClosestVertex = 0;
  ClearMouseWheelModes();

  // 5. Colours, selection, tablet and wheel.
  SetRGB(newDisplayGroupColour, 1, 1, 0);
  SetRGB(paintOverlayColour, 1, 0, 0);
  SetRGB(defaultBackgroundColours[0], 1, 0, 0);
  SetRGB(defaultBackgroundColours[1], 0, 1, 0);
  std::memcpy(backgroundColours, defaultBackgroundColours, sizeof(backgroundColours));
  continuousZoom = 0;
  selectionMode = 0;
  pressureVariesStrength = 1;
  pressureVariesDensity = 0;
  pressureVariesHardness = 0;
  pressureVariesSize = 1;
  tabletSensitivity = 0.5f;
  mouseWheelSensitivity = 0.5f;
  tabletCutoff = 0.01f;

  // 6. The two depth buffers, empty.
  if (!byteDepthBuffer && (byteDepthBuffer = new QTV_DepthBuffer)) byteDepthBuffer->SetType(QTV_DEPTH_UC);
  if (!floatDepthBuffer) floatDepthBuffer = new QTV_DepthBuffer;

  // 7. The interaction timer.
  interactionTimer.Start();

  // 8. The placeholder textures; a missing one leaves its pointer null.
  mapDisabledTexture = QTV_GL_FindTexture("MapDisabled");
  noMapAppliedTexture = QTV_GL_FindTexture("NoMapApplied");
  noUVMapTexture = QTV_GL_FindTexture("NoUVMap");
  lockTexture = QTV_GL_FindTexture("Lock");
  for (QTV_GL_Texture* texture : {mapDisabledTexture, noMapAppliedTexture, noUVMapTexture})
    if (texture) texture->blendWhenAlpha = false;
  for (QTV_GL_Texture* texture : {lockTexture, noMapAppliedTexture, noUVMapTexture})
    if (texture) texture->ConvertToRGB();

  // 9. Paint colours and the remaining options.
  primaryPaintColour[0] = primaryPaintColour[1] = primaryPaintColour[2] = 0;
  primaryPaintColour[3] = 1;
  for (float& c : secondaryPaintColour) c = 1;
  undoLimit = 1024;
  loadDefaultProject = 1;
  repaintCounter = 0;
  applicationReady = 0;
  startupProject = "";
  hints = 1;
  runCount = 0;
  // The conversion program always takes the theme built from the system colours.
  if (QTV_IsVarnockProgram()) appOptions.colorTheme = appOptions.appliedColorTheme = 0;

  // 10. The two search-path lists.
  if (!savedSearchPaths) savedSearchPaths = new QTV_SearchPaths;
  if (!loadedFolderSearchPaths) loadedFolderSearchPaths = new QTV_SearchPaths;

  // 11. The user's folders, and the conversion patterns. The program's own
  // folder is not the user's: imports start in the documents folder, and the
  // program's projects, exports and images go to folders of its name there
  // ("<documents>/Ternvale/Projects/"), made when a dialog first starts in them.
  QTV_String documents;
  QTV_OS::GetDocumentsFolder(documents);
  const QTV_String programName = QTV_OS::GetProgramName();
  const QTV_String own = QTV_String::Format("%s%s%c", documents.c_str(),
                                            programName.Length() ? programName.c_str() : "Ternvale", QTV_PATH_SEPARATOR);
  importFolder = documents;
  exportFolder.Printf("%sExports%c", own.c_str(), QTV_PATH_SEPARATOR);
  imagesFolder.Printf("%sImages%c", own.c_str(), QTV_PATH_SEPARATOR);
  projectsFolder.Printf("%sProjects%c", own.c_str(), QTV_PATH_SEPARATOR);
  conversionSourceFolder = "";
  conversionContentFolder = "";
  conversionPresetPattern = "/MyConversion/VK-%SOURCE%";
  conversionOutputPattern = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";

  // 12-13. The settings file; the stored run count counts this start.
  LoadSettings();
  ++runCount;
  SaveSettings();

  // The services other modules reach the engine through.
  QTV_SetMemoryReleaseHandler(&ReleaseMemoryForAllocator);
  QTV_SetTabletSettingsReader(&ReadTabletSettings);

  // 14. The managers, created and initialised in registry order.
  managers = new QTV_Managers;
  static_cast<QTV_QuickRenderSettings&>(QTV_Managers::Get<QTV_RenderManagerInterface>(managers, QTV_Managers::eRender)) =
      startupQuickRenderSettings;
  managers->InitializeAll();

  // 15. The material clipboard, which the material manager makes once it exists.
  if (!materialClipboard) materialClipboard = QTV_MaterialManagerInterface::Get().CreateMaterialClipboard();
  if (materialClipboard) materialClipboard->SetName("__QTV_EMPTY__");

  // 16. The interface side.
  InitializeInterface();
}

void QTV_Engine::InitializeTools() {
  QTV_TRACE("QTV_Engine::InitializeTools", 1);
  QTV_ToolManagerInterface::Get().InitializeBrushSettings();
}

void QTV_Engine::InitializeInterface() {
  QTV_TRACE("QTV_Engine::InitializeInterface", 1);
  InitializeTools();
  ResetScene();
  // The conversion program has no brushes to shape.
  if (!QTV_IsVarnockProgram()) QTV_BrushShapeManagerInterface::Get().LoadShapeImage(false);

  startupProject.Printf("%sDefault.%s", QTV_OS::GetDataFolder(), "ternvale");
  // The first argument after the program path, when it names an existing file.
  if (QTV_OS::GetArgumentCount() >= 2) {
    const char* argument = QTV_OS::GetArgument(1);
    if (argument && QTV_OS::FileExists(argument)) startupProject = argument;
  }
}

// ---------------------------------------------------------------------------
// Exit

bool QTV_Engine::ExitRequested() {
  QTV_TRACE("QTV_Engine::ExitRequested", 1);
  if (!QTV_SceneChanges::HasUnsaved()) {
    if (!QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kTextConfirmExit))) return false;
  } else {
    // The question keeps its first sentence and says what the answers do:
    // Yes leaves the changes, No saves the project first, Cancel stays.
    std::string question = QTV_UITextTable::GetText(kTextConfirmExit);
    if (const size_t end = question.find("\n\n"); end != std::string::npos) question.resize(end);
    question += kUnsavedChangesExitText;
    switch (QTV_OS::ConfirmYesNoCancel("%s", question.c_str())) {
      case 0: break;
      case 1:
        // A cancelled or failed save leaves the changes unsaved, and the program running.
        QTV_IOManagerInterface::Get().SaveProjectWithDialog(false);
        if (QTV_SceneChanges::HasUnsaved()) return false;
        break;
      default: return false;
    }
  }
  ShutDown();
  return true;
}

void QTV_Engine::ShutDown() {
  QTV_TRACE("QTV_Engine::ShutDown", 1);
  if (managers) managers->StopAllBackgroundWork();
  QTV_CloseTablet();
  // Only Ternvale has the overlay worker.
  if (!QTV_IsVarnockProgram()) QTV_BrushShapeManagerInterface::Get().ReleaseOverlayWorker();
  SaveSettings();
  if (QTV_IsVarnockProgram()) QTV_ReportPendingError();
  QTV_UndoManagerInterface::Get().StopOptimizeWorker();
  QTV_ClearEventQueues();

  QTV_Managers* registry = managers;  // outlives the engine
  if (g_instance == this) {
    DeleteInstance();
  } else {
    delete this;
  }

  if (g_processEndHandler) {
    g_processEndHandler(0);
    return;
  }
  EndProcess(registry, 0);
}

// ---------------------------------------------------------------------------
// Idle pass

void QTV_Engine::OnIdleOrPassive() {
  QTV_LogLevelScope levelFloor(2);
  QTV_TRACE("QTV_Engine::OnIdleOrPassive", 2);

  QTV_ReclaimDeferredDeletions();
  QTV_IOManagerInterface::Get().ClearBinaryDataFlag();
  if (QTV_OS::IsBusy()) QTV_OS::StopBusy();
  if (managers && managers->cullingManager) managers->cullingManager->UpdateEffectiveMethod();
  QTV_ToolManagerInterface::Get().EndSelectionStroke();
  QTV_RandomSeed(static_cast<int32_t>(time(nullptr)));

  // A view change that has settled for more than half a second.
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  if (viewports.IsViewChangePending() && viewChangeTimer.GetSeconds() > kViewChangeSettleSeconds) {
    viewports.ClearViewChangePending();
    QTV_PostEvent(eEventAllViewportsChanged);
  }

  ResetStatusText();
  if (managers) managers->OnIdleAll();

  // Freed large blocks kept for reuse go back after a few seconds, and all
  // of them when memory is low. Unknown memory (0) counts as low, so the
  // paging store is flushed then too.
  QTV_TrimKeptMemory();
  if (QTV_OS::GetAvailablePhysicalMemory() < kLowMemoryBytes) {
    QTV_ReleaseKeptMemory();
    QTV_VirtualMemory_Flush();
  }
}

void QTV_Engine::EndStaleStroke() { QTV_ToolManagerInterface::Get().EndStaleStroke(); }

// ---------------------------------------------------------------------------
// Scene reset and top tree groups

void QTV_Engine::ResetScene() {
  QTV_TRACE("QTV_Engine::ResetScene", 1);

  if (managers) managers->StopAllBackgroundWork();
  if (loadedFolderSearchPaths) loadedFolderSearchPaths->DeleteAll();
  projectTimers[0].Start();
  projectTimers[1].Start();

  ClearSceneContents();

  QTV_PostEvent(eEventUpdateInterface);
  ResetSceneDefaults();
  if (managers) managers->ResetAllToDefaults();
  QTV_VirtualMemory_ResetWhenEmpty();
  CollectTopTreeGroups();
  // An empty scene has nothing to save.
  QTV_SceneChanges::MarkSaved();
}

void QTV_Engine::ClearSceneContents() {
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  undo.ClearUndoList();
  undo.ClearRedoList();
  QTV_ObjectManagerInterface::Get().RemoveAllObjects();
  QTV_MaterialManagerInterface::Get().EmptyGroupTree();
  QTV_UtilityManagerInterface::Get().EmptyGroupTree();
  QTV_PresetManagerInterface::Get().ClearPresetGroups();
  QTV_LayerManagerInterface::Get().ClearImageMapLayers();
  QTV_MapManagerInterface::Get().ClearMapSources();
  QTV_MorphManagerInterface::Get().ClearMorphs();
  QTV_SelectionManagerInterface::Get().ClearSoftSelections();
  QTV_LayerManagerInterface::Get().RecreateDefaultDisplayGroups();
}

// ---------------------------------------------------------------------------
// A scene apart

QTV_EngineSceneSwap::QTV_EngineSceneSwap(QTV_Engine& engine, QTV_Managers& registry)
    : engine_(engine), managers_(engine.managers), loadedFolders_(engine.loadedFolderSearchPaths),
      ownFolders_(new QTV_SearchPaths) {
  engine.managers = &registry;
  engine.loadedFolderSearchPaths = ownFolders_;
}

QTV_EngineSceneSwap::~QTV_EngineSceneSwap() {
  engine_.managers = managers_;
  engine_.loadedFolderSearchPaths = loadedFolders_;
  delete ownFolders_;
}

void QTV_Engine::ResetSceneDefaults() {
  brushImageSymmetry = 1;
  autoCenter = 1;
  snapToClosestVertex = 0;
  QTV_FadeByAngleManager::Get().ResetFadeByAngle();
  std::memcpy(backgroundColours, defaultBackgroundColours, sizeof(backgroundColours));
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  viewports.ResetViewportDisplay();
  SetIdentity(sceneOrientation);
  viewports.ResetViewportMarks();
}

void QTV_Engine::CollectTopTreeGroups() {
  topTreeGroups.clear();
  QTV_ObjectManagerInterface::Get().CollectTopTreeGroups(topTreeGroups);
}

QTV_TopTreeGroup* QTV_Engine::FindTopTreeGroup(QTV_BaseClassA* item) {
  if (!item) return nullptr;
  return QTV_ObjectManagerInterface::Get().FindTopTreeGroup(topTreeGroups, item);
}

// ---------------------------------------------------------------------------
// File location

bool QTV_Engine::LocateFile(char* name, int32_t flags, bool* cancelled) {
  QTV_TRACE("QTV_Engine::LocateFile", 1);
  if (!name || !*name) return false;

  // A relative name resolves from the program folder. It is joined here rather
  // than by changing the process's current folder, which other threads share.
  if (QTV_OS::FileExists(name) && name[0] == QTV_PATH_SEPARATOR) return true;
  if (name[0] != QTV_PATH_SEPARATOR) {
    const std::string fromProgramFolder = std::string(QTV_OS::GetProgramFolder().c_str()) + name;
    if (QTV_OS::FileExists(fromProgramFolder.c_str()) && fromProgramFolder.size() < kPathBufferSize) {
      std::memcpy(name, fromProgramFolder.c_str(), fromProgramFolder.size() + 1);
      return true;
    }
  }

  for (QTV_SearchPaths* list : {savedSearchPaths, loadedFolderSearchPaths}) {
    if (!list) continue;
    auto queue = list->GetParsingQueue<QTV_SearchPath>();
    for (; !queue.empty(); queue.pop_front()) {
      if (QTV_SearchPaths::FindFileInFolderOrParents(name, queue->folder.c_str())) return true;
    }
  }

  const bool ask = (flags & kLocateAsk) != 0;
  if (!(flags & kLocateByFileName)) return ask && QTV_OS::LocateMissingFile(name, "", cancelled);
  if (savedSearchPaths && savedSearchPaths->FindFile(name, false, cancelled)) return true;
  if (loadedFolderSearchPaths) return loadedFolderSearchPaths->FindFile(name, ask, cancelled);
  return false;
}

// ---------------------------------------------------------------------------
// Small setters

void QTV_Engine::SetStatusText(const char* text) { statusText = text ? text : ""; }

void QTV_Engine::ResetStatusText() { statusText = QTV_UITextTable::GetText(kTextProcessing); }

void QTV_Engine::ClearMouseWheelModes() {
  wheelZoomsView = 0;
  wheelVariesStrength = 0;
  wheelVariesSize = 0;
  wheelVariesDensity = 0;
  wheelVariesHardness = 0;
}

namespace qtv_engine_detail {
// A critical error that the program cannot go on from: ends the process with
// the error code (a test's process-end handler may return instead).
void EndAfterError() {
  if (g_processEndHandler) {
    g_processEndHandler(QTV_kErrorExitCode);
    return;
  }
  QTV_OS::Exit(QTV_kErrorExitCode);
}
}  // namespace qtv_engine_detail
