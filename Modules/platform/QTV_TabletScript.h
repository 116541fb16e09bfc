// A tablet backend that plays a script: a driver that is present or not, functions that are
// missing, services that answer or not, a pressure axis and queued packets. Every call is
// recorded so that tests can check what the tablet module asked of the driver.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>

#include "platform/QTV_TabletBackend.h"

class QTV_TabletScript final : public QTV_TabletBackend {
 public:
  // ---- The script ----
  bool libraryPresent = true;
  std::set<std::string> missingFunctions;
  bool servicesAvailable = true;
  bool openFails = false;
  bool axisReadable = true;
  QTV_TabletAxis axis{0, 1023};
  QTV_TabletContext defaultContext;
  int32_t screenWidth = 1920, screenHeight = 1080;
  uint32_t device = 0;  // the device the opened context reports

  // Queues a packet; once the queue holds its size, further packets are lost.
  void QueuePacket(uint32_t normalPressure, int32_t x = 0, int32_t y = 0);
  size_t QueuedPackets() const { return queue_.size(); }

  // ---- What was asked ----
  int loadCalls = 0;
  int serviceQueries = 0;
  int openCalls = 0;
  int closeCalls = 0;
  int packetReads = 0;
  int queueSize = 8;          // the driver's default until the module sets it
  void* openedWindow = nullptr;
  QTV_TabletContext openedContext;
  uint32_t axisDevice = 0xFFFFFFFFu;  // the device whose axis was last read

  // ---- QTV_TabletBackend ----
  const char* LibraryName() const override { return "libscriptedtablet.so"; }
  bool Load() override;
  bool HasFunction(const char* name) override;
  bool IsServiceAvailable() override;
  bool GetDefaultContext(QTV_TabletContext& context) override;
  void GetScreenSize(int32_t& width, int32_t& height) override;
  QTV_TabletContextHandle Open(void* window, const QTV_TabletContext& context) override;
  void SetQueueSize(QTV_TabletContextHandle handle, int packets) override;
  bool GetContext(QTV_TabletContextHandle handle, QTV_TabletContext& context) override;
  bool GetPressureAxis(uint32_t device, QTV_TabletAxis& axis) override;
  int GetPackets(QTV_TabletContextHandle handle, int max, QTV_TabletPacket* buffer) override;
  bool Close(QTV_TabletContextHandle handle) override;

 private:
  bool IsOpen(QTV_TabletContextHandle handle) const { return handle != nullptr && handle == handle_; }

  std::deque<QTV_TabletPacket> queue_;
  QTV_TabletContextHandle handle_ = nullptr;
  int handleToken_ = 0;  // the open context's handle points here
};
