// The engine: the single object that holds the program's running state (the
// manager registry, the user's settings and folders, the search paths, two
// depth buffers, colours and the interface options many subsystems read).
//
// Exactly one instance exists between start-up and exit; everything reaches it
// through QTV_Engine::GetInstance. It has no thread of its own: the main
// window's timer drives its idle pass, and its operations run on the interface
// thread (ReallocateLargeBuffer and PageOutUntouchedMaps excepted). Members are
// read and written directly by the other subsystems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "base/QTV_Timer.h"
#include "managers/QTV_RenderManagerInterface.h"

class QTV_BaseClassA;
class QTV_DepthBuffer;
class QTV_GL_Texture;
class QTV_Managers;
class QTV_SearchPaths;
class QTV_TopTreeGroup;

// The application's options that the settings file keeps. The application
// reads and writes them here; the engine starts them at the application's defaults.
struct QTV_ApplicationOptions {
  bool doPromptforHotkeyAssignment = true;
  bool showHoverHints = true;
  int32_t colorTheme = 3;         // the chosen colour theme, 0..4
  int32_t appliedColorTheme = 3;  // the theme in force; the settings file sets both
  bool canToggleLeftPanel = true;
  bool canToggleRightPanel = true;
  bool canToggleTopPanel = true;
  bool canToggleBottomPanel = true;
};

class QTV_Engine : public virtual QTV_BaseClass {
 public:
  static constexpr int32_t kSettingsVersion = 8;
  static constexpr int32_t kLocateAsk = 1;         // LocateFile: ask the user when not found
  static constexpr int32_t kLocateByFileName = 2;  // LocateFile: search every folder for the bare name

  // ---- The single instance ----
  // Creates the engine and runs its set-up. A second instance shows "Only one
  // instance of QTV_Engine is allowed" and ends the process.
  static QTV_Engine* CreateInstance(const char* name);
  // Reports an error a worker thread left pending, then answers the instance (null when none).
  static QTV_Engine* GetInstance();
  // Deletes the engine and clears the instance (the exit sequence's own step).
  static void DeleteInstance();
  // The end of the exit sequence after the engine is deleted: frees the
  // process-wide services and ends the process with `exitCode`. Null restores
  // that default; tests install a handler that returns, and the exit sequence
  // and the fatal ends of ReallocateLargeBuffer then return to their caller.
  using ProcessEndHandler = void (*)(int exitCode);
  static void SetProcessEndHandler(ProcessEndHandler handler);

  // Constructs the members: every number 0 and every text empty before set-up.
  explicit QTV_Engine(const char* name);
  // Releases the buffers, saves the settings, deletes the search paths. The
  // manager registry stays: the process ends right after.
  ~QTV_Engine() override;

  void Initialize();
  void InitializeInterface();  // InitializeTools, scene reset, brush shape picture, start-up project
  void InitializeTools();
  // Asks the user; false when declined. On confirmation the exit sequence runs
  // and the process ends (with a process-end handler that returns: true).
  bool ExitRequested();
  // The exit sequence without a question: stops the workers, saves the
  // settings, deletes the engine and ends the process with 0 (with a
  // process-end handler that returns, it returns). The conversion program's
  // wizard runs it when it is closed.
  void ShutDown();

  // ---- Settings file (QTV_EngineSettings.cpp) ----
  QTV_String GetSettingsFileName() const;  // "<settings folder><program name>_v8.ini"
  QTV_String GetEarlierSettingsFileName() const;
  void LoadSettings();
  // The quick render's settings the settings file reads and writes: the
  // render manager's once the managers exist, before that the values read at
  // start-up, which the render manager takes over when it is made.
  QTV_QuickRenderSettings& GetQuickRenderSettings();
  void SaveSettings();
  void SaveGeneralSettings(FILE* file);
  void SaveInterfaceSettings(FILE* file);
  void SaveConversionSettings(FILE* file);
  // Sets a folder or pattern that the settings file keeps, named by its key
  // ("ImportPath", "ExportPath", "ImagesPath", "ProjectsPath", "vkSourcePath",
  // "vkContentFolder", "vkPresetFiles", "vkOutputTextures", without regard to
  // case); folders get their trailing separator. A text that the file could not
  // give back whole (a line longer than the reader takes, a line break, blanks at
  // either end) is refused with an error box and the old value stays. Answers
  // whether the value was taken (false for other keys too). Texts set directly in
  // the members that would not read back are left out when the file is written.
  bool SetTextSetting(const char* key, const char* value);
  // Lists a folder among the saved search paths (unless listed already), refused
  // as above when its line would not read back. Answers whether it is listed now.
  bool AddSavedSearchPath(const char* folder);

  // ---- File location ----
  // `name` (1000 characters, rewritten on success): the path itself (a relative
  // one from the program folder), then each search-path folder and its parents,
  // then with kLocateByFileName the bare name in every listed folder; with
  // kLocateAsk the user is asked last. `cancelled` may be null.
  bool LocateFile(char* name, int32_t flags, bool* cancelled);

  // ---- Splash screen (QTV_Splash.cpp) ----
  void LoadSplashScreen();  // computes the two paths; reads nothing
  void LoadSplashScreenInfoFromFile();

  // ---- Idle pass and redraw ----
  void OnIdleOrPassive();
  void EndStaleStroke();
  void RequestRedraw() { redrawRequest = 1; }
  // RequestRedraw on the running engine, nothing while there is none; unlike
  // GetInstance it reports no pending error (the event pump calls it).
  static void RequestRedrawIfRunning();
  bool IsRedrawRequested() const { return redrawRequest != 0; }
  void ClearRedrawRequest() { redrawRequest = 0; }

  // ---- Scene ----
  void ResetScene();
  // What ResetScene empties in the managers of the registry the engine
  // answers now: the undo and redo lists, the objects, the material, utility
  // and preset groups, the image map layers, the map sources, the morphs and
  // the soft selections; the default display groups are made again.
  void ClearSceneContents();
  void ResetSceneDefaults();
  // The object manager fills the list of the top tree groups and searches it.
  void CollectTopTreeGroups();
  QTV_TopTreeGroup* FindTopTreeGroup(QTV_BaseClassA* item);

  // ---- Services (QTV_EngineServices.cpp) ----
  // New size 0 frees; blocks of 100 MB and more are parked in a temporary file
  // while the new block is allocated. Null when the block cannot be had.
  void* ReallocateLargeBuffer(void* old, uint32_t oldSize, uint32_t newSize, bool nullAllowed);
  // The size from which ReallocateLargeBuffer parks the old contents; answers the previous one.
  static uint32_t SetLargeBufferThreshold(uint32_t bytes);
  void PageOutUntouchedMaps();
  // Scene orientation times the fixed matrix of the preset view; row-major 4 x 4.
  void GetFrontViewMatrix(float out[16]) const;
  void GetBackViewMatrix(float out[16]) const;
  void GetLeftViewMatrix(float out[16]) const;
  void GetRightViewMatrix(float out[16]) const;
  void GetTopViewMatrix(float out[16]) const;
  void GetBottomViewMatrix(float out[16]) const;
  void GetCheckerColorsRGB8(unsigned char first[3], unsigned char second[3]) const;
  static void HeatColor(float value, float rgb[3]);
  // The interface name of a material channel (exact match); other names come back unchanged.
  static const char* GetChannelDisplayName(const char* channel);
  static const char* GetChannelShortName(const char* channel);
  std::string GetWindowTitle() const;  // "Ternvale - v8.0.0.0"
  void AskForCurrentMorph(bool postEvent);
  void AskForObject(bool postEvent);
  void ShowOptionSwitchedMessage(bool on, const char* format);

  // ---- Small setters ----
  void SetStatusText(const char* text);
  void ResetStatusText();  // "Processing"
  void SetSelectionMode(int32_t mode) { selectionMode = mode; }
  void ClearMouseWheelModes();

  // ---- Members, in the record's order ----
  int32_t selectionMode = 0;  // 0 vertices, 1 polygons
  QTV_String statusText;
  QTV_Managers* managers = nullptr;  // owned; not deleted by the destructor
  QTV_QuickRenderSettings startupQuickRenderSettings;  // read before the managers exist
  QTV_List<QTV_TopTreeGroup*> topTreeGroups;  // not owning
  uint8_t redrawRequest = 0;
  std::vector<std::string> startupMessages;
  float sceneOrientation[16] = {};
  uint8_t recycleReplacedFiles = 0;
  QTV_BaseClass* materialClipboard = nullptr;  // owned; a material named "__QTV_EMPTY__"
  uint8_t pressureVariesStrength = 0;
  uint8_t pressureVariesDensity = 0;
  uint8_t pressureVariesHardness = 0;
  uint8_t pressureVariesSize = 0;
  float tabletSensitivity = 0;
  float mouseWheelSensitivity = 0;
  float tabletCutoff = 0;
  uint8_t brushImageSymmetry = 0;
  uint8_t autoCenter = 0;
  uint8_t snapToClosestVertex = 0;
  uint8_t wheelZoomsView = 0;
  uint8_t wheelVariesStrength = 0;
  uint8_t wheelVariesSize = 0;
  uint8_t wheelVariesDensity = 0;
  uint8_t wheelVariesHardness = 0;
  uint8_t continuousZoom = 0;
  QTV_DepthBuffer* byteDepthBuffer = nullptr;   // owned
  QTV_DepthBuffer* floatDepthBuffer = nullptr;  // owned
  QTV_String programName;
  int32_t repaintCounter = 0;
  int32_t secondRepaintCounter = 0;
  int32_t undoLimit = 0;
  uint8_t applicationReady = 0;
  QTV_SearchPaths* savedSearchPaths = nullptr;         // owned
  QTV_SearchPaths* loadedFolderSearchPaths = nullptr;  // owned; emptied by ResetScene
  QTV_String settingsFolder;
  QTV_String startupProject;
  QTV_String importFolder;
  QTV_String exportFolder;
  QTV_String conversionSourceFolder;
  QTV_String conversionContentFolder;
  QTV_String conversionPresetPattern;
  QTV_String conversionOutputPattern;
  QTV_String imagesFolder;
  QTV_String projectsFolder;
  QTV_Timer projectTimers[2];
  QTV_Timer interactionTimer;
  QTV_Timer viewChangeTimer;  // restarted by the canvas whenever all viewports changed
  QTV_Timer readyTimer;
  int32_t runCount = 0;
  float newDisplayGroupColour[3] = {};
  float paintOverlayColour[3] = {};
  float defaultBackgroundColours[2][3] = {};
  float backgroundColours[2][3] = {};
  uint8_t hints = 0;
  uint8_t loadDefaultProject = 0;
  QTV_GL_Texture* lockTexture = nullptr;  // the four placeholder textures, not owned
  QTV_GL_Texture* mapDisabledTexture = nullptr;
  QTV_GL_Texture* noMapAppliedTexture = nullptr;
  QTV_GL_Texture* noUVMapTexture = nullptr;
  float primaryPaintColour[4] = {};
  float secondaryPaintColour[4] = {};
  QTV_BaseClass* splashImage = nullptr;  // owned; the image map the splash window loads
  std::string splashImagePath;
  std::string splashMoreInfoAddress;
  std::string splashInfoFilePath;
  std::string splashFileName;
  QTV_ApplicationOptions appOptions;
};

// While it lasts, the engine answers another registry of managers (its
// `managers`, QTV_Managers::GetCurrent and every manager's Get) and a list of
// loaded folders of its own, which starts empty as after a scene reset and
// goes with the scope; then its own registry and list again. A read of a file
// into a scene apart from the open one runs inside it. The interface
// thread's: the caller stops the background work of the engine's registry
// first, so that no worker reaches the other registry meanwhile.
class QTV_EngineSceneSwap {
 public:
  QTV_EngineSceneSwap(QTV_Engine& engine, QTV_Managers& registry);
  ~QTV_EngineSceneSwap();
  QTV_EngineSceneSwap(const QTV_EngineSceneSwap&) = delete;
  QTV_EngineSceneSwap& operator=(const QTV_EngineSceneSwap&) = delete;

 private:
  QTV_Engine& engine_;
  QTV_Managers* managers_;
  QTV_SearchPaths* loadedFolders_;
  QTV_SearchPaths* ownFolders_;
};
