// The page frame of the conversion wizard: every page is a top-level frame of
// 600 x 350 with an explanatory text, optionally a path field with "Locate",
// a separator and "Back" / Next along the bottom. Next and "Back" put the
// neighbouring page exactly where this one stands, show it and hide this one,
// so the user sees one window whose contents change. Pages customise the
// frame through the virtual operations below; every string they exchange is
// UTF-8. Files, folders and boxes go through QTV_OS, so tests answer them.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

class wxButton;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace QTV::GUI {

// Page-layout constants (pixels).
constexpr int kWizardFrameWidth = 600, kWizardFrameHeight = 350;
constexpr int kWizardButtonWidth = 100, kWizardButtonHeight = 30;
constexpr int kWizardFieldMargin = 8, kWizardFieldTop = 250, kWizardFieldWidth = 450, kWizardFieldHeight = 30;

// The toolkit's multiple-selection style of the file dialog: the answer then
// holds one chosen path per line.
constexpr long kWizardFileDialogMultiple = 0x20;

class WizardWindow : public wxFrame {
 public:
  WizardWindow();
  ~WizardWindow() override;

  // This page's next page := page, and page's previous page := this page.
  void SetNextPage(WizardWindow* page);
  WizardWindow* GetNextPage() const { return nextPage_; }
  WizardWindow* GetPreviousPage() const { return previousPage_; }

  // ---- Page protocol (base behaviour in the comments) ----
  virtual void OnPathLocated() {}                            // after LocatePath chose a path
  virtual bool HasLocateButton() { return false; }
  virtual bool HasPathField() { return HasLocateButton(); }
  virtual std::string GetPageTitle() { return "title"; }
  virtual std::string GetCaption();                          // "<program>-v<version>"
  virtual std::string GetPageText();
  virtual std::string GetNextLabel() { return "Next"; }
  virtual std::string GetFileFilter() { return "All Files (*.*)|*.*"; }
  virtual bool LocatesFolder() { return false; }
  // Path field -> path text, ValidatePath, path text -> field; true moves on.
  virtual bool OnNext();
  virtual bool ValidatePath(std::string& path) { return true; }
  virtual bool ShowsNextButton() { return true; }
  virtual bool ShowsBackButton() { return previousPage_ != nullptr; }
  virtual bool RefreshesTextOnShow() { return false; }
  virtual void UpdateCaption();                              // title := caption + " - " + page title
  virtual void BuildContents();                              // once, before the first ShowPage
  virtual void ShowPage();
  virtual void LocatePath();                                 // the "Locate" button's chooser

  void BuildPageFrame();
  void OnBackClicked(wxCommandEvent& event);
  void OnNextClicked(wxCommandEvent& event);
  void OnLocateClicked(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnActivate(wxActivateEvent& event);
  // Records whether the page is meant to be on screen.
  bool Show(bool show = true) override;

  // ---- Page data ----
  const std::string& GetPathText() const { return pathText_; }
  const std::string& GetLastFolder() const { return lastFolder_; }
  const std::vector<std::string>& GetLocatedPaths() const { return locatedPaths_; }
  wxPanel* GetPanel() const { return panel_; }
  wxStaticText* GetTextLabel() const { return textLabel_; }
  wxButton* GetBackButton() const { return backButton_; }
  wxButton* GetNextButton() const { return nextButton_; }
  wxButton* GetLocateButton() const { return locateButton_; }
  wxTextCtrl* GetPathField() const { return pathField_; }

 protected:
  // Shows the path text in the path field (when there is one).
  void ShowPathText();
  // Moves the page's frame to where this page's frame stands on the screen.
  void PutInMyPlace(WizardWindow* page);
  // A late map of a page hidden meanwhile marks it shown again: it is hidden
  // once more.
  void OnShowEvent(wxShowEvent& event);
  void OnSizeChanged(wxSizeEvent& event);
  // The frame leaves: in Ternvale the main window comes back and the page
  // hides; in Varnock the program ends.
  void ClosePage(wxCloseEvent* event);

  std::string pathText_;
  wxPanel* panel_ = nullptr;
  WizardWindow* previousPage_ = nullptr;
  WizardWindow* nextPage_ = nullptr;
  wxStaticText* textLabel_ = nullptr;
  wxButton* backButton_ = nullptr;
  wxButton* nextButton_ = nullptr;
  wxButton* locateButton_ = nullptr;
  wxTextCtrl* pathField_ = nullptr;
  std::string lastFolder_;
  std::vector<std::string> locatedPaths_;
  bool meantShown_ = false;
  wxPoint lastCorner_;  // where the client area stood when it was last hidden
  bool hasLastCorner_ = false;
  int sizeRepairs_ = 0;  // client-size corrections since the page was last shown
};

// The filter index remembered from the last confirmed file dialog of any
// page (-1: none yet); the next file dialog starts with it.
int GetWizardFilterIndex();
void SetWizardFilterIndex(int index);

// The filter index the user confirmed in the last file dialog the
// application showed (the file-dialog slot writes it; -1 before any).
int GetLastFileDialogFilterIndex();
void SetLastFileDialogFilterIndex(int index);

}  // namespace QTV::GUI
