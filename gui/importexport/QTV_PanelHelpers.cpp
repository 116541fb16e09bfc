#include "importexport/QTV_PanelHelpers.h"

#include "widgets/QTV_Controls.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

EventCommand UnboundCommand(const char* name) {
  EventCommand command;
  command.name = name;
  return command;
}

bool IsBoxTicked(CheckBox* box) { return box && box->GetValue(); }

Button* FindPanelOkButton(wxWindow* panel) {
  const wxWindowList& children = panel->GetChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto* button = dynamic_cast<Button*>(*it); button && button->GetLabel() == "OK") return button;
  return nullptr;
}

}  // namespace QTV::GUI
