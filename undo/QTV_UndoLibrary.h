// The undo library's part of start-up: registers the undo manager with the
// manager registry. The program (and every test that creates the engine)
// calls it before the engine is created.
#pragma once

void QTV_RegisterUndoLibrary();
