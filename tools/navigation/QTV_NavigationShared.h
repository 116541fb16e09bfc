// What the view tools and the transform tools share: the locked-viewport
// refusal, point and direction products with the viewport matrices, the
// camera-motion flag and the row owner of a button event.
#pragma once

#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "object/QTV_BaseClassA.h"

class QTV_Viewport;

namespace QTV_Navigation {

// A locked viewport: posts event 1008 with its id, warns "The viewport "%s"
// is locked." and answers true. False (nothing done) otherwise.
bool RefuseLockedViewport(QTV_Viewport* viewport);
// The point times the matrix (OpenGL storage, row vector), with the translation.
void ProjectPoint(const float m[16], const float p[3], float out[3]);
// The direction times the matrix, without the translation.
void RowTimesMatrix3(const float v[3], const float m[16], float out[3]);
// The viewport manager's camera-motion flag.
void SetCameraMotion(bool on);
// AutoView off and no longer following another viewport's camera.
void UnlinkAndStopAutoView(QTV_Viewport* viewport);
// The look-at point moves to the screen point (sx, sy) at its own depth.
void LookAtScreenPoint(QTV_Viewport* viewport, float sx, float sy);
// The engine stopwatch's seconds; 0 without an engine.
float EngineSeconds();

// The tool of type T that owns the row the button event names; null otherwise.
template <class T>
T* RowOwner(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<T*>(row->owner) : nullptr;
}

}  // namespace QTV_Navigation
