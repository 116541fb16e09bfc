// The actions that carry an edit of the current tool's interface rows back to
// the tool.
#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "object/QTV_BaseClassA.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

// The row a control's engine id names; null for 0, an unknown id or another class.
QTV_Parameter* FindRow(int id) {
  if (id <= 0) return nullptr;
  return dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

}  // namespace

void EventDispatch::ToolFloatChanged(QTVwxFloatEvent& event) {
  QTV_TRACE("QTV::GUI::EventDispatch::ToolFloatChanged", 1);
  QTV_Engine::RequestRedrawIfRunning();
  QTV_Parameter* row = FindRow(GetEventQTVID(event));
  if (!row) {
    QTV_PostEvent(3005);  // the tool page no longer matches the tool: rebuild it
    return;
  }
  // Percent rows show 100 times the stored value; the value is kept in range.
  row->SetFloatFromDisplay(event.GetValue());
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->redrawViewports) QTV_PostEvent(1013);
  if (row->refreshBrushOutline) QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
  if (row->refreshInterface)
    if (App* app = App::Get()) app->UpdateInterfacePanels();
}

}  // namespace QTV::GUI
