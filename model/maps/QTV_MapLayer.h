// Image-map layers: the stacked layers of a layered image map. Blend type,
// strength and state come with the layer definitions.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"

class QTV_MapLayer : public virtual QTV_BaseClass {};

// Null for id 0 (no lookup); else the object with that id when it is a
// QTV_MapLayer, else null.
QTV_MapLayer* QTV_MapLayer_FromId(uint32_t id);
