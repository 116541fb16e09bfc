// The X server's side of a top-level window. Kept apart: the X headers'
// macros clash with the engine's names.
#include "app/QTV_AppInternal.h"

#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace QTV::GUI {

unsigned long GetX11WindowOf(wxWindow* window) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
  return static_cast<unsigned long>(gdk_x11_window_get_xid(gdk));
}

}  // namespace QTV::GUI
