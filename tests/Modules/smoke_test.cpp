/*
 * Builds a QTV_String from a literal and reads it back.
 */
#include <gtest/gtest.h>
#include "QTV_String.h"
TEST(Smoke, StringHoldsText) { QTV_String s("abc"); EXPECT_STREQ(s.GetData(), "abc"); }
