// The X server's side of a top-level window, for the test driver.
#include "driver/QTV_DriverX11.h"

#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace QTV::GUI {

unsigned long GetX11WindowOf(wxWindow* window) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
  return static_cast<unsigned long>(gdk_x11_window_get_xid(gdk));
}

bool IsOnTopAt(wxWindow* window, int x, int y) {
  const Window own = GetX11WindowOf(window);
  GdkDisplay* gdk = gdk_display_get_default();
  if (!own || !gdk || !GDK_IS_X11_DISPLAY(gdk)) return false;
  Display* display = gdk_x11_display_get_xdisplay(gdk);
  XSync(display, False);  // the stacking asked for so far, done
  const Window root = DefaultRootWindow(display);
  // The root's child that holds the window (a window manager's frame around it, or itself).
  Window held = own;
  for (;;) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, held, &rootReturn, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    held = parent;
  }
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return false;
  // The children come bottom to top: the first viewable one from the top that holds the point.
  Window top = 0;
  for (unsigned int i = count; i-- > 0 && !top;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    if (x >= a.x && y >= a.y && x < a.x + a.width + 2 * a.border_width && y < a.y + a.height + 2 * a.border_width)
      top = children[i];
  }
  if (children) XFree(children);
  return top == held;
}

}  // namespace QTV::GUI
