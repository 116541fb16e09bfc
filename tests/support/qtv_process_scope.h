// Saves every process-wide slot and handler a test may change and puts them
// back when it goes: the managers' factories and standalone managers, the
// handlers of QTV_OS, the interface slots, the handlers of the event id
// ranges and the error throw mode. On leaving it also deletes a running
// engine and empties the event queues, so no test sees another's leftovers.
//
// Fixtures hold one as their first member, so that it is made before and
// goes after everything else they set up:
//
//   class SceneTest : public testing::Test {
//     QTV_ProcessStateScope processState_;
//     ...
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/QTV_Errors.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "events/QTV_InterfaceEvents.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"

class QTV_ProcessStateScope {
 public:
  QTV_ProcessStateScope() : os_(QTV_OS::GetHandlers()), interfaceSlots_(QTV_GetInterfaceSlots()) {
    for (int32_t i = 0; i < QTV_Managers::eSlotCount; ++i) {
      const auto slot = static_cast<QTV_Managers::Slot>(i);
      factories_[i] = QTV_Managers::GetFactory(slot);
      standalone_[i] = QTV_Managers::GetStandalone(slot);
    }
    for (const Range& range : kRanges)
      for (int32_t id = range.first; id < range.end; ++id) eventHandlers_.push_back(QTV_GetEventHandler(id));
    throwMode_ = QTV_SetErrorThrowMode(true);
    QTV_SetErrorThrowMode(throwMode_);
  }

  ~QTV_ProcessStateScope() {
    QTV_Engine::DeleteInstance();
    QTV_ClearEventQueues();
    for (int32_t i = 0; i < QTV_Managers::eSlotCount; ++i) {
      const auto slot = static_cast<QTV_Managers::Slot>(i);
      QTV_Managers::SetFactory(slot, factories_[i]);
      QTV_Managers::SetStandalone(slot, standalone_[i]);
    }
    size_t next = 0;
    for (const Range& range : kRanges)
      for (int32_t id = range.first; id < range.end; ++id) QTV_RegisterEventHandler(id, id + 1, eventHandlers_[next++]);
    QTV_SetInterfaceSlots(interfaceSlots_);
    QTV_OS::SetHandlers(os_);
    QTV_SetErrorThrowMode(throwMode_);
  }

  QTV_ProcessStateScope(const QTV_ProcessStateScope&) = delete;
  QTV_ProcessStateScope& operator=(const QTV_ProcessStateScope&) = delete;

 private:
  struct Range {
    int32_t first, end;
  };
  static constexpr Range kRanges[] = {{eEventNoOperation, eEventGeneralOperationsEnd},
                                      {eEventNoVariableStep, eEventInterfaceVariablesEnd},
                                      {eEventRedrawOnly, eEventInterfaceUpdatesEnd},
                                      {eEventNoMapOperation, eEventMapsEnd},
                                      {eEventNoToolkitOperation, eEventToolkitEnd}};

  QTV_OS::Handlers os_;
  QTV_InterfaceSlots interfaceSlots_;
  std::array<QTV_Managers::Factory, QTV_Managers::eSlotCount> factories_{};
  std::array<QTV_Manager*, QTV_Managers::eSlotCount> standalone_{};
  std::vector<QTV_EventHandler> eventHandlers_;
  bool throwMode_ = false;
};
