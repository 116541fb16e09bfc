#include "widgets/QTV_FloatSpinCtrl.h"

#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "app/QTV_App.h"
#include "base/String_Functions.h"
#include "frame/QTV_UTF8.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_Controls.h"

wxDEFINE_EVENT(QTVwxEVT_FLOAT, QTVwxFloatEvent);

namespace QTV::GUI {

namespace {

constexpr int kSpinRange = 1000000;

// Context menu ids.
enum { kCut = 1, kCopy, kPaste, kDelete, kAdjustVisually, kAssignHotkey };

// The text field of the context menu while it is open.
wxTextCtrl* contextTextCtrl = nullptr;

// Whether the field starts with something ParseFloatText reads as a number
// rather than as nothing: blanks, then signs, points and commas, with at least
// one digit among them. An empty field or a lone "-" keeps the old value.
bool HasLeadingNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  for (; *text && std::strchr("+-.,0123456789", *text); ++text)
    if (*text >= '0' && *text <= '9') return true;
  return false;
}

// GTK's spin button lays an entry and its two buttons side by side and,
// with the theme's margins, wants about 71 x 34 pixels; stacked ("+" above
// "-") it still wants 16 x 47, more than a row is high, and a control of the
// row's height showed a "+" and a cut "-". Here the buttons stay side by side,
// the theme's margins go and the entry shrinks to nothing (its text unseen):
// the two buttons then want about 32 x 17, and the arrows get GTK's minimum
// width, at least the control's height. The control takes the presses itself
// (OnArrowPress) and GTK only draws the buttons.
void ArrangeArrows(wxSpinButton* spin) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "spinbutton.qtv-arrows, spinbutton.qtv-arrows button"
                                    " { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; }"
                                    " spinbutton.qtv-arrows entry { min-width: 0; min-height: 0; padding: 0; margin: 0;"
                                    " border-width: 0; font-size: 1px; color: transparent; caret-color: transparent; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return css;
  }();
  (void)provider;
  GtkWidget* widget = spin->GetHandle();
  gtk_entry_set_width_chars(GTK_ENTRY(widget), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "qtv-arrows");
  // The spin button measures its parts again only when its orientation
  // changes: a turn there and back drops the sizes of the theme's style.
  gtk_orientable_set_orientation(GTK_ORIENTABLE(widget), GTK_ORIENTATION_VERTICAL);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(widget), GTK_ORIENTATION_HORIZONTAL);
}

// GTK's minimum size of the arrows, apart from the size the toolkit requested
// for them. Every control's arrows have the same style class and font, so
// GTK is asked once per font (measuring makes GTK compute the arrows' whole
// style). Interface thread only.
wxSize ArrowsMinimumSize(wxSpinButton* spin) {
  static std::map<wxString, wxSize> answers;
  const wxString font = spin->GetFont().GetNativeFontInfoDesc();
  const auto found = answers.find(font);
  if (found != answers.end()) return found->second;
  GtkWidget* widget = spin->GetHandle();
  gint requestedWidth = -1, requestedHeight = -1;
  gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
  gtk_widget_set_size_request(widget, -1, -1);
  gint width = 0, height = 0, natural = 0;
  gtk_widget_get_preferred_width(widget, &width, &natural);
  gtk_widget_get_preferred_height(widget, &height, &natural);
  gtk_widget_set_size_request(widget, requestedWidth, requestedHeight);
  const wxSize size(width, height);
  if (answers.size() < 64) answers.emplace(font, size);
  return size;
}

// A left press on the "+" half of the arrows (the right one; the left one
// right to left) steps up, on the "-" half down, and GTK's own stepping is
// stopped. Every physical press counts: the
// double-click events GTK adds to the second press of a pair are swallowed,
// not taken for a further step, and the toolkit's double-click filter, which
// drops the first press of a pair, is never consulted.
gboolean OnArrowPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button != 1) return FALSE;
  auto* control = static_cast<FloatSpinCtrl*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    const wxPoint at = control->GetSpinButton()->ScreenToClient(wxGetMousePosition());
    const bool right = at.x >= control->GetSpinButton()->GetSize().GetWidth() / 2;
    control->Step(right == (gtk_widget_get_direction(control->GetSpinButton()->GetHandle()) != GTK_TEXT_DIR_RTL));
  }
  return TRUE;
}

float Clamp(float value, float minimum, float maximum) {
  if (value > maximum) return maximum;
  return value < minimum ? minimum : value;
}

}  // namespace

std::string FloatSpinText(float value, int decimals) {
  char buffer[64];
  FloatToText(buffer, value, decimals);
  std::string text;
  for (const char* c = buffer; *c; ++c)
    if (*c != ',') text += *c;
  return text;
}

wxBEGIN_EVENT_TABLE(FloatSpinCtrl, PanelBase)
  EVT_QTV_FLOAT(wxID_ANY, FloatSpinCtrl::OnFloatEvent)
wxEND_EVENT_TABLE()

FloatSpinCtrl::FloatSpinCtrl(wxWindow* parent, int engineId, float value, float minimum, float maximum,
                             const wxPoint& position, const wxSize& size)
    : PanelBase(parent, NoScrollBars{}, position),
      value_(Clamp(value, minimum, maximum)),
      minimum_(minimum),
      maximum_(maximum) {
  text_ = CreateTextCtrl(this, wxID_ANY, "", wxPoint(0, 0), wxDefaultSize, wxTE_PROCESS_ENTER);
  spin_ = CreateSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
  ArrangeArrows(spin_);
  SetQTVID(engineId);
  text_->SetQTVID(engineId);
  spin_->SetQTVID(engineId);

  const int width = size.GetWidth();
  const int height = size.GetHeight();
  SetSize(width, height);
  // The arrows are at least height wide and as wide as their buttons need;
  // GTK gets at least the height it asks for (else it complains on every
  // layout) and the panel clips them to ours.
  const wxSize arrows = ArrowsMinimumSize(spin_);
  const int arrowsWidth = std::min(width, std::max(height, arrows.GetWidth()));
  text_->SetSize(0, 0, width - arrowsWidth, height);
  spin_->SetSize(width - arrowsWidth, 0, arrowsWidth, std::max(height, arrows.GetHeight()));

  text_->Bind(wxEVT_TEXT, &FloatSpinCtrl::OnText, this);
  text_->Bind(wxEVT_TEXT_ENTER, &FloatSpinCtrl::OnCommitText, this);
  text_->Bind(wxEVT_KILL_FOCUS, &FloatSpinCtrl::OnCommitText, this);
  text_->Bind(wxEVT_RIGHT_DOWN, &FloatSpinCtrl::OnRightDown, this);
  spin_->Bind(wxEVT_SPIN_UP, &FloatSpinCtrl::OnSpin, this);
  spin_->Bind(wxEVT_SPIN_DOWN, &FloatSpinCtrl::OnSpin, this);
  g_signal_connect(spin_->GetHandle(), "button-press-event", G_CALLBACK(OnArrowPress), this);
  Bind(QTVwxEVT_FLOAT, &FloatSpinCtrl::OnFloatEvent, this);

  spin_->SetRange(-kSpinRange, kSpinRange);
  spin_->SetValue(0);
  UpdateText();
}

// The field and the arrows go with the panel's children, after this class's
// part is gone: their focus loss and presses must not reach it any more.
FloatSpinCtrl::~FloatSpinCtrl() {
  text_->Unbind(wxEVT_KILL_FOCUS, &FloatSpinCtrl::OnCommitText, this);
  g_signal_handlers_disconnect_by_data(spin_->GetHandle(), this);
}

void FloatSpinCtrl::SetRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void FloatSpinCtrl::SetDigits(int decimals) { decimals_ = decimals < 0 ? 0 : (decimals > 10 ? 10 : decimals); }

void FloatSpinCtrl::UpdateText() { text_->ChangeValue(wxString::FromUTF8(FloatSpinText(value_, decimals_))); }

void FloatSpinCtrl::SendFloatEvent() {
  QTVwxFloatEvent event(QTVwxEVT_FLOAT, GetQTVID(), value_);
  event.SetEventObject(this);
  AddPendingEvent(event);
}

// Reads the field; a readable number, clamped, becomes the value and is
// reported, with `onlyIfChanged` only when it differs from the value. The
// field keeps what was typed.
bool FloatSpinCtrl::ApplyText(bool onlyIfChanged) {
  const std::string text = text_->wxTextCtrl::GetValue().utf8_string();
  float number = 0.0f;
  if (!HasLeadingNumber(text.c_str()) || !ParseFloatText(&number, text.c_str())) return false;
  const float clamped = Clamp(number, minimum_, maximum_);
  const bool same = std::memcmp(&clamped, &value_, sizeof value_) == 0;
  value_ = clamped;
  if (!onlyIfChanged || !same) SendFloatEvent();
  return true;
}

void FloatSpinCtrl::OnText(wxCommandEvent& event) { ApplyText(false); }

// Enter or focus loss: the field is rewritten from the value, so an unreadable
// entry shows the last valid value again, and the keyboard goes back to the
// hidden focus holder so that hotkeys work at once. What was typed was
// reported as it was typed: the commit reports only a value that differs, so
// that the focus passing through a field changes nothing (a page rebuilt for
// the report would give a new field the focus and take it away again, over
// and over).
void FloatSpinCtrl::OnCommitText(wxEvent& event) {
  ApplyText(true);
  UpdateText();
  if (App* app = App::Get()) app->ReturnFocusToHiddenWidget(this);
  event.Skip();
}

// The direction comes from the event type (the arrow keys): the toolkit's
// position may already have moved when the handler runs.
void FloatSpinCtrl::OnSpin(wxSpinEvent& event) { Step(event.GetEventType() == wxEVT_SPIN_UP); }

void FloatSpinCtrl::Step(bool up) {
  float candidate = value_ + (up ? increment_ : -increment_);
  if (std::fabs(increment_ - 1.0f) <= 1.1920929e-7f) candidate = std::round(candidate);
  value_ = Clamp(candidate, minimum_, maximum_);
  SendFloatEvent();
  UpdateText();
}

void FloatSpinCtrl::OnRightDown(wxMouseEvent& event) {
  const bool hasAdjust = !adjustCommand_.IsEmpty();
  wxMenu menu;
  menu.Append(kCut, "Cut");
  menu.Append(kCopy, "Copy");
  menu.Append(kPaste, "Paste");
  menu.Append(kDelete, "Delete");
  menu.AppendSeparator();
  menu.Append(kAdjustVisually, FromUTF8(QTV_UITextTable::GetText(1776)));
  menu.Append(kAssignHotkey, FromUTF8(QTV_UITextTable::GetText(1775)));
  menu.Enable(kCut, text_->CanCut());
  menu.Enable(kCopy, text_->CanCopy());
  menu.Enable(kPaste, text_->CanPaste());
  menu.Enable(kDelete, !text_->GetStringSelection().empty());
  menu.Enable(kAdjustVisually, hasAdjust);
  menu.Enable(kAssignHotkey, hasAdjust);
  menu.Bind(wxEVT_MENU, &FloatSpinCtrl::OnContextMenuItem, this);

  contextTextCtrl = text_;
  text_->PopupMenu(&menu, text_->ScreenToClient(wxGetMousePosition()));
  contextTextCtrl = nullptr;
  // Not skipped: the field's own context menu must not open as well.
}

void FloatSpinCtrl::OnContextMenuItem(wxCommandEvent& event) {
  wxTextCtrl* text = contextTextCtrl;
  if (!text) return;
  switch (event.GetId()) {
    case kCut: text->Cut(); break;
    case kCopy: text->Copy(); break;
    case kPaste: text->Paste(); break;
    case kDelete: {
      long from = 0, to = 0;
      text->GetSelection(&from, &to);
      text->Replace(from, to, "");
      break;
    }
    case kAdjustVisually:
      RunEventCommand(adjustCommand_, event, adjustCommand_.id);
      break;
    case kAssignHotkey:
      if (!adjustCommand_.IsEmpty()) ArmHotkeyAssignmentForCommand("", adjustCommand_.name, adjustCommand_.id, true);
      break;
    default: break;
  }
}

}  // namespace QTV::GUI
