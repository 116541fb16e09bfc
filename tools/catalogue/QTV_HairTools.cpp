#include "catalogue/QTV_HairTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_HairStrandPaster::QTV_HairStrandPaster() {
  QTV_InitCatalogueToolFixed(this, "Strand Paste", "Strand Paste", "hairPaste");
}
