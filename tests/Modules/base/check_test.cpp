// The debug checks compiled in (as in Debug builds, whatever this build is):
// passing checks evaluate each operand once; a failed check names the
// condition, the values and its place, and goes through the error path.
// Only the check header and the error reporting are included here, so that
// no inline code of other headers is compiled with checks in this file only.
#undef NDEBUG
#include "base/QTV_Check.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "Modules/base/logger_test_support.h"
#include "qtv_error_text.h"

namespace {

class CheckTest : public logger_test::LoggerSandbox {
 protected:
  static std::vector<std::string>& FirstErrors() {
    static std::vector<std::string> v;
    return v;
  }
  static void RecordFirstError(const char* text) { FirstErrors().push_back(text); }
  void SetUp() override {
    LoggerSandbox::SetUp();
    FirstErrors().clear();
  }
};

std::string Place(int line) { return "(check_test.cpp:" + std::to_string(line) + ")"; }

TEST_F(CheckTest, PassingChecksEvaluateEachOperandOnce) {
  int evaluations = 0;
  auto counted = [&evaluations](int value) {
    ++evaluations;
    return value;
  };
  QTV_DCHECK(counted(1) == 1);
  EXPECT_EQ(evaluations, 1);
  QTV_DCHECK_INDEX(counted(0), counted(1));
  EXPECT_EQ(evaluations, 3);
  QTV_DCHECK_RANGE(counted(2), counted(2), counted(2));
  EXPECT_EQ(evaluations, 6);
}

TEST_F(CheckTest, FailedCheckIsReportedAsAnInternalError) {
  QTV_Logger* logger = StartAtLevel(1);
  QTV_SetFirstErrorHandler(RecordFirstError);
  const int rows = 3;
  const int line = __LINE__ + 1;
  const std::string text = ErrorText([&] { QTV_DCHECK(rows == 4); });
  EXPECT_EQ(text, "Check failed: rows == 4 " + Place(line));
  EXPECT_TRUE(QTV_ErrorReported);
  EXPECT_STREQ(logger->GetPendingErrorText().GetData(), text.c_str());
  EXPECT_EQ(FirstErrors(), std::vector<std::string>{text});
  EXPECT_THROW(QTV_DCHECK(rows < 0), std::logic_error);
}

TEST_F(CheckTest, IndexCheckAcceptsExactlyTheIndicesBelowTheCount) {
  struct Case {
    long long index;
    long long count;
    bool fires;
  };
  const Case cases[] = {
      {0, 1, false}, {4, 5, false}, {-1, 5, true}, {5, 5, true}, {0, 0, true}, {0, -1, true},
      {3000000000LL, 3000000001LL, false}, {3000000000LL, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
    const long long slot = c.index;
    const long long size = c.count;
    const int line = __LINE__ + 1;
    const std::string text = ErrorText([&] { QTV_DCHECK_INDEX(slot, size); });
    if (c.fires)
      EXPECT_EQ(text, "Check failed: 0 <= slot < size with slot = " + std::to_string(c.index) +
                          ", size = " + std::to_string(c.count) + " " + Place(line));
    else
      EXPECT_EQ(text, "<no error>");
  }
}

TEST_F(CheckTest, RangeCheckAcceptsOrderedRangesWithinTheCount) {
  struct Case {
    int begin;
    int end;
    int count;
    bool fires;
  };
  const Case cases[] = {
      {0, 0, 0, false}, {0, 5, 5, false}, {2, 2, 5, false}, {1, 4, 5, false},
      {-1, 2, 5, true}, {3, 2, 5, true},  {0, 6, 5, true},  {6, 6, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end) + " of " + std::to_string(c.count));
    const int first = c.begin;
    const int end = c.end;
    const int size = c.count;
    const int line = __LINE__ + 1;
    const std::string text = ErrorText([&] { QTV_DCHECK_RANGE(first, end, size); });
    if (c.fires)
      EXPECT_EQ(text, "Check failed: 0 <= first <= end <= size with first = " + std::to_string(c.begin) +
                          ", end = " + std::to_string(c.end) + ", size = " + std::to_string(c.count) + " " +
                          Place(line));
    else
      EXPECT_EQ(text, "<no error>");
  }
}

// Readers of untrusted files turn internal errors into a refused file; a
// failed check there still leaves its line on standard error.
TEST_F(CheckTest, FailedCheckInThrowModeStillShowsOnStandardError) {
  QTV_SetErrorThrowMode(true);  // the fixture's reset ends it
  const int corner = 7;
  const int count = 2;
  testing::internal::CaptureStderr();
  const int line = __LINE__ + 1;
  EXPECT_THROW(QTV_DCHECK_INDEX(corner, count), std::runtime_error);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "Check failed: 0 <= corner < count with corner = 7, count = 2 " + Place(line) + "\n");
  EXPECT_FALSE(QTV_ErrorReported);
}

}  // namespace
