// The export path defaults of the package exports, and the reset a
// conversion run starts and ends with.
#include "manager/QTV_IOManager.h"

void QTV_IOManager::SetDefaultExportProperties() {}

void QTV_IOManager::ResetForConversion() {}
