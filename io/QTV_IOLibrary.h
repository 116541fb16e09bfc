// The io library's part of the program start. The application calls it once,
// before the engine builds its managers.
#pragma once

void QTV_RegisterIOLibrary();
