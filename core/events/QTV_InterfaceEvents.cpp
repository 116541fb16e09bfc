// The interface-update events (3000-3016) and the toolkit events (5000-5003).
#include "events/QTV_InterfaceEvents.h"

#include <limits>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {
// Made on first use and never deleted, so the slots can still be reached while static objects are
// destroyed at process exit.
QTV_InterfaceSlots& Slots() {
  static QTV_InterfaceSlots* slots = new QTV_InterfaceSlots;
  return *slots;
}

// Calling an empty std::function throws std::bad_function_call; the test turns an empty slot into
// a step that does nothing.
template <class F, class... Args>
void Call(const F& slot, Args... args) {
  if (slot) slot(args...);
}

void UpdateWholeInterface() { Call(Slots().updateInterface); }
}  // namespace

QTV_InterfaceSlots& QTV_GetInterfaceSlots() { return Slots(); }
// Assigns into the one existing object: references from QTV_GetInterfaceSlots stay valid, and a
// slot left empty in the argument empties the installed one.
void QTV_SetInterfaceSlots(const QTV_InterfaceSlots& slots) { Slots() = slots; }

// The pump takes an event off its queue before running it, so the pending test finds only other
// posts, in either queue. Only the id is compared: of three waiting 3006 events the first two
// answer false and the third updates.
bool QTV_Events_UpdateInterfaceCB(QTVEvent& event) {
  QTV_TRACE("QTV_Events_UpdateInterfaceCB", 1);
  const int32_t id = event.id;
  // A later request of the same kind is still waiting: it does the work, so a
  // burst of equal requests costs one update.
  if (QTV_IsEventPending(id)) return false;
  // Asked for before the range test, because the redraw is all that 3000 does; it then leaves with
  // false.
  QTV_Engine::RequestRedrawIfRunning();
  if (id < eEventShowToolPage || id > eEventShowImportWindowModal) return false;

  QTV_InterfaceSlots& slots = Slots();
  switch (id) {
    case eEventShowToolPage: Call(slots.showRightPanelPage, 0); break;
    case eEventShowManagerPage: Call(slots.showRightPanelPage, 1); break;
    case eEventShowMapsPage: Call(slots.showRightPanelPage, 2); break;
    case eEventFlashMessageBar: Call(slots.flashMessageBar); break;
    case eEventRebuildToolPage: Call(slots.rebuildToolPage); break;
    case eEventUpdateInterface:
    case eEventUpdateInterfaceToo: UpdateWholeInterface(); break;
    case eEventRebuildItemInspector: Call(slots.rebuildItemInspector); break;
    case eEventRebuildLayerRows: Call(slots.rebuildLayerRows); break;
    case eEventUpdateInterfaceNow:  // the whole update, now
      // Comes back into this function with id 3006 before returning, so the pending test is
      // applied again, this time for 3006. The nested result is dropped and 3010 answers true.
      QTV_DispatchEventNow(nullptr, 0, eEventUpdateInterface);
      break;
    case eEventUpdateViewportLayout:
      Call(slots.updateViewportLayout);
      Call(slots.updateViewportOverlays);
      break;
    case eEventRebuildExportWindow: Call(slots.rebuildExportWindow); break;
    case eEventRebuildImportWindow: Call(slots.rebuildImportWindow); break;
    case eEventRefreshMapThumbnails: Call(slots.refreshMapThumbnails); break;
    case eEventShowItemInspector: Call(slots.showItemInspector); break;
    case eEventShowImportWindowModal: Call(slots.showImportWindowModal); break;
  }
  return true;
}

namespace {
// Expects the action's name in string parameter 0 and its value in A[0]. The name belongs to the
// event and lives only as long as it does.
bool RunNamedAction(QTVEvent& event) {
  const char* name = event.GetStringParameter(0);
  const auto& run = Slots().runActionByName;
  if (!name || !run) return false;
  // Logging is off while the action runs: no level reaches this floor.
  QTV_LogLevelScope quiet(std::numeric_limits<int>::max());
  return run(name, event.A[0]);
}

bool OpenConversionWizard() {
  QTV_InterfaceSlots& slots = Slots();
  // Without the wizard's windows nothing would open: refuse before asking.
  if (!slots.openConversionWizard) {
    QTV_OS::PrintWarning("%s", "The texture conversion wizard is not available.");
    return false;
  }
  const int32_t objects = slots.countObjects ? slots.countObjects() : 0;
  const int32_t mapSources = slots.countMapSources ? slots.countMapSources() : 0;
  // The question appears only when there is something in the scene: 0 objects and 0 map sources
  // open the wizard at once, and an empty count slot counts as 0. Passing the text through "%s"
  // keeps a percent sign in it from being read as a format.
  if ((objects > 0 || mapSources > 0) && !QTV_OS::Confirm("%s", QTV_UITextTable::GetText(1792))) return false;
  slots.openConversionWizard();
  return true;
}
}  // namespace

bool QTV_Events_WXInterfaceCB(QTVEvent& event) {
  QTV_TRACE("QTV_Events_WXInterfaceCB", 1);
  switch (event.id) {
    case eEventRunNamedAction: return RunNamedAction(event);
    case eEventOpenConversionWizard: return OpenConversionWizard();
    case eEventFlashMessageBarToo: Call(Slots().flashMessageBar); return true;
    // 5000 and unknown ids count as handled.
    default: return true;
  }
}
