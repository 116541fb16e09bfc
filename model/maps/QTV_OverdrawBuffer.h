// The overdraw buffer of a map source: one byte per texel, 255 where a UV
// triangle of some mesh bound to the map covers the texel, 0 elsewhere. The
// overdraw worker fills it after every map-bindings refresh; its progress is
// kept in the named bool properties below (an absent property reads false).
#pragma once

#include <cstdint>

#include "maps/QTV_ImageMap.h"

// Properties of the buffer.
inline constexpr const char* kOverdrawBeingSetUp = "CURRENTLY_BEING_SETUP";
inline constexpr const char* kOverdrawMapRendered = "OVERDRAW_MAP_RENDERED";
inline constexpr const char* kOverdrawRequested = "CALCULATE_OVERDRAW_REQUESTED";
inline constexpr const char* kOverdrawFullyProcessed = "FULLY_PROCESSED";
// Property of the map source, set by the mesh's UV-overlap test.
inline constexpr const char* kOverdrawCannotBePainted = "utility/cannotBePaintedDueToExcessiveUVOverlapping";
// Property of the mesh.
inline constexpr const char* kOverdrawTestForOverlap = "TEST_FOR_OVERLAP";

class QTV_OverdrawBuffer : public virtual QTV_ImageMap {
 public:
  QTV_OverdrawBuffer() = default;
  // Waits until the overdraw worker has finished the buffer (through the map
  // manager; never on the worker's own thread), then the pixels.
  uint8_t* GetPixels() override;
  // The pixels without waiting.
  uint8_t* GetPixelsNoWait() { return QTV_ImageMap::GetPixels(); }
  // Sized width x height with one byte per texel, every byte `value`.
  void Reset(int32_t width, int32_t height, uint8_t value);
  // Every byte `value`.
  void Fill(uint8_t value);
};

