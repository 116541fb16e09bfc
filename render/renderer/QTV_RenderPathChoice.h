// The path a view is drawn on. A still view draws each drawing kind on its
// own path (the material maps, the brush tile and the resolution view on the
// software path, the rest through OpenGL). A moving view (a camera drag, a
// deformer drag, a selection stroke) draws every step afresh: through a
// hardware GL driver the GL path is the quick one, but a software rasteriser
// behind GL runs its vertex stage on the calling thread, where the software
// path spreads the same figure over every thread; there a moving view draws
// every kind the software path has on it, the shaded ones (Shiny Grey,
// Concave Shading, Material Colors, Display Group Colors) included.
#pragma once

#include <cstdint>

// Whether a GL renderer name, as glGetString(GL_RENDERER) gives it, names a
// software rasteriser (llvmpipe, softpipe, swrast, Mesa's "Software
// Rasterizer"; any case). Null or empty: no.
bool QTV_IsSoftwareRasterizerName(const char* renderer);
// The same for the GL context current on this thread (false without one).
bool QTV_IsCurrentGLSoftwareRasterizer();
// Whether the software path draws the drawing kind (render mode).
bool QTV_HasSoftwareRenderPath(int32_t renderMode);
// Whether the render mode is one of the shaded kinds (1 display group
// colours, 2 material colours, 4 shiny grey, 5 concave shading), which the
// software path draws only while the view moves.
bool QTV_IsShadedRenderMode(int32_t renderMode);
// The path (QTV_ViewportRenderData::kSoftwarePath or kOpenGLPath) of a view
// drawn in `renderMode`, moving or still, with GL behind a software
// rasteriser or a hardware driver.
int32_t QTV_ChooseRenderPath(int32_t renderMode, bool moving, bool softwareRasterizer);
