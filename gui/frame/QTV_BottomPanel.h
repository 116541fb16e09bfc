// The bottom panel: the message line (messages and warnings, newest on top,
// at most 40 lines) and the hint box beside it.
//
// Any thread prints through QTV_OS; the handlers this panel installs only
// append to two pending lists, each behind its own lock. The interface thread
// drains them on every pump tick (UpdateColours) and rewrites the drawn lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/QTV_Locks.h"
#include "base/QTV_Timer.h"
#include "widgets/QTV_PanelBase.h"

class wxArrayString;
class wxDC;
class wxSizeEvent;
class wxWindow;

namespace QTV::GUI {

class MessageList;

// Texts waiting for the interface thread, packed one after another (each
// ended by a zero byte) so that printing allocates nothing per text. Append
// and take them only while locked.
class QTV_PendingMessages : public ThreadLocker {
 public:
  // Appends prefix + text as one text.
  void Append(std::string_view prefix, std::string_view text);
  // Hands every waiting text over (swapped into `out`) and leaves the list empty.
  void TakeAll(std::string& out);
  // Calls visit(text) for each text of a taken block, in order.
  template <class Visit>
  static void ForEach(const std::string& packed, Visit&& visit) {
    for (size_t start = 0; start < packed.size();) {
      const size_t end = packed.find('\0', start);
      visit(std::string_view(packed.data() + start, end - start));
      start = end + 1;
    }
  }

 private:
  std::string packed_;
};

class BottomPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kMaxMessageLines = 40;
  static constexpr float kFlashSeconds = 0.5f;
  static constexpr int kWrapMargin = 40;  // lines end this many pixels short of the box width

  explicit BottomPanel(wxWindow* parent);
  ~BottomPanel() override;

  // The pump's periodic update: drains both pending lists and ends a flash
  // that has lasted its half second.
  void UpdateColours() override;
  // Flashes the message line yellow (interface thread only).
  void FlashMessageLine();
  // The next hint is shown on yellow.
  void HighlightNextHint() { highlightNextHint_ = 1; }
  // Places the two lists below the free drag-bar strip.
  void LayoutControls();

  // A prefixed message line ("> " or "! "); a repeat of the last one flashes instead.
  void AddMessageLine(const std::string& text);
  // The same for several texts in order, writing only what stays visible.
  void AddMessageLines(const std::vector<std::string_view>& texts);
  void ShowHint(const std::string& text);
  // Rewrites a list with the text wrapped to its width: replace clears it
  // first, insert keeps the newest 40 lines. Interface thread, engine ready.
  void SetListText(MessageList* box, const std::string& text, bool replace);

  // Texts taken by the handlers, any thread.
  void QueueMessage(std::string_view prefix, std::string_view text);
  void QueueHint(std::string_view text);

  MessageList* GetMessageBox() const { return messageBox_; }
  MessageList* GetHintBox() const { return hintBox_; }
  bool IsFlashing() const { return flashTimer_.IsRunning(); }

 private:
  class MessageBatch;
  void ShowMessages(MessageBatch& batch);
  void OnSize(wxSizeEvent& event);
  void DrainMessages();
  void DrainHints();
  // Drained before the engine was ready: shown once it is.
  void ShowHeldTexts();
  // Whether a list may be written now: the engine ready, the interface thread.
  bool CanWrite(MessageList* box) const;
  // The cleaned text broken into lines no wider than `limit` pixels in the dc's font.
  static void WrapText(wxDC& dc, int limit, std::string_view text, wxArrayString& lines);
  // Message texts in order, written at once: only the lines that stay visible.
  void WriteMessageTexts(const std::vector<std::string_view>& texts);
  // Inserts the lines on top (after clearing the box in replace mode); keeps 40.
  void WriteLines(MessageList* box, const wxArrayString& lines, bool replace);

  std::string lastHint_;
  MessageList* messageBox_ = nullptr;
  MessageList* hintBox_ = nullptr;
  QTV_Timer flashTimer_;
  ThreadLocker panelLock_;
  int32_t highlightNextHint_ = 0;
  QTV_PendingMessages pendingMessages_;
  QTV_PendingMessages pendingHints_;
  wxColour normalBackground_;  // the themed text-control background
  std::string drained_;  // the texts of the list being drained
  std::vector<std::string> heldMessages_;
  std::string heldHint_;
};

// The one bottom panel; made with `frame` as parent when there is none yet and
// a frame is given; null otherwise.
BottomPanel* GetBottomPanel(wxWindow* frame = nullptr);

// The message text as the list box shows it: valid UTF-8 kept, the bold marks
// "[b]" and "[/b]" dropped, every invalid byte dropped.
std::string CleanMessageText(std::string_view text);

}  // namespace QTV::GUI
