#include "importexport/QTV_PanelHelpers.h"

#include <memory>

#include "widgets/QTV_Controls.h"
#include "widgets/QTV_DialogPanels.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

EventCommand UnboundCommand(const char* name) {
  EventCommand command;
  command.name = name;
  return command;
}

bool IsBoxTicked(CheckBox* box) { return box && box->GetValue(); }

Button* DefaultOkButton(DialogPanel* panel) {
  Button* ok = nullptr;
  const wxWindowList& children = panel->GetChildren();
  for (auto it = children.rbegin(); it != children.rend() && !ok; ++it)
    if (auto* button = dynamic_cast<Button*>(*it); button && button->GetLabel() == "OK") ok = button;
  if (!ok) return nullptr;
  ok->SetDefault();
  // The button's command runs on the mouse's press. The keys press it as the
  // toolkit's click (Return on the window, Space on the button), which runs
  // OK as well; the click that ends a mouse press, which already ran it, is
  // left alone.
  auto pressedByMouse = std::make_shared<bool>(false);
  ok->Bind(wxEVT_LEFT_DOWN, [pressedByMouse](wxMouseEvent& event) {
    *pressedByMouse = true;
    event.Skip();
  });
  ok->Bind(wxEVT_BUTTON, [panel, pressedByMouse](wxCommandEvent&) {
    if (*pressedByMouse) {
      *pressedByMouse = false;
      return;
    }
    if (panel->IsShownOnScreen()) panel->OnOK();
  });
  return ok;
}

}  // namespace QTV::GUI
