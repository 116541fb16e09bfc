// Which program is running. Ternvale and Varnock share every library; the few
// places that differ (start-up, settings, tool set, the wizard's caption, chain
// and close) ask here at run time instead of being built twice.
#pragma once

// Records the program name `main` chose ("Ternvale" unless set). The name also
// picks the settings folder (QTV_OS::GetProgramName).
void QTV_SetProgramName(const char* name);

// True when the running program is "Varnock".
bool QTV_IsVarnockProgram();
