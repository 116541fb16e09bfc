// The bottom panel's message line and hint box, and the QTV_OS handlers that
// feed them from any thread.
#include "frame/QTV_BottomPanel.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <cstring>
#include <utility>

#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MessageList.h"
#include "frame/QTV_UTF8.h"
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

// ---- QTV_OS handlers (any thread) ----
void OnMessage(const QTV_String& text) {
  if (BottomPanel* panel = g_bottomPanel) panel->QueueMessage("> ", text.GetData());
}

void OnWarning(const QTV_String& text) {
  BottomPanel* panel = g_bottomPanel;
  if (!panel) return;
  panel->QueueMessage("! ", text.GetData());
  QTV_PostEvent(eEventFlashMessageBarToo);
}

void OnHint(const QTV_String& text) {
  if (BottomPanel* panel = g_bottomPanel) panel->QueueHint(text.GetData());
}

void OnRepeat(const QTV_String&) {
  if (g_bottomPanel) QTV_PostEvent(eEventFlashMessageBarToo);
}


}  // namespace

std::string CleanMessageText(std::string_view text) {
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
    const size_t length = UTF8SequenceLength(text, i);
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

BottomPanel::BottomPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  g_bottomPanel = this;
  messageBox_ = new MessageList(this, wxPoint(10, 4), wxSize(400, 100));
  hintBox_ = new MessageList(this, wxPoint(420, 4), wxSize(400, 100));
  const wxColour listBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  for (MessageList* list : {messageBox_, hintBox_}) {
    list->SetBackgroundColour(listBackground);
    list->SetForegroundColour(listText);
  }
  if (App* app = App::Get()) {
    app->ApplyThemeToTextControl(messageBox_);
    app->ApplyThemeToTextControl(hintBox_);
  }
  normalBackground_ = messageBox_->GetBackgroundColour();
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

void QTV_PendingMessages::Append(std::string_view prefix, std::string_view text) {
  ThreadLockerGuard guard(this);
  packed_.append(prefix);
  packed_.append(text);
  packed_.push_back('\0');
}

void QTV_PendingMessages::TakeAll(std::string& out) {
  out.clear();
  ThreadLockerGuard guard(this);
  packed_.swap(out);
}

void BottomPanel::QueueMessage(std::string_view prefix, std::string_view text) { pendingMessages_.Append(prefix, text); }

void BottomPanel::QueueHint(std::string_view text) { pendingHints_.Append({}, text); }

// Message texts in order, as they come: whether one repeated the line before
// it, and the newest 40 that are new. A text gives at least one line (the
// handlers' texts begin with "> " or "! "), so only the newest 40 can still be
// in the box afterwards and only they are written. The texts must outlive it.
class BottomPanel::MessageBatch {
 public:
  void Add(std::string_view text) {
    if (text.empty()) return;
    const std::string_view last = count_ ? newest_[(count_ - 1) % kMaxMessageLines] : g_lastMessageLine;
    if (text == last) {
      repeated_ = true;
      return;
    }
    newest_[count_++ % kMaxMessageLines] = text;
  }
  bool Repeated() const { return repeated_; }
  // The new texts that stay, oldest first; the newest becomes the last message line.
  std::vector<std::string_view> Finish() {
    std::vector<std::string_view> texts;
    for (size_t i = count_ > kMaxMessageLines ? count_ - kMaxMessageLines : 0; i < count_; ++i)
      texts.push_back(newest_[i % kMaxMessageLines]);
    if (!texts.empty()) g_lastMessageLine = texts.back();
    return texts;
  }

 private:
  std::string_view newest_[kMaxMessageLines];
  size_t count_ = 0;
  bool repeated_ = false;
};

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
    messageBox_->SetBackgroundColour(normalBackground_);
    flashTimer_.Stop();
    messageBox_->Refresh(true);
  }
}

void BottomPanel::DrainMessages() {
  pendingMessages_.TakeAll(drained_);
  MessageBatch batch;
  QTV_PendingMessages::ForEach(drained_, [&](std::string_view text) { batch.Add(text); });
  ShowMessages(batch);
}

void BottomPanel::DrainHints() {
  pendingHints_.TakeAll(drained_);
  QTV_PendingMessages::ForEach(drained_, [&](std::string_view text) { ShowHint(std::string(text)); });
}

void BottomPanel::ShowHeldTexts() {
  if (!IsEngineReady() || QTV_OS::IsOffInterfaceThread()) return;
  std::vector<std::string> held = std::move(heldMessages_);
  heldMessages_.clear();
  WriteMessageTexts(std::vector<std::string_view>(held.begin(), held.end()));
  if (!heldHint_.empty()) SetListText(hintBox_, std::exchange(heldHint_, std::string()), true);
}

void BottomPanel::AddMessageLine(const std::string& text) { AddMessageLines({text}); }

void BottomPanel::AddMessageLines(const std::vector<std::string_view>& texts) {
  MessageBatch batch;
  for (std::string_view text : texts) batch.Add(text);
  ShowMessages(batch);
}

void BottomPanel::ShowMessages(MessageBatch& batch) {
  const std::vector<std::string_view> added = batch.Finish();
  if (CanWrite(messageBox_)) {
    WriteMessageTexts(added);
  } else if (!IsEngineReady()) {
    heldMessages_.insert(heldMessages_.end(), added.begin(), added.end());
    if (heldMessages_.size() > kMaxMessageLines)
      heldMessages_.erase(heldMessages_.begin(), heldMessages_.end() - kMaxMessageLines);
  }
  if (batch.Repeated() && !QTV_OS::IsOffInterfaceThread()) FlashMessageLine();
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
    hintBox_->SetBackgroundColour(normalBackground_);
  }
  if (text == lastHint_) return;
  lastHint_ = text;
  if (!IsEngineReady()) {
    heldHint_ = text;
    return;
  }
  SetListText(hintBox_, text, true);
}

bool BottomPanel::CanWrite(MessageList* box) const {
  return box && IsEngineReady() && !QTV_OS::IsOffInterfaceThread();
}

void BottomPanel::SetListText(MessageList* box, const std::string& text, bool replace) {
  if (!CanWrite(box)) return;
  wxClientDC dc(box);
  dc.SetFont(box->GetFont());
  wxArrayString lines;
  WrapText(dc, box->GetClientSize().x - kWrapMargin, text, lines);
  WriteLines(box, lines, replace);
}

// Greedy breaking by pixel width: a character that would make its line wider
// than the limit starts the next line, one that fits on no line is dropped,
// and a line feed ends the line (an empty one too). A paragraph that fits is
// measured once; a longer one takes its prefix widths in one call and checks
// each line it cuts, since widths of prefixes do not add up exactly.
void BottomPanel::WrapText(wxDC& dc, int limit, std::string_view text, wxArrayString& lines) {
  const std::string utf8 = CleanMessageText(text);
  const wxString cleaned = wxString::FromUTF8(utf8.data(), utf8.size());
  wxArrayInt widths;
  size_t start = 0;
  while (start <= cleaned.length()) {
    const size_t feed = cleaned.find('\n', start);
    const bool ended = feed != wxString::npos;
    const wxString paragraph = cleaned.substr(start, ended ? feed - start : wxString::npos);
    start = ended ? feed + 1 : cleaned.length() + 1;
    if (dc.GetTextExtent(paragraph).x <= limit) {
      if (ended || !paragraph.empty()) lines.Add(paragraph);
      continue;
    }
    dc.GetPartialTextExtents(paragraph, widths);
    size_t first = 0;  // the current line's first character
    int before = 0;    // the width of the characters before it
    for (size_t i = 0; i < paragraph.length(); ++i) {
      if (widths[i] - before <= limit) continue;
      if (i > first) {
        size_t end = i;
        while (end > first + 1 && dc.GetTextExtent(paragraph.substr(first, end - first)).x > limit) --end;
        lines.Add(paragraph.substr(first, end - first));
        first = end;
        before = widths[end - 1];
        i = end;
        if (widths[i] - before <= limit) continue;
      }
      first = i + 1;  // a character wider than a line
      before = widths[i];
    }
    if (first < paragraph.length() || ended) lines.Add(paragraph.substr(first));
  }
}

void BottomPanel::WriteMessageTexts(const std::vector<std::string_view>& texts) {
  if (texts.empty() || !CanWrite(messageBox_)) return;
  // One rewrite for them all, the newest text's lines on top.
  wxClientDC dc(messageBox_);
  dc.SetFont(messageBox_->GetFont());
  const int limit = messageBox_->GetClientSize().x - kWrapMargin;
  wxArrayString lines;
  for (size_t i = texts.size(); i-- > 0 && lines.size() < kMaxMessageLines;) {
    wxArrayString textLines;
    WrapText(dc, limit, texts[i], textLines);
    for (const wxString& line : textLines) lines.Add(line);
  }
  WriteLines(messageBox_, lines, false);
}

void BottomPanel::WriteLines(MessageList* box, const wxArrayString& lines, bool replace) {
  ThreadLockerGuard guard(&panelLock_);
  box->Freeze();
  if (replace) box->Clear();
  if (!lines.empty()) box->Insert(lines, 0);
  if (!replace) box->Truncate(kMaxMessageLines);
  box->Thaw();
}

}  // namespace QTV::GUI
