// The bottom panel: the message line (messages and warnings, newest on top,
// at most 40 lines) and the hint box beside it.
//
// Any thread prints through QTV_OS; the handlers this panel installs only
// append to two pending lists, each behind its own lock. The interface thread
// drains them on every pump tick (UpdateColours) and rewrites the list boxes.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

#include "base/QTV_Locks.h"
#include "base/QTV_Timer.h"

class wxFrame;
class wxListBox;
class wxSizeEvent;
class wxWindow;

namespace QTV::GUI {

// Texts waiting for the interface thread. Append and drain only while locked.
class QTV_PendingMessages : public std::vector<std::string>, public ThreadLocker {};

class BottomPanel : public wxPanel {
 public:
  static constexpr int kMaxMessageLines = 40;
  static constexpr float kFlashSeconds = 0.5f;

  explicit BottomPanel(wxWindow* parent);
  ~BottomPanel() override;

  // The pump's periodic update: drains both pending lists and ends a flash
  // that has lasted its half second.
  void UpdateColours();
  // Flashes the message line yellow (interface thread only).
  void FlashMessageLine();
  // The next hint is shown on yellow.
  void HighlightNextHint() { highlightNextHint_ = 1; }
  // Places the two list boxes below the free drag-bar strip.
  void LayoutControls();

  // A prefixed message line ("> " or "! "); a repeat of the last one flashes instead.
  void AddMessageLine(const std::string& text);
  void ShowHint(const std::string& text);
  // Rewrites a list box with the text wrapped to its width: replace clears it
  // first, insert keeps the newest 40 lines. Interface thread, engine ready.
  void SetListText(wxListBox* box, const std::string& text, bool replace);

  // Texts taken by the handlers, any thread.
  void QueueMessage(const std::string& text);
  void QueueHint(const std::string& text);

  wxListBox* GetMessageBox() const { return messageBox_; }
  wxListBox* GetHintBox() const { return hintBox_; }
  bool IsFlashing() const { return flashTimer_.IsRunning(); }

 private:
  void OnSize(wxSizeEvent& event);
  void DrainMessages();
  void DrainHints();
  // Drained before the engine was ready: shown once it is.
  void ShowHeldTexts();

  std::string lastHint_;
  wxListBox* messageBox_ = nullptr;
  wxListBox* hintBox_ = nullptr;
  QTV_Timer flashTimer_;
  ThreadLocker panelLock_;
  int32_t highlightNextHint_ = 0;
  QTV_PendingMessages pendingMessages_;
  QTV_PendingMessages pendingHints_;
  std::vector<std::string> heldMessages_;
  std::string heldHint_;
};

// The one bottom panel; made with `frame` as parent when there is none yet and
// a frame is given; null otherwise.
BottomPanel* GetBottomPanel(wxWindow* frame = nullptr);

// The message text as the list box shows it: valid UTF-8 kept, the bold marks
// "[b]" and "[/b]" dropped, every invalid byte dropped.
std::string CleanMessageText(const std::string& text);

}  // namespace QTV::GUI
