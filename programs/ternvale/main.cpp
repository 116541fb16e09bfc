// Ternvale program entry. The application shell is not built yet: the
// program starts the foundation runtime and says how far it got.
#include <cstdio>

#include "QTV_String.h"
#include "QTV_Trace.h"

int main(int argc, char** argv) {
  QTV_TRACE("QTV_Entry_CatchExceptions", 2);
  QTV_String banner("Ternvale: the foundation runtime started. The application window is not built yet.");
  std::printf("%s\n", banner.GetData());
  return 0;
}
