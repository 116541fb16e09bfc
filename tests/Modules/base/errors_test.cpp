// Error reporting, the first-error handler, fault guards and the ends of the program.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "base/QTV_Trace.h"
#include "Modules/base/logger_test_support.h"

using logger_test::OnWorker;
using logger_test::ReadFile;

namespace {

class ErrorsTest : public logger_test::LoggerSandbox {
 protected:
  void SetUp() override {
    LoggerSandbox::SetUp();
    FirstErrors().clear();
    HandledErrors().clear();
  }
  static std::vector<std::string>& FirstErrors() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& HandledErrors() {
    static std::vector<std::string> v;
    return v;
  }
  static void RecordFirstError(const char* text) { FirstErrors().push_back(text); }
  static void RecordHandledError(const char* text) { HandledErrors().push_back(text); }
  // Starts the logger with a first-error handler that records instead of ending the program.
  QTV_Logger* StartRecording(int level) {
    QTV_Logger* logger = StartAtLevel(level);
    QTV_SetFirstErrorHandler(RecordFirstError);
    return logger;
  }
};

// Faults, made where the compiler cannot see them coming. The undefined-behaviour
// checks of the sanitizer build stay out of these: the hardware fault is the point.
#define FAULT_ON_PURPOSE __attribute__((no_sanitize("undefined")))
__attribute__((noinline)) int* NullPointer() {
  static volatile uintptr_t zero = 0;
  return reinterpret_cast<int*>(zero);
}
FAULT_ON_PURPOSE void ReadNull() { volatile int v = *static_cast<volatile int*>(NullPointer()); (void)v; }
FAULT_ON_PURPOSE void WriteNull() { *static_cast<volatile int*>(NullPointer()) = 1; }
FAULT_ON_PURPOSE void CallNull() { reinterpret_cast<void (*)()>(NullPointer())(); }
FAULT_ON_PURPOSE void DivideByZero() {
  static volatile int zero = 0;
  static volatile int seven = 7;
  volatile int r = seven / zero;
  (void)r;
}

__attribute__((noinline)) int Recurse(int depth) {
  static volatile int limit = 1 << 30;  // never reached: the stack ends first
  if (depth > limit) return 0;
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}

const char kAccessReadNull[] = ":\r\nCode 0xC0000005: Access violation reading 0x00000000.\nException Code : 3221225477\n";

TEST_F(ErrorsTest, ThrowModeThrowsWithoutReporting) {
  QTV_Logger* logger = StartRecording(1);
  EXPECT_FALSE(QTV_SetErrorThrowMode(true));
  try {
    QTV_ThrowError("Bad entry %d in %s", 7, "pack");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Bad entry 7 in pack");
  }
  EXPECT_TRUE(QTV_SetErrorThrowMode(false));
  EXPECT_FALSE(QTV_ErrorReported);
  EXPECT_FALSE(logger->HasPendingError());
  EXPECT_TRUE(logger->IsLogOpen());
  EXPECT_TRUE(FirstErrors().empty());
  EXPECT_EQ(LogAfterStart(), "");
}

TEST_F(ErrorsTest, FirstErrorEndsTheLogAndReachesTheHandlerOnce) {
  QTV_Logger* logger = StartRecording(1);
  QTV_SetErrorHandler(RecordHandledError);
  try {
    QTV_ThrowError("Item %d missing", 5);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Item 5 missing");
  }
  EXPECT_TRUE(QTV_ErrorReported);
  EXPECT_TRUE(logger->HasPendingError());
  EXPECT_FALSE(logger->IsLogOpen());
  EXPECT_EQ(LogAfterStart(), "Program ending normally");  // the text itself is not logged
  EXPECT_THROW(QTV_ThrowError("second"), std::logic_error);
  EXPECT_EQ(FirstErrors(), std::vector<std::string>{"Item 5 missing"});
  EXPECT_EQ(HandledErrors(), (std::vector<std::string>{"Item 5 missing", "second"}));
  EXPECT_STREQ(logger->GetPendingErrorText().GetData(), "Item 5 missing");
  QTV_ReportPendingError();
  EXPECT_EQ(FirstErrors().size(), 1u);
}

TEST_F(ErrorsTest, ErrorOnAWorkerStaysPendingUntilTheInterfaceThreadReportsIt) {
  enum class Reach { PendingCall, Checkpoint };
  for (Reach reach : {Reach::PendingCall, Reach::Checkpoint}) {
    QTV_ResetExceptionHandling();
    FirstErrors().clear();
    StartRecording(1);
    OnWorker([] {
      EXPECT_THROW(QTV_ThrowError("worker failed"), std::logic_error);
      QTV_ReportPendingError();  // off the interface thread: nothing
    });
    EXPECT_TRUE(QTV_ErrorReported);
    EXPECT_TRUE(FirstErrors().empty());
    if (reach == Reach::PendingCall) QTV_ReportPendingError();
    else QTV_CHECKPOINT();
    EXPECT_EQ(FirstErrors(), std::vector<std::string>{"worker failed"});
  }
}

TEST_F(ErrorsTest, WithoutALoggerErrorsOnlyThrowAndSetTheExceptionFlag) {
  QTV_SetFirstErrorHandler(RecordFirstError);  // no logger: ignored
  QTV_ReportError("nothing happens");
  EXPECT_FALSE(QTV_ErrorReported);
  EXPECT_THROW(QTV_ThrowError("still thrown"), std::logic_error);
  EXPECT_FALSE(QTV_ExceptionWasLogged());
  QTV_LogException("early");
  EXPECT_TRUE(QTV_ExceptionWasLogged());
  EXPECT_EQ(QTV_HandleStructuredException(0xC0000005u, nullptr), 1);
  EXPECT_TRUE(FirstErrors().empty());
}

TEST_F(ErrorsTest, CaughtExceptionIsLoggedEvenWhenLoggingIsDisabled) {
  QTV_Logger* logger = StartRecording(0);
  EXPECT_FALSE(QTV_ExceptionWasLogged());
  QTV_LogException("unknown exception");
  EXPECT_TRUE(QTV_ExceptionWasLogged());
  EXPECT_EQ(logger->GetLoggingLevel(), 1);
  EXPECT_FALSE(logger->IsLogOpen());
  EXPECT_EQ(LogAfterStart(), "Exception: unknown exception\n");
  EXPECT_EQ(FirstErrors(), std::vector<std::string>{"unknown exception"});
}

TEST_F(ErrorsTest, DescriptionsOfExceptionRecords) {
  struct Case {
    QTV_ExceptionRecord record;
    const char* text;
  };
  auto rec = [](uint32_t code, uintptr_t address, uint32_t n, uintptr_t p0, uintptr_t p1, uintptr_t p2) {
    QTV_ExceptionRecord r;
    r.code = code;
    r.address = address;
    r.numberParameters = n;
    r.parameters[0] = p0;
    r.parameters[1] = p1;
    r.parameters[2] = p2;
    return r;
  };
  const Case cases[] = {
      {rec(0xC0000005u, 0x401a2b, 2, 0, 0, 0),
       "Unhandled exception at 0x00401a2b:\r\nCode 0xC0000005: Access violation reading 0x00000000.\n"
       "Exception Code : 3221225477\n"},
      {rec(0xC0000005u, 0x7ff6a1b2c3d4, 2, 8, 0x7ff6a1b2c3d4, 0),
       "Unhandled exception at 0x7ff6a1b2c3d4:\r\nCode 0xC0000005: Access violation DEP 0x7ff6a1b2c3d4.\n"
       "Exception Code : 3221225477\n"},
      {rec(0xC0000005u, 0x10, 2, 1, 0xdeadbeef, 0),
       "Unhandled exception at 0x00000010:\r\nCode 0xC0000005: Access violation writing 0xdeadbeef.\n"
       "Exception Code : 3221225477\n"},
      {rec(0xC0000005u, 0x10, 0, 0, 0, 0),
       "Unhandled exception at 0x00000010:\r\nCode 0xC0000005: Access violation\nException Code : 3221225477\n"},
      {rec(0xC0000006u, 0x20, 3, 0, 0x1000, 2),
       "Unhandled exception at 0x00000020:\r\nCode 0xC0000006: Page fault reading 0x00001000 with code 0x00000002.\n"
       "Exception Code : 3221225478\n"},
      {rec(0xC0000006u, 0x20, 3, 1, 0x1000, 2),
       "Unhandled exception at 0x00000020:\r\nCode 0xC0000006: Page fault writing 0x00001000 with code 0x00000002.\n"
       "Exception Code : 3221225478\n"},
      {rec(0xC0000006u, 0x20, 3, 8, 0x1000, 2),
       "Unhandled exception at 0x00000020:\r\nCode 0xC0000006: Page fault DEP 0x00001000 with code 0x00000002.\n"
       "Exception Code : 3221225478\n"},
      {rec(0xC0000006u, 0x20, 1, 0, 0, 0),
       "Unhandled exception at 0x00000020:\r\nCode 0xC0000006: Page fault\nException Code : 3221225478\n"},
      {rec(0xC0000094u, 0x30, 0, 0, 0, 0),
       "Unhandled exception at 0x00000030:\r\nCode 0xc0000094: Integer division by zero.\nException Code : 3221225620\n"},
      {rec(0xE06D7363u, 0x30, 0, 0, 0, 0),
       "Unhandled exception at 0x00000030:\r\nCode 0xe06d7363\nException Code : 3765269347\n"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(QTV_DescribeStructuredException(c.record.code, &c.record).GetData(), c.text);
  }
}

TEST_F(ErrorsTest, GuardedFaultOnAWorkerIsLoggedAndReportedLater) {
  QTV_Logger* logger = StartRecording(1);
  bool guardResult = true;
  uint32_t worker = OnWorker([&] {
    QTV_RegisterThreadName("MeshWorker", QTV_CurrentThreadId());
    guardResult = QTV_RunWithFaultGuard([] { ReadNull(); });
  });
  EXPECT_FALSE(guardResult);
  EXPECT_TRUE(QTV_ExceptionWasLogged());
  EXPECT_TRUE(QTV_ErrorReported);
  EXPECT_FALSE(logger->IsLogOpen());
  std::string log = LogAfterStart();
  std::string block = "--- ERROR ---\nThread:" + std::to_string(worker) +
                      "\nError code: 3221225477\nThread Function Name: MeshWorker\nException: Unhandled exception at 0x";
  size_t at = log.find(block);
  ASSERT_NE(at, std::string::npos) << log;
  std::string rest = log.substr(at + block.size());
  size_t colon = rest.find(':');
  ASSERT_NE(colon, std::string::npos);
  EXPECT_GE(colon, 8u);
  EXPECT_NE(rest.substr(0, colon), std::string(colon, '0'));  // the faulting instruction
  EXPECT_EQ(rest.substr(colon), std::string(kAccessReadNull) + "\n");

  EXPECT_TRUE(FirstErrors().empty());
  QTV_ReportPendingError();
  ASSERT_EQ(FirstErrors().size(), 1u);
  EXPECT_NE(FirstErrors()[0].find(kAccessReadNull), std::string::npos);
}

TEST_F(ErrorsTest, GuardedFaultOnTheInterfaceThreadAtLevelZeroIsLoggedAndReportedAtOnce) {
  QTV_Logger* logger = StartRecording(0);
  EXPECT_FALSE(QTV_RunWithFaultGuard([] { ReadNull(); }));
  EXPECT_EQ(logger->GetLoggingLevel(), 1);
  std::string log = LogAfterStart();
  EXPECT_EQ(log.rfind("--- ERROR ---\n- Main Thread -\nError code: 3221225477\nThread Function Name: MAIN\nException: ", 0), 0u)
      << log;
  EXPECT_NE(log.find(kAccessReadNull), std::string::npos);
  ASSERT_EQ(FirstErrors().size(), 1u);
}

TEST_F(ErrorsTest, FaultKindsMapToTheirCodes) {
  struct Case {
    void (*fault)();
    const char* text;
  };
  const Case cases[] = {
      {WriteNull, ":\r\nCode 0xC0000005: Access violation writing 0x00000000.\nException Code : 3221225477\n"},
      {CallNull, "0x00000000:\r\nCode 0xC0000005: Access violation DEP 0x00000000.\nException Code : 3221225477\n"},
      {DivideByZero, ":\r\nCode 0xc0000094: Integer division by zero.\nException Code : 3221225620\n"},
  };
  for (const Case& c : cases) {
    QTV_ResetExceptionHandling();
    FirstErrors().clear();
    StartRecording(1);
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(QTV_RunWithFaultGuard([&] { c.fault(); }));
    ASSERT_EQ(FirstErrors().size(), 1u);
    EXPECT_NE(FirstErrors()[0].find(c.text), std::string::npos) << FirstErrors()[0];
  }
}

TEST_F(ErrorsTest, StackOverflowInAGuardIsReportedFromTheAlternateStack) {
  StartRecording(1);
  bool guarded = true;
  OnWorker([&] {
    QTV_PrepareThreadForFaults();
    guarded = QTV_RunWithFaultGuard([] { Recurse(0); });
  });
  EXPECT_FALSE(guarded);
  ASSERT_EQ(FirstErrors().size(), 0u);  // reported on a worker: pending
  QTV_ReportPendingError();
  ASSERT_EQ(FirstErrors().size(), 1u);
  EXPECT_NE(FirstErrors()[0].find("Code 0xC0000005: Access violation"), std::string::npos) << FirstErrors()[0];
}

TEST_F(ErrorsTest, GuardsNestAndLetExceptionsThrough) {
  StartRecording(1);
  bool innerFired = false;
  bool outer = QTV_RunWithFaultGuard([&] {
    EXPECT_THROW(QTV_RunWithFaultGuard([] { throw std::runtime_error("passes"); }), std::runtime_error);
    innerFired = !QTV_RunWithFaultGuard([] { ReadNull(); });
    ReadNull();  // the outer guard is active again
  });
  EXPECT_TRUE(innerFired);
  EXPECT_FALSE(outer);
  EXPECT_TRUE(QTV_RunWithFaultGuard([] {}));
}

TEST_F(ErrorsTest, UnguardedFaultEndsTheProcessWithTheErrorBlockInTheLog) {
  StartRecording(1);
  QTV_Logger::GetInstance()->Flush();
  EXPECT_EXIT(WriteNull(), ::testing::ExitedWithCode(128 + SIGSEGV),
              "Code 0xC0000005: Access violation writing 0x00000000\\.");
  std::string log = Log();
  EXPECT_NE(log.find("--- ERROR ---\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error code: 3221225477\nThread Function Name: MAIN\nException: Unhandled exception at 0x"),
            std::string::npos);
}

TEST_F(ErrorsTest, FatalErrorEndsWithAnErrorCodeAndLeavesNoTrace) {
  StartRecording(2);
  std::string before = ReadFile(LogPath());
  EXPECT_EXIT(QTV_FatalError("Selection has %d vertices", 3), ::testing::ExitedWithCode(QTV_kErrorExitCode), "");
  EXPECT_EQ(ReadFile(LogPath()), before);
  EXPECT_NE(QTV_kErrorExitCode, 0);
}

TEST_F(ErrorsTest, ErrorDuringStartUpShowsTheReportBoxAndEndsWithAnErrorCode) {
  QTV_InitializeExceptionHandling();  // the start-up handler: report box, then the end
  EXPECT_EXIT(QTV_ThrowError("Item %d missing", 5), ::testing::ExitedWithCode(QTV_kErrorExitCode),
              "BOX Error\\.\\.\\. The following error occured\\.\\.\\.\n\nItem 5 missing\n\n"
              "An error report has been saved to the following location\\.\\.\\.\n\n.*Ternvale-Log\\.txt\n\n"
              "Please send this file to Ternvale technical support to help us solve the issue\\.");
  std::string log = Log();
  EXPECT_EQ(log.substr(log.size() - 23), "Program ending normally");
}

// A write beyond the file-size limit (ulimit -f) fails with EFBIG and takes the
// writer's own error path instead of ending the process with SIGXFSZ.
TEST_F(ErrorsTest, WriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  const std::string path = root_ + "/documents/big.bin";
  EXPECT_EXIT(
      {
        QTV_InitializeExceptionHandling();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        FILE* file = fopen(path.c_str(), "wb");
        const std::string block(10000, 'x');
        bool failed = fwrite(block.data(), 1, block.size(), file) < block.size();
        failed = fflush(file) != 0 || failed;
        const int error = errno;
        fclose(file);
        fprintf(stderr, "write %s: %s\n", failed ? "failed" : "went through", strerror(error));
        exit(failed && error == EFBIG ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "write failed: File too large");
}

TEST_F(ErrorsTest, SecondInitialisationShowsABoxAndEndsWithAnErrorCode) {
  QTV_InitializeExceptionHandling();
  EXPECT_EXIT(QTV_InitializeExceptionHandling(), ::testing::ExitedWithCode(QTV_kErrorExitCode),
              "Logger has already been created\\. Please only call QTV_InitializeExceptionHandling\\(\\) once");
}

}  // namespace
