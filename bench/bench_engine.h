// The engines of the benches: their settings in a fresh folder of their own
// (named for the bench), the process's end caught, and at the end every
// object removed and the engine deleted.
//   IOEngine     the model, render and input/output libraries, as the
//                benches that import, export or convert files use it
//   MorphEngine  only the object and morph managers, nothing paged out
#pragma once

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_IOManager.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_config_home.h"

namespace bench {

enum class PagingStore { kKept, kShutDown };

struct IOEngine {
  explicit IOEngine(const char* name, PagingStore paging = PagingStore::kKept) : home(name) {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterModelLibrary();
    QTV_RegisterRenderLibrary();
    QTV_RegisterIOLibrary();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    // Benches that hold everything in memory time no paging.
    if (paging == PagingStore::kShutDown) QTV_VirtualMemory_Shutdown();
    objects = QTV_GetObjectManager();
    io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  }
  ~IOEngine() {
    if (objects) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
  }
  IOEngine(const IOEngine&) = delete;
  IOEngine& operator=(const IOEngine&) = delete;
  bool Ready() const { return engine && objects && io; }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  QTV_ObjectManager* objects = nullptr;
  QTV_IOManager* io = nullptr;
};

struct MorphEngine {
  explicit MorphEngine(const char* name) : home(name) {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterObjectManager();
    QTV_RegisterMorphManager();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    QTV_VirtualMemory_Shutdown();
    objects = QTV_GetObjectManager();
    morphManager = QTV_GetMorphManager();
  }
  ~MorphEngine() {
    if (objects) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
  }
  MorphEngine(const MorphEngine&) = delete;
  MorphEngine& operator=(const MorphEngine&) = delete;

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  QTV_ObjectManager* objects = nullptr;
  QTV_MorphManager* morphManager = nullptr;
};

}  // namespace bench
