/*
 * Makes one X round trip, then yields at least once and until nothing is pending or time is up.
 */
#include "gui_test_support.h"

#include <gdk/gdk.h>

void PumpPending(int ms) {
  gdk_display_sync(gdk_display_get_default());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxYield();
  } while (wxTheApp && (wxTheApp->Pending() || wxTheApp->HasPendingEvents()) &&
           std::chrono::steady_clock::now() < end);
}
