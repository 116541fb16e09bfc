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

namespace {

Display* XDisplayOfToolkit() {
  GdkDisplay* gdk = gdk_display_get_default();
  return gdk && GDK_IS_X11_DISPLAY(gdk) ? gdk_x11_display_get_xdisplay(gdk) : nullptr;
}

// The root's child that holds the window (a window manager's frame around it, or itself); 0 when the server does not know the window.
Window HolderOf(Display* display, Window own) {
  const Window root = DefaultRootWindow(display);
  Window held = own;
  for (;;) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, held, &rootReturn, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return held;
    held = parent;
  }
}

}  // namespace

bool GetViewableFrame(wxWindow* window, int rect[4]) {
  const Window own = GetX11WindowOf(window);
  Display* display = XDisplayOfToolkit();
  if (!own || !display) return false;
  XSync(display, False);  // what the program asked of the server so far, done
  XWindowAttributes a;
  // Viewable: mapped, and so is every window around it (the manager's frame).
  if (!XGetWindowAttributes(display, own, &a) || a.map_state != IsViewable) return false;
  const Window held = HolderOf(display, own);
  if (!held || !XGetWindowAttributes(display, held, &a) || a.map_state != IsViewable) return false;
  rect[0] = a.x;
  rect[1] = a.y;
  rect[2] = a.width + 2 * a.border_width;
  rect[3] = a.height + 2 * a.border_width;
  return true;
}

bool GetPointerOnScreen(int& x, int& y) {
  Display* display = XDisplayOfToolkit();
  if (!display) return false;
  Window rootReturn = 0, child = 0;
  int winX = 0, winY = 0;
  unsigned int mask = 0;
  return XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &x, &y, &winX, &winY, &mask) != 0;
}

namespace {

unsigned long g_releases = 0;

// Looks at every event the X server sends the program before the toolkit
// does, and hands each on untouched.
GdkFilterReturn CountRelease(GdkXEvent* raw, GdkEvent*, gpointer) {
  const XEvent* event = static_cast<const XEvent*>(raw);
  if (event->type == ButtonRelease && event->xbutton.button == Button1) ++g_releases;
  return GDK_FILTER_CONTINUE;
}

}  // namespace

unsigned long LeftReleasesSeen() {
  static const bool watching = [] {
    gdk_window_add_filter(nullptr, &CountRelease, nullptr);
    return true;
  }();
  return watching ? g_releases : 0;
}

bool EventsWaiting() { return gdk_events_pending(); }

bool IsOnTopAt(wxWindow* window, int x, int y) {
  const Window own = GetX11WindowOf(window);
  Display* display = XDisplayOfToolkit();
  if (!own || !display) return false;
  XSync(display, False);  // the stacking asked for so far, done
  const Window root = DefaultRootWindow(display);
  const Window held = HolderOf(display, own);
  if (!held) return false;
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
