#include "QTV_ModelLibrary.h"

#include "QTV_Events.h"
#include "QTV_GeneralOperationEvents.h"
#include "QTV_MapEvents.h"
#include "QTV_MorphManager.h"
#include "QTV_ObjectManager.h"

void QTV_RegisterModelLibrary() {
  QTV_RegisterObjectManager();
  QTV_RegisterMorphManager();
  // The engine events whose work needs the model.
  QTV_SetGeneralOperationsHandler(&QTV_HandleGeneralOperationEvent);
  QTV_SetMapEventsHandler(&QTV_HandleMapEvent);
}
