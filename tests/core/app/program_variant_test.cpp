/*
 * Checks that the program name alone decides the variant, by an exact match in which letter case
 * and extra letters count, then puts the former name back.
 */
#include <gtest/gtest.h>

#include "app/QTV_ProgramVariant.h"
#include "platform/QTV_OS.h"

TEST(ProgramVariant, TheProgramNameChoosesTheVariant) {
  const QTV_String before = QTV_OS::GetProgramName();
  struct Case {
    const char* name;
    bool varnock;
  } const cases[] = {{"Varnock", true}, {"Ternvale", false}, {"varnock", false}, {"VarnockX", false}};
  for (const Case& c : cases) {
    QTV_SetProgramName(c.name);
    EXPECT_EQ(QTV_IsVarnockProgram(), c.varnock) << c.name;
    EXPECT_STREQ(QTV_OS::GetProgramName().GetData(), c.name);
  }
  QTV_SetProgramName(before.GetData());
}
