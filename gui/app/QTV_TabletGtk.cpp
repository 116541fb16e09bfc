// The pen tablet's GTK backend. GDK hands the pressure of a pen already scaled
// to 0..1; it is queued as a packet on a fixed 0..1023 axis, so that the tablet
// module's pipeline (curve, cutoff, sensitivity) treats it like any driver's.
#include "app/QTV_TabletGtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/QTV_Tablet.h"
#include "base/QTV_Trace.h"

namespace {

constexpr int32_t kPressureAxisTop = 1023;

// One open context: the canvas widget it listens to and its packet queue.
struct GtkTabletContext {
  GtkWidget* widget = nullptr;  // weak: cleared when the widget is finalized
  GdkSeat* seat = nullptr;      // weak, as above
  gulong eventHandler = 0;
  gulong deviceAddedHandler = 0;
  gulong deviceRemovedHandler = 0;
  QTV_TabletContext settings;
  std::deque<QTV_TabletPacket> queue;
  size_t capacity = 8;
};

uint32_t ButtonMessage(guint button, uint32_t left, uint32_t middle, uint32_t right) {
  switch (button) {
    case 1: return left;
    case 2: return middle;
    case 3: return right;
    default: return 0;  // further buttons are no mouse messages of the handler
  }
}

// The mouse message a GDK event stands for; 0 for none.
uint32_t MessageFor(const GdkEvent* event) {
  using namespace QTV_TabletMessage;
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      return MouseMove;
    case GDK_BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      return ButtonMessage(event->button.button, LButtonDown, MButtonDown, RButtonDown);
    case GDK_2BUTTON_PRESS:
      return ButtonMessage(event->button.button, LButtonDblClk, MButtonDblClk, RButtonDblClk);
    case GDK_BUTTON_RELEASE:
      return ButtonMessage(event->button.button, LButtonUp, MButtonUp, RButtonUp);
    case GDK_PROXIMITY_IN:
    case GDK_PROXIMITY_OUT:
      return Proximity;
    default:
      return 0;
  }
}

void QueuePressure(GtkTabletContext* context, const GdkEvent* event, double pressure) {
  if (!std::isfinite(pressure)) return;
  QTV_TabletPacket packet;
  double x = 0, y = 0;
  if (gdk_event_get_root_coords(event, &x, &y)) {
    packet.pkX = static_cast<int32_t>(std::lround(x));
    packet.pkY = static_cast<int32_t>(std::lround(y));
  }
  packet.pkNormalPressure =
      static_cast<uint32_t>(std::lround(std::clamp(pressure, 0.0, 1.0) * kPressureAxisTop));
  // The newest pressure matters most: a full queue gives up its oldest packet.
  if (context->queue.size() >= context->capacity) context->queue.pop_front();
  context->queue.push_back(packet);
}

// Runs before the toolkit's own handlers of the event, so the pressure is current when they run.
gboolean OnEvent(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* context = static_cast<GtkTabletContext*>(data);
  uint32_t message = MessageFor(event);
  if (message == 0) return FALSE;
  double pressure = 0;
  if (message != QTV_TabletMessage::Proximity && gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &pressure)) {
    QueuePressure(context, event, pressure);
  }
  QTV_TabletWindowProc(nullptr, message, 0, 0);
  return FALSE;
}

// A device came or went: the driver's settings changed.
void OnDeviceChange(GdkSeat*, GdkDevice*, gpointer) {
  QTV_TabletWindowProc(nullptr, QTV_TabletMessage::InfoChange, 0, 0);
}

class GtkTabletBackend final : public QTV_TabletBackend {
 public:
  const char* LibraryName() const override { return "libgtk-3.so.0"; }
  // GTK is linked in, with every call this backend makes.
  bool Load() override { return true; }
  bool HasFunction(const char*) override { return true; }

  // The services answer when a display can be reached; before the toolkit starts (the
  // driver test) this opens the default display.
  bool IsServiceAvailable() override {
    if (gdk_display_get_default()) return true;
    return gdk_init_check(nullptr, nullptr) && gdk_display_get_default() != nullptr;
  }

  bool GetDefaultContext(QTV_TabletContext& context) override {
    context = QTV_TabletContext{};
    context.lcBtnDnMask = 0xFFFFFFFFu;  // every button
    context.lcBtnUpMask = 0xFFFFFFFFu;
    GetScreenSize(context.lcInExtX, context.lcInExtY);
    return true;
  }

  void GetScreenSize(int32_t& width, int32_t& height) override {
    width = height = 0;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    width = area.width * scale;
    height = area.height * scale;
  }

  QTV_TabletContextHandle Open(void* window, const QTV_TabletContext& settings) override {
    QTV_TRACE("GtkTabletBackend::Open", 1);
    GtkWidget* widget = static_cast<GtkWidget*>(window);
    if (!widget || !GTK_IS_WIDGET(widget)) return nullptr;
    auto* context = new GtkTabletContext;
    context->settings = settings;
    context->widget = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&context->widget));
    gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_PROXIMITY_IN_MASK | GDK_PROXIMITY_OUT_MASK);
    context->eventHandler = g_signal_connect(widget, "event", G_CALLBACK(OnEvent), context);

    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget))) {
      context->seat = seat;
      g_object_add_weak_pointer(G_OBJECT(seat), reinterpret_cast<gpointer*>(&context->seat));
      context->deviceAddedHandler = g_signal_connect(seat, "device-added", G_CALLBACK(OnDeviceChange), nullptr);
      context->deviceRemovedHandler = g_signal_connect(seat, "device-removed", G_CALLBACK(OnDeviceChange), nullptr);
    }
    return context;
  }

  void SetQueueSize(QTV_TabletContextHandle handle, int packets) override {
    if (handle) static_cast<GtkTabletContext*>(handle)->capacity = static_cast<size_t>(std::max(1, packets));
  }

  bool GetContext(QTV_TabletContextHandle handle, QTV_TabletContext& context) override {
    if (!handle) return false;
    context = static_cast<GtkTabletContext*>(handle)->settings;
    context.lcDevice = 0;  // every pen shares the one scaled axis
    return true;
  }

  bool GetPressureAxis(uint32_t, QTV_TabletAxis& axis) override {
    axis.axMin = 0;
    axis.axMax = kPressureAxisTop;
    return true;
  }

  int GetPackets(QTV_TabletContextHandle handle, int max, QTV_TabletPacket* buffer) override {
    if (!handle) return 0;
    auto* context = static_cast<GtkTabletContext*>(handle);
    int n = 0;
    while (n < max && !context->queue.empty()) {
      buffer[n++] = context->queue.front();
      context->queue.pop_front();
    }
    return n;
  }

  bool Close(QTV_TabletContextHandle handle) override {
    QTV_TRACE("GtkTabletBackend::Close", 1);
    if (!handle) return false;
    auto* context = static_cast<GtkTabletContext*>(handle);
    // A widget that was destroyed already dropped its handlers.
    if (context->widget && g_signal_handler_is_connected(context->widget, context->eventHandler)) {
      g_signal_handler_disconnect(context->widget, context->eventHandler);
    }
    if (context->widget) {
      g_object_remove_weak_pointer(G_OBJECT(context->widget), reinterpret_cast<gpointer*>(&context->widget));
    }
    if (context->seat) {
      g_signal_handler_disconnect(context->seat, context->deviceAddedHandler);
      g_signal_handler_disconnect(context->seat, context->deviceRemovedHandler);
      g_object_remove_weak_pointer(G_OBJECT(context->seat), reinterpret_cast<gpointer*>(&context->seat));
    }
    delete context;
    return true;
  }
};

}  // namespace

QTV_TabletBackend* QTV_InstallGtkTabletBackend() {
  static GtkTabletBackend backend;
  QTV_SetTabletBackend(&backend);
  return &backend;
}

bool QTV_RunGtkTabletDriverTest(int argc, const char* const* argv) {
  if (!QTV_IsTabletDriverTest(argc, argv)) return false;
  QTV_InstallGtkTabletBackend();
  return IsTabletTestRequested(argc, argv);
}
