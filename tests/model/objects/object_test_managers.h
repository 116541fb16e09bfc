// Test managers for what objects, meshes and tools ask of the managers built
// above the model: each records the calls it gets and answers what the test
// set, else its interface's neutral value.
//
// An ObjectTestManagers guard registers them as the factories of their slots,
// so that an engine created while it lives builds them; the guard puts the
// core defaults back when it goes. Tests reach the running engine's ones
// through Of<>():
//
//   ObjectTestManagers managers;                 // before the engine is created
//   ...
//   ObjectTestManagers::Of<TestViewportManager>().pickedMesh = mesh;
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "managers/QTV_IOManager.h"
#include "managers/QTV_LayerManager.h"
#include "managers/QTV_MapManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SelectionManager.h"
#include "managers/QTV_SymmetryManager.h"
#include "managers/QTV_ViewportManager.h"

class QTV_Material;
class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_Object;
class QTV_TreeGroup;
class QTV_Viewport;

class TestViewportManager : public QTV_ViewportManager {
 public:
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
  const char* GetViewportChannelName(QTV_Viewport*) override { return shownChannel; }

  int allViewportsChanged = 0;
  std::vector<int32_t> invalidations;
  int32_t specialMode = 0;
  std::vector<int32_t> specialModesSet;
  QTV_Mesh* pickedMesh = nullptr;
  int32_t pickedPolygon = -1;
  const char* shownChannel = nullptr;
};

class TestSelectionManager : public QTV_SelectionManager {
 public:
  void OnSelectionsChanged(bool rebuildHotSelections, bool refreshViewports) override {
    selectionsChanged.push_back({rebuildHotSelections, refreshViewports});
  }
  std::vector<std::pair<bool, bool>> selectionsChanged;
};

class TestSymmetryManager : public QTV_SymmetryManager {
 public:
  void UpdateMeshSymmetry(QTV_Mesh* mesh) override { updated.push_back(mesh); }
  std::vector<QTV_Mesh*> updated;
};

class TestLayerManager : public QTV_LayerManager {
 public:
  void GetDisplayGroups(std::vector<QTV_DisplayGroupState>& out) override { out = groups; }
  std::vector<QTV_DisplayGroupState> groups;  // empty: the neutral answer
};

class TestMapManager : public QTV_MapManager {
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
    return QTV_MapManager::MakeUniqueMapFileName(name, ignore);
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
class TestIOManager : public QTV_IOManager {
 public:
  bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind) override {
    geometryImports.push_back(path ? path : "");
    return importGeometry ? importGeometry(object, path, kind) : QTV_IOManager::ImportGeometryFile(object, path, kind);
  }
  bool RegisterImportedObject(QTV_Object* object) override {
    registered.push_back(object);
    return registerObject ? registerObject(object) : QTV_IOManager::RegisterImportedObject(object);
  }
  void ProcessAfterLoad() override { ++afterLoads; }
  QTV_MaterialMapSource* ImportImageMap(const char* path) override {
    imageImports.push_back(path ? path : "");
    return importImage ? importImage(path) : QTV_IOManager::ImportImageMap(path);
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
                             &Create<TestViewportManager, QTV_ViewportManager, &QTV_Managers::viewportManager>);
    QTV_Managers::SetFactory(QTV_Managers::eSelection,
                             &Create<TestSelectionManager, QTV_SelectionManager, &QTV_Managers::selectionManager>);
    QTV_Managers::SetFactory(QTV_Managers::eSymmetry,
                             &Create<TestSymmetryManager, QTV_SymmetryManager, &QTV_Managers::symmetryManager>);
    QTV_Managers::SetFactory(QTV_Managers::eLayer,
                             &Create<TestLayerManager, QTV_LayerManager, &QTV_Managers::layerManager>);
    QTV_Managers::SetFactory(QTV_Managers::eMap, &Create<TestMapManager, QTV_MapManager, &QTV_Managers::mapManager>);
    QTV_Managers::SetFactory(QTV_Managers::eIO, &Create<TestIOManager, QTV_IOManager, &QTV_Managers::ioManager>);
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
