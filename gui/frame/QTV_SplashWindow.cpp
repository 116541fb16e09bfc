// The splash screen window: picture, "More Info" button and close timer.
#include "frame/QTV_SplashWindow.h"

namespace QTV::GUI {

SplashScreenWindow::SplashScreenWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString), closeTimer_(this, wxID_ANY) {
  Bind(wxEVT_CLOSE_WINDOW, &SplashScreenWindow::OnClose, this);
}

SplashScreenWindow::~SplashScreenWindow() { closeTimer_.Stop(); }

void SplashScreenWindow::ShowSplash() {
  // The id is settled before the Bind below reads it, so the handler listens for this timer's own
  // events.
  closeTimer_.SetOwner(this);
  closeTimer_.StartOnce(kCloseAfterMs);
  Bind(wxEVT_TIMER, &SplashScreenWindow::CloseSplash, this, closeTimer_.GetId());
  Centre(wxBOTH);
  if (BuildContents()) Show(true);
}

void SplashScreenWindow::CloseSplash(wxTimerEvent&) { Close(false); }

bool SplashScreenWindow::BuildContents() { return false; }

// The event is neither skipped nor answered with Destroy, so closing just hides the window and the
// object lives on. Unbinding undoes ShowSplash's Bind while the timer still runs.
void SplashScreenWindow::OnClose(wxCloseEvent&) {
  Hide();
  if (closeTimer_.IsRunning()) {
    Unbind(wxEVT_TIMER, &SplashScreenWindow::CloseSplash, this, closeTimer_.GetId());
    closeTimer_.Stop();
  }
}

}  // namespace QTV::GUI
