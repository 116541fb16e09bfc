// The floating menu frame lives with the menus; this name stays for its callers.
#pragma once

#include "menus/QTV_MenuFrame.h"
