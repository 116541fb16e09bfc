// The bottom panel's message line and hint box, and the QTV_OS handlers that
// feed them from any thread.
#include "frame/QTV_BottomPanel.h"

#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/settings.h>

#include <cstring>
#include <utility>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

BottomPanel* g_bottomPanel = nullptr;
// The last message line added; a text equal to it is a repeat.
std::string g_lastMessageLine;

const wxColour kFlashColour(255, 255, 64);

bool IsEngineReady() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->applicationReady;
}

wxColour NormalBackground() { return wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX); }

// ---- QTV_OS handlers (any thread) ----
void OnMessage(const QTV_String& text) {
  if (BottomPanel* panel = g_bottomPanel) panel->QueueMessage(std::string("> ") + text.GetData());
}

void OnWarning(const QTV_String& text) {
  BottomPanel* panel = g_bottomPanel;
  if (!panel) return;
  panel->QueueMessage(std::string("! ") + text.GetData());
  QTV_PostEvent(eEventFlashMessageBarToo);
}

void OnHint(const QTV_String& text) {
  if (BottomPanel* panel = g_bottomPanel) panel->QueueHint(text.GetData());
}

void OnRepeat(const QTV_String&) {
  if (g_bottomPanel) QTV_PostEvent(eEventFlashMessageBarToo);
}

// Length of the valid UTF-8 sequence starting at s[i], 0 when the byte there
// does not start one (overlong forms, surrogates and values past U+10FFFF
// are invalid).
size_t ValidSequenceLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string CleanMessageText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "[b]") == 0) {
      i += 3;
      continue;
    }
    if (text.compare(i, 4, "[/b]") == 0) {
      i += 4;
      continue;
    }
    const size_t length = ValidSequenceLength(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

BottomPanel* GetBottomPanel(wxWindow* frame) {
  if (!g_bottomPanel && frame) g_bottomPanel = new BottomPanel(frame);
  return g_bottomPanel;
}

BottomPanel::BottomPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0) {
  g_bottomPanel = this;
  messageBox_ = new wxListBox(this, wxID_ANY, wxPoint(10, 4), wxSize(400, 100), 0, nullptr, 0);
  hintBox_ = new wxListBox(this, wxID_ANY, wxPoint(420, 4), wxSize(400, 100), 0, nullptr, 0);
  messageBox_->SetBackgroundColour(NormalBackground());
  hintBox_->SetBackgroundColour(NormalBackground());
  QTV_OS::SetMessageHandler(&OnMessage);
  QTV_OS::SetWarningHandler(&OnWarning);
  QTV_OS::SetHintHandler(&OnHint);
  QTV_OS::SetRepeatHandler(&OnRepeat);
  QTV_OS::SetRepeatMessageHandler(&OnRepeat);
  Bind(wxEVT_SIZE, &BottomPanel::OnSize, this);
}

BottomPanel::~BottomPanel() {
  if (g_bottomPanel == this) g_bottomPanel = nullptr;
}

void BottomPanel::QueueMessage(const std::string& text) {
  ThreadLockerGuard guard(&pendingMessages_);
  pendingMessages_.push_back(text);
}

void BottomPanel::QueueHint(const std::string& text) {
  ThreadLockerGuard guard(&pendingHints_);
  pendingHints_.push_back(text);
}

void BottomPanel::OnSize(wxSizeEvent& event) {
  LayoutControls();
  event.Skip();
}

void BottomPanel::LayoutControls() {
  const wxSize size = GetClientSize();
  const int half = (size.x - 10) / 2;
  const wxSize boxSize(half - 4, size.y - 24);
  messageBox_->SetSize(4, 20, boxSize.x, boxSize.y);
  hintBox_->SetSize(half + 10, 20, boxSize.x, boxSize.y);
}

void BottomPanel::UpdateColours() {
  DrainMessages();
  DrainHints();
  ShowHeldTexts();
  if (flashTimer_.IsRunning() && messageBox_ && flashTimer_.GetSeconds() > kFlashSeconds) {
    messageBox_->SetBackgroundColour(NormalBackground());
    flashTimer_.Stop();
    messageBox_->Refresh(true);
  }
}

void BottomPanel::DrainMessages() {
  ThreadLockerGuard guard(&pendingMessages_);
  for (const std::string& text : pendingMessages_) AddMessageLine(text);
  pendingMessages_.clear();
}

void BottomPanel::DrainHints() {
  ThreadLockerGuard guard(&pendingHints_);
  for (const std::string& text : pendingHints_) ShowHint(text);
  pendingHints_.clear();
}

void BottomPanel::ShowHeldTexts() {
  if (!IsEngineReady() || QTV_OS::IsOffInterfaceThread()) return;
  std::vector<std::string> held = std::move(heldMessages_);
  heldMessages_.clear();
  for (const std::string& text : held) SetListText(messageBox_, text, false);
  if (!heldHint_.empty()) SetListText(hintBox_, std::exchange(heldHint_, std::string()), true);
}

void BottomPanel::AddMessageLine(const std::string& text) {
  if (text.empty()) return;
  if (text == g_lastMessageLine) {
    if (!QTV_OS::IsOffInterfaceThread()) FlashMessageLine();
    return;
  }
  g_lastMessageLine = text;
  if (!IsEngineReady()) {
    heldMessages_.push_back(text);
    if (heldMessages_.size() > kMaxMessageLines) heldMessages_.erase(heldMessages_.begin());
    return;
  }
  SetListText(messageBox_, text, false);
}

void BottomPanel::FlashMessageLine() {
  if (QTV_OS::IsOffInterfaceThread() || !messageBox_) return;
  messageBox_->SetBackgroundColour(kFlashColour);
  flashTimer_.Start();
  messageBox_->Refresh(false);
}

void BottomPanel::ShowHint(const std::string& text) {
  if (QTV_OS::IsOffInterfaceThread()) return;
  if (highlightNextHint_) {
    hintBox_->SetBackgroundColour(kFlashColour);
    highlightNextHint_ = 0;
  } else {
    hintBox_->SetBackgroundColour(NormalBackground());
  }
  if (text == lastHint_) return;
  lastHint_ = text;
  if (!IsEngineReady()) {
    heldHint_ = text;
    return;
  }
  SetListText(hintBox_, text, true);
}

void BottomPanel::SetListText(wxListBox* box, const std::string& text, bool replace) {
  if (!box || !IsEngineReady() || QTV_OS::IsOffInterfaceThread()) return;
  ThreadLockerGuard guard(&panelLock_);
  const wxString cleaned = wxString::FromUTF8(CleanMessageText(text));

  // Break into lines by pixel width: a character that would make its line
  // wider than the limit starts the next line; a line feed ends the line.
  wxClientDC dc(box);
  dc.SetFont(box->GetFont());
  const int limit = box->GetClientSize().x - 40;
  wxArrayString lines;
  wxString line;
  for (wxUniChar c : cleaned) {
    if (c == '\n') {
      lines.Add(line);
      line.clear();
      continue;
    }
    if (dc.GetTextExtent(line + c).x > limit) {
      if (line.empty()) continue;  // a character that fits on no line
      lines.Add(line);
      line.clear();
      if (dc.GetTextExtent(wxString(c)).x > limit) continue;
    }
    line += c;
  }
  if (!line.empty()) lines.Add(line);

  box->Freeze();
  if (replace) box->Clear();
  if (!lines.empty()) box->Insert(lines, 0);
  if (!replace)
    while (box->GetCount() > kMaxMessageLines) box->Delete(box->GetCount() - 1);
  box->Thaw();
}

}  // namespace QTV::GUI
