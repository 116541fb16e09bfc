// The test-support scope puts back every process-wide slot it saved, also
// after a test left an engine running and events queued.
#include <gtest/gtest.h>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "events/QTV_InterfaceEvents.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "qtv_process_scope.h"
#include "qtv_test_config_home.h"

namespace {

void CountMessage(const QTV_String&) {}
bool Swallow(QTVEvent&) { return true; }
long AnswerYes(const QTV_String&, const char*, long) { return QTV_Box::Yes; }
// Stores the new manager in the registry's own field and returns that same pointer.
QTV_Manager* MakeLayerManager(QTV_Managers& registry) { return registry.layerManager = new QTV_LayerManagerInterface; }

TEST(ProcessStateScope, PutsBackWhatATestChanged) {
  QTV_TestConfigHome home("process_scope");
  const QTV_OS::Handlers before = QTV_OS::GetHandlers();
  const QTV_EventHandler updateHandler = QTV_GetEventHandler(eEventUpdateInterface);
  // The setter returns the mode it replaces, so the current mode is read by setting one and
  // putting the old one back at once.
  const bool throwMode = QTV_SetErrorThrowMode(false);
  QTV_SetErrorThrowMode(throwMode);
  // Declared outside the block so that it outlives the scope, whose end must clear the slot
  // pointing to it.
  QTV_LayerManagerInterface standalone;
  {
    QTV_ProcessStateScope scope;
    QTV_OS::SetMessageHandler(&CountMessage);
    QTV_OS::SetBoxHandler(&AnswerYes);
    QTV_RegisterEventHandler(eEventUpdateInterface, eEventUpdateInterface + 1, &Swallow);
    QTV_Managers::SetFactory(QTV_Managers::eLayer, &MakeLayerManager);
    QTV_Managers::SetStandalone(QTV_Managers::eLayer, &standalone);
    QTV_GetInterfaceSlots().flashMessageBar = [] {};
    // The opposite of the starting mode, so a missed restore shows whichever mode the test began
    // in.
    QTV_SetErrorThrowMode(!throwMode);
    // Nothing in the block takes down the engine or the queued event; that is left to the scope's
    // end.
    QTV_Engine::CreateInstance("Ternvale");
    QTV_PostEvent(eEventUpdateInterface);
  }
  EXPECT_EQ(QTV_Engine::GetInstance(), nullptr);
  EXPECT_EQ(QTV_OS::GetHandlers().messageHandler, before.messageHandler);
  EXPECT_EQ(QTV_OS::GetBoxHandler(), before.boxHandler);
  EXPECT_EQ(QTV_GetEventHandler(eEventUpdateInterface), updateHandler);
  EXPECT_NE(QTV_Managers::GetFactory(QTV_Managers::eLayer), &MakeLayerManager);
  // Expects an empty slot, not a saved value, so nothing may have filled it before the test.
  EXPECT_EQ(QTV_Managers::GetStandalone(QTV_Managers::eLayer), nullptr);
  EXPECT_FALSE(QTV_GetInterfaceSlots().flashMessageBar);
  EXPECT_EQ(QTV_SetErrorThrowMode(throwMode), throwMode);
}

}  // namespace
