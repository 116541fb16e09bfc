// The wizard's page frame: layout, page-to-page moves, the "Locate" chooser
// and the close box.
#include "varnock/QTV_WizardWindow.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <sstream>

#include "app/QTV_App.h"
#include "app/QTV_ProgramVariant.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_UTF8.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

int& WizardFilterIndex() {
  static int index = -1;
  return index;
}
int& LastFileDialogFilterIndex() {
  static int index = -1;
  return index;
}

// The folder of a path with its trailing separator ("" without one).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Where the client area of a page stands on the screen, as the X server has
// it. (The frame's corner, border and title bar included, is no good
// measure: while the window manager is still framing or unframing a page the
// toolkit answers the client area's corner for it, and under load the next
// page then stood a border and a title bar off.)
wxPoint ClientCorner(wxFrame* page) {
  GtkWidget* widget = page->GetHandle();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return page->GetScreenPosition();
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return wxPoint(x, y);
}

}  // namespace

int GetWizardFilterIndex() { return WizardFilterIndex(); }
void SetWizardFilterIndex(int index) { WizardFilterIndex() = index; }
int GetLastFileDialogFilterIndex() { return LastFileDialogFilterIndex(); }
void SetLastFileDialogFilterIndex(int index) { LastFileDialogFilterIndex() = index; }

WizardWindow::WizardWindow()
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kWizardFrameWidth, kWizardFrameHeight),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN) {
  wxFont font = GetFont();
  font.SetPixelSize(wxSize(0, 15));
  SetFont(font);
  Bind(wxEVT_CLOSE_WINDOW, &WizardWindow::OnCloseWindow, this);
  Bind(wxEVT_ACTIVATE, &WizardWindow::OnActivate, this);
  Bind(wxEVT_SHOW, &WizardWindow::OnShowEvent, this);
  Bind(wxEVT_SIZE, &WizardWindow::OnSizeChanged, this);
  // The pages are laid out for a client area of the frame's size: the window
  // manager's border and title bar go around it, not into it.
  SetClientSize(wxSize(kWizardFrameWidth, kWizardFrameHeight));
}

// Once the window manager has framed the page the toolkit keeps the outer
// size and shrinks the client area, cutting off the row of buttons at the
// bottom: the client area the page was laid out for is given back (a few
// times a showing at most, so that a manager that insists starts no loop).
void WizardWindow::OnSizeChanged(wxSizeEvent& event) {
  event.Skip();
  const wxSize wanted(kWizardFrameWidth, kWizardFrameHeight);
  if (!IsShown() || GetClientSize() == wanted || sizeRepairs_ >= 3) return;
  ++sizeRepairs_;
  CallAfter([this, wanted] {
    if (IsShown() && GetClientSize() != wanted) SetClientSize(wanted);
  });
}

bool WizardWindow::Show(bool show) {
  // A page hidden while it works (the Final page during its run) hands its
  // place on afterwards: the place is kept while it is still on screen.
  if (!show && IsShown()) {
    lastCorner_ = ClientCorner(this);
    hasLastCorner_ = true;
  }
  meantShown_ = show;
  return wxFrame::Show(show);
}

// Pages follow one another within one event (Next shows the next page and
// hides this one); the toolkit's map notice of a page shown and hidden before
// it came would otherwise leave two pages marked as shown.
void WizardWindow::OnShowEvent(wxShowEvent& event) {
  if (event.IsShown() && !meantShown_)
    CallAfter([this] {
      if (!meantShown_ && IsShown()) wxFrame::Show(false);
    });
  event.Skip();
}

WizardWindow::~WizardWindow() = default;

void WizardWindow::SetNextPage(WizardWindow* page) {
  nextPage_ = page;
  if (page) page->previousPage_ = this;
}

std::string WizardWindow::GetCaption() {
  const QTV_String version = QTV_UtilityManagerInterface::Get().GetVersionString(true);
  return std::string(QTV_IsVarnockProgram() ? "Varnock" : "Ternvale") + "-" + version.GetData();
}

std::string WizardWindow::GetPageText() {
  return "This page of the conversion wizard has no text of its own yet.";
}

void WizardWindow::UpdateCaption() { SetTitle(FromUTF8((GetCaption() + " - " + GetPageTitle()).c_str())); }

void WizardWindow::BuildPageFrame() {
  // The layout's own size, whatever the toolkit reports before the window
  // manager has framed the window.
  const int w = kWizardFrameWidth, h = kWizardFrameHeight;
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(w, h), 0);
  textLabel_ = new wxStaticText(panel_, wxID_ANY, FromUTF8(GetPageText().c_str()),
                                wxPoint(kWizardFieldMargin, 20), wxSize(w - 2 * kWizardFieldMargin, 230),
                                wxST_NO_AUTORESIZE);
  textLabel_->Wrap(textLabel_->GetSize().GetWidth());
  if (HasPathField()) {
    const int width = HasLocateButton() ? kWizardFieldWidth : w - 2 * kWizardFieldMargin;
    pathField_ = new wxTextCtrl(panel_, wxID_ANY, wxEmptyString, wxPoint(kWizardFieldMargin, kWizardFieldTop),
                                wxSize(width, kWizardFieldHeight), 0);
  }
  if (HasLocateButton())
    locateButton_ = new wxButton(panel_, wxID_ANY, "Locate",
                                 wxPoint(kWizardFieldMargin + kWizardFieldWidth + 4, kWizardFieldTop),
                                 wxSize(120, kWizardFieldHeight), wxBU_EXACTFIT);
  new wxStaticLine(panel_, wxID_ANY, wxPoint(0, h - kWizardButtonHeight - 8), wxSize(w, 2), wxLI_HORIZONTAL);
  const wxSize button(kWizardButtonWidth, kWizardButtonHeight);
  backButton_ = new wxButton(panel_, wxID_ANY, "Back", wxPoint(16, h - 34), button, wxBU_EXACTFIT);
  nextButton_ = new wxButton(panel_, wxID_ANY, FromUTF8(GetNextLabel().c_str()),
                             wxPoint(w - kWizardButtonWidth - 16, h - 34), button, wxBU_EXACTFIT);
}

void WizardWindow::BuildContents() {
  QTV_TRACE("QTV::GUI::WizardWindow::BuildContents", 1);
  UpdateCaption();
  BuildPageFrame();
  backButton_->Bind(wxEVT_BUTTON, &WizardWindow::OnBackClicked, this);
  nextButton_->Bind(wxEVT_BUTTON, &WizardWindow::OnNextClicked, this);
  if (locateButton_) locateButton_->Bind(wxEVT_BUTTON, &WizardWindow::OnLocateClicked, this);
}

void WizardWindow::ShowPage() {
  QTV_TRACE("QTV::GUI::WizardWindow::ShowPage", 1);
  UpdateCaption();
  if (nextButton_) ShowsNextButton() ? ShowWindow(nextButton_) : HideWindow(nextButton_);
  if (backButton_) ShowsBackButton() ? ShowWindow(backButton_) : HideWindow(backButton_);
  if (RefreshesTextOnShow() && textLabel_) {
    textLabel_->SetLabel(FromUTF8(GetPageText().c_str()));
    textLabel_->Wrap(textLabel_->GetSize().GetWidth());
  }
  sizeRepairs_ = 0;
  Show();
  // The page the user goes on with comes to the front with the keys.
  PresentWindow(this, nullptr);
}

void WizardWindow::ShowPathText() {
  if (pathField_) pathField_->ChangeValue(FromUTF8(pathText_.c_str()));
}

bool WizardWindow::OnNext() {
  if (!pathField_) return true;
  pathText_ = ToUTF8String(pathField_->GetValue());
  const bool ok = ValidatePath(pathText_);
  ShowPathText();
  return ok;
}

void WizardWindow::OnNextClicked(wxCommandEvent&) {
  QTV_TRACE("QTV::GUI::WizardWindow::OnNextClicked", 1);
  if (!OnNext()) return;
  if (!nextPage_) {
    ClosePage(nullptr);
    return;
  }
  PutInMyPlace(nextPage_);
  nextPage_->ShowPage();
  Hide();
}

void WizardWindow::PutInMyPlace(WizardWindow* page) {
  const wxPoint corner = IsShown() || !hasLastCorner_ ? ClientCorner(this) : lastCorner_;
  page->Move(corner);
  // The page's client area goes where this one's stands (static gravity:
  // the position is the client area's, whatever the window manager's frame
  // around it); the toolkit also skips a move to where it believes the
  // frame already is.
  if (GtkWidget* widget = page->GetHandle()) {
    gtk_window_set_gravity(GTK_WINDOW(widget), GDK_GRAVITY_STATIC);
    gtk_window_move(GTK_WINDOW(widget), corner.x, corner.y);
  }
}

void WizardWindow::OnBackClicked(wxCommandEvent&) {
  if (!previousPage_) return;
  PutInMyPlace(previousPage_);
  previousPage_->ShowPage();
  Hide();
}

void WizardWindow::OnLocateClicked(wxCommandEvent&) { LocatePath(); }

void WizardWindow::OnCloseWindow(wxCloseEvent& event) { ClosePage(&event); }

void WizardWindow::ClosePage(wxCloseEvent* event) {
  QTV_TRACE("QTV::GUI::WizardWindow::ClosePage", 1);
  if (QTV_IsVarnockProgram()) {
    // The wizard is Varnock's whole interface: closing any page ends the
    // program at once, without a question, the settings written on the way.
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
      engine->ShutDown();
      return;
    }
    // No engine to end through: the toolkit closes the frame.
    if (event) event->Skip();
    return;
  }
  if (MainWindow* main = MainWindow::Get()) main->Show();
  Hide();
  if (event && event->CanVeto()) event->Veto();
}

void WizardWindow::OnActivate(wxActivateEvent& event) {
  if (event.GetActive() && wxTheApp) wxTheApp->SetTopWindow(this);
  event.Skip();
}

void WizardWindow::LocatePath() {
  QTV_TRACE("QTV::GUI::WizardWindow::LocatePath", 1);
  std::string chosen;
  if (LocatesFolder()) {
    QTV_OS::FolderDialogHandler dialog = QTV_OS::GetFolderDialogHandler();
    QTV_String folder;
    if (!dialog || !dialog("Choose a folder", lastFolder_.c_str(), folder)) return;
    chosen = folder.GetData();
    if (chosen.empty()) return;
    lastFolder_ = chosen;
  } else {
    QTV_OS::FileDialogHandler dialog = QTV_OS::GetFileDialogHandler();
    if (!dialog) return;
    const std::string filter = GetFileFilter();
    QTV_FileDialogRequest request;
    request.message = "Open";
    request.folder = lastFolder_.c_str();
    request.defaultFileName = pathText_.c_str();
    request.wildcard = filter.c_str();
    request.style = QTV_FileDialogStyle::Open | QTV_FileDialogStyle::FileMustExist | kWizardFileDialogMultiple;
    request.filterIndex = GetWizardFilterIndex();
    SetLastFileDialogFilterIndex(-1);
    QTV_String answer;
    if (!dialog(request, answer)) return;
    if (GetLastFileDialogFilterIndex() >= 0) SetWizardFilterIndex(GetLastFileDialogFilterIndex());
    std::istringstream lines(answer.GetData());
    std::string path;
    while (std::getline(lines, path)) {
      if (path.empty()) continue;
      bool known = false;
      for (const std::string& located : locatedPaths_) known = known || located == path;
      if (known) continue;
      if (chosen.empty()) {
        chosen = path;
        lastFolder_ = FolderOf(path);
      }
      locatedPaths_.push_back(path);
    }
    if (chosen.empty()) return;
  }
  pathText_ = chosen;
  ShowPathText();
  OnPathLocated();
}

}  // namespace QTV::GUI
