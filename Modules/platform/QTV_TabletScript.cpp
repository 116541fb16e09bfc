/*
 * Answers the driver calls from fields a test sets, and counts or stores much of what it is asked.
 * Open hands out the handle that the queue size, context and packet calls need until Close.
 * QueuePacket works without an open context, so packets can wait beforehand.
 */
#include "platform/QTV_TabletScript.h"

void QTV_TabletScript::QueuePacket(uint32_t normalPressure, int32_t x, int32_t y) {
  // At the initial size of 8, a ninth unread packet is dropped and the older eight stay.
  if (queue_.size() >= static_cast<size_t>(queueSize)) return;
  QTV_TabletPacket packet;
  packet.pkX = x;
  packet.pkY = y;
  packet.pkNormalPressure = normalPressure;
  queue_.push_back(packet);
}

bool QTV_TabletScript::Load() {
  ++loadCalls;
  return libraryPresent;
}

bool QTV_TabletScript::HasFunction(const char* name) { return name && missingFunctions.count(name) == 0; }

bool QTV_TabletScript::IsServiceAvailable() {
  ++serviceQueries;
  return servicesAvailable;
}

bool QTV_TabletScript::GetDefaultContext(QTV_TabletContext& context) {
  context = defaultContext;
  return true;
}

void QTV_TabletScript::GetScreenSize(int32_t& width, int32_t& height) {
  width = screenWidth;
  height = screenHeight;
}

QTV_TabletContextHandle QTV_TabletScript::Open(void* window, const QTV_TabletContext& context) {
  ++openCalls;
  // Stored before the failure check, so a refused Open can be inspected too.
  openedWindow = window;
  openedContext = context;
  if (openFails) return nullptr;
  handle_ = &handleToken_;
  return handle_;
}

void QTV_TabletScript::SetQueueSize(QTV_TabletContextHandle handle, int packets) {
  // Shrinking the size keeps packets already queued.
  if (IsOpen(handle)) queueSize = packets;
}

bool QTV_TabletScript::GetContext(QTV_TabletContextHandle handle, QTV_TabletContext& context) {
  if (!IsOpen(handle)) return false;
  context = openedContext;
  // The scripted device replaces whatever lcDevice was requested.
  context.lcDevice = device;
  return true;
}

bool QTV_TabletScript::GetPressureAxis(uint32_t device, QTV_TabletAxis& out) {
  axisDevice = device;
  if (!axisReadable) return false;
  out = axis;
  return true;
}

int QTV_TabletScript::GetPackets(QTV_TabletContextHandle handle, int max, QTV_TabletPacket* buffer) {
  ++packetReads;
  if (!IsOpen(handle)) return 0;
  int n = 0;
  // With five queued and max 3, this hands over three and leaves two.
  while (n < max && !queue_.empty()) {
    buffer[n++] = queue_.front();
    queue_.pop_front();
  }
  return n;
}

bool QTV_TabletScript::Close(QTV_TabletContextHandle handle) {
  ++closeCalls;
  if (!IsOpen(handle)) return false;
  handle_ = nullptr;
  // Unread packets don't reach the next context; queueSize does carry over.
  queue_.clear();
  return true;
}
