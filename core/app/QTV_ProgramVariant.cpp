#include "app/QTV_ProgramVariant.h"

#include <cstring>

#include "platform/QTV_OS.h"

void QTV_SetProgramName(const char* name) { QTV_OS::SetProgramName(name); }

bool QTV_IsVarnockProgram() { return strcmp(QTV_OS::GetProgramName().GetData(), "Varnock") == 0; }
