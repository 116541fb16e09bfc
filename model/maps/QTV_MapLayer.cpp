#include "maps/QTV_MapLayer.h"

QTV_MapLayer* QTV_MapLayer_FromId(uint32_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<QTV_MapLayer*>(QTV_BaseClassA::GetByID(id));
}
