#include "catalogue/QTV_HairTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_HairStrandCreator::QTV_HairStrandCreator() {
  QTV_InitCatalogueToolFixed(this, "Hair Strand Creator", "Hair Strand Creator", "hairAddStrand");
}
QTV_HairStrandPaster::QTV_HairStrandPaster() {
  QTV_InitCatalogueToolFixed(this, "Strand Paste", "Strand Paste", "hairPaste");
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
