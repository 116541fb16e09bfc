/*
 * Pixel access that waits for the overdraw worker, and locked sizing and filling that does not.
 */
#include "maps/QTV_OverdrawBuffer.h"

#include <cstring>

#include "managers/QTV_MapManagerInterface.h"

uint8_t* QTV_OverdrawBuffer::GetPixels() {
  QTV_MapManagerInterface::Get().WaitForOverdrawBuffer(this);
  return QTV_ImageMap::GetPixels();
}

void QTV_OverdrawBuffer::Reset(int32_t width, int32_t height, uint8_t value) {
  // Held across both steps; Fill takes the same lock again on this thread.
  ThreadLockerGuard guard(&GetLock());
  SetDimensions(width, height, 1);
  Fill(value);
}

void QTV_OverdrawBuffer::Fill(uint8_t value) {
  ThreadLockerGuard guard(&GetLock());
  if (uint8_t* pixels = GetPixelsNoWait()) std::memset(pixels, value, static_cast<size_t>(GetByteCount()));
}
