// The render library's entry: registers its managers with the engine.
#pragma once

// Registers the render library's managers for their slots (before the engine starts).
void QTV_RegisterRenderLibrary();
