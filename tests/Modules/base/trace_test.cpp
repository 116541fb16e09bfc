// Trace scopes, checkpoints and level scopes.
#include <chrono>
#include <future>
#include <stdexcept>

#include "base/QTV_Trace.h"
#include "Modules/base/logger_test_support.h"

using logger_test::OnWorker;

namespace {

class TraceTest : public logger_test::LoggerSandbox {};

// Each traced operation sits on one line, whose number the expected records use.
constexpr int kOrdinaryLine = __LINE__; void Ordinary() { QTV_TRACE("Trace::Ordinary", 1); }
constexpr int kFrequentLine = __LINE__; void Frequent() { QTV_TRACE("Trace::Frequent", 2); }
constexpr int kInnerLine = __LINE__; void Inner() { QTV_TRACE("Trace::Inner", 1); }
constexpr int kOuterLine = __LINE__; void Outer() { QTV_TRACE("Trace::Outer", 1); Inner(); }
// The scope is already open when the throw comes, so its exit record depends on stack unwinding.
constexpr int kThrowingLine = __LINE__; void Throwing() { QTV_TRACE("Trace::Throwing", 1); throw std::runtime_error("x"); }

// The line record as the log holds it: L(12) gives "L:12" and a newline.
std::string L(int line) { return "L:" + std::to_string(line) + "\n"; }
const std::string kFile = "F:trace_test.cpp\n";
// An empty scope as the owner thread writes it: the name and an opening brace on entry, a closing
// brace on exit. Other threads write a caret line on exit instead, so this text does not serve for
// them.
const std::string kOrdinaryOnOwner = "Trace::Ordinary\n{\n}\n";
const std::string kFrequentOnOwner = "Trace::Frequent\n{\n}\n";

TEST_F(TraceTest, LevelZeroWritesNothing) {
  StartAtLevel(0);
  Ordinary();
  Frequent();
  QTV_CHECKPOINT();
  QTV_LogLocation("message", 0, 1);
  OnWorker([] { Ordinary(); });
  // The level goes up after the calls, and the log must still be empty: nothing they did is kept
  // for later.
  QTV_Logger::GetInstance()->SetLoggingLevel(1);
  EXPECT_EQ(LogAfterStart(), "");
}

TEST_F(TraceTest, ScopesWriteWhenTheLevelReachesTheirs) {
  struct Case { int level; std::string expected; };
  // One file record stands for both scopes, since they lie in the same source file and no other
  // thread writes between them.
  const std::string both = kFile + L(kOrdinaryLine) + kOrdinaryOnOwner + L(kFrequentLine) + kFrequentOnOwner;
  const Case cases[] = {
      {1, kFile + L(kOrdinaryLine) + kOrdinaryOnOwner},
      {2, both},
      {3, both},  // level 3 writes what level 2 writes
  };
  for (const Case& c : cases) {
    // Every case starts logging anew, which is why each expected text begins with its own file
    // record.
    QTV_ResetExceptionHandling();
    StartAtLevel(c.level);
    Ordinary();
    Frequent();
    EXPECT_EQ(LogAfterStart(), c.expected) << c.level;
  }
}

TEST_F(TraceTest, FloorKeepsOrdinaryScopesOfEveryThreadOutOfTheLog) {
  QTV_Logger* logger = StartAtLevel(1);
  {
    // Under floor 2 the level 1 scopes and the checkpoint leave no record, on the owner thread or
    // on a worker, though the logging level is 1.
    QTV_LogLevelScope raised(2);
    EXPECT_EQ(logger->GetLevelFloor(), 2);
    Ordinary();
    OnWorker([] { Ordinary(); });
    QTV_CHECKPOINT();
    {
      QTV_LogLevelScope cleared;  // back to the normal thresholds inside a raised section
      EXPECT_EQ(logger->GetLevelFloor(), 0);
      // The one call that reaches the log; the expected text below holds this single scope.
      Ordinary();
    }
    EXPECT_EQ(logger->GetLevelFloor(), 2);
  }
  EXPECT_EQ(logger->GetLevelFloor(), 0);
  EXPECT_EQ(LogAfterStart(), kFile + L(kOrdinaryLine) + kOrdinaryOnOwner);

  // Off the owner thread a level scope does nothing.
  OnWorker([&] {
    QTV_LogLevelScope raised(2);
    EXPECT_EQ(logger->GetLevelFloor(), 0);
  });
  // A floor other than 0 is needed here: if the default scope on the worker took effect, it would
  // bring the floor down to 0, and the check for 3 would fail.
  logger->SetLevelFloor(3);
  OnWorker([&] {
    QTV_LogLevelScope cleared;
    EXPECT_EQ(logger->GetLevelFloor(), 3);
  });
  EXPECT_EQ(logger->GetLevelFloor(), 3);
}

TEST_F(TraceTest, FileIsWrittenOnceUntilAnotherThreadWrites) {
  StartAtLevel(1);
  Ordinary();
  Inner();
  // A change of thread writes a separator and a thread record, and the file record comes again
  // although the file is the same. Going back to the owner thread does this once more, with
  // "T:Main", whereas the first Inner above needed no new file record.
  uint32_t worker = OnWorker([] { Ordinary(); });
  Inner();
  EXPECT_EQ(LogAfterStart(),
            kFile + L(kOrdinaryLine) + kOrdinaryOnOwner + L(kInnerLine) + "Trace::Inner\n{\n}\n" +  //
                "---\nT:" + std::to_string(worker) + "\n" + kFile + L(kOrdinaryLine) + "Trace::Ordinary\n^Trace::Ordinary\n" +
                "---\nT:Main\n" + kFile + L(kInnerLine) + "Trace::Inner\n{\n}\n");
}

TEST_F(TraceTest, NestedScopesOnAWorkerWriteCaretLines) {
  StartAtLevel(1);
  // Exit lines come in reverse order of entry, and they carry the name, so Inner's caret line
  // stands before Outer's.
  uint32_t worker = OnWorker([] { Outer(); });
  EXPECT_EQ(LogAfterStart(), "---\nT:" + std::to_string(worker) + "\n" + kFile + L(kOuterLine) + "Trace::Outer\n" +
                                 L(kInnerLine) + "Trace::Inner\n^Trace::Inner\n^Trace::Outer\n");
}

TEST_F(TraceTest, NestedScopesOnTheOwnerWriteBraces) {
  StartAtLevel(1);
  // A closing brace has no name; which scope it ends follows from the nesting alone. Inner's pair
  // therefore has to lie wholly between Outer's braces.
  Outer();
  EXPECT_EQ(LogAfterStart(), kFile + L(kOuterLine) + "Trace::Outer\n{\n" + L(kInnerLine) + "Trace::Inner\n{\n}\n}\n");
}

TEST_F(TraceTest, ExitRecordIsWrittenWhenAnExceptionPassesThrough) {
  StartAtLevel(1);
  EXPECT_THROW(Throwing(), std::runtime_error);
  EXPECT_EQ(LogAfterStart(), kFile + L(kThrowingLine) + "Trace::Throwing\n{\n}\n");
}

TEST_F(TraceTest, ScopeOpenedBeforeTheLoggerWritesNoExitRecord) {
  {
    // Entered before logging is set up, left at level 1. A closing brace here would have no
    // opening brace to match, so the scope has to remember that its entry was not written.
    QTV_TRACE("Trace::Early", 1);
    QTV_InitializeExceptionHandling();
    QTV_Logger::GetInstance()->SetLoggingLevel(1);
  }
  EXPECT_EQ(LogAfterStart(), "");
}

TEST_F(TraceTest, CheckpointsAndMessages) {
  StartAtLevel(1);
  // The text takes the place of a file name in the F record. The second call has the same text and
  // line, and adds nothing.
  QTV_LogLocation("Dumping current state", 0, 1);
  QTV_LogLocation("Dumping current state", 0, 1);
  QTV_LogLocation("trace_test.cpp", 7, 2);  // above the level: nothing
  EXPECT_EQ(LogAfterStart(), "F:Dumping current state\nL:0\n");
}

TEST_F(TraceTest, OnceAnErrorIsPendingNothingMoreIsWritten) {
  StartAtLevel(1);
  QTV_SetFirstErrorHandler(nullptr);
  {
    // Entered before the error and left after it. Its closing brace is held back too, which is why
    // the log may not contain any.
    QTV_TRACE("Trace::Open", 1);
    QTV_ReportError("broken");
    Ordinary();
    QTV_CHECKPOINT();
    OnWorker([] { Ordinary(); });
  }
  std::string log = LogAfterStart();
  // The closing text has 23 characters, so this compares the very end of the log.
  EXPECT_EQ(log.substr(log.size() - 23), "Program ending normally");
  EXPECT_EQ(log.find("Trace::Ordinary"), std::string::npos);
  EXPECT_EQ(log.find("}"), std::string::npos);
}

TEST_F(TraceTest, LevelChangeIsTracedWithACheckpoint) {
  StartAtLevel(1);
  QTV_Logger::GetInstance()->SetLoggingLevelToLoaded();  // loaded level 1: logging goes on
  std::string log = LogAfterStart();
  std::vector<std::string> lines;
  std::stringstream s(log);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << log;
  // The traced lines lie in another source file, so their numbers are not compared, just the L:
  // prefix. The scope and the checkpoint must still give two different numbers.
  EXPECT_EQ(lines[0], "F:QTV_Logger.cpp");
  EXPECT_EQ(lines[1].substr(0, 2), "L:");
  EXPECT_EQ(lines[2], "QTV_Logger::SetLoggingLevelToLoaded");
  EXPECT_EQ(lines[3], "{");
  EXPECT_EQ(lines[4].substr(0, 2), "L:");
  EXPECT_NE(lines[4], lines[1]);
  EXPECT_EQ(lines[5], "}");
}

TEST_F(TraceTest, ScopeThatWritesNothingTakesNoLock) {
  QTV_Logger* logger = StartAtLevel(1);
  // The worker below can finish only if none of its calls waits for this lock. One that did would
  // block until the 60 seconds run out and leave finished false.
  QTV_LockLogger();  // held by this thread for the whole test
  auto excluded = std::async(std::launch::async, [&] {
    for (int i = 0; i < 1000; ++i) {
      Frequent();  // level 2 at level 1
      QTV_LogLevelScope raised(2);  // off the owner thread: inactive
    }
    logger->SetLevelFloor(2);
    Ordinary();  // level 1 under floor 2
    logger->SetLevelFloor(0);
  });
  bool finished = excluded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Unlocking comes before the check and the last wait: a worker stuck on the lock can then go on,
  // and the test fails instead of hanging.
  QTV_UnlockLogger();
  EXPECT_TRUE(finished);
  excluded.wait();
}

}  // namespace
