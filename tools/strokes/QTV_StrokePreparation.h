// Stroke preparation: what the tool manager brings into a known state before
// a tool changes the scene (QTV_ToolManager::BeforeDeform, BeforeTransform,
// BeforePaint) and after a paint stroke (AfterPaint): mirror partners,
// current morphs, undo steps, the viewports' special views, the brush tile
// mapping, the paint-channel check and the undo worker's pause.
//
// The morph manager is the model library's. The navigation, symmetry, undo,
// brush tile and viewport managers are reached through their interfaces
// (core/managers); without them their steps do nothing. Interface thread only.
#pragma once

// The once-per-run paint-channel warning: whether it was shown, and a reset for tests.
bool QTV_WasPaintChannelWarningShown();
void QTV_ResetPaintChannelWarning();
