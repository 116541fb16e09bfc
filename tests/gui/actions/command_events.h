// Running an action as a control does: a check box (its new state as the
// payload), an option list (the chosen index) or a float spin control (its
// value), with a source that is no window so the event's id stays the engine id.
#pragma once

#include <gtest/gtest.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "widgets/QTV_FloatSpinCtrl.h"

class CommandEvents {
 public:
  explicit CommandEvents(QTV::GUI::EventDispatch& actions) : actions_(actions) {}

  void Click(const char* name, bool checked, int32_t id = -1) { SendInt(name, checked ? 1 : 0, id); }
  void SendInt(const char* name, int value, int32_t id = -1) {
    const QTV::GUI::EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    wxCommandEvent event(wxEVT_CHECKBOX, 0);
    event.SetEventObject(&source_);
    event.SetInt(value);
    QTV::GUI::RunEventCommand(*record, event, id);
  }
  // A member bound to a float spin control directly (not in the table).
  void SendFloat(void (QTV::GUI::EventDispatch::*handler)(wxCommandEvent&), float value, int32_t id = -1,
                 wxEvtHandler* source = nullptr) {
    const QTV::GUI::EventCommand record = QTV::GUI::MakeEventCommand("EventDispatch::Float", &actions_, handler);
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, 0, value);
    event.SetEventObject(source ? source : &source_);
    QTV::GUI::RunEventCommand(record, event, id);
  }

 private:
  QTV::GUI::EventDispatch& actions_;
  wxEvtHandler source_;
};
