// Stand-ins for the managers the tools reach through their interfaces in
// core/managers: each records what the tools ask of it and answers from its
// public fields. Two guards put them in place: StandaloneManager for code that
// runs without an engine, EngineManager for the registry of the engines
// created while it lives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_BrushShapeManager.h"
#include "managers/QTV_BrushTileManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_NavigationManager.h"
#include "managers/QTV_SubDManager.h"
#include "managers/QTV_SymmetryManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_UndoManager.h"
#include "managers/QTV_ViewportManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectServices.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_Tools.h"

// Viewports are opaque to the tools: tests name them by these addresses.
inline QTV_Viewport* TestViewport(int index) {
  static char storage[4];
  return reinterpret_cast<QTV_Viewport*>(&storage[index]);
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

// The tool manager as the tools see it without the tools library's own: the
// interface keeps the current tool, the brush adjustment mode and the locks;
// this one also files tools by name and switches tools as the tool manager
// does (deactivate, activate, rebuild the rows, events 3001 and 3005).
class TestToolManager : public QTV_ToolManagerInterface {
 public:
  QTV_Tool* FindTool(const char* name) override {
    auto it = tools.find(name ? name : "");
    return it == tools.end() ? nullptr : it->second;
  }
  void SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) override {
    if (!tool) return;
    if (currentTool_ && currentTool_ != tool) currentTool_->OnDeactivate();
    currentTool_ = tool;
    tool->OnActivate();
    tool->ClearParameters();
    tool->BuildInterface();
    QTV_PostEvent(3001);
    QTV_PostEvent(3005);
  }
  bool IsBrushTileSetupTool(QTV_Tool* tool) override { return tool && tool == tileSetupTool; }

  void File(QTV_Tool* tool) {
    tools[tool->GetName()] = tool;
    tool->toolList = &list;
  }

  std::map<std::string, QTV_Tool*> tools;
  QTV_ToolList list;
  QTV_Tool* tileSetupTool = nullptr;
};

// Viewport 0 (TestViewport(0)) has a size; every other viewport is unknown.
class TestViewportManager : public QTV_ViewportManager {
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
  void OnAllViewportsChanged() override { ++viewRefreshes; }

  QTV_ViewportInfo info{200, 100, 0.5f, 2.0f};
  bool haveFrame = true;
  QTV_ViewportFrame frame;
  std::vector<QTV_Viewport*> framesAsked;
  std::vector<bool> holdStill;
  QTV_Viewport* pressed = nullptr;
  QTV_Viewport* hovered = nullptr;
  QTV_Viewport* current = nullptr;
  int redraws = 0;
  int viewRefreshes = 0;
};

class TestBrushShapeManager : public QTV_BrushShapeManager {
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

class TestNavigationManager : public QTV_NavigationManager {
 public:
  void ClearCameraMotion() override { ++cameraMotionClears; }
  int cameraMotionClears = 0;
};

// `symmetricMesh` is the one mesh that uses symmetry.
class TestSymmetryManager : public QTV_SymmetryManager {
 public:
  void UpdateAllMeshSymmetry() override { ++allMeshUpdates; }
  bool IsSymmetryActiveFor(QTV_Mesh* mesh) override { return mesh && mesh == symmetricMesh; }
  void EnsureSymmetryCalculated(QTV_Mesh* mesh) override { ensured.push_back(mesh); }

  int allMeshUpdates = 0;
  QTV_Mesh* symmetricMesh = nullptr;
  std::vector<QTV_Mesh*> ensured;
};

class TestUndoManager : public QTV_UndoManager {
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

  std::vector<Step> steps;
  std::vector<bool> pauses;
};

class TestBrushTileManager : public QTV_BrushTileManager {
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

class TestSubDManager : public QTV_SubDManager {
 public:
  void StartSubdivision(QTV_Mesh* mesh, bool smooth) override {
    QTV_Object* owner = mesh ? QTV_ObjectMeshOwner(mesh) : nullptr;
    started.push_back({owner ? owner->GetName() : "?", smooth});
  }
  void SubdivideMesh(QTV_Object* object, bool replace) override {
    subdivided.push_back({object ? object->GetName() : "(null)", replace});
  }

  std::vector<std::pair<std::string, bool>> started;     // the mesh's object name, smooth
  std::vector<std::pair<std::string, bool>> subdivided;  // object name, replace
};
