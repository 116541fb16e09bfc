// Detail header of the deformers' sources: the point arithmetic and the
// choice-row lookup that the deformer files share.
#pragma once

#include <cstdint>

#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "object/QTV_BaseClassA.h"

namespace QTV_DeformerDetail {

// p' = M p for a column-major matrix, p a point (fourth coordinate 1), no division.
inline void CarryPoint(const float m[16], const float p[3], float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// The option-row protocol: the tool that owns the asking row, as a T, or null.
template <class T>
T* ChoiceOwner(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<T*>(row->owner) : nullptr;
}

}  // namespace QTV_DeformerDetail
