/*
 * Sets up the Utility palette's placeholder tool in its constructor, through one catalogue helper.
 */
#include "catalogue/QTV_UtilityPaletteTools.h"

#include "framework/QTV_ToolCatalogue.h"
#include "texts/QTV_UITextTable.h"

QTV_VarnockDevPlaceholder::QTV_VarnockDevPlaceholder() {
  // Only the name comes from the text table; the other two strings are literals.
  QTV_InitCatalogueToolFixed(this, QTV_UITextTable::GetText(1907),
                             "WARNING - for advanced users only. This is for creating new Varnock packs from scratch. "
                             "Please consult the manual for more details.",
                             "VarnockDev");
}
