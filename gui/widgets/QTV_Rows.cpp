/*
 * Builds control rows on a panel: a label goes at the cursor, the cursor moves past it, and the
 * control is then created at the new position. That order matters, because combo boxes and spin
 * controls take their place from GetCursor at the moment they are made. The combo box, image and
 * general float spin rows close with NewRow, while AddFloatSpinWithHandler leaves its row open for
 * the caller. When no label comes back, the control starts where the label would have been.
 */
#include "widgets/QTV_Rows.h"

#include <algorithm>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Textures.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

namespace {

constexpr int kComboWidth = 120;  // a combo box of width -1
const wxSize kSpinSize(120, 22);  // every float spin row's control

// The label width of a row whose control ends at 0.85 of the panel's full width.
int LabelWidthBefore(wxWindow* panel, int controlWidth) {
  // For a panel 400 wide and a control 120 wide this gives 340 - 120 = 220. A narrow panel can
  // make it negative, which PlaceRowLabel turns into 0.
  return static_cast<int>(panel->GetSize().x * 0.85) - controlWidth;
}

// The label of a row: placed at the cursor, `width` by 20, with its tooltip.
StaticText* PlaceRowLabel(BaseWindowUtilities& cursor, wxWindow* panel, const char* label, const char* help,
                                 int width) {
  // The cursor is left where it is, so a caller has to advance past the returned label before it
  // places the control.
  const wxSize size(std::max(width, 0), 20);
  auto* text = CreateStaticText(panel, wxID_ANY, label, cursor.GetCursor(), size);
  if (!text) return nullptr;
  text->SetSize(size);
  SetToolTip(text, help);
  return text;
}

}  // namespace

ComboBox* BaseWindowUtilities::AddComboBox(wxWindow* panel, const char* label, const char* help,
                                           const EventCommand& command, const wxArrayString& items, int selected,
                                           bool enabled, int width) {
  if (width < 0) width = kComboWidth;
  if (StaticText* text = PlaceRowLabel(*this, panel, label, help, LabelWidthBefore(panel, width)))
    AdvancePast(text);
  ComboBox* box = CreateComboBox(panel, wxID_ANY, GetCursor(), wxDefaultSize);
  if (!box) return nullptr;
  box->SetWidth(width);
  box->Enable(enabled);
  AdvancePast(box);
  box->BindCommand(wxEVT_COMBOBOX, command, true);
  for (const wxString& item : items) box->AppendItem(item);
  // An index outside the list, such as -1, leaves the box without a chosen value or tooltip. The
  // items must be appended before this point.
  if (selected >= 0 && selected < static_cast<int>(items.size())) {
    box->SetValue(items[selected]);
    // The box shows the selected item's text as its tooltip; the help text is on the label only.
    SetToolTip(box, ToUTF8String(items[selected]).c_str());
  }
  NewRow();
  return box;
}

FloatSpinCtrl* BaseWindowUtilities::AddFloatSpin(wxWindow* panel, const char* label, const char* help, int id,
                                                 void (wxEvtHandler::*handler)(QTVwxFloatEvent&),
                                                 wxEvtHandler* handlerObject, float value, float minimum,
                                                 float maximum, bool enabled, int width) {
  // The empty command record leaves the event to the Bind below, which needs both the handler and
  // its object.
  FloatSpinCtrl* spin = AddFloatSpin(panel, label, help, id, EventCommand{}, value, minimum, maximum, enabled, width);
  if (handler && handlerObject) spin->Bind(QTVwxEVT_FLOAT, handler, handlerObject);
  return spin;
}

FloatSpinCtrl* BaseWindowUtilities::AddFloatSpin(wxWindow* panel, const char* label, const char* help, int id,
                                                 const EventCommand& command, float value, float minimum,
                                                 float maximum, bool enabled, int width) {
  // `width` covers label and control together: 300 leaves 180 for the label. A negative width on a
  // panel 400 wide gives 340 - 120 = 220.
  const int labelWidth = (width >= 0 ? width : LabelWidthBefore(panel, 0)) - kSpinSize.x;
  if (StaticText* text = PlaceRowLabel(*this, panel, label, help, labelWidth)) {
    // The label keeps its row width; a long text gets a smaller font instead.
    text->SetWindowStyleFlag(text->GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    // The style flag is set first so that the label does not resize itself when its font changes.
    // The cursor advances last, once the width is final.
    text->SetWidth(std::max(labelWidth, 0));
    FitFontToWidth(text);
    AdvancePast(text);
  }
  auto* spin = new FloatSpinCtrl(panel, id, value, minimum, maximum, GetCursor(), kSpinSize);
  SetToolTip(spin, help);
  AdvancePast(spin);
  BindEventCommand(spin, QTVwxEVT_FLOAT, command);
  spin->Enable(enabled);
  NewRow();
  return spin;
}

FloatSpinCtrl* BaseWindowUtilities::AddFloatSpinWithHandler(wxWindow* panel, const char* label, const char* help,
                                                            int id, float value, float minimum, float maximum) {
  if (StaticText* text = PlaceRowLabel(*this, panel, label, help, LabelWidthBefore(panel, kSpinSize.x)))
    AdvancePast(text);
  auto* spin = new FloatSpinCtrl(panel, id, value, minimum, maximum, GetCursor(), kSpinSize);
  SetToolTip(spin, help, true);
  // Without the application's action object the control stays inert.
  App* app = App::Get();
  if (EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr)
    spin->Bind(QTVwxEVT_FLOAT, &EventDispatch::ToolFloatChanged, dispatch);
  AdvancePast(spin);
  // No NewRow here: the caller may add more to this row and has to end it.
  return spin;
}

ImagePanel* BaseWindowUtilities::AddImage(wxWindow* panel, const QTV_GL_Texture* texture, const char* name,
                                          const char* help, const EventCommand& command) {
  // Checked before anything is created, so the cursor and the row stay untouched.
  if (!texture) return nullptr;
  auto* image = new ImagePanel(panel, texture->pixels, texture->width, texture->height, texture->hasAlpha);
  if (!image) return nullptr;
  image->SetLabel(FromUTF8(name));
  SetToolTip(image, help);
  image->SetQTVID(command.id);
  image->SetSize(texture->width, texture->height);
  // With the cursor at x = 10, a 32-wide image and no gap, the cursor moves to 42 and the image
  // follows it there. NewRow must come after the move, or the image would land in the next row.
  AdvancePast(image);
  // Moved to the cursor after the advance: one image width and gap right of where it started.
  image->Move(GetCursor());
  NewRow();
  if (!command.IsEmpty()) image->SetLeftClickCommand(command);
  image->AttachHotkeyAssignment(command);
  return image;
}

}  // namespace QTV::GUI
