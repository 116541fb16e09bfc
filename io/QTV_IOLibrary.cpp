/*
 * Registers the io manager, then installs QTV_StockNameText as stock name source.
 */
#include "QTV_IOLibrary.h"

#include "base/QTV_Random.h"
#include "content/QTV_StockNames.h"
#include "manager/QTV_IOManager.h"

void QTV_RegisterIOLibrary() {
  QTV_RegisterIOManager();
  QTV_SetStockNameSource(&QTV_StockNameText);
}
