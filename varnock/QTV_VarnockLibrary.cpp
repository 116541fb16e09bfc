#include "QTV_VarnockLibrary.h"

// Nothing of the conversion engine has to exist before the first conversion.
void QTV_RegisterVarnockLibrary() {}
