#include "gui_test_support.h"

#include <gtk/gtk.h>

void PumpPending(int ms) {
  gdk_display_sync(gdk_display_get_default());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxYield();
  } while ((gtk_events_pending() || (wxTheApp && wxTheApp->HasPendingEvents())) &&
           std::chrono::steady_clock::now() < end);
}
