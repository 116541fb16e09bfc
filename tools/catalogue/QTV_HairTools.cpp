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
QTV_HairStrandMove::QTV_HairStrandMove() { QTV_InitCatalogueToolFixed(this, "Strand Move", "Strand Move", "hairMove"); }
QTV_HairStrandRotate::QTV_HairStrandRotate() {
  QTV_InitCatalogueToolFixed(this, "Strand Rotate", "Strand Rotate", "hairRotate");
}
QTV_HairStrandCurl::QTV_HairStrandCurl() { QTV_InitCatalogueToolFixed(this, "Strand Curl", "Strand Curl", "hairCurl"); }
QTV_HairStrandStraightener::QTV_HairStrandStraightener() {
  QTV_InitCatalogueToolFixed(this, "Strand Straightener", "Strand Straightener", "hairStraightener");
}
QTV_HairStrandRestore::QTV_HairStrandRestore() {
  QTV_InitCatalogueToolFixed(this, "Strand Restore", "Strand Restore", "hairRestore");
}
QTV_HairStrandCurler::QTV_HairStrandCurler() {
  QTV_InitCatalogueToolFixed(this, "Strand Waver", "Strand Waver", "hairWaver");
}
QTV_HairStrandWidenNarrow::QTV_HairStrandWidenNarrow() {
  QTV_InitCatalogueToolFixed(this, "Strand Widen-Narrow", "Strand Widen-Narrow", "hairWiden");
}
QTV_HairStrandVolumize::QTV_HairStrandVolumize() {
  QTV_InitCatalogueToolFixed(this, "Strand Volumizer", "Strand Volumizer", "hairVolumizer");
}
