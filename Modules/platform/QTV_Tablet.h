// Pen tablet: one process-wide current pressure that the tools read.
//
// A context is opened on the main window through the installed backend; every
// mouse message passed to QTV_TabletWindowProc drains the backend's packet
// queue and turns the last packet's normal pressure into the current pressure
// (curve, cutoff and sensitivity below). Without a backend, a driver or a
// pressure device the pressure stays 1.0, so the mouse paints at full
// strength. Everything runs on the interface thread; no lock is taken.
#pragma once

#include <cstdint>

#include "platform/QTV_TabletBackend.h"

// Messages the handler knows (the mouse range and the tablet's own).
namespace QTV_TabletMessage {
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t LButtonDblClk = 0x0203;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t RButtonDblClk = 0x0206;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MButtonDblClk = 0x0209;
constexpr uint32_t Proximity = 0x7FF5;
constexpr uint32_t InfoChange = 0x7FF6;
constexpr uint32_t CursorChange = 0x7FF7;
}  // namespace QTV_TabletMessage

// The engine's tablet settings, read for every packet.
struct QTV_TabletSettings {
  float sensitivity = 0.5f;  // "TabletSensitivity", used clamped to 0.01..1.0
  float cutoff = 0.01f;      // "TabletCutoff", used clamped to 0.0..0.99
};
using QTV_TabletSettingsReader = QTV_TabletSettings (*)();
// The engine installs a reader of its settings; null (the default) reads the defaults above.
void QTV_SetTabletSettingsReader(QTV_TabletSettingsReader reader);

// The backend used from the next load on (not owned); null means no driver is installed.
void QTV_SetTabletBackend(QTV_TabletBackend* backend);
QTV_TabletBackend* QTV_GetTabletBackend();

// Always true: the tablet is wanted.
bool QTV_IsTabletEnabled();
// Loads the driver and checks its functions once; a box per missing function.
void QTV_LoadWinTab();
// Loaded, complete and answering, and (once started) the context is open.
bool QTV_IsTabletAvailable();
// Loads the driver and opens the context on the main window's native window; true when ready.
bool QTV_StartTablet(void* window);
// Opens the context; null on failure. Raises an error when the driver lacks its info function.
QTV_TabletContextHandle TabletInit(void* window);
// Reads the normal-pressure axis of the context's device. Raises an error without the get function.
void QTV_ReadTabletPressureRange();
void QTV_GetTabletPressureRange(int32_t& minimum, int32_t& range);
// Called for every message taken from the interface thread's queue; 1 when handled, else 0.
int32_t QTV_TabletWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The current pressure (1.0 without a tablet; may lie above 1, the tools clamp it).
float QTV_GetTabletPressure();
// Closes an open context (true), else false.
bool QTV_CloseTablet();

// The rounded 32-bit multiply-divide a * b / c; -1 when c is 0 or the result overflows.
int32_t QTV_MulDiv(int32_t a, int32_t b, int32_t c);
// The pressure of one packet on an axis [minimum, minimum + range] with the given settings.
float QTV_TabletPacketPressure(uint32_t normalPressure, int32_t minimum, int32_t range,
                               const QTV_TabletSettings& settings);

// Whether the command line asks for the driver test: the first argument after the program
// path contains "TEST_TABLET_DRIVERS".
bool QTV_IsTabletDriverTest(int argc, const char* const* argv);
// When asked for (QTV_IsTabletDriverTest), probes the installed backend (QTV_LoadWinTab),
// writes its outcome as one line on stderr and answers true: the program then ends with
// exit code 0. Answers false, doing nothing, otherwise.
bool IsTabletTestRequested(int argc, const char* const* argv);

// For tests: closes an open context and forgets the load attempt, the range, the stopwatch
// and the pressure.
void QTV_ResetTablet();
