// The tablet backend: where the tablet module gets its packets from.
//
// The module keeps the whole packet-to-pressure pipeline; a backend only
// answers the calls the pipeline makes of a tablet driver: load the driver,
// find its functions, open a context on a window, describe the device's
// normal-pressure axis and hand over the queued packets. The interface's
// backend takes the pressure from the canvas's pointer events; tests use the
// scripted backend (QTV_TabletScript.h).
#pragma once

#include <cstdint>

// One queued packet; only the normal pressure is used.
struct QTV_TabletPacket {
  int32_t pkX = 0;
  int32_t pkY = 0;
  uint32_t pkNormalPressure = 0;
};
static_assert(sizeof(QTV_TabletPacket) == 12, "a packet is X, Y and normal pressure");

// Packet data bits.
constexpr uint32_t QTV_PK_X = 0x0080;
constexpr uint32_t QTV_PK_Y = 0x0100;
constexpr uint32_t QTV_PK_NORMAL_PRESSURE = 0x0400;

// The settings of one tablet context.
struct QTV_TabletContext {
  char lcName[40] = {};
  uint32_t lcOptions = 0;
  uint32_t lcMsgBase = 0;
  uint32_t lcDevice = 0;
  uint32_t lcPktData = 0;
  uint32_t lcPktMode = 0;
  uint32_t lcMoveMask = 0;
  uint32_t lcBtnDnMask = 0;
  uint32_t lcBtnUpMask = 0;
  int32_t lcInOrgX = 0, lcInOrgY = 0, lcInExtX = 0, lcInExtY = 0;
  int32_t lcOutOrgX = 0, lcOutOrgY = 0, lcOutExtX = 0, lcOutExtY = 0;
};

// One axis of a device: its smallest and largest value.
struct QTV_TabletAxis {
  int32_t axMin = 0;
  int32_t axMax = 0;
};

using QTV_TabletContextHandle = void*;

class QTV_TabletBackend {
 public:
  virtual ~QTV_TabletBackend() = default;

  // The driver library's file name, for the missing-function box.
  virtual const char* LibraryName() const = 0;
  // Loads the driver; false when it is not installed.
  virtual bool Load() = 0;
  // Whether the loaded driver offers the named function.
  virtual bool HasFunction(const char* name) = 0;
  // Whether the driver's services answer.
  virtual bool IsServiceAvailable() = 0;
  // The driver's default system context.
  virtual bool GetDefaultContext(QTV_TabletContext& context) = 0;
  // The primary screen's size in pixels (0 when unknown).
  virtual void GetScreenSize(int32_t& width, int32_t& height) = 0;
  // Opens an enabled context on the native window; null on failure.
  virtual QTV_TabletContextHandle Open(void* window, const QTV_TabletContext& context) = 0;
  virtual void SetQueueSize(QTV_TabletContextHandle handle, int packets) = 0;
  // The context's actual settings.
  virtual bool GetContext(QTV_TabletContextHandle handle, QTV_TabletContext& context) = 0;
  // The normal-pressure axis of a device.
  virtual bool GetPressureAxis(uint32_t device, QTV_TabletAxis& axis) = 0;
  // Moves up to `max` of the oldest queued packets into buffer; answers their number.
  virtual int GetPackets(QTV_TabletContextHandle handle, int max, QTV_TabletPacket* buffer) = 0;
  virtual bool Close(QTV_TabletContextHandle handle) = 0;
};
