// The logger: level file, records, thread marks, flushing, restart and log tail.
#include <set>

#include "Modules/base/logger_test_support.h"

using logger_test::Boxes;
using logger_test::Decode;
using logger_test::OnWorker;
using logger_test::ReadFile;
using logger_test::WriteFile;

namespace {

class LoggerTest : public logger_test::LoggerSandbox {};

std::string MainRegistration() {
  return "RegisterThreadName: MAIN, " + std::to_string(QTV_CurrentThreadId()) + "\n";
}

TEST_F(LoggerTest, FirstRecordIsTheMainRegistrationAndIsFlushedAtStart) {
  QTV_InitializeExceptionHandling();
  QTV_Logger* logger = QTV_Logger::GetInstance();
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->GetLogFilePath().GetData(), LogPath());
  // Start-up runs at level 2: every record is on disk at once, no flush needed.
  EXPECT_EQ(Log(), MainRegistration());
  EXPECT_EQ(logger->GetRecordCount(), 5);
}

struct LevelFileCase {
  const char* content;  // null: no level file
  int loaded;
  int startLevel;
};

TEST_F(LoggerTest, LevelFileIsReadClampedAndNeverLowersTheStartLevel) {
  const LevelFileCase cases[] = {
      {nullptr, 1, 2}, {"7\n", 3, 3}, {"-2\n", 0, 2}, {"abc\n", 0, 2}, {"", 0, 2},
      {"  3 trailing\n", 3, 3}, {"1\n3\n", 1, 2}, {"+2", 2, 2}, {"0\n", 0, 2},
  };
  for (const LevelFileCase& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    QTV_ResetExceptionHandling();
    std::filesystem::remove(LevelFilePath());
    if (c.content) WriteFile(LevelFilePath(), c.content);
    QTV_InitializeExceptionHandling();
    QTV_Logger* logger = QTV_Logger::GetInstance();
    EXPECT_EQ(logger->GetLoadedLoggingLevel(), c.loaded);
    EXPECT_EQ(logger->GetLoggingLevel(), c.startLevel);
  }
}

TEST_F(LoggerTest, LoadedLevelZeroStopsLoggingOnceApplied) {
  WriteFile(LevelFilePath(), "0\n");
  QTV_InitializeExceptionHandling();
  QTV_Logger* logger = QTV_Logger::GetInstance();
  QTV_ApplyLoadedLoggingLevel();
  EXPECT_EQ(logger->GetLoggingLevel(), 0);
  std::string before = Log();
  logger->Write("after\n");
  QTV_RegisterThreadName("late", 77);
  logger->Flush();
  EXPECT_EQ(Log(), before);
  EXPECT_EQ(before.find("after"), std::string::npos);
}

std::vector<std::string>& Warnings() {
  static std::vector<std::string> w;
  return w;
}
void RecordWarning(const QTV_String& text) { Warnings().push_back(text.GetData()); }

TEST_F(LoggerTest, ApplyingALevelAboveNormalWarns) {
  Warnings().clear();
  QTV_OS::SetWarningHandler(RecordWarning);
  struct Case { const char* file; size_t warnings; };
  for (Case c : {Case{"1\n", 0}, Case{"2\n", 1}, Case{"3\n", 1}}) {
    QTV_ResetExceptionHandling();
    Warnings().clear();
    WriteFile(LevelFilePath(), c.file);
    QTV_InitializeExceptionHandling();
    QTV_ApplyLoadedLoggingLevel();
    EXPECT_EQ(Warnings().size(), c.warnings) << c.file;
  }
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0],
            "The logging level is set to 'Full'. Performance may be slower than usual. Use this logging level to "
            "help us track down a bug/crash and send the log file to Ternvale customer support.");
  QTV_OS::SetWarningHandler(nullptr);
}

TEST_F(LoggerTest, SavedLevelIsPlainTextAndReadBackAtTheNextStart) {
  QTV_Logger* logger = StartAtLevel(3);
  logger->SaveLoggingLevel();
  EXPECT_EQ(ReadFile(LevelFilePath()), "3\n");
  QTV_ResetExceptionHandling();
  QTV_InitializeExceptionHandling();
  EXPECT_EQ(QTV_Logger::GetInstance()->GetLoadedLoggingLevel(), 3);
}

TEST_F(LoggerTest, LevelNames) {
  const std::pair<int, const char*> cases[] = {{0, "Disabled"}, {1, "Normal"}, {2, "Elevated"},
                                               {3, "Full"},     {4, "ERROR"},  {-1, "ERROR"}};
  for (auto [level, name] : cases) {
    QTV_String out;
    QTV_Logger::GetLoggingLevelName(out, level);
    EXPECT_STREQ(out.GetData(), name) << level;
  }
}

TEST_F(LoggerTest, ThreadMarkPrecedesEachChangeOfWriter) {
  QTV_Logger* logger = StartAtLevel(1);
  uint32_t a = OnWorker([&] { logger->Write("a1\n"); });
  uint32_t b = OnWorker([&] { logger->Write("b1\n"); });
  // The same thread writing twice gets one mark.
  uint32_t c = OnWorker([&] {
    logger->Write("c1\n");
    logger->Write("c2\n");
  });
  logger->Write("m\n");
  std::string expected = "---\nT:" + std::to_string(a) + "\na1\n" + "---\nT:" + std::to_string(b) + "\nb1\n" +
                         "---\nT:" + std::to_string(c) + "\nc1\nc2\n" + "---\nT:Main\nm\n";
  EXPECT_EQ(LogAfterStart(), expected);
}

TEST_F(LoggerTest, LocationRecordsOnlyWhenChangedAndAgainAfterAThreadMark) {
  QTV_Logger* logger = StartAtLevel(1);
  logger->WriteLocation("a.cpp", 10);
  logger->WriteLocation("a.cpp", 10);
  logger->WriteLocation("a.cpp", 12);
  logger->WriteLocation("b.cpp", 12);
  uint32_t w = OnWorker([&] { logger->WriteLocation("b.cpp", 12); });
  logger->WriteLocation("b.cpp", 12);
  EXPECT_EQ(LogAfterStart(), "F:a.cpp\nL:10\nL:12\nF:b.cpp\n---\nT:" + std::to_string(w) +
                                 "\nF:b.cpp\nL:12\n---\nT:Main\nF:b.cpp\nL:12\n");
}

TEST_F(LoggerTest, LongLocationTextIsCutInsideTheRecord) {
  QTV_Logger* logger = StartAtLevel(1);
  std::string longText(1500, 'x');
  logger->WriteLocation(longText.c_str(), 1);
  std::string log = LogAfterStart();
  size_t end = log.find('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(log.substr(0, 2), "F:");
  EXPECT_LE(end + 1, 256u);
  EXPECT_EQ(log.substr(end + 1), "L:1\n");
  // The whole text is remembered: the same long text again writes nothing.
  logger->WriteLocation(longText.c_str(), 1);
  EXPECT_EQ(LogAfterStart(), log);
}

TEST_F(LoggerTest, AtNormalLevelOnlyFlushedRecordsReachTheDisk) {
  QTV_Logger* logger = StartAtLevel(1);
  std::string start = ReadFile(LogPath());
  logger->Write("buffered\n");
  EXPECT_EQ(ReadFile(LogPath()), start);
  logger->Flush();
  EXPECT_EQ(Decode(ReadFile(LogPath())), Decode(start) + "buffered\n");
  logger->WriteAndFlush("flushed\n");
  EXPECT_EQ(Decode(ReadFile(LogPath())), Decode(start) + "buffered\nflushed\n");

  for (int level : {2, 3}) {
    logger->SetLoggingLevel(level);
    std::string record = "level" + std::to_string(level) + "\n";
    logger->Write(record.c_str());
    EXPECT_NE(Decode(ReadFile(LogPath())).find(record), std::string::npos) << level;
  }
}

TEST_F(LoggerTest, RestartsOnlyOnTheCheckAfterMoreThan10000Records) {
  QTV_Logger* logger = StartAtLevel(1);
  while (logger->GetRecordCount() < QTV_Logger::kRestartRecordCount) logger->WriteRaw("r\n");
  QTV_CheckLogSize();
  EXPECT_EQ(logger->GetRecordCount(), 10000);
  logger->WriteRaw("r\n");
  logger->WriteRaw("last\n");
  logger->Flush();
  EXPECT_GT(ReadFile(LogPath()).size(), 20000u);
  QTV_CheckLogSize();
  EXPECT_EQ(logger->GetRecordCount(), 0);
  EXPECT_TRUE(logger->IsLogOpen());
  logger->Flush();
  EXPECT_EQ(ReadFile(LogPath()), "");
  // The first record after the restart begins with a thread mark, also on the owner thread.
  logger->WriteLocation("x.cpp", 5);
  logger->Flush();
  EXPECT_EQ(Log().substr(0, 23), "---\nT:Main\nF:x.cpp\nL:5\n");
}

TEST_F(LoggerTest, ClosedOrDisabledLogIsNeverRestarted) {
  for (bool close : {true, false}) {
    QTV_ResetExceptionHandling();
    QTV_Logger* logger = StartAtLevel(1);
    while (logger->GetRecordCount() <= QTV_Logger::kRestartRecordCount) logger->WriteRaw("r\n");
    logger->Flush();
    size_t size = ReadFile(LogPath()).size();
    if (close) logger->CloseLogFile();
    else logger->SetLoggingLevel(0);
    QTV_CheckLogSize();
    EXPECT_EQ(ReadFile(LogPath()).size(), size) << close;
    EXPECT_EQ(logger->IsLogOpen(), !close);
  }
}

TEST_F(LoggerTest, LogTailCopiesTheLastBytesAsStored) {
  for (size_t target : {300u, 50000u}) {
    QTV_ResetExceptionHandling();
    QTV_Logger* logger = StartAtLevel(1);
    logger->Flush();
    size_t size = ReadFile(LogPath()).size();
    while (size < target) {
      size_t n = std::min<size_t>(target - size, 900);
      std::string chunk(n, 'q');
      chunk.back() = '\n';
      logger->WriteRaw(chunk.c_str());
      size += n;
    }
    logger->Flush();
    std::string stored = ReadFile(LogPath());
    ASSERT_EQ(stored.size(), target);
    std::string tailPath = root_ + "/tail.txt";
    FILE* out = fopen(tailPath.c_str(), "w");
    QTV_AppendLogTail(out);
    fclose(out);
    std::string expectedTail = stored.size() > 10000 ? stored.substr(stored.size() - 10000) : stored;
    EXPECT_EQ(ReadFile(tailPath), expectedTail + "\nEND_LOG\n") << target;
  }
}

TEST_F(LoggerTest, LogTailWithoutALoggerWritesNothing) {
  std::string tailPath = root_ + "/tail.txt";
  FILE* out = fopen(tailPath.c_str(), "w");
  QTV_AppendLogTail(out);
  fclose(out);
  EXPECT_EQ(ReadFile(tailPath), "");
}

TEST_F(LoggerTest, ThreadNames) {
  EXPECT_STREQ(QTV_GetThreadName(5).GetData(), "Logger not created");
  QTV_Logger* logger = StartAtLevel(1);
  EXPECT_STREQ(logger->GetThreadName(QTV_CurrentThreadId()).GetData(), "MAIN");
  EXPECT_STREQ(logger->GetThreadName(12345).GetData(), "UNREGISTERED_THREAD");
  QTV_RegisterThreadName("first", 12345);
  QTV_RegisterThreadName("second", 12345);
  EXPECT_STREQ(QTV_GetThreadName(12345).GetData(), "second");
  EXPECT_EQ(LogAfterStart(), "RegisterThreadName: first, 12345\nRegisterThreadName: second, 12345\n");
  logger->SetLoggingLevel(0);
  EXPECT_STREQ(logger->GetThreadName(12345).GetData(), "LOGGER_DISABLED");
  EXPECT_STREQ(logger->GetThreadName(QTV_CurrentThreadId()).GetData(), "LOGGER_DISABLED");
}

TEST_F(LoggerTest, SubstitutionIsAFixedPermutationOfLettersAndAFewSigns) {
  std::set<unsigned char> images;
  for (int c = 0; c < 256; ++c) images.insert(QTV_Logger_EncodeChar(static_cast<unsigned char>(c)));
  EXPECT_EQ(images.size(), 256u);
  for (unsigned char c = 'a'; c <= 'z'; ++c) EXPECT_NE(QTV_Logger_EncodeChar(c), c);
  for (unsigned char c = 'A'; c <= 'Z'; ++c) EXPECT_NE(QTV_Logger_EncodeChar(c), c);
  for (unsigned char c : std::string("0123456789 \n\r%{}^-.,'/")) EXPECT_EQ(QTV_Logger_EncodeChar(c), c) << int(c);

  QTV_Logger* logger = StartAtLevel(1);
  logger->Write("Hello: Main_1\n");
  logger->Flush();
  std::string stored = ReadFile(LogPath());
  std::string expected;
  for (char ch : std::string("Hello: Main_1\n")) expected += static_cast<char>(QTV_Logger_EncodeChar(ch));
  EXPECT_EQ(stored.substr(stored.size() - expected.size()), expected);
  EXPECT_NE(expected, "Hello: Main_1\n");
}

TEST_F(LoggerTest, EndLoggingWritesTheEndLineAndClosesTheLog) {
  QTV_Logger* logger = StartAtLevel(1);
  QTV_EndLogging();
  EXPECT_FALSE(logger->IsLogOpen());
  logger->Write("ignored\n");
  EXPECT_EQ(LogAfterStart(), "Program ending normally");
}

TEST_F(LoggerTest, LogThatCannotBeCreatedShowsABoxAndTheProgramGoesOn) {
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/missing/deeper").c_str(), 1);
  QTV_InitializeExceptionHandling();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Error...|Failed to create  log file");
  QTV_Logger* logger = QTV_Logger::GetInstance();
  ASSERT_NE(logger, nullptr);
  EXPECT_FALSE(logger->IsLogOpen());
  logger->Write("nothing\n");
  QTV_CheckLogSize();
}

TEST_F(LoggerTest, LockHelpersWithoutALoggerDoNothing) {
  QTV_LockLogger();
  QTV_UnlockLogger();
  QTV_CheckLogSize();
  QTV_EndLogging();
  QTV_RegisterThreadName("x", 1);
  QTV_ApplyLoadedLoggingLevel();
}

}  // namespace
