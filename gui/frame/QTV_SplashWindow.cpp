// The splash screen window: picture, "More Info" button and close timer.
#include "frame/QTV_SplashWindow.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <strings.h>

#include <memory>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Textures.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

namespace {

constexpr int kProgramMajorVersions[] = {8, 7};  // interface graphics tried, newest first

// A picture as the image panel takes it: rows bottom-up, 3 or 4 bytes a pixel.
struct SplashPicture {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
};

// The splash file: the info file's fileName (in the settings folder unless
// absolute), else the engine's standard splash picture path.
std::string SplashFilePath(const QTV_Engine& engine) {
  if (engine.splashFileName.empty()) return engine.splashImagePath;
  if (engine.splashFileName[0] == '/') return engine.splashFileName;
  return std::string(engine.settingsFolder.GetData()) + engine.splashFileName;
}

bool LoadSplashFile(const std::string& path, SplashPicture& out) {
  if (path.empty() || !QTV_OS::FileExists(path.c_str())) return false;
  wxImage image;
  {
    wxLogNull quiet;  // a file that does not load just leaves the next source
    if (!image.LoadFile(wxString::FromUTF8(path)) || !image.IsOk()) return false;
  }
  out.width = image.GetWidth();
  out.height = image.GetHeight();
  out.hasAlpha = image.HasAlpha();
  const int channels = out.hasAlpha ? 4 : 3;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * channels);
  const unsigned char* rgb = image.GetData();
  const unsigned char* alpha = image.GetAlpha();
  for (int y = 0; y < out.height; ++y) {
    const size_t source = static_cast<size_t>(y) * out.width;
    unsigned char* row = &out.pixels[static_cast<size_t>(out.height - 1 - y) * out.width * channels];
    for (int x = 0; x < out.width; ++x) {
      row[x * channels + 0] = rgb[(source + x) * 3 + 0];
      row[x * channels + 1] = rgb[(source + x) * 3 + 1];
      row[x * channels + 2] = rgb[(source + x) * 3 + 2];
      if (out.hasAlpha) row[x * channels + 3] = alpha[source + x];
    }
  }
  return out.width > 0 && out.height > 0;
}

bool LoadSplashGraphic(SplashPicture& out) {
  for (int version : kProgramMajorVersions) {
    const std::string name = "SplashScreen-Ternvale-v" + std::to_string(version);
    QTV_GL_Texture* texture = QTV_GL_FindTexture(name.c_str());
    if (!texture || !texture->pixels || texture->width <= 0 || texture->height <= 0) continue;
    out.width = texture->width;
    out.height = texture->height;
    out.hasAlpha = texture->hasAlpha;
    out.pixels.assign(texture->pixels, texture->pixels + static_cast<size_t>(out.width) * out.height *
                                                             texture->GetChannelCount());
    return true;
  }
  return false;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  size_t host;
  if (strncasecmp(address.c_str(), "http://", 7) == 0)
    host = 7;
  else if (strncasecmp(address.c_str(), "https://", 8) == 0)
    host = 8;
  else
    return false;
  if (address.size() <= host || address[host] == '/') return false;
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

bool OpenSplashMoreInfoAddress() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return false;
  engine->LoadSplashScreenInfoFromFile();
  const std::string& address = engine->splashMoreInfoAddress;
  if (address.empty()) return false;
  if (!IsWebAddress(address)) {
    QTV_OS::PrintWarning("Not opened: \"%s\" is not a web address (http or https)", address.c_str());
    return false;
  }
  return wxLaunchDefaultBrowser(wxString::FromUTF8(address));
}

SplashScreenWindow::SplashScreenWindow() : closeTimer_(this, wxID_ANY) {
  GetPanel()->SetFitMargins(0, 0);
}

SplashScreenWindow::~SplashScreenWindow() { closeTimer_.Stop(); }

void SplashScreenWindow::ShowSplash() {
  closeTimer_.SetOwner(this);
  closeTimer_.StartOnce(kCloseAfterMs);
  Bind(wxEVT_TIMER, &SplashScreenWindow::CloseSplash, this, closeTimer_.GetId());
  Centre(wxBOTH);
  ShowWindow();
}

void SplashScreenWindow::CloseSplash(wxTimerEvent&) { Close(false); }

void SplashScreenWindow::OnClose(wxCloseEvent& event) {
  GenericDialogWindow::OnClose(event);
  if (closeTimer_.IsRunning()) {
    Unbind(wxEVT_TIMER, &SplashScreenWindow::CloseSplash, this, closeTimer_.GetId());
    closeTimer_.Stop();
  }
}

bool SplashScreenWindow::BuildContents() {
  picture_ = nullptr;
  moreInfoButton_ = nullptr;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return false;
  SetTitle(wxString::FromUTF8(engine->GetWindowTitle()));
  engine->LoadSplashScreenInfoFromFile();

  SplashPicture picture;
  if (!LoadSplashFile(SplashFilePath(*engine), picture) && !LoadSplashGraphic(picture)) return false;

  picture_ = new ImagePanel(GetPanel(), picture.pixels.data(), picture.width, picture.height, picture.hasAlpha);
  picture_->SetSize(0, 0, picture.width, picture.height);
  moreInfoButton_ = CreateButton(picture_, -1, "More Info",
                                 wxPoint(picture.width - kButtonWidth, picture.height - kButtonHeight),
                                 wxSize(kButtonWidth, kButtonHeight));
  if (!moreInfoButton_) return true;
  moreInfoButton_->SetSize(picture.width - kButtonWidth, picture.height - kButtonHeight, kButtonWidth, kButtonHeight);
  const App* app = App::Get();
  const EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  const EventCommand* command = dispatch ? dispatch->FindAction("LiveSlashScreenMoreInfo") : nullptr;
  if (command)
    moreInfoButton_->BindCommand(wxEVT_BUTTON, *command, true);
  else
    moreInfoButton_->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenSplashMoreInfoAddress(); });
  return true;
}

}  // namespace QTV::GUI
