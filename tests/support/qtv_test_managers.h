// Recording stand-ins for the managers reached through their interfaces in
// core/managers: each records what it is asked and answers from its public
// fields, else its interface's neutral value. Three guards put them in place:
// StandaloneManager for code that runs without an engine, EngineManager for
// the registry of the engines created while it lives (the test owns the
// manager), and ObjectTestManagers, which has every engine created while it
// lives build its own viewport, selection, symmetry, layer, map and
// input/output stand-ins, reached through Of<>():
//
//   ObjectTestManagers managers;                 // before the engine is created
//   ...
//   ObjectTestManagers::Of<TestViewportManager>().pickedMesh = mesh;
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SubDManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

class QTV_Material;
class QTV_MaterialMapSource;
class QTV_Tool;
class QTV_ToolList;
class QTV_TreeGroup;

// Viewports are opaque to the tools: tests name them by these addresses.
// Each is a zeroed block larger than a viewport, aligned as one, so that
// engine code that reads a field of the viewport it is handed (the paint
// brushes read its last software render) reads zeros (no render) instead of
// the bytes of whatever lies beside it.
inline QTV_Viewport* TestViewport(int index) {
  alignas(64) static char storage[4][2048] = {};
  return reinterpret_cast<QTV_Viewport*>(storage[index]);
}

// Puts a manager in a slot for code without an engine; the slot gets its
// previous manager back when the guard goes.
class StandaloneManager {
 public:
  StandaloneManager(QTV_Managers::Slot slot, QTV_Manager* manager)
      : slot_(slot), previous_(QTV_Managers::GetStandalone(slot)) {
    QTV_Managers::SetStandalone(slot, manager);
  }
  ~StandaloneManager() { QTV_Managers::SetStandalone(slot_, previous_); }
  StandaloneManager(const StandaloneManager&) = delete;
  StandaloneManager& operator=(const StandaloneManager&) = delete;

 private:
  QTV_Managers::Slot slot_;
  QTV_Manager* previous_;
};

// Hands the manager to the registry of every engine created while the guard
// lives: the slot's factory answers it and fills the registry's typed field.
// The slot's core default comes back when the guard goes, so the guard must
// outlive the engines that use its manager.
template <class I, I* QTV_Managers::*field>
class EngineManager {
 public:
  EngineManager(QTV_Managers::Slot slot, I* manager) : slot_(slot) {
    Instance() = manager;
    QTV_Managers::SetFactory(slot, &HandOut);
  }
  ~EngineManager() {
    QTV_Managers::SetFactory(slot_, nullptr);
    Instance() = nullptr;
  }
  EngineManager(const EngineManager&) = delete;
  EngineManager& operator=(const EngineManager&) = delete;

 private:
  static I*& Instance() {
    static I* manager = nullptr;
    return manager;
  }
  static QTV_Manager* HandOut(QTV_Managers& registry) {
    registry.*field = Instance();
    return Instance();
  }
  QTV_Managers::Slot slot_;
};

// Viewport 0 (TestViewport(0)) has a size; every other viewport is unknown.
class TestViewportManager : public QTV_ViewportManagerInterface {
 public:
  bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& out) override {
    if (viewport != TestViewport(0)) return false;
    out = info;
    return true;
  }
  bool GetViewportFrame(QTV_Viewport* viewport, QTV_ViewportFrame& out) override {
    framesAsked.push_back(viewport);
    if (!haveFrame) return false;
    out = frame;
    return true;
  }
  void SetViewportsHoldStill(bool hold) override { holdStill.push_back(hold); }
  QTV_Viewport* GetPressedViewport() override { return pressed; }
  QTV_Viewport* GetHoveredViewport() override { return hovered; }
  QTV_Viewport* GetCurrentViewport() override { return current; }
  void RedrawShownViewports() override { ++redraws; }
  void OnAllViewportsChanged() override { ++allViewportsChanged; }
  void InvalidateAllViewports(int32_t level) override { invalidations.push_back(level); }
  int32_t GetEffectiveSpecialDisplayMode() override { return specialMode; }
  void SetSpecialDisplayMode(int32_t mode) override { specialModesSet.push_back(mode); }
  // Answers pickedMesh and pickedPolygon; nothing is hit while pickedMesh is null.
  bool PickSurfacePoint(QTV_Viewport*, float, float, QTV_Mesh** mesh, int32_t* polygon) override {
    *mesh = pickedMesh;
    *polygon = pickedPolygon;
    return pickedMesh != nullptr;
  }
  // The same, with pickedPoint as the normalised hit point.
  bool PickSurfacePoint(QTV_Viewport*, float, float, bool, const char*, QTV_Mesh** mesh, int32_t* polygon,
                        float hitPoint[3]) override {
    *mesh = pickedMesh;
    *polygon = pickedPolygon;
    if (hitPoint)
      for (int k = 0; k < 3; ++k) hitPoint[k] = pickedPoint[k];
    return pickedMesh != nullptr;
  }
  const char* GetViewportChannelName(QTV_Viewport*) override { return shownChannel; }
  int32_t GetViewportDisplayMode(QTV_Viewport*) override { return displayMode; }
  // Answers `camera` (identity matrices unless a test sets them).
  bool GetViewportCamera(QTV_Viewport*, QTV_ViewportCamera& out) override {
    out = camera;
    return true;
  }

  QTV_ViewportInfo info{200, 100, 0.5f, 2.0f};
  QTV_ViewportCamera camera;
  bool haveFrame = true;
  QTV_ViewportFrame frame;
  std::vector<QTV_Viewport*> framesAsked;
  std::vector<bool> holdStill;
  QTV_Viewport* pressed = nullptr;
  QTV_Viewport* hovered = nullptr;
  QTV_Viewport* current = nullptr;
  int redraws = 0;
  int allViewportsChanged = 0;
  std::vector<int32_t> invalidations;
  int32_t specialMode = 0;
  std::vector<int32_t> specialModesSet;
  QTV_Mesh* pickedMesh = nullptr;
  int32_t pickedPolygon = -1;
  float pickedPoint[3] = {0.0f, 0.0f, 0.0f};
  const char* shownChannel = nullptr;
  int32_t displayMode = 3;
};

class TestBrushShapeManager : public QTV_BrushShapeManagerInterface {
 public:
  void InvalidateBrushOverlay() override {
    overlayValid = false;
    ++invalidations;
  }
  bool ValidateBrushOverlay() override { return overlayValid; }
  void SetupOverlayAndBrushShape(QTV_Viewport*, QTV_Tool*) override {
    overlayValid = true;
    ++setups;
  }
  const int32_t* GetOutlinePoints(int32_t& pairs) override {
    pairs = static_cast<int32_t>(outline.size() / 2);
    return outline.empty() ? nullptr : outline.data();
  }
  bool GetCursorPreview(QTV_CursorPreview& out) override {
    out = preview;
    return preview.texture != 0;
  }

  bool overlayValid = true;
  int invalidations = 0;
  int setups = 0;
  std::vector<int32_t> outline;
  QTV_CursorPreview preview;
};

// Clamps as the fade-by-angle manager does: falloff to 0..1, cutoff to 0..0.99.
class TestFadeByAngleManager : public QTV_FadeByAngleManager {
 public:
  bool GetFadeByAngle(bool& outOn, float& outFalloff, float& outCutoff) override {
    outOn = on;
    outFalloff = falloff;
    outCutoff = cutoff;
    return true;
  }
  void SetFadeByAngle(bool newOn, float newFalloff, float newCutoff) override {
    on = newOn;
    falloff = newFalloff < 0 ? 0 : (newFalloff > 1 ? 1 : newFalloff);
    cutoff = newCutoff < 0 ? 0 : (newCutoff > 0.99f ? 0.99f : newCutoff);
  }

  bool on = false;
  float falloff = 0.5f;
  float cutoff = 0.25f;
};

class TestNavigationManager : public QTV_NavigationManagerInterface {
 public:
  void ClearCameraMotion() override { ++cameraMotionClears; }
  int cameraMotionClears = 0;
};

// `symmetricMesh` is the one mesh that uses symmetry.
class TestSymmetryManager : public QTV_SymmetryManagerInterface {
 public:
  void UpdateAllMeshSymmetry() override { ++allMeshUpdates; }
  bool IsSymmetryActiveFor(QTV_Mesh* mesh) override { return mesh && mesh == symmetricMesh; }
  void EnsureSymmetryCalculated(QTV_Mesh* mesh) override { ensured.push_back(mesh); }
  void UpdateMeshSymmetry(QTV_Mesh* mesh) override { updated.push_back(mesh); }

  int allMeshUpdates = 0;
  QTV_Mesh* symmetricMesh = nullptr;
  std::vector<QTV_Mesh*> ensured;
  std::vector<QTV_Mesh*> updated;
};

class TestUndoManager : public QTV_UndoManagerInterface {
 public:
  struct Step {
    std::string object;
    int32_t kind;
    std::string message;  // "(none)" for a null message
    bool operator==(const Step&) const = default;
  };
  void AddUndoStep(QTV_Object* object, int32_t kind, const char* message) override {
    steps.push_back({object ? object->GetName() : "(null)", kind, message ? message : "(none)"});
  }
  void PauseUndoWorker(bool pause) override { pauses.push_back(pause); }
  // Counts the clearing of the undo list followed by the redo list.
  void ClearUndoList() override { undoListCleared = true; }
  void ClearRedoList() override {
    if (undoListCleared) ++undoAndRedoClears;
    undoListCleared = false;
  }

  std::vector<Step> steps;
  std::vector<bool> pauses;
  int undoAndRedoClears = 0;
  bool undoListCleared = false;
};

class TestBrushTileManager : public QTV_BrushTileManagerInterface {
 public:
  bool IsBrushImageLoaded() override { return brushImage; }
  void SetBrushTiling(bool on) override { tiling = on; }
  void PrepareBrushImage() override { ++imagePreparations; }
  void SetupForViewport(QTV_Viewport* viewport) override { setups.push_back(viewport); }

  bool brushImage = false;
  bool tiling = false;
  int imagePreparations = 0;
  std::vector<QTV_Viewport*> setups;
};

class TestSubDManager : public QTV_SubDManagerInterface {
 public:
  void StartSubdivision(QTV_Mesh* mesh, bool smooth) override {
    QTV_Object* owner = mesh ? mesh->GetObject() : nullptr;
    started.push_back({owner ? owner->GetName() : "?", smooth});
  }
  void SubdivideMesh(QTV_Object* object, bool replace) override {
    subdivided.push_back({object ? object->GetName() : "(null)", replace});
  }
  QTV_Object* SubdivideIntoNewObject(QTV_Object* object, bool replace) override {
    SubdivideMesh(object, replace);
    return made;
  }
  QTV_Object* made = nullptr;  // what SubdivideIntoNewObject answers

  std::vector<std::pair<std::string, bool>> started;     // the mesh's object name, smooth
  std::vector<std::pair<std::string, bool>> subdivided;  // object name, replace
};

class TestSelectionManager : public QTV_SelectionManagerInterface {
 public:
  void OnSelectionsChanged(bool rebuildHotSelections, bool refreshViewports) override {
    selectionsChanged.push_back({rebuildHotSelections, refreshViewports});
  }
  std::vector<std::pair<bool, bool>> selectionsChanged;
};

class TestLayerManager : public QTV_LayerManagerInterface {
 public:
  void GetDisplayGroups(std::vector<QTV_DisplayGroupState>& out) override { out = groups; }
  std::vector<QTV_DisplayGroupState> groups;  // empty: the neutral answer
};

class TestMapManager : public QTV_MapManagerInterface {
 public:
  void OnMapBindingsChanged() override { ++bindingsChanged; }
  QTV_TreeGroup* GetMapTree() override { return mapTree; }
  void AssignMapToMaterialChannel(QTV_Mesh*, QTV_MaterialMapSource* source, QTV_Material*,
                                  const char* channel) override {
    assigned.push_back({source, channel ? channel : ""});
  }
  bool IsImportTexturesOn() override { return importTextures; }
  bool IsTagImportedMapsOn() override { return tagImportedMaps; }
  std::string MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource* ignore) override {
    uniqueNameRequests.push_back(name ? name : "");
    return QTV_MapManagerInterface::MakeUniqueMapFileName(name, ignore);
  }

  QTV_TreeGroup* mapTree = nullptr;  // not owned
  bool importTextures = false;
  bool tagImportedMaps = false;
  int bindingsChanged = 0;
  std::vector<std::pair<QTV_MaterialMapSource*, std::string>> assigned;  // source, channel
  std::vector<std::string> uniqueNameRequests;
};

// Import answers come from the functions the test sets (plain function
// pointers, so that tests keep their state in statics or the test body).
class TestIOManager : public QTV_IOManagerInterface {
 public:
  bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind) override {
    geometryImports.push_back(path ? path : "");
    return importGeometry ? importGeometry(object, path, kind) : QTV_IOManagerInterface::ImportGeometryFile(object, path, kind);
  }
  bool RegisterImportedObject(QTV_Object* object) override {
    registered.push_back(object);
    return registerObject ? registerObject(object) : QTV_IOManagerInterface::RegisterImportedObject(object);
  }
  void ProcessAfterLoad() override { ++afterLoads; }
  QTV_MaterialMapSource* ImportImageMap(const char* path) override {
    imageImports.push_back(path ? path : "");
    return importImage ? importImage(path) : QTV_IOManagerInterface::ImportImageMap(path);
  }

  bool (*importGeometry)(QTV_Object* object, const char* path, int32_t kind) = nullptr;
  bool (*registerObject)(QTV_Object* object) = nullptr;
  QTV_MaterialMapSource* (*importImage)(const char* path) = nullptr;
  std::vector<std::string> geometryImports, imageImports;
  std::vector<QTV_Object*> registered;
  int afterLoads = 0;
};

class ObjectTestManagers {
 public:
  ObjectTestManagers() {
    QTV_Managers::SetFactory(QTV_Managers::eViewport,
                             &Create<TestViewportManager, QTV_ViewportManagerInterface, &QTV_Managers::viewportManager>);
    QTV_Managers::SetFactory(QTV_Managers::eSelection,
                             &Create<TestSelectionManager, QTV_SelectionManagerInterface, &QTV_Managers::selectionManager>);
    QTV_Managers::SetFactory(QTV_Managers::eSymmetry,
                             &Create<TestSymmetryManager, QTV_SymmetryManagerInterface, &QTV_Managers::symmetryManager>);
    QTV_Managers::SetFactory(QTV_Managers::eLayer,
                             &Create<TestLayerManager, QTV_LayerManagerInterface, &QTV_Managers::layerManager>);
    QTV_Managers::SetFactory(QTV_Managers::eMap, &Create<TestMapManager, QTV_MapManagerInterface, &QTV_Managers::mapManager>);
    QTV_Managers::SetFactory(QTV_Managers::eIO, &Create<TestIOManager, QTV_IOManagerInterface, &QTV_Managers::ioManager>);
  }
  ~ObjectTestManagers() {
    for (QTV_Managers::Slot slot : kSlots) QTV_Managers::SetFactory(slot, nullptr);
  }
  ObjectTestManagers(const ObjectTestManagers&) = delete;
  ObjectTestManagers& operator=(const ObjectTestManagers&) = delete;

  // The running engine's test manager of that class (the test fails when
  // there is none, and gets a spare one to go on with).
  template <class T>
  static T& Of() {
    for (QTV_Managers::Slot slot : kSlots)
      if (T* manager = dynamic_cast<T*>(QTV_Managers::Find(slot))) return *manager;
    ADD_FAILURE() << "no running test manager of the asked class";
    static T* const spare = new T;  // lives until the process ends, as the registry's managers do
    return *spare;
  }

 private:
  static constexpr QTV_Managers::Slot kSlots[] = {QTV_Managers::eViewport, QTV_Managers::eSelection,
                                                  QTV_Managers::eSymmetry, QTV_Managers::eLayer,
                                                  QTV_Managers::eMap,      QTV_Managers::eIO};

  template <class T, class I, I* QTV_Managers::*field>
  static QTV_Manager* Create(QTV_Managers& registry) {
    T* manager = new T;
    registry.*field = manager;
    return manager;
  }
};
