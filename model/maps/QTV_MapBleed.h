// The seam bleed: every texel of a map that no UV triangle covers (its
// overdraw byte is not 255) takes the colour and the value byte of the
// nearest covered texel inside the square window of the outer distance
// (rounded, half up), when that texel lies farther than the inner distance.
// Ties go to the first covered texel in scan order (lower row, then lower
// column). One pass: a filled texel never becomes a source.
//
// All buffers are row-major with texel index row x width + column: overdraw
// bytes 1 per texel, colour 3 bytes per texel or none, value map 1 byte per
// texel or none. The caller must not change them while the bleed runs.
#pragma once

#include <cstdint>

// Asked before each row by every slice of the bleed; true ends that slice.
class QTV_BleedCancelQuery {
 public:
  virtual ~QTV_BleedCancelQuery() = default;
  virtual bool ShouldStop() = 0;
};

// The shared record of one bleed, handed to every slice.
struct QTV_BleedJob {
  const uint8_t* overdraw = nullptr;
  uint8_t* colour = nullptr;
  uint8_t* value = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float innerDistance = 0.0f;
  float outerDistance = 0.0f;
  bool escape = false;  // the interface thread's slice polls the Escape key
  QTV_BleedCancelQuery* cancelQuery = nullptr;
};

// The bleed on the thread cruncher (all threads). False when Escape (with
// the job's escape flag) cancelled it; texels already filled stay filled. A
// cancel query that answers stop ends the slices too, but gives true.
bool QTV_BleedMap(const QTV_BleedJob& job);

// The same bleed by searching each empty texel's whole window, rows
// interleaved over the cruncher's threads: the plain form whose bytes
// QTV_BleedMap must give.
bool QTV_BleedMapByWindowSearch(const QTV_BleedJob& job);

// The outer distance as a whole window radius: rounded to nearest, a
// fraction of exactly one half rounding up.
int32_t QTV_BleedRadius(float outerDistance);
