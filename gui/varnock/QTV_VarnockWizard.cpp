// The conversion wizard's pages, their chain and the checks of the input and
// output pages. The run of the Final page is in QTV_VarnockWizardRun.cpp.
#include "varnock/QTV_VarnockWizard.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "menus/QTV_MenuFrame.h"
#include "app/QTV_ProgramVariant.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_FileHandling.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_UTF8.h"
#include "managers/QTV_IOManagerInterface.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockFigureFiles.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

namespace {

// A wxWidgets wildcard string: descriptions and patterns alternate, separated by bars. A new
// format needs both parts, or every later pair shifts.
constexpr const char* kFigureFileFilter =
    "CR2 files (*.CR2)|*.CR2|CRZ files compressed (*.CRZ)|*.CRZ|MAT files (*.pz2)|*.pz2|MAT files "
    "compressed(*.p2z)|*.p2z|DUF files (*.DUF)|*.DUF|MC6 files (*.mc6)|*.mc6|MC6 files compressed(*.mcz)|*.mcz";

// Returns a reference, so that OpenConversionWizard can store the page in it. It is null until the
// wizard is first opened.
VarnockWizardWindow_Main*& MainPage() {
  static VarnockWizardWindow_Main* page = nullptr;
  return page;
}

// The program's colour theme stays off the controls a page builds.
class ThemeColoursOff {
 public:
  // The destructor lifts the suppression on every way out of the scope. It sets plain false rather
  // than the former value, so two of these must not be nested: the inner one would end the outer
  // one's effect early.
  ThemeColoursOff() { SetSuppressThemeColours(true); }
  ~ThemeColoursOff() { SetSuppressThemeColours(false); }
  ThemeColoursOff(const ThemeColoursOff&) = delete;
  ThemeColoursOff& operator=(const ThemeColoursOff&) = delete;
};

VarnockConversionJob& Job() { return QTV_GetVarnockConversionJob(); }

// Gives the text after the last dot in its original case, or nothing. The dot must come after the
// last slash: "v1.2/figure" has no extension, while "v1.2/figure.CR2" gives "CR2".
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot + 1);
}

bool SameNoCase(const std::string& a, const char* b) { return StrCmpNoCase(a.c_str(), b) == 0; }

// The slash is kept, so "a/b.cr2" gives "a/". A bare file name gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Adds the current conversion's notes for its source or destination side. The result depends on
// the configuration selected at the moment of the call; without one the text comes back unchanged.
std::string WithNotes(std::string text, bool source) {
  if (const VarnockConfiguration* c = Job().currentConfiguration)
    text += "\n\n" + (source ? c->sourceNotes : c->destNotes);
  return text;
}

// Builds the page and links it behind the last one. The list must already hold a page, since the
// last entry is read before the new one is added. The page comes back with its own type, so the
// caller can keep a typed pointer.
template <class Page>
Page* AddPage(std::vector<VarnockWizardWindow_Base*>& pages, Page* page) {
  page->BuildContents();
  WizardWindow* previous = pages.back();
  pages.push_back(page);
  previous->SetNextPage(page);
  return page;
}

}  // namespace

// This flag and the next live as long as the program, not the page, so the choices carry over to a
// later conversion.
bool& VarnockFirstFileIsMaster() {
  static bool on = false;
  return on;
}
bool& VarnockSkipMasterFile() {
  static bool on = false;
  return on;
}

VarnockWizardWindow_Main* GetConversionWizard() { return MainPage(); }

// The wizard is created at the first call and shown again at later ones. The constructor builds
// all the other pages; the main page's own contents are built here, after it.
VarnockWizardWindow_Main* OpenConversionWizard() {
  QTV_TRACE("QTV::GUI::OpenConversionWizard", 1);
  VarnockWizardWindow_Main*& main = MainPage();
  if (!main) {
    main = new VarnockWizardWindow_Main();
    main->BuildContents();
  }
  main->Centre(wxBOTH);
  main->ShowPage();
  if (MainWindow* window = MainWindow::Get()) window->Hide();
  if (App* app = App::Get())
    if (MenuFrame* menu = app->GetMenuFrame()) HideWindow(menu);
  return main;
}

bool CheckPathHasFileName(const char* label, const std::string& path) {
  // Only the first 999 characters are looked at.
  std::string text = path.substr(0, std::min<size_t>(path.size(), 999));
  std::replace(text.begin(), text.end(), '/', '\\');
  const size_t cut = text.find_last_of('\\');
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  const size_t dot = name.find_last_of('.');
  // A dot at the very start is not taken for an extension, so ".duf" counts as a name.
  // "Poses/Anna.duf" leaves "Anna" and passes; "Poses/" leaves nothing and is refused with a
  // message.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (!name.empty()) return true;
  QTV_OS::ShowError("'%s' requires a file name at the end\n\n( There should be no slash or backslash at the end )",
                    label);
  return false;
}

// ---- Main ----

VarnockWizardWindow_Main::VarnockWizardWindow_Main() {
  // The main page is the first entry, which AddPage needs to link the next one to. The other pages
  // are built right here, before the main page has loaded the configurations or copied the saved
  // paths into the job. That is why pages that depend on those fill their controls in ShowPage.
  pages_.push_back(this);
  AddPage(pages_, new VarnockWizardWindow_SetConversion());
  AddPage(pages_, new VarnockWizardWindow_LocateSource());
  // Varnock loads nothing into a scene: it has no destination page.
  if (!QTV_IsVarnockProgram()) AddPage(pages_, new VarnockWizardWindow_LocateDestination());
  AddPage(pages_, new VarnockWizardWindow_LocateOutputFolder());
  AddPage(pages_, new VarnockWizardWindow_AdditionalOptions());
  finalPage_ = AddPage(pages_, new VarnockWizardWindow_Final());
  AddPage(pages_, new VarnockWizardWindow_AfterTransformation());
  // Closes the chain into a ring: Next on the last page leads back to the start for another
  // conversion.
  pages_.back()->SetNextPage(this);
}

std::string VarnockWizardWindow_Main::GetPageText() {
  return "Welcome to the Varnock.\n\nThis utility will convert the textures from one character to another.\n\n"
         "Please press 'Next' to begin.";
}

void VarnockWizardWindow_Main::BuildContents() {
  ThemeColoursOff themeOff;
  // The base class comes first, because the panel and the Next button used below belong to it.
  WizardWindow::BuildContents();
  // Loads the conversions into the shared job. The selection page lists them when it is shown, not
  // when it is built.
  QTV_LoadVarnockConfigurations(Job(), false);
  const wxSize client = panel_->GetClientSize();
  // Centred on the line of the Next button: with a panel 600 wide and a button of 100 it starts at
  // 250.
  settingsButton_ = new wxButton(panel_, wxID_ANY, "Settings",
                                 wxPoint((client.GetWidth() - kWizardButtonWidth) / 2, nextButton_->GetPosition().y),
                                 wxSize(kWizardButtonWidth, kWizardButtonHeight), wxBU_EXACTFIT);
  settingsButton_->Bind(wxEVT_BUTTON, &VarnockWizardWindow_Main::OnSettingsClicked, this);
  // Only Varnock offers its preferences here; Ternvale has its own menus.
  if (!QTV_IsVarnockProgram()) settingsButton_->Hide();
}

void VarnockWizardWindow_Main::OnSettingsClicked(wxCommandEvent& event) {
  App* app = App::Get();
  // Hands the click on to the program's own preferences command; without an application or
  // dispatcher nothing happens.
  if (EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr)
    dispatch->OnSelectSecondaryMenu_Preferences(event);
}

void VarnockWizardWindow_Main::ShowPage() {
  WizardWindow::ShowPage();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    // Each time the first page is shown, the job's three output paths are replaced by the ones the
    // engine holds. The output folder and options pages read them from the job later on.
    VarnockConversionJob& job = Job();
    job.outputFolder = engine->conversionContentFolder.GetData();
    job.materialFilePath = engine->conversionPresetPattern.GetData();
    job.textureFilesPath = engine->conversionOutputPattern.GetData();
  }
}

// ---- SetConversion ----

std::string VarnockWizardWindow_SetConversion::GetPageText() {
  return "Please set the Texture Transformation from the list below.\n\nIf the transformation that you would like to "
         "perform is not in this list,then you may need to install the appropriate transformation package ( if "
         "available ).\n\nConversion packs can be placed in the 'VarnockData' subfolder of this program.";
}

void VarnockWizardWindow_SetConversion::BuildContents() {
  ThemeColoursOff themeOff;
  WizardWindow::BuildContents();
  new wxStaticText(panel_, wxID_ANY, "Transformation", wxPoint(kWizardFieldMargin, kWizardFieldTop));
  // The list stays empty here, since the configurations are not loaded yet when this page is
  // built.
  box_ = CreateComboBox(panel_, -1, wxPoint(150, kWizardFieldTop), wxSize(430, kWizardFieldHeight));
}

namespace {

// The packs that gave no configuration, one paragraph each.
std::string PackProblemsText(const VarnockConversionJob& job) {
  std::string text;
  // The blank line goes only between paragraphs, never before the first.
  for (const std::string& problem : job.packProblems) text += (text.empty() ? "" : "\n\n") + problem;
  return text;
}

}  // namespace

void VarnockWizardWindow_SetConversion::ShowPage() {
  WizardWindow::ShowPage();
  // The page can be shown many times in the life of the wizard, so the old entries are removed
  // before the current ones are added.
  box_->Clear();
  VarnockConversionJob& job = Job();
  for (const auto& configuration : job.configurations) box_->AppendItem(FromUTF8(configuration->description.c_str()));
  // With no configuration selected yet, the box is left without a value of its own.
  if (job.currentConfiguration) box_->SetValue(FromUTF8(job.currentConfiguration->description.c_str()));
  // A pack missing from the list is said once per load, with what is wrong with it.
  if (!job.packProblems.empty() && !job.packProblemsShown) {
    // Set before the message appears, so showing the page again does not repeat it.
    job.packProblemsShown = true;
    QTV_OS::ShowError("%s\n\nThe list of transformations leaves %s out.", PackProblemsText(job).c_str(),
                      job.packProblems.size() == 1 ? "it" : "them");
  }
}

bool VarnockWizardWindow_SetConversion::OnNext() {
  // The choice is found by its description, sent back as UTF-8 just as ShowPage turned it from
  // UTF-8. The page is left only if a configuration matches; otherwise the message adds the
  // problems of the packs that failed to load, as the wanted one may be among them.
  if (Job().SelectConfigurationByDescription(ToUTF8String(box_->GetValue()).c_str())) return WizardWindow::OnNext();
  if (Job().packProblems.empty()) QTV_OS::ShowError("Error setting configuration");
  else QTV_OS::ShowError("Error setting configuration\n\n%s", PackProblemsText(Job()).c_str());
  return false;
}

// ---- LocateSource ----

std::string VarnockWizardWindow_LocateSource::GetPageText() {
  return WithNotes("Please locate the source/input files(s).\n\nSupported formats are...\nCR2, PZ2, MC6 and DUF ( "
                   "Material Preset )\n",
                   true);
}

std::string VarnockWizardWindow_LocateSource::GetFileFilter() { return kFigureFileFilter; }

void VarnockWizardWindow_LocateSource::BuildContents() {
  WizardWindow::BuildContents();
  // The list takes the place of the path field; the field keeps the path text.
  HideWindow(locateButton_);
  HideWindow(pathField_);
  const int m = textLabel_->GetPosition().x;
  // Two equal columns with three margins: a panel 600 wide with a margin of 8 gives (600 - 24) / 2
  // = 288. The right column starts at 2 * 8 + 288 = 304 and ends at 592, one margin before the
  // edge.
  const int w = (panel_->GetClientSize().GetWidth() - 3 * m) / 2;
  textLabel_->SetSize(w, 180);
  textLabel_->SetLabel(FromUTF8(GetPageText().c_str()));
  textLabel_->Wrap(w);
  const int textBottom = textLabel_->GetPosition().y + 180;
  const int located = static_cast<int>(locatedPaths_.size());

  firstIsMaster_ = CreateCheckBox(panel_, -1, "First File Is Master", wxPoint(m, textBottom + m), wxSize(w, 20), 0);
  firstIsMaster_->SetValue(VarnockFirstFileIsMaster());
  // A master file makes sense only among several files, so the box needs at least two. Skipping it
  // also needs the first box checked.
  firstIsMaster_->Enable(located >= 2);
  skipMaster_ = CreateCheckBox(panel_, -1, "Skip Master File", wxPoint(m + 10, textBottom + m + 20), wxSize(w, 20), 0);
  skipMaster_->SetValue(VarnockSkipMasterFile());
  skipMaster_->Enable(located >= 2 && VarnockFirstFileIsMaster());
  firstIsMaster_->SetEventCommand(MakeEventCommand("FirstFileIsMasterChecked", this,
                                                   &VarnockWizardWindow_LocateSource::OnFirstFileIsMasterClicked));
  skipMaster_->SetEventCommand(
      MakeEventCommand("SkipMasterFileChecked", this, &VarnockWizardWindow_LocateSource::OnSkipMasterFileClicked));

  const int top = textLabel_->GetPosition().y;
  // The extended style allows several rows to be selected, which Remove relies on.
  list_ = new wxListBox(panel_, wxID_ANY, wxPoint(2 * m + w, top), wxSize(w, 230), 0, nullptr,
                        wxLB_EXTENDED | wxLB_ALWAYS_SB);
  const int third = w / 3;
  const wxSize button(third, 30);
  add_ = new wxButton(panel_, wxID_ANY, "Add", wxPoint(2 * m + w, top + 230), button, wxBU_EXACTFIT);
  remove_ = new wxButton(panel_, wxID_ANY, "Remove", wxPoint(2 * m + w + third, top + 230), button, wxBU_EXACTFIT);
  clear_ = new wxButton(panel_, wxID_ANY, "Clear", wxPoint(2 * m + w + 2 * third, top + 230), button, wxBU_EXACTFIT);
  // Add runs the base class's handler for the locate button, which is hidden on this page.
  add_->Bind(wxEVT_BUTTON, &WizardWindow::OnLocateClicked, static_cast<WizardWindow*>(this));
  remove_->Bind(wxEVT_BUTTON, &VarnockWizardWindow_LocateSource::OnRemoveClicked, this);
  clear_->Bind(wxEVT_BUTTON, &VarnockWizardWindow_LocateSource::OnClearClicked, this);
}

void VarnockWizardWindow_LocateSource::ShowPage() {
  WizardWindow::ShowPage();
  UpdateMasterFileChecks();
  // The folder where the file dialog starts is read back from the engine here; OnNext stores it
  // there.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) lastFolder_ = engine->conversionSourceFolder.GetData();
}

void VarnockWizardWindow_LocateSource::OnPathLocated() {
  // The base class handles the located path first; the list and the boxes then follow whatever
  // locatedPaths_ holds.
  WizardWindow::OnPathLocated();
  RefreshLocatedList();
  UpdateMasterFileChecks();
}

// Shows the file names without their folders, in the order of locatedPaths_. Row i must stay path
// i, because OnRemoveClicked matches them by index; sorting the list box would remove the wrong
// files.
void VarnockWizardWindow_LocateSource::RefreshLocatedList() {
  if (!list_) return;
  list_->Clear();
  for (const std::string& path : locatedPaths_) {
    const size_t cut = path.find_last_of("/\\");
    list_->Append(FromUTF8((cut == std::string::npos ? path : path.substr(cut + 1)).c_str()));
  }
}

void VarnockWizardWindow_LocateSource::UpdateMasterFileChecks() {
  // Either box may still be missing if this runs before the page's contents are built.
  if (!firstIsMaster_ || !skipMaster_) return;
  const bool several = locatedPaths_.size() >= 2;
  firstIsMaster_->Enable(several);
  skipMaster_->Enable(several && VarnockFirstFileIsMaster());
}

void VarnockWizardWindow_LocateSource::OnFirstFileIsMasterClicked(wxCommandEvent&) {
  VarnockFirstFileIsMaster() = firstIsMaster_->GetValue();
  // The second box depends on the flag just stored, so it is enabled or greyed again at once.
  UpdateMasterFileChecks();
}

void VarnockWizardWindow_LocateSource::OnSkipMasterFileClicked(wxCommandEvent&) {
  VarnockSkipMasterFile() = skipMaster_->GetValue();
  UpdateMasterFileChecks();
}

void VarnockWizardWindow_LocateSource::OnRemoveClicked(wxCommandEvent&) {
  std::vector<std::string> kept;
  // Keeps each path whose row is not selected: with three files and row 1 selected, paths 0 and 2
  // stay. The count is checked first, so a path without a row is kept and never asked about.
  for (size_t i = 0; i < locatedPaths_.size(); ++i)
    if (i >= list_->GetCount() || !list_->IsSelected(static_cast<int>(i))) kept.push_back(locatedPaths_[i]);
  locatedPaths_.swap(kept);
  // The rows are rebuilt straight after the paths change, which keeps the two in step; the boxes
  // follow, as fewer than two files may be left.
  RefreshLocatedList();
  UpdateMasterFileChecks();
}

void VarnockWizardWindow_LocateSource::OnClearClicked(wxCommandEvent&) {
  locatedPaths_.clear();
  RefreshLocatedList();
  UpdateMasterFileChecks();
}

bool VarnockWizardWindow_LocateSource::OnNext() {
  VarnockConversionJob& job = Job();
  // The folder, flags and files are stored before the base class takes the step, so they stay
  // stored even if the step is refused.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->conversionSourceFolder = lastFolder_.c_str();
  job.sourceFiles.clear();
  VarnockFirstFileIsMaster() = firstIsMaster_->GetValue();
  VarnockSkipMasterFile() = skipMaster_->GetValue();
  job.sourceFiles = locatedPaths_;
  return WizardWindow::OnNext();
}

// True accepts the file. False with stop set means that an error was shown and the whole check
// ends; false without it is a quiet refusal or the user's Cancel.
bool VarnockWizardWindow_LocateSource::CheckSourceFile(const std::string& path, bool& stop) {
  const std::string extension = Extension(path);
  if (SameNoCase(extension, "DUF")) return true;  // a DAZ Studio preset is taken unread
  if (!QTV_IOManagerInterface::Get().IsFigurioMaterialFile(path.c_str())) return false;  // refused silently
  // Only CR2 and CRZ files go on to the geometry check. Other files recognised as material files
  // are accepted here.
  if (!SameNoCase(extension, "cr2") && !SameNoCase(extension, "crz")) return true;
  std::string geometry;
  if (!QTV_GetFigureResFileName(path.c_str(), geometry)) {
    QTV_OS::ShowError("Error retrieving the OBJ file name from the file %s", path.c_str());
    stop = true;
    return false;
  }
  const VarnockConfiguration* configuration = Job().currentConfiguration;
  // The figure's geometry file must belong to the chosen conversion's source. If it does not, or
  // no conversion is selected, the user decides.
  if (configuration && configuration->MatchesSourceObject(geometry.c_str())) return true;
  return QTV_OS::ConfirmOkCancel("%s", QTV_UITextTable::GetText(1908));
}

bool VarnockWizardWindow_LocateSource::ValidatePath(std::string& path) {
  TrimStdString(path);
  if (locatedPaths_.empty()) {
    QTV_OS::ShowError("Please locate at least one source file before proceeding");
    return false;
  }
  // Every located file is checked, not only the one the path text names: the
  // run converts them all.
  bool accepted = true;
  for (const std::string& located : locatedPaths_) {
    bool stop = false;
    accepted = CheckSourceFile(located, stop);
    if (stop) return false;
    if (!accepted) break;
  }
  VarnockConversionJob& job = Job();
  if (accepted) {
    // The path text may name a file that has since been removed from the list; the first listed
    // file is then the main source. With a.cr2 and b.cr2 listed and c.cr2 in the text, a.cr2 is
    // taken.
    const bool listed = std::find(locatedPaths_.begin(), locatedPaths_.end(), path) != locatedPaths_.end();
    job.sourceFile = listed ? path : locatedPaths_.front();
  }
  if (job.currentConfiguration && job.currentConfiguration->secondMaterialFileSupported) {
    QTV_OS::ShowMessage("%s", "Please locate the preset for the anatomy portion of this character\n\nCompound CR2 "
                              "files are supported, so this can be skipped if you are sure all of the materials are "
                              "present in the source file.");
    // Emptied before the dialog opens, so cancelling leaves no second file rather than the one
    // from an earlier conversion.
    job.secondMaterialFile.clear();
    if (QTV_OS::FileDialogHandler dialog = QTV_OS::GetFileDialogHandler()) {
      // The request holds bare character pointers, so the folder and the filter stay in local
      // variables until the dialog returns.
      const std::string folder = FolderOf(job.sourceFile);
      const std::string filter = GetFileFilter();
      QTV_FileDialogRequest request;
      request.message = "Open";
      request.folder = folder.c_str();
      request.wildcard = filter.c_str();
      request.style = QTV_FileDialogStyle::Open | QTV_FileDialogStyle::FileMustExist;
      QTV_String chosen;
      if (dialog(request, chosen)) job.secondMaterialFile = chosen.GetData();
    }
  }
  return accepted;
}

// ---- LocateDestination ----

std::string VarnockWizardWindow_LocateDestination::GetPageText() {
  return WithNotes("OPTIONAL: Please locate the destination file.\n\nThis is only required if you want to view or edit "
                   "the textures in Ternvale now.",
                   false);
}

std::string VarnockWizardWindow_LocateDestination::GetFileFilter() { return kFigureFileFilter; }

bool VarnockWizardWindow_LocateDestination::ValidatePath(std::string& path) {
  TrimStdString(path);
  if (path.empty()) return true;  // the destination is optional
  if (!QTV_OS::FileExists(path.c_str())) {
    QTV_OS::ShowError("Please locate the destination file before proceeding");
    return false;
  }
  VarnockConversionJob& job = Job();
  std::string geometry;
  // The return value is not needed: an empty geometry name is what decides below.
  QTV_GetFigureResFileName(path.c_str(), geometry);
  if (geometry.empty()) {
    QTV_OS::ShowMessage("%s", "This CR2 file does not contain an OBJ file, and cannot be loaded.\n\nHowever, the "
                              "transformation can still be performed, but the character will not be loaded into "
                              "Ternvale after completion");
    // The conversion can go on without a figure to load, so the path is emptied both for the
    // caller and in the job, and the page is accepted.
    path.clear();
    job.destinationFile.clear();
    return true;
  }
  const VarnockConfiguration* configuration = job.currentConfiguration;
  // A matching figure passes without a question. With a different one, or with no configuration,
  // the user is asked, and Cancel keeps the page open.
  if ((configuration && configuration->MatchesDestObject(geometry.c_str())) ||
      QTV_OS::ConfirmOkCancel("%s", QTV_UITextTable::GetText(1909))) {
    job.destinationFile = path;
    return true;
  }
  return false;
}

// ---- LocateOutputFolder ----

std::string VarnockWizardWindow_LocateOutputFolder::GetPageText() {
  return "Please locate the 'Content Folder' to output the newly created files to.\n\nThis folder must contain a "
         "'Runtime' subfolder, and be setup in your destination application ( e.g. DAZ Studio and/or Figurio )";
}

void VarnockWizardWindow_LocateOutputFolder::ShowPage() {
  lastFolder_ = Job().outputFolder;
  // The field and the dialog's start folder are taken from the job before the base class shows the
  // page, so each visit starts from the job's folder.
  pathText_ = Job().outputFolder;
  ShowPathText();
  WizardWindow::ShowPage();
}

bool VarnockWizardWindow_LocateOutputFolder::ValidatePath(std::string& path) {
  TrimStdString(path);
  if (QTV_DirectoryExists(path.c_str())) {
    std::string runtime = path;
    // A separator is added only if the path lacks one: "D:/Content" and "D:/Content/" both lead to
    // the Runtime folder directly inside Content.
    if (runtime.back() != '/' && runtime.back() != '\\') runtime += QTV_PATH_SEPARATOR;
    runtime += "Runtime";
    if (QTV_DirectoryExists(runtime.c_str())) return true;
    QTV_OS::ShowError("This path does not have a subfolder called 'Runtime'.\n\nPlease choose the root path of the "
                      "desired content folder.");
    return false;
  }
  // Two separate messages: one for a path that does not exist, one for an empty field.
  if (!path.empty()) {
    QTV_OS::ShowError("The folder does not appear to exist. Please try again.");
    return false;
  }
  QTV_OS::ShowError("Please locate the folder before proceeding");
  return false;
}

bool VarnockWizardWindow_LocateOutputFolder::OnNext() {
  const bool ok = WizardWindow::OnNext();
  // Stored only after the base class has accepted the step, so a refused folder does not reach the
  // job.
  if (ok) Job().outputFolder = pathText_;
  return ok;
}

// ---- AdditionalOptions ----

void VarnockWizardWindow_AdditionalOptions::BuildContents() {
  ThemeColoursOff themeOff;
  WizardWindow::BuildContents();
  // The page's text shrinks to 30 pixels in height to make room for the fields, which start at 60.
  textLabel_->SetSize(textLabel_->GetSize().GetWidth(), 30);
  VarnockConversionJob& job = Job();
  const int h = kWizardFieldHeight;
  new wxStaticText(panel_, wxID_ANY, FromUTF8(QTV_UITextTable::GetText(2010)), wxPoint(8, 60));
  materialPath_ = new wxTextCtrl(panel_, wxID_ANY, FromUTF8(job.materialFilePath.c_str()), wxPoint(150, 60),
                                 wxSize(358, h));
  materialFormat_ = CreateComboBox(panel_, -1, wxPoint(510, 60), wxSize(60, h));
  for (const char* format : {"DUF", "MC6", "PZ2"}) materialFormat_->AppendItem(format);
  materialFormat_->SetValue("DUF");
  new wxStaticText(panel_, wxID_ANY, FromUTF8(QTV_UITextTable::GetText(2011)), wxPoint(8, 94));
  texturePath_ = new wxTextCtrl(panel_, wxID_ANY, FromUTF8(job.textureFilesPath.c_str()), wxPoint(150, 94),
                                wxSize(358, h));
  imageFormat_ = CreateComboBox(panel_, -1, wxPoint(510, 94), wxSize(60, h));
  for (const char* format : {"PNG", "JPG"}) imageFormat_->AppendItem(format);
  imageFormat_->SetValue("PNG");
  new wxStaticText(panel_, wxID_ANY, "Resolution", wxPoint(8, 128));
  resolution_ = CreateComboBox(panel_, -1, wxPoint(150, 128), wxSize(420, h));
  // The position in this list is the output size level, 0 to 2; OnNext finds the level again by
  // comparing names, so the three names have to differ.
  for (int level = 0; level < 3; ++level) resolution_->AppendItem(VarnockConversionJob::GetOutputSizeName(level));
  resolution_->SetValue(VarnockConversionJob::GetOutputSizeName(job.outputSize));
  StaticText* label = CreateStaticText(panel_, -1, QTV_UITextTable::GetText(2012), wxPoint(8, 168), wxSize(142, 20));
  label->SetToolTip(FromUTF8(QTV_UITextTable::GetText(2013)));
  // The toolkit's own spin control at the size it asks for: its entry has
  // room for the largest percentage and both its buttons are whole (a
  // narrower control squeezes the entry down to nothing beside them). It
  // stands centred on its label's line.
  const int percent = static_cast<int>(std::lround(std::clamp(job.enhancedFilterStrength, 0.0f, 1.0f) * 100.0f));
  filter_ = new wxSpinCtrl(panel_, wxID_ANY, wxEmptyString, wxPoint(150, 168), wxDefaultSize, wxSP_ARROW_KEYS, 0,
                           100, percent);
  const wxSize size = filter_->GetBestSize();
  // The label starts at 168 and is 20 high, so its middle is at 178. A control 34 high therefore
  // starts at 178 - 17 = 161.
  filter_->SetSize(150, 178 - size.GetHeight() / 2, size.GetWidth(), size.GetHeight());
  filter_->SetToolTip(FromUTF8(QTV_UITextTable::GetText(2013)));
}

void VarnockWizardWindow_AdditionalOptions::ShowPage() {
  WizardWindow::ShowPage();
  // The page was built before the main page copied the saved paths into the job, so the two fields
  // are filled again at each showing. ChangeValue sets the text without sending a change event.
  materialPath_->ChangeValue(FromUTF8(Job().materialFilePath.c_str()));
  texturePath_->ChangeValue(FromUTF8(Job().textureFilesPath.c_str()));
}

bool VarnockWizardWindow_AdditionalOptions::OnNext() {
  std::string material = ToUTF8String(materialPath_->GetValue());
  std::string textures = ToUTF8String(texturePath_->GetValue());
  // Both paths are checked before anything is written, so a refused page leaves the job as it was.
  if (!CheckPathHasFileName(QTV_UITextTable::GetText(2010), material)) return false;
  if (!CheckPathHasFileName(QTV_UITextTable::GetText(2011), textures)) return false;
  // One leading slash is taken off: "/Runtime/Anna" becomes "Runtime/Anna". A second slash would
  // stay.
  for (std::string* path : {&material, &textures})
    if (!path->empty() && (path->front() == '\\' || path->front() == '/')) path->erase(0, 1);
  VarnockConversionJob& job = Job();
  job.materialFilePath = material;
  job.textureFilesPath = textures;
  const std::string format = ToUTF8String(materialFormat_->GetValue());
  // A text that is none of the three formats leaves the job's format unchanged.
  if (format == "DUF") job.materialFormat = kVarnockDufPreset;
  else if (format == "PZ2") job.materialFormat = kVarnockFigurioPose;
  else if (format == "MC6") job.materialFormat = kVarnockFigurioMaterials;
  // Back from percent to a fraction: 35 is stored as 0.35.
  job.enhancedFilterStrength = static_cast<float>(filter_->GetValue()) * 0.01f;
  job.imageFormat = ToUTF8String(imageFormat_->GetValue());
  job.clientMode = true;
  const std::string size = ToUTF8String(resolution_->GetValue());
  // A name that matches no level leaves the output size as it was.
  for (int level = 0; level < 3; ++level)
    if (size == VarnockConversionJob::GetOutputSizeName(level)) job.outputSize = level;
  // This page answers by itself and does not call the base class's OnNext, so a step added there
  // would not run here.
  return true;
}

// ---- Final and AfterTransformation ----

std::string VarnockWizardWindow_Final::GetPageText() {
  return "Final Step\n\nPress 'Transform' to begin the texture transformation.\n\nPlease note that high resolution "
         "textures may take a while to process, so please be patient.";
}

// Shared by reference, so a run can fill the list and the last page can read it. It lives as long
// as the program.
std::vector<std::string>& VarnockLastRunWrittenFiles() {
  static std::vector<std::string> files;
  return files;
}

std::string VarnockWizardWindow_AfterTransformation::GetPageText() {
  std::string text = "Click next to perform another transformation, or close the window to exit the program";
  std::vector<std::string> folders;
  for (const std::string& file : VarnockLastRunWrittenFiles()) {
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    // Each folder is listed once, in the order of its first file: "out/a.duf", "out/b.duf" and
    // "tex/c.png" give "out/" and "tex/". A name without a slash counts as the current folder.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // With no written files the closing text stands alone, without a heading over an empty list.
  if (folders.empty()) return text;
  text += "\n\nThe files were written to:";
  // Keeps the text short enough for the page: of eight folders six are named, and the last line
  // says that 2 more follow.
  constexpr size_t kShown = 6;
  for (size_t i = 0; i < folders.size() && i < kShown; ++i) text += "\n" + folders[i];
  if (folders.size() > kShown) text += "\n(and " + std::to_string(folders.size() - kShown) + " more folders)";
  return text;
}

}  // namespace QTV::GUI
