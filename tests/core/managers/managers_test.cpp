// The manager registry: creation order, typed access and the broadcasts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "base/QTV_Errors.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_MaterialManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SubDManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"

namespace {

using M = QTV_Managers;

// The typed field of a slot (the culling slot's class is checked by the engine's tests; the
// tool, touch-up render and preset slots' classes come from the tools library, whose tests check them).
QTV_Manager* TypedField(const M& r, int slot) {
  switch (slot) {
    case M::eFadeByAngle: return r.fadeByAngleManager;
    case M::eSymmetry: return r.symmetryManager;
    case M::eViewport: return r.viewportManager;
    case M::eViewportHover: return r.viewportHoverManager;
    case M::eRender: return r.renderManager;
    case M::eHotkey: return r.hotkeyManager;
    case M::eVertexWeight: return r.vertexWeightManager;
    case M::eBrushTile: return r.brushTileManager;
    case M::eBrushShape: return r.brushShapeManager;
    case M::eLayer: return r.layerManager;
    case M::eMap: return r.mapManager;
    case M::eSubD: return r.subDManager;
    case M::eMaterial: return r.materialManager;
    case M::eUndo: return r.undoManager;
    case M::eNavigation: return r.navigationManager;
    case M::eUtility: return r.utilityManager;
    case M::eSelection: return r.selectionManager;
    case M::eIO: return r.ioManager;
    default: return nullptr;  // the culling, object, morph, tool, touch-up render and preset slots: checked on their own
  }
}

TEST(Managers, CreatesTheTwentyFourManagersInRegistryOrder) {
  M registry;
  ASSERT_EQ(registry.GetManagers().size(), 24u);
  auto queue = registry.GetManagerQueue();
  ASSERT_EQ(queue.size(), 24u);
  // The queue converts to a manager pointer, and before it is advanced that must be slot 0, the
  // fade by angle manager.
  EXPECT_NE(dynamic_cast<QTV_FadeByAngleManager*>(static_cast<QTV_Manager*>(queue)), nullptr);

  // The index is the slot number, so the order of this list is the registry order under test. A
  // null entry skips only the type checks; that slot must still hold a registered manager that
  // GetByID finds.
  const std::vector<const std::type_info*> expected = {
      &typeid(QTV_FadeByAngleManager), nullptr /* culling */, &typeid(QTV_SymmetryManagerInterface),
      &typeid(QTV_ViewportManagerInterface), &typeid(QTV_ViewportHoverManagerInterface), nullptr /* tool */,
      &typeid(QTV_RenderManagerInterface), &typeid(QTV_HotkeyManagerInterface), nullptr /* touch-up render */,
      &typeid(QTV_VertexWeightManagerInterface), &typeid(QTV_BrushTileManagerInterface), &typeid(QTV_BrushShapeManagerInterface),
      nullptr /* object: the model library registers it */, &typeid(QTV_LayerManagerInterface), &typeid(QTV_MapManagerInterface),
      &typeid(QTV_SubDManagerInterface), nullptr /* preset */, &typeid(QTV_MaterialManagerInterface),
      &typeid(QTV_UndoManagerInterface), &typeid(QTV_NavigationManagerInterface), &typeid(QTV_UtilityManagerInterface),
      nullptr /* morph: the model library registers it */, &typeid(QTV_SelectionManagerInterface), &typeid(QTV_IOManagerInterface)};
  for (int i = 0; i < M::eSlotCount; ++i) {
    QTV_Manager* manager = registry.GetManagers()[i];
    ASSERT_NE(manager, nullptr) << i;
    EXPECT_TRUE(manager->IsRegistered()) << i;
    EXPECT_EQ(QTV_BaseClassA::GetByID(manager->GetID()), manager) << i;
    if (expected[i]) {
      // typeid compares the exact class, so a derived manager would fail here, where a
      // dynamic_cast would pass.
      EXPECT_EQ(typeid(*manager), *expected[i]) << i;
      EXPECT_EQ(TypedField(registry, i), manager) << i;
    }
  }
}

TEST(Managers, ExactlyFourManagersAreViewDependent) {
  M registry;
  std::vector<int> viewDependent;
  for (int i = 0; i < M::eSlotCount; ++i)
    if (registry.GetManagers()[i]->IsViewDependent()) viewDependent.push_back(i);
  EXPECT_EQ(viewDependent,
            (std::vector<int>{M::eCulling, M::eViewportHover, M::eTouchupRender, M::eVertexWeight}));
}

// ---- Broadcasts, observed through probe managers in every slot ----

std::vector<std::string> g_calls;

// The slot is a template argument because the factory is a plain function and cannot carry it as
// data. A probe derives from QTV_Manager alone, not from the interface of its slot, so it can
// stand in any slot but cannot fill a typed field.
template <int Slot>
class Probe : public QTV_Manager {
 public:
  void Initialize() override { Note("I"); }
  void OnIdle() override { Note("O"); }
  void StopBackgroundWork() override { Note("S"); }
  bool IsViewDependent() override {
    // Must name the same four slots as the real managers, as StopViewDependentWork is expected to
    // pick its targets by this answer.
    return Slot == M::eCulling || Slot == M::eViewportHover || Slot == M::eTouchupRender ||
           Slot == M::eVertexWeight;
  }
  void ResetToDefaults() override { Note("R"); }

 private:
  // Joins the mark and the slot, so stopping slot 4 is recorded as "S4".
  static void Note(const char* what) { g_calls.push_back(what + std::to_string(Slot)); }
};

template <int Slot>
QTV_Manager* CreateProbe(M&) {
  return new Probe<Slot>;
}

// Expands to one SetFactory call per number in the sequence, 0 to eSlotCount - 1, run from left to
// right.
template <int... Slots>
void InstallProbes(std::integer_sequence<int, Slots...>) {
  (M::SetFactory(static_cast<M::Slot>(Slots), &CreateProbe<Slots>), ...);
}

class ManagerBroadcasts : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallProbes(std::make_integer_sequence<int, M::eSlotCount>());
    g_calls.clear();
  }
  void TearDown() override {
    // Factories are static and outlive a registry, so probes left in place would turn up in the
    // registries of later tests; null brings back the default.
    for (int i = 0; i < M::eSlotCount; ++i) M::SetFactory(static_cast<M::Slot>(i), nullptr);
  }
  static std::vector<std::string> AllSlots(const char* what) {
    std::vector<std::string> calls;
    for (int i = 0; i < M::eSlotCount; ++i) calls.push_back(what + std::to_string(i));
    return calls;
  }
};

TEST_F(ManagerBroadcasts, EveryBroadcastVisitsAllManagersInRegistryOrder) {
  M registry;
  EXPECT_TRUE(g_calls.empty());  // constructors only build their own state
  struct Case {
    void (M::*broadcast)();
    const char* mark;
  } cases[] = {{&M::InitializeAll, "I"},
               {&M::OnIdleAll, "O"},
               {&M::StopAllBackgroundWork, "S"},
               {&M::ResetAllToDefaults, "R"}};
  for (const Case& c : cases) {
    g_calls.clear();
    (registry.*c.broadcast)();
    EXPECT_EQ(g_calls, AllSlots(c.mark)) << c.mark;
  }
}

TEST_F(ManagerBroadcasts, StopViewDependentWorkStopsOnlyTheViewDependentManagers) {
  M registry;
  // The expected numbers are the slots for which Probe answers true: culling 1, viewport hover 4,
  // touch-up render 8 and vertex weight 9.
  registry.StopViewDependentWork();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"S1", "S4", "S8", "S9"}));
}

TEST_F(ManagerBroadcasts, ResetFactoryRestoresTheCoreDefault) {
  // Only the render slot goes back to its default; the other slots still get probes, which is why
  // objectManager stays null below.
  M::SetFactory(M::eRender, nullptr);
  M registry;
  QTV_RenderManagerInterface* probe = static_cast<QTV_RenderManagerInterface*>(registry.GetManagers()[M::eRender]);
  EXPECT_EQ(typeid(*probe), typeid(QTV_RenderManagerInterface));
  EXPECT_EQ(registry.renderManager, registry.GetManagers()[M::eRender]);
  EXPECT_EQ(registry.objectManager, nullptr);  // a probe does not fill the typed field
}

QTV_Manager* CreateNothing(M&) { return nullptr; }

TEST_F(ManagerBroadcasts, FactoryThatCreatesNothingIsAnError) {
  M::SetFactory(M::eUndo, &CreateNothing);
  // Makes an error throw, so the failure can be caught here. The old mode is saved and put back
  // after the catch, because it is global and would change later tests.
  const bool previous = QTV_SetErrorThrowMode(true);
  try {
    M registry;
    // ADD_FAILURE does not leave the function, so the mode is still restored when no error comes.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // 18 is the number of eUndo, counting from fade by angle as 0, so the message must name the
    // slot whose factory failed.
    EXPECT_NE(std::string(e.what()).find("slot 18"), std::string::npos) << e.what();
  }
  QTV_SetErrorThrowMode(previous);
}

// ---- Highlights ----

// A manager of the layer slot that records the highlight calls it receives.
class HighlightRecorder : public QTV_LayerManagerInterface {
 public:
  void ClearHighlightsExcept(QTV_BaseClassA* item) override {
    clearedExcept = item;
    ++clears;
  }
  // Static, since the registry creates and holds the recorder itself. The start value is a made-up
  // non-null pointer, so that the later check for null proves that null was passed on; it is
  // compared, never followed.
  static inline QTV_BaseClassA* clearedExcept = reinterpret_cast<QTV_BaseClassA*>(1);
  static inline int clears = 0;
};

TEST(Managers, ClearHighlightsReachesEveryManager) {
  M::SetFactory(M::eLayer, [](M& r) -> QTV_Manager* { return r.layerManager = new HighlightRecorder; });
  M registry;
  // The registry has already built its managers, so the factory can be removed at once, and a
  // failure further down does not leave it set.
  M::SetFactory(M::eLayer, nullptr);
  HighlightRecorder::clears = 0;
  registry.ClearHighlightsExcept(nullptr);
  EXPECT_EQ(HighlightRecorder::clears, 1);
  EXPECT_EQ(HighlightRecorder::clearedExcept, nullptr);
  registry.ClearHighlightsExcept(registry.GetManagers()[3]);
  EXPECT_EQ(HighlightRecorder::clearedExcept, registry.GetManagers()[3]);
}

// ---- Reaching a manager without an engine ----

TEST(Managers, GetAnswersTheStandaloneManagerElseTheNeutralDefault) {
  ASSERT_EQ(M::GetCurrent(), nullptr);
  // With neither an engine nor a standalone manager, Get falls back to a shared neutral object, so
  // it returns a reference that needs no null check.
  QTV_LayerManagerInterface& neutral = QTV_LayerManagerInterface::Get();
  EXPECT_EQ(&QTV_LayerManagerInterface::Get(), &neutral);  // made once

  HighlightRecorder standalone;
  M::SetStandalone(M::eLayer, &standalone);
  EXPECT_EQ(&QTV_LayerManagerInterface::Get(), &standalone);
  EXPECT_EQ(M::Find(M::eLayer), &standalone);
  // A manager that is not of the asked interface is passed over.
  M::SetStandalone(M::eMap, &standalone);
  // The two interfaces are different types, so both pointers are cast to their common base before
  // they are compared.
  EXPECT_NE(static_cast<QTV_Manager*>(&QTV_MapManagerInterface::Get()), static_cast<QTV_Manager*>(&standalone));
  M::SetStandalone(M::eMap, nullptr);
  // The pointer has to be cleared before standalone leaves scope; Get then answers the same
  // neutral object as at the start.
  M::SetStandalone(M::eLayer, nullptr);
  EXPECT_EQ(&QTV_LayerManagerInterface::Get(), &neutral);
}

}  // namespace
