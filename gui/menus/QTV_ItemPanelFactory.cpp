#include "menus/QTV_ItemPanelFactory.h"

#include "panels/QTV_PropertyPanels.h"
#include "selections/QTV_SelectionUnion.h"

namespace QTV::GUI {

BaseWindowUtilitiesPanel* CreateItemPanel(QTV_BaseClass* item, wxWindow* parent) {
  if (!item) return nullptr;
  if (dynamic_cast<QTV_SelectionUnion*>(item)) return new SelectionPanel(parent, false);
  return nullptr;
}

}  // namespace QTV::GUI
