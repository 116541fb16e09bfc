// The engine libraries of Ternvale hand their managers and event handlers to
// the engine before it is created. The program's entry calls this once, and
// so do the tests that run the engine as the program assembles it.
#pragma once

// Every library of the program in bottom-up order: the model (object and
// morph managers, the general-operation and map events), then the tools
// (tool, touch-up render and preset managers).
void QTV_RegisterTernvaleLibraries();
