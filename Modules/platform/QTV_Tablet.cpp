// Pen tablet: driver loading, the context on the main window and the
// packet-to-pressure pipeline. The driver itself sits behind QTV_TabletBackend.
#include "platform/QTV_Tablet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"
#include "base/QTV_String.h"
#include "base/QTV_Timer.h"
#include "base/QTV_Trace.h"

namespace {

constexpr int kQueuePackets = 32;
constexpr long kBoxIconError = 0x200;  // the toolkit's error icon

// The driver functions the module needs, in the order they are looked up.
enum Function { Info, Get, QueueSizeSet, Open, Close, Overlap, PacketsGet, FunctionCount };
const char* const kFunctionNames[FunctionCount] = {"WTInfoA", "WTGetA",    "WTQueueSizeSet", "WTOpenA",
                                                   "WTClose", "WTOverlap", "WTPacketsGet"};

struct TabletState {
  bool wanted = true;
  bool loadAttempted = false;
  bool available = false;
  bool present[FunctionCount] = {};
  QTV_TabletBackend* backend = nullptr;  // the backend that was loaded
  QTV_TabletContextHandle context = nullptr;
  QTV_TabletPacket packets[kQueuePackets];
  int32_t pressureMinimum = 0;
  int32_t pressureRange = 0;
};

TabletState g_tablet;
QTV_TabletBackend* g_installedBackend = nullptr;
QTV_TabletSettingsReader g_settingsReader = nullptr;
float QTV_TabletPressure = 1.0f;

QTV_TabletSettings ReadSettings() { return g_settingsReader ? g_settingsReader() : QTV_TabletSettings{}; }

// A setting out of range is clamped; one that is no number at all takes its default.
float ClampSetting(float value, float low, float high, float fallback) {
  if (std::isnan(value)) return fallback;
  return std::clamp(value, low, high);
}

bool IsButtonDown(uint32_t message) {
  return message == QTV_TabletMessage::LButtonDown || message == QTV_TabletMessage::RButtonDown ||
         message == QTV_TabletMessage::MButtonDown;
}

// The driver's own box at start-up, captioned with the driver's name rather than the
// program's; it goes straight to the interface's box slot.
void ShowServicesNotAvailable() {
  const char* text = "WinTab Services Not Available.";
  if (QTV_OS::BoxHandler box = QTV_OS::GetBoxHandler()) {
    box(QTV_String(text), "WinTab", QTV_Box::Ok | kBoxIconError);
  } else {
    fprintf(stderr, "WinTab %s\n", text);
  }
}

}  // namespace

void QTV_SetTabletSettingsReader(QTV_TabletSettingsReader reader) { g_settingsReader = reader; }
void QTV_SetTabletBackend(QTV_TabletBackend* backend) { g_installedBackend = backend; }
QTV_TabletBackend* QTV_GetTabletBackend() { return g_installedBackend; }

bool QTV_IsTabletEnabled() { return g_tablet.wanted; }
bool QTV_IsTabletAvailable() { return g_tablet.available; }

void QTV_LoadWinTab() {
  QTV_TRACE("QTV_LoadWinTab", 1);
  if (!g_tablet.wanted || g_tablet.loadAttempted) return;
  g_tablet.loadAttempted = true;
  g_tablet.available = false;

  // No driver installed: no tablet, and nothing to tell.
  QTV_TabletBackend* backend = g_installedBackend;
  if (!backend || !backend->Load()) return;
  g_tablet.backend = backend;
  g_tablet.available = true;

  // Every missing function gets its own box.
  for (int i = 0; i < FunctionCount; ++i) {
    g_tablet.present[i] = backend->HasFunction(kFunctionNames[i]);
    if (!g_tablet.present[i]) {
      QTV_OS::ShowError("Cannot get the function %s from %s", kFunctionNames[i], backend->LibraryName());
      g_tablet.available = false;
    }
  }
  if (g_tablet.present[Info] && g_tablet.available) g_tablet.available = backend->IsServiceAvailable();
}

bool QTV_StartTablet(void* window) {
  QTV_TRACE("QTV_StartTablet", 1);
  QTV_LoadWinTab();
  if (!g_tablet.available) return false;
  if (g_tablet.context) return true;  // already open on a window
  if (!g_tablet.backend->IsServiceAvailable()) {
    ShowServicesNotAvailable();
    g_tablet.available = false;
    return false;
  }
  g_tablet.context = TabletInit(window);
  if (!g_tablet.context) {
    g_tablet.available = false;
    return false;
  }
  QTV_ReadTabletPressureRange();
  QTV_TabletPacketTimer.Start();
  return true;
}

QTV_TabletContextHandle TabletInit(void* window) {
  QTV_TRACE("TabletInit", 1);
  QTV_TabletBackend* backend = g_tablet.backend;
  if (!backend || !g_tablet.present[Info]) QTV_ThrowError("pWTInfo == NULL in TabletInit");

  // The default system context with our name, packet layout and output extents.
  QTV_TabletContext context;
  backend->GetDefaultContext(context);
  char name[QTV_String::kCapacity];
  QTV_sprintf(name, "Ternvale_Tablet");
  size_t nameLength = strnlen(name, sizeof context.lcName - 1);  // the record's field is short
  memcpy(context.lcName, name, nameLength);
  context.lcName[nameLength] = '\0';
  context.lcPktData = QTV_PK_X | QTV_PK_Y | QTV_PK_NORMAL_PRESSURE;
  context.lcPktMode = 0;  // every field absolute
  context.lcMoveMask = QTV_PK_X | QTV_PK_Y | QTV_PK_NORMAL_PRESSURE;
  context.lcBtnUpMask = context.lcBtnDnMask;
  int32_t width = 0, height = 0;
  backend->GetScreenSize(width, height);
  context.lcOutOrgX = 0;
  context.lcOutOrgY = 0;
  context.lcOutExtX = width;
  context.lcOutExtY = -height;  // y grows downward

  QTV_TabletContextHandle handle = g_tablet.present[Open] ? backend->Open(window, context) : nullptr;
  if (handle && g_tablet.present[QueueSizeSet]) backend->SetQueueSize(handle, kQueuePackets);
  return handle;
}

void QTV_ReadTabletPressureRange() {
  QTV_TRACE("QTV_ReadTabletPressureRange", 1);
  QTV_TabletBackend* backend = g_tablet.backend;
  if (!backend || !g_tablet.present[Get]) QTV_ThrowError("pWTGet == NULL");
  QTV_TabletContext context;
  backend->GetContext(g_tablet.context, context);
  // An axis the driver cannot describe has no range: every packet then reads as full pressure.
  QTV_TabletAxis axis;
  if (!g_tablet.present[Info] || !backend->GetPressureAxis(context.lcDevice, axis)) axis = QTV_TabletAxis{};
  g_tablet.pressureMinimum = axis.axMin;
  g_tablet.pressureRange = static_cast<int32_t>(static_cast<uint32_t>(axis.axMax) - static_cast<uint32_t>(axis.axMin));
}

void QTV_GetTabletPressureRange(int32_t& minimum, int32_t& range) {
  minimum = g_tablet.pressureMinimum;
  range = g_tablet.pressureRange;
}

int32_t QTV_TabletWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  QTV_TRACE("QTV_TabletWindowProc", 2);
  // A click without packets during the last second is a mouse click at full pressure.
  if (IsButtonDown(message) && QTV_TabletPacketTimer.GetSeconds() > 1.0f) QTV_TabletPressure = 1.0f;

  if (message >= QTV_TabletMessage::MouseMove && message <= QTV_TabletMessage::MButtonDblClk) {
    if (g_tablet.available && g_tablet.context && g_tablet.present[PacketsGet]) {
      int n = g_tablet.backend->GetPackets(g_tablet.context, kQueuePackets, g_tablet.packets);
      n = std::min(n, kQueuePackets);
      if (n > 0) {
        QTV_TabletPacketTimer.Start();
        const QTV_TabletSettings settings = ReadSettings();
        for (int i = 0; i < n; ++i) {
          QTV_TabletPressure = QTV_TabletPacketPressure(g_tablet.packets[i].pkNormalPressure, g_tablet.pressureMinimum,
                                                        g_tablet.pressureRange, settings);
        }
      }
    }
    return 1;
  }
  if (message == QTV_TabletMessage::InfoChange) {
    // The driver's settings changed.
    if (g_tablet.available && g_tablet.context) QTV_ReadTabletPressureRange();
    return 1;
  }
  if (message == QTV_TabletMessage::Proximity || message == QTV_TabletMessage::CursorChange) return 1;
  return 0;
}

float QTV_GetTabletPressure() { return QTV_TabletPressure; }

bool QTV_CloseTablet() {
  QTV_TRACE("QTV_CloseTablet", 1);
  if (!g_tablet.context) return false;
  if (g_tablet.backend && g_tablet.present[Close]) g_tablet.backend->Close(g_tablet.context);
  g_tablet.context = nullptr;
  return true;
}

int32_t QTV_MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t numerator = static_cast<int64_t>(a) * b;
  int64_t denominator = c;
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  // Rounds half away from zero.
  int64_t q = numerator >= 0 ? (numerator + denominator / 2) / denominator
                             : (numerator - denominator / 2) / denominator;
  if (q > INT32_MAX || q < -INT32_MAX) return -1;
  return static_cast<int32_t>(q);
}

float QTV_TabletPacketPressure(uint32_t normalPressure, int32_t minimum, int32_t range,
                               const QTV_TabletSettings& settings) {
  // Scale to 0..1024 of the axis, read as unsigned: an axis without range (-1) reads huge,
  // which the tools clamp to full pressure. A value below the axis minimum is no pressure.
  uint32_t v = 0;
  if (static_cast<int64_t>(normalPressure) >= minimum) {
    int32_t offset = static_cast<int32_t>(normalPressure - static_cast<uint32_t>(minimum));
    v = static_cast<uint32_t>(QTV_MulDiv(offset, 1024, range));
  }
  // Over 1023, not 1024: the top of the axis gives 1024/1023.
  float f = static_cast<float>(v) / 1023.0f;
  float s = ClampSetting(settings.sensitivity, 0.01f, 1.0f, 0.5f);
  float c = ClampSetting(settings.cutoff, 0.0f, 0.99f, 0.01f);
  float m = std::max(f - c, 0.0f) / (1.0f - c);
  // Four successive powers: the response follows m^(e^4), linear at sensitivity 0.5.
  float e = 2.0f * s;
  for (int i = 0; i < 4; ++i) m = powf(m, e);
  return m;
}

bool QTV_IsTabletDriverTest(int argc, const char* const* argv) {
  return argc >= 2 && argv && argv[1] && strstr(argv[1], "TEST_TABLET_DRIVERS") != nullptr;
}

bool IsTabletTestRequested(int argc, const char* const* argv) {
  if (!QTV_IsTabletDriverTest(argc, argv)) return false;
  QTV_LoadWinTab();
  const char* outcome = !g_tablet.wanted            ? "the pen tablet is turned off in the settings"
                        : !g_tablet.backend         ? "no pen tablet driver was found"
                        : QTV_IsTabletAvailable()   ? "the pen tablet driver is available"
                                                    : "the pen tablet driver is not usable";
  fprintf(stderr, "Tablet driver test: %s.\n", outcome);
  return true;
}

void QTV_ResetTablet() {
  if (g_tablet.context && g_tablet.backend) g_tablet.backend->Close(g_tablet.context);
  g_tablet = TabletState{};
  QTV_TabletPressure = 1.0f;
  QTV_TabletPacketTimer = QTV_Timer();
}
