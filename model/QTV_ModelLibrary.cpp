#include "QTV_ModelLibrary.h"

#include "QTV_MorphManager.h"
#include "QTV_ObjectManager.h"

void QTV_RegisterModelLibrary() {
  QTV_RegisterObjectManager();
  QTV_RegisterMorphManager();
}
