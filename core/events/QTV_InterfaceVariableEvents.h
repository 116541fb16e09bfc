// The interface-variable events 2000-2010: one step up or down of a brush
// setting of the current tool (the mouse wheel over a viewport posts them).
//
//   2001/2002 strength   2003/2004 size   2005/2006 density
//   2007/2008 hardness   2009/2010 spacing   (2000: no action)
//
// A[0] == 1 marks an event from the mouse wheel: its step follows the engine's
// setting "MouseWheelSensitivity" (0.5 while there is no engine). Tools live
// above core, so the handler reaches the current tool's settings through the
// tool manager (QTV_ToolManagerInterface) and the brush overlay through the
// brush shape manager.
#pragma once

#include "managers/QTV_ToolManagerInterface.h"

// The step of a setting whose value is `value` (single precision, as the
// events compute it); sensitivity is used only for a step from the wheel.
float QTV_BrushSettingStep(QTV_BrushSetting setting, float value, bool fromWheel, float sensitivity);
