// The splash screen: the product picture in a small frame centred on the
// screen once the application is ready, with a "More Info" button in its
// bottom-right corner. It hides itself after ten seconds or when closed.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class wxCloseEvent;

namespace QTV::GUI {

class SplashScreenWindow : public wxFrame {
 public:
  static constexpr int kCloseAfterMs = 10000;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 20;

  explicit SplashScreenWindow(wxWindow* parent = nullptr);
  ~SplashScreenWindow() override;

  // Starts the close timer, centres the window and shows it (when it has a picture).
  void ShowSplash();
  // The close timer's end: asks the window to close.
  void CloseSplash(wxTimerEvent& event);
  // Builds the picture and the button; false when there is no picture.
  bool BuildContents();

  bool IsCloseTimerRunning() const { return closeTimer_.IsRunning(); }
  wxWindow* GetMoreInfoButton() const { return moreInfoButton_; }

 private:
  void OnClose(wxCloseEvent& event);

  wxTimer closeTimer_;
  wxWindow* moreInfoButton_ = nullptr;
};

}  // namespace QTV::GUI
