// Error reporting and fault handling.
//
// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) arrive on an alternate stack. The
// handler never throws and calls only async-signal-safe functions: inside a
// QTV_RunWithFaultGuard it jumps back to the guard, which then logs and
// reports the fault in ordinary context; elsewhere it writes the error block
// and the description straight to the log's descriptor and to standard error
// and ends the process with 128 + the signal number.
#include "base/QTV_Errors.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/QTV_Logger.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Thread.h"

std::atomic<bool> QTV_ErrorReported{false};

namespace {

std::atomic<bool> g_exceptionLogged{false};
std::atomic<bool> g_firstErrorHandlerCalled{false};
std::atomic<bool> g_throwMode{false};
std::atomic<QTV_ErrorTextHandler> g_errorHandler{nullptr};

constexpr int kFaultSignals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previousHandlers[4];
std::atomic<bool> g_handlersInstalled{false};

// The crash path composes its text here (one crash at a time, see g_crashing).
char g_exceptionText[10000];
std::atomic<int> g_crashing{0};

// Windows exception codes the faults are reported under.
constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kInPageError = 0xC0000006u;
constexpr uint32_t kIllegalInstruction = 0xC000001Du;
constexpr uint32_t kArrayBoundsExceeded = 0xC000008Cu;
constexpr uint32_t kFloatDivideByZero = 0xC000008Eu;
constexpr uint32_t kFloatInexactResult = 0xC000008Fu;
constexpr uint32_t kFloatInvalidOperation = 0xC0000090u;
constexpr uint32_t kFloatOverflow = 0xC0000091u;
constexpr uint32_t kFloatUnderflow = 0xC0000093u;
constexpr uint32_t kIntegerDivideByZero = 0xC0000094u;
constexpr uint32_t kIntegerOverflow = 0xC0000095u;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096u;

// The message texts of the codes the faults map to; other codes have none.
const char* MessageForCode(uint32_t code) {
  switch (code) {
    case kIllegalInstruction: return "Illegal instruction.";
    case kArrayBoundsExceeded: return "Array bounds exceeded.";
    case kFloatDivideByZero: return "Floating-point division by zero.";
    case kFloatInexactResult: return "Floating-point inexact result.";
    case kFloatInvalidOperation: return "Floating-point invalid operation.";
    case kFloatOverflow: return "Floating-point overflow.";
    case kFloatUnderflow: return "Floating-point underflow.";
    case kIntegerDivideByZero: return "Integer division by zero.";
    case kIntegerOverflow: return "Integer overflow.";
    case kPrivilegedInstruction: return "Privileged instruction.";
    default: return nullptr;
  }
}

// Appends text and numbers to a fixed buffer; async-signal-safe (no allocation, no stdio).
class TextBuilder {
 public:
  TextBuilder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = 0; }
  void Put(const char* text) {
    while (text && *text && length_ + 1 < capacity_) buffer_[length_++] = *text++;
    buffer_[length_] = 0;
  }
  // Lower-case hexadecimal with at least minDigits digits ("%08x").
  void Hex(uint64_t value, int minDigits) {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value && n < 16);
    while (n < minDigits) digits[n++] = '0';
    char text[17];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    Put(text);
  }
  void Decimal(uint64_t value) {
    char digits[21];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    char text[21];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    Put(text);
  }
  const char* Text() const { return buffer_; }
  size_t Length() const { return length_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// The kind of an access (parameter 0 of the record): 0 read, 1 write, 8 execution.
const char* AccessKindText(uintptr_t kind) {
  if (kind == 0) return "reading";
  if (kind == 8) return "DEP";
  return "writing";
}

void ComposeDescription(TextBuilder& t, uint32_t code, const QTV_ExceptionRecord& r) {
  t.Put("Unhandled exception at 0x");
  t.Hex(r.address, 8);
  t.Put(":\r\n");
  if (r.code == kAccessViolation) {
    t.Put("Code 0xC0000005: Access violation");
    if (r.numberParameters == 2) {
      t.Put(" ");
      t.Put(AccessKindText(r.parameters[0]));
      t.Put(" 0x");
      t.Hex(r.parameters[1], 8);
      t.Put(".");
    }
  } else if (r.code == kInPageError) {
    t.Put("Code 0xC0000006: Page fault");
    if (r.numberParameters == 3) {
      t.Put(" ");
      t.Put(AccessKindText(r.parameters[0]));
      t.Put(" 0x");
      t.Hex(r.parameters[1], 8);
      t.Put(" with code 0x");
      t.Hex(r.parameters[2], 8);
      t.Put(".");
    }
  } else {
    t.Put("Code 0x");
    t.Hex(r.code, 8);
    if (const char* message = MessageForCode(r.code)) {
      t.Put(": ");
      t.Put(message);
    }
  }
  t.Put("\n");
  t.Put("Exception Code : ");
  t.Decimal(code);
  t.Put("\n");
}

// Maps a fault signal to an exception record; async-signal-safe.
QTV_ExceptionRecord RecordFromSignal(int signalNumber, const siginfo_t* info, const void* context) {
  QTV_ExceptionRecord r;
  uintptr_t accessKind = 0;
#if defined(__x86_64__)
  if (context) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    r.address = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
    greg_t err = uc->uc_mcontext.gregs[REG_ERR];
    accessKind = (err & 0x10) ? 8 : ((err & 0x2) ? 1 : 0);
  }
#elif defined(__aarch64__)
  if (context) r.address = static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
  uintptr_t faultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  int siCode = info ? info->si_code : 0;
  switch (signalNumber) {
    case SIGSEGV:
      r.code = kAccessViolation;
      r.numberParameters = 2;
      r.parameters[0] = accessKind;
      r.parameters[1] = faultAddress;
      break;
    case SIGBUS:
      r.code = kInPageError;
      r.numberParameters = 3;
      r.parameters[0] = accessKind;
      r.parameters[1] = faultAddress;
      r.parameters[2] = static_cast<uintptr_t>(siCode);
      break;
    case SIGFPE:
      switch (siCode) {
        case FPE_INTDIV: r.code = kIntegerDivideByZero; break;
        case FPE_INTOVF: r.code = kIntegerOverflow; break;
        case FPE_FLTDIV: r.code = kFloatDivideByZero; break;
        case FPE_FLTOVF: r.code = kFloatOverflow; break;
        case FPE_FLTUND: r.code = kFloatUnderflow; break;
        case FPE_FLTRES: r.code = kFloatInexactResult; break;
        case FPE_FLTSUB: r.code = kArrayBoundsExceeded; break;
        default: r.code = kFloatInvalidOperation; break;
      }
      break;
    default:  // SIGILL
      r.code = (siCode == ILL_PRVOPC || siCode == ILL_PRVREG) ? kPrivilegedInstruction : kIllegalInstruction;
      break;
  }
  return r;
}

struct FaultGuard {
  sigjmp_buf environment;
  QTV_ExceptionRecord record;
  FaultGuard* outer = nullptr;
};
// The innermost active guard of the thread; read by the signal handler.
thread_local FaultGuard* t_guard __attribute__((tls_model("initial-exec"))) = nullptr;

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void WriteEncoded(int fd, const char* text) {
  char encoded[256];
  size_t n = 0;
  for (; *text; ++text) {
    encoded[n++] = static_cast<char>(QTV_Logger_EncodeChar(static_cast<unsigned char>(*text)));
    if (n == sizeof(encoded)) {
      WriteAll(fd, encoded, n);
      n = 0;
    }
  }
  WriteAll(fd, encoded, n);
}

// The unguarded crash: the error block and the exception text go straight to
// the log's descriptor (records still in the C library's buffer are lost), the
// description to standard error; then the process ends.
[[noreturn]] void ReportCrashAndEnd(int signalNumber, const QTV_ExceptionRecord& record) {
  g_exceptionLogged.store(true, std::memory_order_relaxed);
  if (g_crashing.exchange(1) != 0) {
    for (;;) pause();  // another thread is already ending the process
  }
  TextBuilder text(g_exceptionText, sizeof(g_exceptionText));
  ComposeDescription(text, record.code, record);

  QTV_Logger* logger = QTV_Logger::GetInstance();
  int fd = logger ? logger->GetLogDescriptor() : -1;
  if (fd >= 0) {
    char lineBuffer[160];
    pid_t tid = gettid();
    WriteEncoded(fd, "--- ERROR ---\n");
    if (static_cast<uint32_t>(tid) == logger->GetOwnerThreadId()) {
      WriteEncoded(fd, "- Main Thread -\n");
    } else {
      TextBuilder line(lineBuffer, sizeof(lineBuffer));
      line.Put("Thread:");
      line.Decimal(static_cast<uint32_t>(tid));
      line.Put("\n");
      WriteEncoded(fd, line.Text());
    }
    TextBuilder line(lineBuffer, sizeof(lineBuffer));
    line.Put("Error code: ");
    line.Decimal(record.code);
    line.Put("\n");
    WriteEncoded(fd, line.Text());
    WriteEncoded(fd, "Thread Function Name: ");
    WriteEncoded(fd, QTV_Logger::GetCallingThreadName());
    WriteEncoded(fd, "\n");
    WriteEncoded(fd, "Exception: ");
    WriteEncoded(fd, text.Text());
    WriteEncoded(fd, "\n");
  }
  WriteAll(STDERR_FILENO, "Exception: ", 11);
  WriteAll(STDERR_FILENO, text.Text(), text.Length());
  _exit(128 + signalNumber);
}

void OnFaultSignal(int signalNumber, siginfo_t* info, void* context) {
  QTV_ExceptionRecord record = RecordFromSignal(signalNumber, info, context);
  if (FaultGuard* guard = t_guard) {
    guard->record = record;
    siglongjmp(guard->environment, 1);
  }
  ReportCrashAndEnd(signalNumber, record);
}

void InstallFaultHandlers() {
  // A write past the file-size limit (ulimit -f) would end the process with SIGXFSZ, without a
  // word and with its files half written. Ignored, the write fails with EFBIG instead and takes
  // the writer's own error path. This stays for the rest of the process: files are still
  // written after the fault handlers are put back (the settings at exit).
  signal(SIGXFSZ, SIG_IGN);
  if (g_handlersInstalled.exchange(true)) return;
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnFaultSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int i = 0; i < 4; ++i) sigaction(kFaultSignals[i], &action, &g_previousHandlers[i]);
}


// Sets the thread's guard for the call and restores the outer one on every way out.
void CallGuarded(FaultGuard* guard, void (*function)(void*), void* data) {
  struct Restore {
    FaultGuard* outer;
    ~Restore() { t_guard = outer; }
  } restore{guard->outer};
  t_guard = guard;
  function(data);
}

}  // namespace

// ---- Set-up ----

void QTV_InitializeExceptionHandling(bool withLogFile) {
  if (QTV_Logger::GetInstance()) {
    QTV_OS::ShowError("Logger has already been created. Please only call QTV_InitializeExceptionHandling() once");
    QTV_OS::Exit(QTV_kErrorExitCode);
  }
  QTV_Logger* logger = new QTV_Logger();
  QTV_Logger::SetInstance(logger);
  if (!withLogFile)
    logger->OpenWithoutLogFile();
  else if (!logger->OpenLogFile())
    QTV_OS::ShowError("Failed to create  log file");
  QTV_PrepareThreadForFaults();
  InstallFaultHandlers();
  logger->SetFirstErrorHandler(QTV_ShowErrorReportAndExit);
}

void QTV_PrepareThreadForFaults() {
  struct AlternateStack {
    void* memory = nullptr;
    ~AlternateStack() {
      if (!memory) return;
      stack_t none;
      memset(&none, 0, sizeof(none));
      none.ss_flags = SS_DISABLE;
      if (sigaltstack(&none, nullptr) == 0) free(memory);
    }
  };
  thread_local AlternateStack t_stack;
  if (t_stack.memory) return;
  size_t size = 64 * 1024;
  if (static_cast<size_t>(SIGSTKSZ) > size) size = SIGSTKSZ;
  void* memory = malloc(size);
  if (!memory) return;
  stack_t stack;
  memset(&stack, 0, sizeof(stack));
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    free(memory);
    return;
  }
  t_stack.memory = memory;
}

void QTV_RestorePreviousFaultHandlers() {
  if (!g_handlersInstalled.exchange(false)) return;
  for (int i = 0; i < 4; ++i) sigaction(kFaultSignals[i], &g_previousHandlers[i], nullptr);
}

void QTV_ResetExceptionHandling() {
  QTV_RestorePreviousFaultHandlers();
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) {
    QTV_Logger::SetInstance(nullptr);
    logger->CloseLogFile();
    delete logger;
  }
  QTV_ErrorReported = false;
  g_exceptionLogged = false;
  g_firstErrorHandlerCalled = false;
  g_throwMode = false;
  g_errorHandler = nullptr;
}

// ---- Faults ----

QTV_String QTV_DescribeStructuredException(uint32_t code, const QTV_ExceptionRecord* record) {
  QTV_ExceptionRecord fallback;
  fallback.code = code;
  char buffer[1000];
  TextBuilder text(buffer, sizeof(buffer));
  ComposeDescription(text, code, record ? *record : fallback);
  return QTV_String(text.Text());
}

int QTV_HandleStructuredException(uint32_t code, const QTV_ExceptionRecord* record) {
  g_exceptionLogged = true;
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) {
    QTV_ReportError(QTV_DescribeStructuredException(code, record).GetData());
    return 1;
  }
  QTV_LoggerLock lock(logger);
  logger->LockForException();
  logger->WriteErrorBlock(code);
  QTV_String text = QTV_DescribeStructuredException(code, record);
  logger->LogExceptionText(text.GetData());
  logger->UnlockAfterException();
  QTV_ReportError(text.GetData());
  return 1;
}

bool QTV_RunWithFaultGuard(void (*function)(void* data), void* data) {
  FaultGuard guard;
  guard.outer = t_guard;
  if (sigsetjmp(guard.environment, 1) != 0) {
    t_guard = guard.outer;
    QTV_ExceptionRecord record = guard.record;
    QTV_HandleStructuredException(record.code, &record);
    return false;
  }
  CallGuarded(&guard, function, data);
  return true;
}

// ---- Reporting ----

void QTV_LogException(const char* text) {
  if (!text) text = "";
  g_exceptionLogged = true;
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) {
    QTV_ReportError(text);
    return;
  }
  QTV_LoggerLock lock(logger);
  logger->LockForException();
  if (logger->IsLogOpen()) logger->LogExceptionText(text);
  logger->UnlockAfterException();
  QTV_ReportError(text);
}

bool QTV_ExceptionWasLogged() { return g_exceptionLogged.load(std::memory_order_relaxed); }

void QTV_ReportError(const char* text) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  if (!text) text = "";
  QTV_LoggerLock lock(logger);
  QTV_ErrorReported = true;
  logger->SetPendingError(text);
  if (QTV_OS::IsOffInterfaceThread()) return;
  QTV_ErrorTextHandler handler = logger->GetFirstErrorHandler();
  if (handler && !g_firstErrorHandlerCalled.exchange(true)) handler(text);
}

void QTV_ReportPendingError() {
  if (QTV_OS::IsOffInterfaceThread()) return;
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger || !logger->HasPendingError()) return;
  QTV_LoggerLock lock(logger);
  QTV_ReportError(logger->GetPendingErrorText().GetData());
}

void QTV_SetFirstErrorHandler(QTV_ErrorTextHandler handler) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  QTV_LoggerLock lock(logger);
  logger->SetFirstErrorHandler(handler);
}

void QTV_ShowErrorReportAndExit(const char* text) {
  std::string message;
  // Other threads that log wait on the lock until the program has ended.
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (logger) logger->Lock();
  {
    std::string path = logger ? logger->GetLogFilePath().GetData() : "";
    // The box text is one pooled string of at most 999 characters: a long error text is cut
    // so that the log path and the request still show.
    std::string error = text ? text : "";
    if (error.size() > 500) error.resize(500);
    message = "The following error occured...\n\n" + error +
              "\n\nAn error report has been saved to the following location...\n\n" + path +
              "\n\nPlease send this file to Ternvale technical support to help us solve the issue.";
  }
  QTV_OS::ShowError("%s", message.c_str());
  QTV_OS::Exit(QTV_kErrorExitCode);
}

// ---- Internal errors ----

bool QTV_SetErrorThrowMode(bool mode) { return g_throwMode.exchange(mode); }

void QTV_SetErrorHandler(QTV_ErrorTextHandler handler) { g_errorHandler = handler; }

void QTV_ThrowError(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_String text = QTV_String::Format(format, QTV_PRINTF_ARGS);
  if (g_throwMode.load()) throw std::runtime_error(text.GetData());
  QTV_ReportError(text.GetData());
  if (QTV_ErrorTextHandler handler = g_errorHandler.load()) handler(text.GetData());
  throw std::logic_error(text.GetData());
}

void QTV_FatalError(const char*, QTV_PRINTF_PARAMS_NODEFAULT) { QTV_OS::Exit(QTV_kErrorExitCode); }
