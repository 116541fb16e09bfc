// The engine event record, the queues and their pump, and the interface-update
// and toolkit events.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "events/QTV_InterfaceEvents.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"
#include "core/engine/engine_test_support.h"

namespace {

// Test ids outside every bound range.
constexpr int32_t kRecorded = 9001;
constexpr int32_t kReposting = 9002;
constexpr int32_t kThrowing = 9003;
constexpr int32_t kCounted = 9004;

// A plain vector without a lock, so the handlers that append to it must run on the test's own
// thread. The test with several threads uses the atomic counter instead.
std::vector<int32_t> g_ran;  // ids (or marks) in the order they ran
std::atomic<int> g_counted{0};

bool Record(QTVEvent& event) {
  g_ran.push_back(event.id);
  return true;
}
// Each run posts the same id again, so the queues never run dry by pumping. A test that uses it
// pumps a fixed number of times and leaves the rest to be cleared.
bool Repost(QTVEvent& event) {
  g_ran.push_back(event.id);
  QTV_PostEvent(event.id);
  return true;
}
bool Throw(QTVEvent& event) {
  g_ran.push_back(event.id);
  QTV_PostEvent(kRecorded);  // posted during the pass, before the throw
  throw std::runtime_error("handler failed");
}
bool Count(QTVEvent&) {
  g_counted.fetch_add(1);
  return true;
}
// The negated id tells a run of this callback from a run of Record for the same id, and the false
// answer differs from Record's true.
bool OwnCallback(QTVEvent& event) {
  g_ran.push_back(-event.id);
  return false;
}

class EventsTest : public ::testing::Test {
 protected:
  // Queues, handlers, slots and counters outlive a single test, so each one starts by bringing
  // them to a known state. The queues are cleared first so that no event left from before can run
  // under the new handlers.
  void SetUp() override {
    QTV_ClearEventQueues();
    QTV_InitializeEvents();
    QTV_RegisterEventHandler(kRecorded, kRecorded + 1, &Record);
    QTV_RegisterEventHandler(kReposting, kReposting + 1, &Repost);
    QTV_RegisterEventHandler(kThrowing, kThrowing + 1, &Throw);
    QTV_RegisterEventHandler(kCounted, kCounted + 1, &Count);
    QTV_SetInterfaceSlots(QTV_InterfaceSlots{});
    g_ran.clear();
    g_counted = 0;
  }
  // The slots may hold lambdas that refer to locals of the finished test, so they are replaced
  // here before another test can dispatch. Clearing the queues deletes the waiting events without
  // running them, so no such lambda is called on the way.
  void TearDown() override {
    QTV_ClearEventQueues();
    QTV_SetInterfaceSlots(QTV_InterfaceSlots{});
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
  }
  QTV_OSScript script_;  // no mouse button held, boxes answered by the test
};

// ---- The record ----

TEST_F(EventsTest, PlainAndInitialisedRecordsHoldTheirFields) {
  QTVEvent plain;
  EXPECT_EQ(plain.id, -1);
  EXPECT_EQ(plain.intValue, -1);
  EXPECT_EQ(plain.objectId, 0);
  EXPECT_EQ(plain.callback, nullptr);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(plain.GetStringParameter(i), nullptr);
    // The OR of the three values is 0 only when each of them is 0, so one check covers the three
    // arrays.
    EXPECT_EQ(plain.A[i] | plain.B[i] | plain.C[i], 0);
  }

  // Both arguments are integers, so swapping them would still compile and would give an event with
  // id 71234.
  QTVEvent objectFirst(71234, 1008);  // object id first, then the event id
  EXPECT_EQ(objectFirst.objectId, 71234);
  EXPECT_EQ(objectFirst.GetID(), 1008);

  QTVEvent withCallback(3005);
  // The text, the array entry and the value are set first so that the initialisation below has
  // something to wipe.
  withCallback.AddStringParameter("kept?", 3);
  withCallback.A[0] = 7;
  withCallback.SetIntValue(4);
  withCallback.InitWithCallback(&OwnCallback, 70001, 42);
  EXPECT_EQ(withCallback.callback, &OwnCallback);
  EXPECT_EQ(withCallback.objectId, 70001);
  EXPECT_EQ(withCallback.GetID(), 42);
  EXPECT_EQ(withCallback.GetIntValue(), -1);  // back to plain first
  EXPECT_EQ(withCallback.A[0], 0);
  EXPECT_EQ(withCallback.GetStringParameter(3), nullptr);
}

TEST_F(EventsTest, StringParametersAreOwnedCopies) {
  std::string text = "Brush";
  QTVEvent event(5001);
  event.AddStringParameter(text.c_str(), 0);
  event.AddStringParameter("last", 15);
  // Changing the source string after the call shows that the event does not keep the caller's
  // pointer.
  text[0] = 'X';
  EXPECT_STREQ(event.GetStringParameter(0), "Brush");
  event.AddStringParameter("Replaced", 0);
  EXPECT_STREQ(event.GetStringParameter(0), "Replaced");
  // A null text empties the slot, so the reader gets null again and not an empty string.
  event.AddStringParameter(nullptr, 15);
  EXPECT_EQ(event.GetStringParameter(15), nullptr);

  QTVEvent copy(event);
  EXPECT_STREQ(copy.GetStringParameter(0), "Replaced");
  // Equal text at different addresses: each event owns its buffer, so clearing the copy cannot
  // take the text away from the source.
  EXPECT_NE(copy.GetStringParameter(0), event.GetStringParameter(0));
  copy.ClearStringParameters();
  EXPECT_EQ(copy.GetStringParameter(0), nullptr);
  EXPECT_STREQ(event.GetStringParameter(0), "Replaced");

  QTVEvent assigned;
  assigned = event;
  QTVEvent& same = assigned;
  // Assigning an event to itself must keep its texts. An assignment that freed its own strings
  // before reading the source would lose "Replaced" here.
  assigned = same;
  EXPECT_STREQ(assigned.GetStringParameter(0), "Replaced");
}

TEST_F(EventsTest, StringParameterIndexOutsideTheRangeRaisesTheError) {
  // In this mode a raised error arrives as an exception that the test can catch. The mode outlasts
  // the test, so the previous value is put back at the end.
  const bool previous = QTV_SetErrorThrowMode(true);
  QTVEvent event(1);
  struct Case {
    int32_t index;
    // Only the message of the getter names the index; the one for adding has empty parentheses and
    // is therefore the same for 16 and -1.
    const char* getText;
  } cases[] = {{16, "i is out of range in QTVEvent::GetStringParameter(16)"},
               {-1, "i is out of range in QTVEvent::GetStringParameter(-1)"}};
  for (const Case& c : cases) {
    try {
      event.GetStringParameter(c.index);
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const std::exception& e) {
      EXPECT_NE(std::strstr(e.what(), c.getText), nullptr) << e.what();
    }
    try {
      event.AddStringParameter("x", c.index);
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const std::exception& e) {
      EXPECT_NE(std::strstr(e.what(), "i is out of range in QTVEvent::AddStringParameter()"), nullptr) << e.what();
    }
  }
  // The refused additions must not have landed in a valid slot, for instance 15 for the index 16.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(event.GetStringParameter(i), nullptr);
  QTV_SetErrorThrowMode(previous);
}

TEST_F(EventsTest, CopyTakesTheBoundHandlerWhenTheSourceHasNoCallback) {
  // The source is built from an id alone and has no callback, yet its copy carries the handler
  // bound to 5002. A copy is therefore not always equal to its source field by field.
  QTVEvent toolkit(5002);
  toolkit.A[0] = 3;
  toolkit.B[15] = 4;
  toolkit.C[2] = 5;
  QTVEvent copy(toolkit);
  EXPECT_EQ(copy.callback, &QTV_Events_WXInterfaceCB);
  EXPECT_EQ(copy.A[0], 3);
  EXPECT_EQ(copy.B[15], 4);
  EXPECT_EQ(copy.C[2], 5);

  // No range covers 8999, so the lookup during the copy finds nothing and the callback stays null.
  QTVEvent unbound(8999);
  EXPECT_EQ(QTVEvent(unbound).callback, nullptr);

  // A callback set by hand wins over the handler bound to the same id 5002.
  QTVEvent own;
  own.InitWithCallback(&OwnCallback, 0, 5002);
  EXPECT_EQ(QTVEvent(own).callback, &OwnCallback);
}

TEST_F(EventsTest, DispatchRunsTheCallbackInsteadOfTheBoundHandler) {
  QTVEvent event;
  event.InitWithCallback(&OwnCallback, 0, kRecorded);
  // Record is bound to this id as well and would return true and note 9001. The false answer and
  // the single -9001 show that only the callback ran.
  EXPECT_FALSE(event.Dispatch());  // the callback's answer
  EXPECT_EQ(g_ran, std::vector<int32_t>{-kRecorded});

  QTVEvent bound(kRecorded);
  EXPECT_TRUE(bound.Dispatch());
  // With neither a callback nor a bound handler the dispatch answers false and runs nothing, which
  // is why the list below has just two entries.
  QTVEvent nothing(8999);
  EXPECT_FALSE(nothing.Dispatch());
  EXPECT_EQ(g_ran, (std::vector<int32_t>{-kRecorded, kRecorded}));
}

TEST_F(EventsTest, DispatchNowBypassesTheQueue) {
  QTV_PostEvent(kRecorded);
  EXPECT_FALSE(QTV_DispatchEventNow(&OwnCallback, 0, 5));
  // A null callback means that the handler bound to the id is used. The one 9001 in the list comes
  // from this call, while the posted event is still in the queue.
  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, kRecorded));
  EXPECT_FALSE(QTV_DispatchEventNow(nullptr, 0, 8999));
  EXPECT_EQ(g_ran, (std::vector<int32_t>{-5, kRecorded}));
  EXPECT_TRUE(QTV_IsEventPending(kRecorded));  // still waiting
}

TEST_F(EventsTest, InitializeEventsBindsTheFiveRanges) {
  struct Range {
    int32_t first, last;
    QTV_EventHandler handler;
  } ranges[] = {{1000, 1028, &QTV_Events_UnorganizedCB},
                {2000, 2010, &QTV_Events_InterfaceVariablesCB},
                {3000, 3016, &QTV_Events_UpdateInterfaceCB},
                {4000, 4001, &QTV_Events_MapsCB},
                {5000, 5003, &QTV_Events_WXInterfaceCB}};
  // The last id belongs to its range: 1028 has the handler and 1029 has none. Probing one id on
  // either side catches a range that is bound one too far.
  for (const Range& r : ranges) {
    EXPECT_EQ(QTV_GetEventHandler(r.first - 1), nullptr) << r.first;
    for (int32_t id = r.first; id <= r.last; ++id) EXPECT_EQ(QTV_GetEventHandler(id), r.handler) << id;
    EXPECT_EQ(QTV_GetEventHandler(r.last + 1), nullptr) << r.last;
  }
}

TEST_F(EventsTest, GeneralAndMapRangesForwardToTheInstalledHandlers) {
  // The id 1027 is bound even now, but its handler only forwards, so without a target the answer
  // is false.
  EXPECT_FALSE(QTV_DispatchEventNow(nullptr, 0, 1027));  // nothing installed yet
  QTV_SetGeneralOperationsHandler(&Record);
  QTV_SetMapEventsHandler(&Record);
  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 1027));
  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 4001));
  EXPECT_EQ(g_ran, (std::vector<int32_t>{1027, 4001}));
}

// ---- The pump ----

TEST_F(EventsTest, EventsRunInPostingOrderAndAreCounted) {
  RunningEngine engine;  // a pass that handled events asks it for a redraw
  ASSERT_NE(engine.get(), nullptr);
  QTV_ClearEventQueues();  // the engine's own start-up events
  engine->ClearRedrawRequest();
  // Made with new because the queue takes ownership of a posted object and deletes it after
  // handling. An event on the stack must not be posted this way.
  auto* built = new QTVEvent;
  built->InitWithCallback(&OwnCallback, 0, 7);
  QTV_PostEvent(kRecorded);
  QTV_PostEventObject(built);
  QTV_PostEvent(8999);  // no handler: still counted and deleted
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{kRecorded, -7, kRecorded}));
  // Four events were taken but only three left a mark: 9001, -7 and 9001. The count covers events
  // handled, not handlers run.
  EXPECT_EQ(QTV_GetHandledEventCount(), 4);
  EXPECT_FALSE(QTV_IsEventPending(8999));
  EXPECT_TRUE(engine->IsRedrawRequested());

  engine->ClearRedrawRequest();
  QTV_ProcessEvents();  // an empty pass asks for no redraw
  EXPECT_EQ(QTV_GetHandledEventCount(), 0);
  EXPECT_FALSE(engine->IsRedrawRequested());
  EXPECT_FALSE(QTV_OS::IsBusy());
}

TEST_F(EventsTest, ThePassAsksForItsRedrawAfterItsLastEvent) {
  RunningEngine engine;
  ASSERT_NE(engine.get(), nullptr);
  QTV_ClearEventQueues();
  auto* clearing = new QTVEvent;  // the last event of the pass takes back any earlier request
  // The callback is a plain function pointer, so this lambda cannot capture the engine and fetches
  // it through GetInstance.
  clearing->InitWithCallback(
      [](QTVEvent&) {
        QTV_Engine::GetInstance()->ClearRedrawRequest();
        return true;
      },
      0, 8);
  QTV_PostEvent(kRecorded);
  QTV_PostEventObject(clearing);
  QTV_ProcessEvents();
  // The last event withdrew whatever had been requested before, so a request that is set now was
  // made after the loop over the events.
  EXPECT_TRUE(engine->IsRedrawRequested());
}

TEST_F(EventsTest, EventPostedByAHandlerRunsInTheNextPass) {
  QTV_PostEvent(kReposting);
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{kReposting, kRecorded}));
  EXPECT_TRUE(QTV_IsEventPending(kReposting));  // waits in the second queue, now the main one
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran, (std::vector<int32_t>{kReposting, kRecorded, kReposting}));
  // The count restarts with each pass, so it is 1 here and not 3. The handler has posted its id
  // once more, and that event is left for TearDown.
  EXPECT_EQ(QTV_GetHandledEventCount(), 1);
}

TEST_F(EventsTest, NothingRunsWhileAMouseButtonIsHeld) {
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();  // sets the counter to 1 ...
  QTV_PostEvent(kRecorded);
  script_.SetMouseButtons(QTV_MouseButton::Middle);
  QTV_ProcessEvents();  // ... and a refused pass sets it back to 0
  EXPECT_EQ(QTV_GetHandledEventCount(), 0);
  EXPECT_EQ(g_ran.size(), 1u);
  script_.SetMouseButtons(0);
  // The refused pass left the event in its queue, so releasing the button is enough: the list
  // grows from one entry to two.
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran.size(), 2u);
}

TEST_F(EventsTest, NullEntryEndsThePassEarly) {
  QTV_PostEvent(kRecorded);
  QTV_PostEventObject(nullptr);
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran.size(), 1u);
  // The first pass stopped at the null entry but also removed it. If it had stayed, this pass
  // would stop there again and the second event would never run.
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran.size(), 2u);
}

TEST_F(EventsTest, ThrowingHandlerDoesNotLeaveTheQueueProcessing) {
  // The order matters: the throwing handler comes first, so the counted event is still waiting
  // when the pass is cut short.
  QTV_PostEvent(kThrowing);
  QTV_PostEvent(kCounted);
  // The exception leaves the pump and reaches the caller, so the busy state and the choice of
  // queue have to be restored while the stack unwinds.
  EXPECT_THROW(QTV_ProcessEvents(), std::runtime_error);
  EXPECT_FALSE(QTV_OS::IsBusy());
  // The event posted before the throw moved behind the one still waiting.
  EXPECT_TRUE(QTV_IsEventPending(kCounted));
  EXPECT_TRUE(QTV_IsEventPending(kRecorded));
  QTV_ProcessEvents();
  EXPECT_EQ(g_counted.load(), 1);
  // The counted event also ran in this pass but adds only to the counter, so the list shows just
  // 9003 and 9001.
  EXPECT_EQ(g_ran, (std::vector<int32_t>{kThrowing, kRecorded}));
  // Posts go to the main queue again: a fresh event runs in the next pass.
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();
  EXPECT_EQ(g_ran.size(), 3u);
}

TEST_F(EventsTest, ClearEventQueuesDeletesWithoutRunning) {
  QTV_PostEvent(kReposting);
  auto* withText = new QTVEvent(kRecorded);
  withText->AddStringParameter("freed with the event", 0);
  QTV_PostEventObject(withText);
  QTV_ClearEventQueues();
  // Had the clearing run this event, its handler would have posted the id again and it would still
  // be pending.
  EXPECT_FALSE(QTV_IsEventPending(kReposting));
  QTV_ProcessEvents();
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(QTV_GetHandledEventCount(), 0);
}

TEST_F(EventsTest, PostsFromSeveralThreadsAreAllHandled) {
  constexpr int kThreads = 8, kPerThread = 2000;
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        // Workers alternate between posting by id and posting a built object with its own text.
        // Taking the remainder by 16 keeps the index within the valid 0 to 15.
        if (i % 2) {
          QTV_PostEvent(kCounted);
        } else {
          auto* event = new QTVEvent(kCounted);
          event->AddStringParameter("from a worker", i % 16);
          QTV_PostEventObject(event);
        }
      }
      // Raised only after the thread's last post, so once the pumping loop reads 8 there is
      // nothing left to be posted.
      finished.fetch_add(1);
    });
  }
  // The workers spin until this flag is set, so they start posting at about the same time and
  // their posts overlap.
  go = true;
  // The interface thread pumps while the workers post; some posts land in the
  // second queue of a running pass and must still arrive.
  while (finished.load() < kThreads) QTV_ProcessEvents();
  for (auto& thread : threads) thread.join();
  // Nothing posts after the join, so these passes just drain what the last concurrent pass left
  // behind.
  QTV_ProcessEvents();
  QTV_ProcessEvents();
  // 8 threads with 2000 posts each make 16000. A smaller number would mean lost events, a larger
  // one events that ran twice.
  EXPECT_EQ(g_counted.load(), kThreads * kPerThread);
  EXPECT_FALSE(QTV_IsEventPending(kCounted));
}

// ---- Interface updates ----

struct SlotCalls {
  std::vector<std::string> calls;
  // The returned functions capture this object's address, so it must stay in place and outlive
  // their use. The tests keep it as a local, and no slot is called between its end and TearDown.
  QTV_InterfaceSlots Make() {
    QTV_InterfaceSlots s;
    // Builds a function that adds the given name to the list when it is called, not when it is
    // installed.
    auto note = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    // The page number becomes part of the entry, so a wrong page can be told from a call that did
    // not happen.
    s.showRightPanelPage = [this](int32_t page) { calls.push_back("page" + std::to_string(page)); };
    s.flashMessageBar = note("flash");
    s.rebuildToolPage = note("toolPage");
    s.updateInterface = note("interface");
    s.rebuildItemInspector = note("inspector");
    s.rebuildLayerRows = note("layerRows");
    s.updateViewportLayout = note("layout");
    s.updateViewportOverlays = note("overlays");
    s.rebuildExportWindow = note("export");
    s.rebuildImportWindow = note("import");
    s.refreshMapThumbnails = note("thumbnails");
    s.showItemInspector = note("showInspector");
    s.showImportWindowModal = note("importModal");
    return s;
  }
};

TEST_F(EventsTest, EachUpdateIdRunsItsUpdate) {
  RunningEngine engine;  // every update asks it for a redraw
  ASSERT_NE(engine.get(), nullptr);
  QTV_ClearEventQueues();
  SlotCalls slots;
  QTV_SetInterfaceSlots(slots.Make());
  // The ids 3006, 3008 and 3010 lead to the same update, and 3011 runs two in a fixed order, the
  // layout before the overlays.
  const std::vector<std::pair<int32_t, std::vector<std::string>>> table = {
      {3001, {"page0"}},      {3002, {"page1"}},     {3003, {"page2"}},
      {3004, {"flash"}},      {3005, {"toolPage"}},  {3006, {"interface"}},
      {3007, {"inspector"}},  {3008, {"interface"}}, {3009, {"layerRows"}},
      {3010, {"interface"}},  {3011, {"layout", "overlays"}},
      {3012, {"export"}},     {3013, {"import"}},    {3014, {"thumbnails"}},
      {3015, {"showInspector"}}, {3016, {"importModal"}}};
  for (const auto& [id, expected] : table) {
    slots.calls.clear();
    // Cleared for each row, so that the request checked below can only come from this id and not
    // from the row before.
    engine->ClearRedrawRequest();
    EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, id)) << id;
    EXPECT_EQ(slots.calls, expected) << id;
    EXPECT_TRUE(engine->IsRedrawRequested()) << id;
  }
  slots.calls.clear();
  engine->ClearRedrawRequest();
  EXPECT_FALSE(QTV_DispatchEventNow(nullptr, 0, 3000));  // only the redraw
  EXPECT_TRUE(engine->IsRedrawRequested());
  EXPECT_TRUE(slots.calls.empty());
}

TEST_F(EventsTest, UpdatesWithoutWindowsDoNothing) {
  // SetUp installed slots with no functions in them, so an update has to skip an unset slot and
  // still report the event as handled.
  for (int32_t id = 3001; id <= 3016; ++id) EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, id)) << id;
}

TEST_F(EventsTest, BurstOfEqualUpdatesCostsOneUpdate) {
  SlotCalls slots;
  QTV_SetInterfaceSlots(slots.Make());
  QTV_PostEvent(3005);
  QTV_PostEvent(3005);
  QTV_PostEvent(3005);
  QTV_ProcessEvents();
  EXPECT_EQ(slots.calls, std::vector<std::string>{"toolPage"});
  // The three events are still taken from the queue and counted one by one; merging saves only the
  // repeated work.
  EXPECT_EQ(QTV_GetHandledEventCount(), 3);
}

TEST_F(EventsTest, WaitingWholeUpdateMakesTheImmediateOneSkip) {
  SlotCalls slots;
  QTV_SetInterfaceSlots(slots.Make());
  // Handled in the first pass: posts 3006 (to the second queue), then asks for 3010.
  QTV_RegisterEventHandler(kRecorded, kRecorded + 1, [](QTVEvent&) {
    QTV_PostEvent(3006);
    QTV_PostEvent(3010);
    return true;
  });
  QTV_PostEvent(kRecorded);
  QTV_ProcessEvents();
  // Both posts were made during the pass, so they wait for the next one and no update has run yet.
  EXPECT_TRUE(slots.calls.empty());
  QTV_ProcessEvents();  // 3006 does the update; 3010 runs it again at once
  EXPECT_EQ(slots.calls, (std::vector<std::string>{"interface", "interface"}));

  // With a 3006 still waiting, 3010 skips its immediate update.
  slots.calls.clear();
  // This 3006 stays in the queue because the 3010 below is dispatched directly. The one update
  // seen after the pump is therefore that of 3006.
  QTV_PostEvent(3006);
  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 3010));
  EXPECT_TRUE(slots.calls.empty());
  QTV_ProcessEvents();
  EXPECT_EQ(slots.calls, std::vector<std::string>{"interface"});
}

// ---- Toolkit events ----

TEST_F(EventsTest, NamedActionRunsWithItsValue) {
  std::vector<std::pair<std::string, int32_t>> runs;
  QTV_InterfaceSlots slots;
  // Its answer becomes the answer of the dispatch, so an unknown name is reported to the sender as
  // not handled.
  slots.runActionByName = [&](const char* name, int32_t value) {
    if (std::strcmp(name, "ToggleSymmetry") != 0) return false;
    runs.emplace_back(name, value);
    return true;
  };
  QTV_SetInterfaceSlots(slots);

  QTVEvent known(5001);
  known.AddStringParameter("ToggleSymmetry", 0);
  // The action name travels in text slot 0 and its value in the first entry of A.
  known.A[0] = 1;
  EXPECT_TRUE(known.Dispatch());
  QTVEvent unknown(5001);
  unknown.AddStringParameter("NoSuchAction", 0);
  EXPECT_FALSE(unknown.Dispatch());
  // Without a name, text slot 0 is null. The handler must answer false before the slot is called,
  // since strcmp may not be given a null pointer.
  QTVEvent unnamed(5001);
  EXPECT_FALSE(unnamed.Dispatch());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].second, 1);

  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 5000));
}

TEST_F(EventsTest, ConversionWizardAsksOnlyWhenTheSceneHasContent) {
  // The slots read these variables by reference, so the scene can change between dispatches
  // without installing new slots.
  int objects = 0, mapSources = 0, opened = 0;
  QTV_InterfaceSlots slots;
  slots.countObjects = [&] { return objects; };
  slots.countMapSources = [&] { return mapSources; };
  slots.openConversionWizard = [&] { ++opened; };
  QTV_SetInterfaceSlots(slots);

  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 5002));  // empty scene: no question
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(opened, 1);

  // The two counts are tried one at a time, first 0 objects with 2 map sources and then 1 object
  // with no source. Either of them alone must bring up the question.
  mapSources = 2;
  // Answers are queued before the dispatch because the question is asked and answered within that
  // call.
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(QTV_DispatchEventNow(nullptr, 0, 5002));
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("create a new project"), std::string::npos);
  // The style is a set of bits, so this tests the one flag and leaves the others open.
  EXPECT_TRUE(script_.Boxes()[0].style & QTV_Box::NoDefault);

  mapSources = 0;
  objects = 1;
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, 5002));
  EXPECT_EQ(opened, 2);
}

// Without the wizard's windows the request refuses at once: no question about
// the scene, no success for a wizard that never opened.
TEST_F(EventsTest, ConversionWizardRefusesWithoutItsWindows) {
  QTV_InterfaceSlots slots;
  // One object would normally cause the question, so the empty box list below shows that the check
  // for the window comes first.
  slots.countObjects = [] { return 1; };
  QTV_SetInterfaceSlots(slots);
  // The warning handler captures nothing and reaches this list only because it is static. Being
  // static it also keeps its content between repeated runs, hence the clear.
  static std::vector<std::string> warnings;
  warnings.clear();
  const QTV_OS::Handlers saved = QTV_OS::GetHandlers();
  QTV_OS::SetWarningHandler([](const QTV_String& text) { warnings.emplace_back(text.c_str()); });
  const bool answered = QTV_DispatchEventNow(nullptr, 0, 5002);
  // The handlers are global, so they are put back right after the dispatch. The answer was stored
  // first so that the checks run with the saved handlers in place.
  QTV_OS::SetHandlers(saved);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(warnings, std::vector<std::string>{"The texture conversion wizard is not available."});
}

TEST_F(EventsTest, MessageLineFlashRequest) {
  int flashes = 0;
  QTV_InterfaceSlots slots;
  slots.flashMessageBar = [&] { ++flashes; };
  QTV_SetInterfaceSlots(slots);
  QTV_PostEvent(5003);
  QTV_PostEvent(3004);
  // One pass yields both flashes, so 5003 has to flash while it is being handled. Had its handler
  // posted a 3004 instead, that event would wait for the next pass and the count here would be 1.
  QTV_ProcessEvents();
  EXPECT_EQ(flashes, 2);
}

}  // namespace
