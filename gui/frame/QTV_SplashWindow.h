// The splash screen: the product picture in a small frame centred on the
// screen once the application is ready, with a "More Info" button in its
// bottom-right corner. It hides itself after ten seconds or when closed.
#pragma once

#include <wx/timer.h>

#include <string>

#include "widgets/QTV_GenericDialogWindow.h"

class wxCloseEvent;

namespace QTV::GUI {

class Button;
class ImagePanel;

class SplashScreenWindow : public GenericDialogWindow {
 public:
  static constexpr int kCloseAfterMs = 10000;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 20;

  SplashScreenWindow();
  ~SplashScreenWindow() override;

  // Starts the close timer, centres the window and shows it (when it has a picture).
  void ShowSplash();
  // The close timer's end: asks the window to close.
  void CloseSplash(wxTimerEvent& event);

  wxTimer& GetCloseTimer() { return closeTimer_; }
  ImagePanel* GetPicture() const { return picture_; }
  Button* GetMoreInfoButton() const { return moreInfoButton_; }

 protected:
  void OnClose(wxCloseEvent& event) override;
  // The picture and the button; false when there is no picture.
  bool BuildContents() override;

 private:
  wxTimer closeTimer_;
  ImagePanel* picture_ = nullptr;
  Button* moreInfoButton_ = nullptr;
};

// Whether the address may go to the browser: http:// or https:// followed by
// a host, with no blanks or control characters.
bool IsWebAddress(const std::string& address);
// Opens the splash info file's "More Info" address in the browser when it is a
// web address; otherwise warns and opens nothing. Answers whether it opened.
bool OpenSplashMoreInfoAddress();

}  // namespace QTV::GUI
