#include "catalogue/QTV_HairTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_HairStrandDeleter::QTV_HairStrandDeleter() {
  QTV_InitCatalogueToolFixed(this, "Strand Delete", "Strand Delete", "hairDelete");
}
QTV_HairStrandCopier::QTV_HairStrandCopier() {
  QTV_InitCatalogueToolFixed(this, "Strand Copy", "Strand Copy", "hairCopy");
}
QTV_HairStrandPaster::QTV_HairStrandPaster() {
  QTV_InitCatalogueToolFixed(this, "Strand Paste", "Strand Paste", "hairPaste");
}
QTV_HairStrandNormalFlipper::QTV_HairStrandNormalFlipper() {
  QTV_InitCatalogueToolFixed(this, "Strand Normal Flipper", "Strand Normal Flipper", "hairNormalsFlip");
}
QTV_HairStrandUVTools::QTV_HairStrandUVTools() {
  QTV_InitCatalogueToolFixed(this, "Strand UV Tools", "Strand UV Tools", "hairUVTools");
}
