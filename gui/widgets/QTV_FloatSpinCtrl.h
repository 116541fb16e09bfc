// The program's spin control for floating-point values: a text field and an
// up/down spin button side by side in a panel. Every change the user makes
// (typing a readable number, an arrow click) is posted as a QTVwxFloatEvent
// whose id is the control's engine id.
#pragma once

#include <wx/event.h>

#include <string>

#include "actions/QTV_WX_EventDispatch.h"
#include "widgets/QTV_PanelBase.h"

class wxSpinEvent;

// A command event carrying the control's value.
class QTVwxFloatEvent : public wxCommandEvent {
 public:
  QTVwxFloatEvent(wxEventType type = wxEVT_NULL, int id = 0, float value = 0.0f)
      : wxCommandEvent(type, id), value_(value) {}
  float GetValue() const { return value_; }
  void SetValue(float value) { value_ = value; }
  wxEvent* Clone() const override { return new QTVwxFloatEvent(*this); }

 private:
  float value_;
};

wxDECLARE_EVENT(QTVwxEVT_FLOAT, QTVwxFloatEvent);

// A handler member function of float events, for records and event tables.
typedef void (wxEvtHandler::*QTVwxFloatEventFunction)(QTVwxFloatEvent&);
#define QTVwxFloatEventHandler(func) wxEVENT_HANDLER_CAST(QTVwxFloatEventFunction, func)
#define EVT_QTV_FLOAT(id, func) wx__DECLARE_EVT1(QTVwxEVT_FLOAT, id, QTVwxFloatEventHandler(func))

namespace QTV::GUI {

class TextCtrl;
class SpinButton;

class FloatSpinCtrl : public PanelBase {
 public:
  // Callers pass a height of 22. The value is clamped to [minimum, maximum].
  FloatSpinCtrl(wxWindow* parent, int engineId, float value, float minimum, float maximum,
                const wxPoint& position, const wxSize& size);
  ~FloatSpinCtrl() override;

  float GetValue() const { return value_; }
  float GetMin() const { return minimum_; }
  float GetMax() const { return maximum_; }
  int GetDigits() const { return decimals_; }
  // Stores the range; the value is neither clamped nor shown again.
  void SetRange(float minimum, float maximum);
  // Decimals clamped to 0..10; the text is not rewritten.
  void SetDigits(int decimals);
  // The command the context menu's "Adjust Visually in Viewport" runs and
  // "Assign Hotkey" arms; empty by default, which disables both items.
  void SetAdjustCommand(const EventCommand& command) { adjustCommand_ = command; }
  const EventCommand& GetAdjustCommand() const { return adjustCommand_; }
  // Writes the value into the field without a text event.
  void UpdateText();
  // Posts a float event with the current value; handled later by the event loop.
  virtual void SendFloatEvent();
  // One arrow click: the value moves by the increment (to a whole number
  // while the increment is 1), clamped, is reported and shown.
  void Step(bool up);

  TextCtrl* GetTextCtrl() const { return text_; }
  SpinButton* GetSpinButton() const { return spin_; }

 private:
  bool ApplyText(bool onlyIfChanged);
  void OnText(wxCommandEvent& event);
  void OnCommitText(wxEvent& event);
  void OnSpin(wxSpinEvent& event);

  void OnRightDown(wxMouseEvent& event);
  void OnContextMenuItem(wxCommandEvent& event);
  void OnFloatEvent(QTVwxFloatEvent& event) {}

  float value_ = 0.0f;
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
  int decimals_ = 4;
  float increment_ = 1.0f;
  EventCommand adjustCommand_;
  TextCtrl* text_ = nullptr;
  SpinButton* spin_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// The text the control shows for a value: at most about six significant
// digits, trailing zeros and a trailing point dropped, no thousands separators
// ("1234.57" for 1234.5678 with 4 decimals).
std::string FloatSpinText(float value, int decimals);

}  // namespace QTV::GUI
