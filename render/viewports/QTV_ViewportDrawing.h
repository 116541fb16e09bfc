// The viewport drawing as the canvas runs it: a viewport drawn over what the
// canvas puts under it, which is left out where the picture hides it anyway.
#pragma once

#include <cstdint>
#include <functional>

class QTV_Viewport;
class QTV_ViewportManager;

// Draws the viewport as QTV_ViewportManager::DrawViewport does, with
// `underlay` (the canvas's opaque fill of the viewport's rectangle, drawn in
// the GL viewport and state the canvas set for it, leaving the matrix
// stacks as it found them) drawn first. The underlay is left out when the
// render is a software picture that goes opaque over every pixel of the
// rectangle, the same pixels it would have covered. Answers DrawViewport's
// result.
int32_t QTV_DrawViewportOverUnderlay(QTV_ViewportManager& viewports, QTV_Viewport* v,
                                     const std::function<void()>& underlay);
