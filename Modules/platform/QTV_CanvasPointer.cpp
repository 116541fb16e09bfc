#include "platform/QTV_CanvasPointer.h"

#include <atomic>

namespace {

// x in the high half, y in the low half: one atomic word keeps the pair whole.
std::atomic<uint64_t> canvasPointer{0};

}  // namespace

void QTV_SetCanvasPointerPosition(int32_t x, int32_t y) {
  canvasPointer.store((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y),
                      std::memory_order_release);
}

void QTV_GetCanvasPointerPosition(int32_t& x, int32_t& y) {
  const uint64_t word = canvasPointer.load(std::memory_order_acquire);
  x = static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
  y = static_cast<int32_t>(static_cast<uint32_t>(word & 0xFFFFFFFFu));
}
