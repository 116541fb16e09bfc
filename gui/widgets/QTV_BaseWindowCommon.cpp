#include "widgets/QTV_BaseWindowCommon.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/dcclient.h>
#include <wx/tokenzr.h>
#include <wx/tooltip.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "frame/QTV_UTF8.h"
#include "objects/QTV_TreeGroup.h"

namespace QTV::GUI {

namespace {

// The activation counter: interface thread only.
int32_t gActivationCounter = 1;

constexpr char kIdKey[] = "QTV_ID";
constexpr int kFontPixels = 15;
constexpr int kSmallestFontPixels = 4;

bool StartsWithNoCase(const wxString& word, const char* key) {
  const wxString prefix(key);
  return word.length() >= prefix.length() && word.Left(prefix.length()).IsSameAs(prefix, false);
}

// The font at a pixel height. The toolkit finds the point size for a pixel
// height by measuring text on the screen, size after size; every control of
// every panel rebuild asks for the same few fonts, so each answer is kept.
// The key is the whole font as the toolkit describes it, so an answer is only
// reused for the very font it was measured from. Interface thread only.
wxFont FontWithPixelHeight(const wxFont& font, int pixels) {
  using Key = std::tuple<wxString, bool, bool, int>;
  static std::map<Key, wxFont> answers;
  Key key(font.GetNativeFontInfoDesc(), font.GetUnderlined(), font.GetStrikethrough(), pixels);
  const auto found = answers.find(key);
  if (found != answers.end()) return found->second;
  wxFont sized = font;
  sized.SetPixelSize(wxSize(0, pixels));
  // The toolkit's fonts are few; a program that made a great many would only lose the reuse.
  if (answers.size() >= 256) answers.clear();
  answers.emplace(std::move(key), sized);
  return sized;
}

}  // namespace

BaseWindowCommon::~BaseWindowCommon() = default;

void BaseWindowCommon::AttachToWindow(wxWindow* window) {
  window_ = window;
  if (window_) SetFontPixelHeight(window_, kFontPixels);
}

int BaseWindowCommon::GetQTVID() const {
  return window_ ? GetWordListValue(window_->GetName(), kIdKey) : -1;
}

void BaseWindowCommon::SetQTVID(int id) {
  if (id == -1 || !window_) return;
  if (id < kFirstEngineID) {
    window_->SetId(id);
    return;
  }
  window_->SetName(SetWordListValue(window_->GetName(), kIdKey, id));
}

void BaseWindowCommon::BindCommand(wxEventType eventType, const EventCommand& command, bool withHotkeyAssignment) {
  if (command.id >= kFirstEngineID) SetQTVID(command.id);
  if (command.IsEmpty() || !window_) return;
  BindEventCommand(window_, eventType, command);
  if (withHotkeyAssignment) AttachHotkeyAssignment(command);
}

void BaseWindowCommon::AttachHotkeyAssignment(const EventCommand& command) {
  if (command.IsEmpty() || !window_) return;
  const bool bound = !commandName_.empty();
  commandName_ = command.name;
  if (bound) return;  // one right-press binding serves every later command name
  // A right press runs the ArmHotkeyAssignment action, whose popup offers to
  // assign a hotkey to the command named at that time. The press is not
  // passed on, so that no toolkit context menu (of a text or spin control)
  // opens as well.
  window_->Bind(wxEVT_RIGHT_DOWN, [this, id = command.id](wxMouseEvent&) {
    App* app = App::Get();
    EventDispatch* actions = app ? app->GetEventDispatch() : nullptr;
    const EventCommand* arm = actions ? actions->FindAction("ArmHotkeyAssignment") : nullptr;
    if (!arm) {
      ArmHotkeyAssignmentForCommand(ToUTF8String(window_->GetLabel()), commandName_, id, false);
      return;
    }
    wxCommandEvent press(wxEVT_NULL, id);
    press.SetEventObject(window_);
    RunEventCommand(*arm, press, id);
  });
  window_->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void BaseWindowCommon::SetWidth(int width) {
  if (!window_) return;
  const wxSize size = window_->GetSize();
  window_->SetSize(-1, -1, width, size.y);
}

void BaseWindowCommon::StampActivation() { activationStamp_ = ++gActivationCounter; }

void BindEventCommand(wxWindow* window, wxEventType eventType, const EventCommand& command) {
  if (!window || command.IsEmpty()) return;
  // The handlers take command events: a mouse or other event is handed over
  // as a command event with its id and source, never cast to one.
  window->Bind(wxEventTypeTag<wxEvent>(eventType), [command](wxEvent& event) {
    if (auto* commandEvent = dynamic_cast<wxCommandEvent*>(&event)) {
      RunEventCommand(command, *commandEvent, event.GetId());
      return;
    }
    wxCommandEvent converted(wxEVT_NULL, event.GetId());
    converted.SetEventObject(event.GetEventObject());
    RunEventCommand(command, converted, event.GetId());
  });
}

BaseWindowCommon* GetWindowProperties(wxWindow* window) { return dynamic_cast<BaseWindowCommon*>(window); }

int GetWordListValue(const wxString& words, const char* key) {
  wxStringTokenizer tokens(words, " ", wxTOKEN_STRTOK);
  while (tokens.HasMoreTokens()) {
    const wxString word = tokens.GetNextToken();
    if (!StartsWithNoCase(word, key)) continue;
    const int equals = word.Find('=');
    if (equals == wxNOT_FOUND) return -1;
    return static_cast<int>(std::atol(word.Mid(equals + 1).utf8_str()));
  }
  return -1;
}

wxString SetWordListValue(const wxString& words, const char* key, int value) {
  const wxString entry = wxString::Format("%s=%d", key, value);
  wxString result;
  bool replaced = false;
  wxStringTokenizer tokens(words, " ", wxTOKEN_STRTOK);
  while (tokens.HasMoreTokens()) {
    wxString word = tokens.GetNextToken();
    if (!replaced && StartsWithNoCase(word, key)) {
      word = entry;
      replaced = true;
    }
    if (!result.empty()) result += ' ';
    result += word;
  }
  if (!replaced) {
    if (!result.empty()) result += ' ';
    result += entry;
  }
  return result;
}

void SetFontPixelHeight(wxWindow* window, int pixels) {
  if (!window) return;
  wxFont font = window->GetFont();
  if (!font.IsOk()) font = *wxNORMAL_FONT;
  window->SetFont(FontWithPixelHeight(font, pixels));
}

void FitFontToWidth(wxWindow* window) {
  if (!window) return;
  SetFontPixelHeight(window, kFontPixels);
  if (auto* button = dynamic_cast<wxButton*>(window)) {
    const wxString label = button->GetLabel();
    const int width = button->GetSize().x;
    wxFont font = button->GetFont();
    wxClientDC dc(button);
    // Each size is measured with the font of the step before (15 at the first).
    for (int pixels = kFontPixels; pixels >= kSmallestFontPixels; --pixels) {
      dc.SetFont(font);
      font = FontWithPixelHeight(font, pixels);
      if (dc.GetTextExtent(label).x <= width - 6) break;
    }
    button->SetFont(font);
    return;
  }
  for (int pixels = kFontPixels; pixels > kSmallestFontPixels && window->GetBestSize().x > window->GetSize().x;) {
    SetFontPixelHeight(window, --pixels);
    window->InvalidateBestSize();
  }
}

void SetToolTip(wxWindow* window, const char* text, bool alsoChildren) {
  App* app = App::Get();
  if (!window || !app || !app->GetShowHoverHints()) return;
  if (alsoChildren)
    for (wxWindow* child : window->GetChildren()) SetToolTip(child, text, true);
  if (!text) {
    window->UnsetToolTip();
    return;
  }
  window->SetToolTip(FromUTF8(text));
  // The delays are global settings that only this function sets: setting
  // them once is enough (each setting notifies every listener of the
  // toolkit's settings).
  static bool delaysSet = false;
  if (window->GetToolTip() && !delaysSet) {
    wxToolTip::SetDelay(100);
    wxToolTip::SetAutoPop(1000000);
    delaysSet = true;
  }
}

void HideParentFrame(wxWindow* window) { HideWindow(GetParentFrame(window)); }

void ColourToBytes(const wxColour& colour, unsigned char bytes[3]) {
  bytes[0] = colour.Red();
  bytes[1] = colour.Green();
  bytes[2] = colour.Blue();
}

QTV_BaseClass* GetItemFromEvent(const wxEvent& event) {
  const int id = GetEventQTVID(event);
  if (id <= 0) return nullptr;
  return QTV_BaseClassA::GetByID(static_cast<uint32_t>(id));
}

void CollectTreeItems(QTV_TreeGroup* node, int depth, QTV_RootClassQueue<QTV_BaseClass*>& items, bool onlyHighlighted) {
  ThreadLockerGuard guard(&QTV_TreeGroup::GetTreeLock());
  for (; node; node = dynamic_cast<QTV_TreeGroup*>(node->GetNextSibling())) {
    auto members = node->GetMembers().GetParsingQueue<QTV_BaseClass>();
    for (; !members.empty(); members.pop_front()) {
      QTV_BaseClass* member = members;
      if (!onlyHighlighted || member->IsHighlighted()) items.push_back(member);
    }
    CollectTreeItems(dynamic_cast<QTV_TreeGroup*>(node->GetFirstChild()), depth + 1, items, onlyHighlighted);
  }
}

int GetSecondaryMenuForCurrentTool() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  QTV_Tool* tool = tools ? tools->GetCurrentTool() : nullptr;
  if (!tool || !tool->toolList) return 1000;
  const QTV_ToolList* lists[] = {tools->NavigateAndTransformTools, tools->TransformationTools, tools->PaintTools,
                                 tools->DeformationTools,          tools->SelectionTools,      tools->UtilityTools,
                                 tools->HairTools};
  for (int i = 0; i < 7; ++i)
    if (lists[i] && tool->toolList == lists[i]) return 1005 + i;
  return 1000;
}

}  // namespace QTV::GUI
