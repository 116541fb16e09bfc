// The tools library's part of the program start: registers the managers this
// library defines with the manager registry. The application calls it once,
// before the engine builds its managers.
#pragma once

void QTV_RegisterToolsLibrary();
