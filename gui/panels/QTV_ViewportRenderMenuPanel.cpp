/*
 * Builds the quick render's option rows from the render manager's settings and puts them into
 * their window. A refresh clears the old rows, then walks two tables, one of spin controls bound
 * straight to event handlers and one of check boxes bound by action name. The window's build
 * creates the panel, refreshes it once and then fits it to its rows.
 */
#include "panels/QTV_ViewportRenderMenuPanel.h"

#include "app/QTV_DialogWindows.h"

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_Rows.h"

namespace QTV::GUI {

void ViewportRenderMenuPanel::Refresh() {
  // The old rows go first, as a refresh adds a complete new set and would otherwise stack it on
  // the last.
  ClearRows(this);
  BaseWindowUtilitiesPanel::Refresh();
  AddHeading(this, UIText(136), nullptr, 92, 0);
  AddSeparator(this, nullptr);
  const QTV_QuickRenderSettings& settings = QTV_RenderManagerInterface::Get();

  // The three strengths are not in the action table: their handlers are bound
  // to the spin controls directly and take the percent value.
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  const struct {
    int label;
    const char* name;
    void (EventDispatch::*handler)(wxCommandEvent&);
    float value, minimum, maximum;
  } floats[] = {
      {774, "QuickRenderQualityChanged", &EventDispatch::QuickRenderQualityChanged, settings.RenderQuality, 0.0f,
       100.0f},
      {776, "QuickRenderDisplacementStrengthChanged", &EventDispatch::QuickRenderDisplacementStrengthChanged,
       settings.GlobalDisplacementStrength, -1000.0f, 1000.0f},
      {778, "QuickRenderBumpStrengthChanged", &EventDispatch::QuickRenderBumpStrengthChanged,
       settings.GlobalBumpStrength, -1000.0f, 1000.0f},
  };
  for (const auto& row : floats) {
    const EventCommand command = dispatch ? MakeEventCommand(row.name, dispatch, row.handler) : EventCommand{};
    // The value is scaled to percent but the limits in the table already are percent: a
    // displacement strength of 1.5 shows as 150, and the limits of -1000 and 1000 stand for
    // factors of -10 and 10.
    AddFloatSpin(this, UIText(row.label), UIText(row.label + 1), -1, command, row.value * 100.0f, row.minimum,
                 row.maximum, !command.IsEmpty(), -1);
  }

  const struct {
    const char* label;
    const char* help;
    const char* action;
    bool state;
  } boxes[] = {
      {UIText(780), UIText(781), "QuickRenderRenderMixColorsChanged", settings.RenderMixColors},
      {UIText(782), UIText(783), "QuickRenderRenderDoubleSidedChanged", settings.RenderDoubleSided},
      {"Use color maps", "", "QuickRenderRenderColorMapsChanged", settings.RenderColorMaps},
      {"Use bump maps", "", "QuickRenderRenderBumpMapsChanged", settings.RenderBumpMaps},
      {"Use transparency maps", "", "QuickRenderRenderTransparencyMapsChanged", settings.RenderTransparencyMaps},
      {"Use displacement maps", "", "QuickRenderRenderDisplacementMapsChanged", settings.RenderDisplacementMaps},
      {"Use specular/glossy maps", "", "QuickRenderRenderSpecularMapsChanged", settings.RenderSpecularMaps},
      {"Use ambient maps", "", "QuickRenderRenderAmbientMapsChanged", settings.RenderAmbientMaps},
  };
  for (const auto& box : boxes) {
    const EventCommand command = ActionCommand(box.action);
    // A box whose action is missing still shows its setting but cannot be changed.
    AddCheckBox(this, box.label, box.help, command, box.state, !command.IsEmpty(), 0);
  }
}

}  // namespace QTV::GUI

namespace QTV::GUI {

bool QuickRenderOptionsWindow::BuildContents() {
  GetPanel()->SetClientSize(330, 200);
  auto* panel = new ViewportRenderMenuPanel(GetPanel());
  // The constructor adds no rows, so they are built here, and before the fitting, which needs them
  // to measure. The parent window owns the panel and deletes it.
  panel->Refresh();
  panel->FitToChildren();
  return true;
}

}  // namespace QTV::GUI
