// The debug checks compiled out (as in RelWithDebInfo and Release builds,
// whatever this build is): no operand is evaluated and nothing fires. Only
// the check header is included here (see check_test.cpp).
#ifndef NDEBUG
#define NDEBUG
#endif
#include "base/QTV_Check.h"

#include <gtest/gtest.h>

#include "qtv_error_text.h"

namespace {

TEST(CheckCompiledOut, OperandsAreNotEvaluatedAndNothingFires) {
  int evaluations = 0;
  auto failing = [&evaluations] {
    ++evaluations;
    return false;
  };
  auto counted = [&evaluations](int value) {
    ++evaluations;
    return value;
  };
  EXPECT_EQ(ErrorText([&] {
              QTV_DCHECK(failing());
              QTV_DCHECK_INDEX(counted(5), counted(2));
              QTV_DCHECK_RANGE(counted(3), counted(1), counted(0));
            }),
            "<no error>");
  EXPECT_EQ(evaluations, 0);
}

}  // namespace
