// The texture conversion library's part of the program start. Both programs
// call it once, before the engine builds its managers.
#pragma once

void QTV_RegisterVarnockLibrary();
