// This executable's engine scenes start from one read of the default brush
// shape (tools/shapes/shared_brush_shape.h).
#include "tools/shapes/shared_brush_shape.h"

namespace {
[[maybe_unused]] const bool g_sharedBrushShapeInstalled = shared_brush_shape::InstallSharedBrushShape();
}  // namespace
