/*
 * Brings up the model part of the program in one call: the managers are registered first, one
 * after another, and the two event handlers are installed last, so an event that arrives through
 * them finds the registrations already made.
 */
#include "QTV_ModelLibrary.h"

#include "events/QTV_Events.h"
#include "events/QTV_GeneralOperationEvents.h"
#include "events/QTV_MapEvents.h"
#include "layers/QTV_LayerManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialManager.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "selections/QTV_SelectionManager.h"
#include "symmetry/QTV_SymmetryManager.h"
#include "symmetry/QTV_VertexWeightManager.h"
#include "subdivision/QTV_SubDManager.h"
#include "utilities/QTV_UtilityManager.h"

// Returns nothing, so a caller gets no result to test.
void QTV_RegisterModelLibrary() {
  QTV_RegisterObjectManager();
  QTV_RegisterMorphManager();
  QTV_RegisterMapManager();
  QTV_RegisterSelectionManager();
  QTV_RegisterMaterialManager();
  QTV_RegisterSymmetryManager();
  QTV_RegisterVertexWeightManager();
  QTV_RegisterSubDManager();
  QTV_RegisterUtilityManager();
  QTV_RegisterLayerManager();
  // The engine events whose work needs the model.
  QTV_SetGeneralOperationsHandler(&QTV_HandleGeneralOperationEvent);
  QTV_SetMapEventsHandler(&QTV_HandleMapEvent);
}
