/*
 * Builds the program's panels and lays controls out on them row by row. PanelBase sets up
 * scrolling, fits itself to its children and passes the wheel to the page that scrolls; CheckBox
 * joins a bare box and a separate label into one control. The Add methods of BaseWindowUtilities
 * share a cursor: a control goes where it stands, AdvancePast moves it right, NewRow moves it
 * down, and UndoRow takes it back up to put another control on the same row.
 * BaseWindowUtilitiesPanel adds starting margins and column widths taken from its client width.
 */
#include "widgets/QTV_PanelBase.h"

#include <algorithm>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "frame/QTV_UTF8.h"
#include "object/QTV_BaseClass.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

namespace {

constexpr int kCheckControlWidth = 24;  // the box; the label starts right of it
constexpr int kLabelWidth = 140;        // labels before text fields and colour swatches

}  // namespace

// ---- Panel base ----

PanelBase::PanelBase(wxWindow* parent, const wxPoint& pos, const wxSize& size) {
  Create(parent, wxID_ANY, pos, size, 0, "panel");
  FinishConstruction();
}

PanelBase::PanelBase(wxWindow* parent, NoScrollBars, const wxPoint& pos) {
  // The scroll helper works on this window as the scrolled creation would set
  // it up; only the panel's own creation is called, without the scroll styles.
  m_targetWindow = this;
  wxPanel::Create(parent, wxID_ANY, pos, wxDefaultSize, 0, "panel");
  FinishConstruction();
}

void PanelBase::FinishConstruction() {
  AttachToWindow(this);
  // A panel made without scroll bars has no rate to scroll at and no bars to
  // hide (the toolkit's scroll bar calls need the bars).
  const bool scrollBars = HasFlag(wxHSCROLL) || HasFlag(wxVSCROLL);
  if (scrollBars) SetScrollRate(10, 10);
  SetVirtualSize(0, 0);
  if (scrollBars) ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  if (App* app = App::Get()) app->ApplyThemeToWindow(this);
  Bind(wxEVT_MOUSEWHEEL, &PanelBase::OnWheelOverPanel, this);
}

// The wheel over a panel scrolls the nearest page around it that scrolls
// (the tool page under its rows and sections), whatever the inner panels
// that cannot scroll make of the toolkit's own scroll events.
void PanelBase::OnWheelOverPanel(wxMouseEvent& event) {
  // One notch is GetWheelDelta of rotation: -240 with a delta of 120 gives -2 steps, which moves
  // the view down. The floor of 1 guards the division. A turn smaller than a notch gives 0 and
  // goes on to the toolkit.
  const int delta = std::max(1, event.GetWheelDelta());
  const int steps = event.GetWheelRotation() / delta;
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || steps == 0) {
    event.Skip();
    return;
  }
  for (wxWindow* window = this; window && !window->IsTopLevel(); window = window->GetParent()) {
    auto* panel = dynamic_cast<PanelBase*>(window);
    if (!panel || !panel->verticalScrolling_) continue;
    int unit = 0;
    panel->GetScrollPixelsPerUnit(nullptr, &unit);
    // The nearest scrolling page decides: when its contents fit, the search ends and the event is
    // skipped, without trying pages further out.
    if (unit <= 0 || panel->GetVirtualSize().y <= panel->GetClientSize().y) break;
    int x = 0, y = 0;
    panel->GetViewStart(&x, &y);
    const int lines = std::max(1, event.GetLinesPerAction());
    const int units = std::max(1, kWheelScrollPixels / unit);
    panel->Scroll(x, std::max(0, y - steps * lines * units));
    return;
  }
  event.Skip();
}

// Scrolls to the top because the toolkit places children relative to the visible corner: controls
// added while the page is scrolled would land displaced. There is one saved position, so a second
// save before the restore would store 0, 0.
void PanelBase::SaveScrollPosition() {
  GetViewStart(&savedScrollX_, &savedScrollY_);
  Scroll(0, 0);
}

// Needs an up-to-date virtual size, since the toolkit limits scrolling to it.
void PanelBase::RestoreScrollPosition() {
  Scroll(savedScrollX_, savedScrollY_);
  savedScrollX_ = savedScrollY_ = 0;
}

void PanelBase::EnableVerticalScrolling() {
  if (!HasFlag(wxVSCROLL)) return;  // a control made of a panel never scrolls
  ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
  verticalScrolling_ = true;
}

void PanelBase::FitToChildren() {
  int right = 0, bottom = 0;
  for (wxWindow* child : GetChildren()) {
    // Separator lines reach past the panel's right edge (AddSeparatorLine makes them 4 wider than
    // the client area), so counting them would widen the panel at each fit.
    if (!child->IsShown() || dynamic_cast<StaticLine*>(child)) continue;
    const wxRect rect = child->GetRect();
    // GetRight is the last pixel inside: a child at x 10 and 100 wide has 109, so the needed width
    // is 110.
    right = std::max(right, rect.GetRight() + 1);
    bottom = std::max(bottom, rect.GetBottom() + 1);
  }
  SetClientSize(right + fitMarginRight_, bottom + fitMarginBottom_);
}

// The lowest edge of the shown children plus 4 pixels, or 4 alone when nothing is shown. Unlike in
// FitToChildren, separator lines count.
int PanelBase::GetContentBottom() const {
  bool any = false;
  int top = 0, bottom = 0;
  for (wxWindow* child : GetChildren()) {
    if (!child->IsShown()) continue;
    const wxRect rect = child->GetRect();
    top = any ? std::min(top, rect.y) : rect.y;
    bottom = any ? std::max(bottom, rect.y + rect.height) : rect.y + rect.height;
    any = true;
  }
  return any && top < bottom ? bottom + 4 : 4;
}

// A width of 0 rules out sideways scrolling, and a panel that does not scroll gets height 0 as
// well. A scrolling page is at least as tall as its client area: contents ending at 200 in a page
// 500 high give 500.
void PanelBase::UpdateVirtualSize() {
  int height = 0;
  if (verticalScrolling_) height = std::max(GetContentBottom(), GetClientSize().y);
  SetVirtualSize(0, height);
}

PanelBase* CreatePanel(wxWindow* parent, const wxPoint& pos, const wxSize& size) {
  return new PanelBase(parent, pos, size);
}

void UpdateVirtualSizes(wxWindow* window) {
  if (!window) return;
  for (wxWindow* child : window->GetChildren()) {
    if (auto* panel = dynamic_cast<PanelBase*>(child)) panel->UpdateVirtualSize();
    UpdateVirtualSizes(child);
  }
}

// ---- Check box ----

CheckBox::CheckBox(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size, long style)
    : PanelBase(parent, NoScrollBars{}) {
  Move(pos);
  check_ = new wxCheckBox(this, id, wxString(), wxPoint(0, 0), size, style, wxDefaultValidator, "check");
  // The label is measured once, when made, with the font it inherits from
  // this panel (the program's); the toolkit does not refit it at each change
  // of text and font on the way, and the panel's size events give its width.
  label_ = new StaticText();
  if (label_->Create(this, id, FromUTF8(label), wxPoint(kCheckControlWidth, 0), wxDefaultSize, wxST_NO_AUTORESIZE,
                     "staticText")) {
    label_->AttachToWindow(label_);
  } else {
    delete label_;
    label_ = nullptr;
  }
  // A default size takes the box's own size, which must be read before the next line narrows the
  // box to 24 pixels.
  SetSize(size == wxDefaultSize ? check_->GetSize() : size);
  check_->SetSize(kCheckControlWidth, check_->GetSize().y);
  // A quick second press arrives as a double click: it toggles as well.
  if (label_) {
    label_->Bind(wxEVT_LEFT_DOWN, &CheckBox::OnToggle, this);
    label_->Bind(wxEVT_LEFT_DCLICK, &CheckBox::OnToggle, this);
  }
  Bind(wxEVT_SIZE, &CheckBox::OnSize, this);
}

CheckBox::~CheckBox() = default;

// Until a non-empty command comes, a press on the box itself is left to the toolkit's own toggling
// and OnToggle serves just the label. With a command OnToggle handles both, so that one press
// flips the box and runs the command.
void CheckBox::SetEventCommand(const EventCommand& command) {
  const bool bound = command_ && !command_->IsEmpty();
  command_ = std::make_unique<EventCommand>(command);
  // The label's press is bound from the start; the box's once, when a command comes.
  if (!command.IsEmpty() && !bound) {
    check_->Bind(wxEVT_LEFT_DOWN, &CheckBox::OnToggle, this);
    check_->Bind(wxEVT_LEFT_DCLICK, &CheckBox::OnToggle, this);
  }
}

// wxCheckBox sends no event for a value set by code, so this does not run the command.
void CheckBox::SetValue(bool on) { check_->SetValue(on); }

bool CheckBox::GetValue() const { return check_->GetValue(); }

// The command sees the box as event object wherever the press fell, the id of the window that was
// pressed, and the new state as the event's int (1 on, 0 off).
void CheckBox::OnToggle(wxMouseEvent& event) {
  if (!check_) return;
  const bool state = !check_->GetValue();
  check_->SetValue(state);
  if (!command_ || command_->IsEmpty()) return;
  wxCommandEvent command(wxEVT_NULL, event.GetId());
  command.SetEventObject(check_);
  command.SetInt(state ? 1 : 0);
  RunEventCommand(*command_, command, GetEventQTVID(event));
  // Not skipped: the toolkit must not toggle the control a second time.
}

void CheckBox::OnSize(wxSizeEvent& event) {
  if (label_) label_->SetSize(GetSize().x - label_->GetPosition().x, -1);
  event.Skip();
}

CheckBox* CreateCheckBox(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size,
                         long style) {
  return new CheckBox(parent, id, label, pos, size, style);
}

// ---- Cursor ----

void BaseWindowUtilities::ResetLayout() {
  x_ = leftMargin_;
  y_ = topMargin_;
  rowHeight_ = defaultRowHeight_;
}

// The row becomes as tall as its tallest control. Passing the same window twice in succession
// moves the cursor right once.
void BaseWindowUtilities::AdvancePast(wxWindow* window) {
  if (!window) return;
  const wxSize size = window->GetSize();
  rowHeight_ = std::max(rowHeight_, size.y);
  if (window != lastPlaced_) x_ += size.x + horizontalGap_;
  lastPlaced_ = window;
}

void BaseWindowUtilities::NewRow(bool force) { NewRowBy(rowHeight_, force); }

// The place right of the last control is saved before the cursor moves down, for UndoRow to return
// to; just one row is remembered. From y 10, a height of 26 and a gap of 4 give y 40. A held row
// stays put unless forced.
void BaseWindowUtilities::NewRowBy(int n, bool force) {
  if (holdRow_ && !force) return;
  savedX_ = x_, savedY_ = y_, savedRowHeight_ = rowHeight_;
  y_ += n + verticalGap_;
  x_ = leftMargin_;
  rowHeight_ = defaultRowHeight_;
}

void BaseWindowUtilities::UndoRow() {
  if (holdRow_) return;
  x_ = savedX_, y_ = savedY_, rowHeight_ = savedRowHeight_;
}

// ---- Rows ----

StaticText* BaseWindowUtilities::AddHeading(wxWindow* panel, const char* text, const char* help, int weight,
                                            int width) {
  // The row's size from the start, so that the label keeps it through the
  // changes of text and font below.
  const wxSize size(width > 0 ? width : panel->GetClientSize().x, 20);
  auto* label = CreateStaticText(panel, wxID_ANY, text, GetCursor(), size);
  if (!label) return nullptr;
  label->SetSize(size);
  label->SetLabel(FromUTF8(text));
  label->SetSize(size);
  if (help) SetToolTip(label, help);
  AdvancePast(label);
  wxFont font = label->GetFont();
  font.SetWeight(static_cast<wxFontWeight>(weight));
  label->SetFont(font);
  label->SetSize(size);
  NewRow();
  return label;
}

Button* BaseWindowUtilities::AddButton(wxWindow* panel, const char* label, const char* help,
                                       const EventCommand& command, bool enabled, int width) {
  if (width <= 0) width = panel->GetClientSize().x - x_;
  auto* button = CreateButton(panel, wxID_ANY, label, GetCursor(), wxSize(width, 26));
  if (!button) return nullptr;
  button->SetSize(width, 26);
  button->Enable(enabled);
  SetToolTip(button, help);
  AdvancePast(button);
  NewRow();
  button->BindCommand(wxEVT_LEFT_DOWN, command, true);
  return button;
}

// UndoRow brings the cursor back up for the second button, and both then get exact places, since
// the cursor's gap need not match the margin. With a client width of 310 and a margin of 10 each
// is 140 wide, at x 10 and 160, which leaves 10 on the right.
void BaseWindowUtilities::AddButtonPair(wxWindow* panel, const char* label1, const char* help1, const char* label2,
                                        const char* help2, const EventCommand& command1,
                                        const EventCommand& command2) {
  const int margin = leftMargin_;
  const int half = (panel->GetClientSize().x - 3 * margin) / 2;
  const int y0 = y_;
  Button* first = AddButton(panel, label1, help1, command1, true, half);
  UndoRow();
  Button* second = AddButton(panel, label2, help2, command2, true, half);
  if (!first || !second) return;
  first->SetSize(margin, y0, half, first->GetSize().y);
  second->SetSize(2 * margin + half, y0, half, first->GetSize().y);
}

CheckBox* BaseWindowUtilities::AddCheckBox(wxWindow* panel, const char* label, const char* help,
                                           const EventCommand& command, bool state, bool enabled, int width) {
  const int x0 = x_;
  auto* box = CreateCheckBox(panel, wxID_ANY, label, GetCursor(), wxDefaultSize, 0);
  if (!box) return nullptr;
  if (width <= 0) width = panel->GetClientSize().x - x0;
  box->SetSize(width, 20);
  AdvancePast(box);
  SetToolTip(box, help, true);
  // OnToggle hands on the id of the window that was pressed, so box and label must carry the
  // command's id too. An id of -1 leaves them as made.
  if (command.id != -1) {
    box->SetId(command.id);
    box->GetCheckControl()->SetId(command.id);
    if (box->GetLabelWindow()) box->GetLabelWindow()->SetId(command.id);
  }
  box->SetEventCommand(command);
  box->SetValue(state);
  box->Enable(enabled);
  NewRow();
  box->AttachHotkeyAssignment(command);
  return box;
}

TextCtrl* BaseWindowUtilities::AddTextField(wxWindow* panel, const char* label, const char* help,
                                            const EventCommand& command, const char* initialText, bool enabled,
                                            int width) {
  // The width covers label and field together: a client width of 400 gives 330, of which the field
  // gets 190.
  if (width <= 0) width = static_cast<int>(panel->GetClientSize().x * 0.825);
  auto* title = CreateStaticText(panel, wxID_ANY, label, GetCursor(), wxSize(kLabelWidth, 20));
  if (title) {
    title->SetSize(kLabelWidth, 20);
    SetToolTip(title, help);
    AdvancePast(title);
  }
  auto* field = CreateTextCtrl(panel, wxID_ANY, initialText, GetCursor(), wxDefaultSize, 0);
  if (!field) return nullptr;
  field->SetWidth(width - kLabelWidth);
  SetToolTip(field, help);
  AdvancePast(field);
  field->SetQTVID(command.id);
  field->SetCustomPropertyString("title", label ? label : "");
  BindEventCommand(field, wxEVT_TEXT, command);
  field->Enable(enabled);
  NewRow();
  return field;
}

PanelBase* BaseWindowUtilities::AddColourBox(wxWindow* panel, const char* label, const char* help,
                                             const EventCommand& command, const float colour[3], bool enabled) {
  int width = static_cast<int>(panel->GetClientSize().x * 0.825);
  if (label) {
    AddHeading(panel, label, help, 90, kLabelWidth);
    // The heading has ended its row; going back up sets the swatch beside it.
    UndoRow();
    width -= kLabelWidth;
  }
  PanelBase* swatch = CreatePanel(panel, GetCursor(), wxDefaultSize);
  if (!swatch) return nullptr;
  swatch->SetSize(100, 20);
  swatch->SetWidth(width);
  AdvancePast(swatch);
  SetToolTip(swatch, help);
  BindEventCommand(swatch, wxEVT_LEFT_DOWN, command);
  swatch->Enable(enabled);
  NewRow();
  // Each channel scaled to 0..255 and truncated; its low 8 bits are used.
  auto channel = [](float c) { return static_cast<unsigned char>(static_cast<int>(c * 255.0f) & 0xFF); };
  // 0.5 gives 127 and 1.0 gives 255; a value above 1 wraps round instead of stopping at 255, as
  // 1.5 gives 382 and so 126.
  SetWindowBackgroundColour(swatch, wxColour(channel(colour[0]), channel(colour[1]), channel(colour[2])));
  swatch->AttachHotkeyAssignment(command);
  return swatch;
}

StaticText* BaseWindowUtilities::AddIndentedText(wxWindow* panel, const char* text, const char* help,
                                                 const unsigned char* colour, bool highlighted,
                                                 const EventCommand& command, bool enabled) {
  const std::string indented = std::string("   ") + (text ? text : "");
  // The row ignores the left margin so that the label, widened below to the client width, fills
  // the panel and its highlight covers the full row; the spaces in the text make the indent.
  x_ = 0;
  auto* label = CreateStaticText(panel, wxID_ANY, indented.c_str(), GetCursor(), wxDefaultSize);
  if (!label) return nullptr;
  label->SetSize(-1, 20);
  label->Enable(enabled);
  AdvancePast(label);
  SetToolTip(label, help);
  NewRow();
  label->BindCommand(wxEVT_LEFT_DOWN, command, true);
  FitFontToWidth(label);
  label->SetWidth(panel->GetClientSize().x);
  if (highlighted && colour) SetWindowBackgroundColour(label, wxColour(colour[0], colour[1], colour[2]));
  return label;
}

// A null title asks for a plain line and is dropped, new row included, when the panel's last child
// is already a line. An empty title draws a plain line without that test.
void BaseWindowUtilities::AddSeparatorLine(wxWindow* panel, const char* title, bool newRow) {
  if (!title) {
    const wxWindowList& children = panel->GetChildren();
    if (!children.empty() && dynamic_cast<StaticLine*>(children.back())) return;
  }
  // Starting at -2 with 4 extra pixels hides both ends: in a client width of 300 the line runs
  // from -2 to 302.
  x_ = -2;
  if (title && *title) {
    AddSectionTitle(panel, title, 2);
  } else {
    auto* line = CreateStaticLine(panel, wxID_ANY, GetCursor(), wxDefaultSize, wxLI_HORIZONTAL);
    if (line) {
      line->SetWidth(panel->GetClientSize().x + 4);
      AdvancePast(line);
    }
  }
  if (newRow) NewRow();
}

void BaseWindowUtilities::AddSectionTitle(wxWindow* panel, const char* title, int gap) {
  auto* shortLine = CreateStaticLine(panel, wxID_ANY, GetCursor(), wxDefaultSize, wxLI_HORIZONTAL);
  if (!shortLine) return;
  shortLine->SetWidth(10);
  AdvancePast(shortLine);
  AdvanceX(gap);
  auto* text = CreateStaticText(panel, wxID_ANY, title, GetCursor(), wxDefaultSize);
  if (!text) return;
  AdvancePast(text);
  AdvanceX(gap);
  auto* longLine = CreateStaticLine(panel, wxID_ANY, GetCursor(), wxDefaultSize, wxLI_HORIZONTAL);
  if (!longLine) return;
  // Runs past the right edge by the gap: from x 80, with a client width of 300 and a gap of 2, it
  // is 222 wide and ends at 302.
  longLine->SetWidth(gap + panel->GetClientSize().x - x_);
  AdvancePast(longLine);
  const int half = text->GetSize().y / 2;
  // Both lines drop to the middle of the text by moving the windows, not the cursor, which stays
  // at the top of the row.
  for (StaticLine* line : {shortLine, longLine}) line->Move(line->GetPosition() + wxPoint(0, half));
}

// ---- Row panel ----

BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel(wxWindow* parent) : PanelBase(parent) { StartRows(parent); }

BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel(wxWindow* parent, NoScrollBars)
    : PanelBase(parent, NoScrollBars{}) {
  StartRows(parent);
}

// The order matters: the column widths need the size set first, and ResetLayout copies the margins
// into the cursor.
void BaseWindowUtilitiesPanel::StartRows(wxWindow* parent) {
  if (parent) SetSize(parent->GetSize());
  SetMargins(10, 10);
  ResetLayout();
  SetGaps(0, 4);
  ComputeColumnWidths();
}

void BaseWindowUtilitiesPanel::BuildForItem(QTV_BaseClass* item) {
  ComputeColumnWidths();
  currentItemId = 0;
  if (item) currentItemId = static_cast<int>(item->GetID());
}

void BaseWindowUtilitiesPanel::Refresh() {
  ComputeColumnWidths();
  PanelBase::Refresh(true, nullptr);
}

void BaseWindowUtilitiesPanel::Refresh(bool eraseBackground, const wxRect* rect) {
  PanelBase::Refresh(eraseBackground, rect);
}

// Just the numbers follow the new size; controls already placed are not moved here.
void BaseWindowUtilitiesPanel::OnResize() { ComputeColumnWidths(); }

void BaseWindowUtilitiesPanel::AddItemHeading(QTV_BaseClass* item, int count) {
  if (!item) return;
  const std::string& name = item->GetName();
  const std::string text = count < 2 ? name : name + " ( Multiple Selected )";
  const std::string& hint = item->GetHint();
  AddHeading(this, text.c_str(), hint.c_str(), 92, 0);
  AddSeparatorLine(this, nullptr, true);
}

// A client width of 400 gives 360, 180 and 120 from nine tenths of it, and 128 and 85 from what is
// left after 144 pixels.
void BaseWindowUtilitiesPanel::ComputeColumnWidths() {
  const int width = GetClientSize().x;
  columnWidth = static_cast<int>(width * 0.9);
  halfColumnWidth = static_cast<int>(width * 0.9 * 0.5);
  thirdColumnWidth = static_cast<int>(width * 0.9 / 3);
  halfRestWidth = (width - 144) / 2;
  thirdRestWidth = (width - 144) / 3;
}

}  // namespace QTV::GUI
