// The engine with the model, render and input/output libraries, as the
// benches that import, export or convert files use it: its settings in a
// fresh folder of its own (named for the bench), the process's end caught,
// and at the end every object removed and the engine deleted.
#pragma once

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_IOManager.h"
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

}  // namespace bench
