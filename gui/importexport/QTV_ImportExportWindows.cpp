// The export and import windows: each builds the one panel of the current
// export kind or of the file chosen for import.
#include "app/QTV_App.h"
#include "app/QTV_DialogWindows.h"
#include "importexport/QTV_ExportPanels.h"
#include "importexport/QTV_ImportPanels.h"
#include "managers/QTV_IOManagerInterface.h"
#include "widgets/QTV_ComboBox.h"

namespace QTV::GUI {

namespace {

// The width the panels lay their rows out for: a new panel takes its parent's size.
constexpr int kContentWidth = 300;
constexpr int kContentHeight = 10;

void BuildPanel(DialogPanel* panel) {
  panel->ResetLayout();
  panel->BuildForItem(nullptr);
  panel->Refresh();
  panel->OnResize();
  panel->FitToChildren();
}

}  // namespace

bool ExportWindow::BuildContents() {
  GetPanel()->SetSize(kContentWidth, kContentHeight);
  const int32_t kind = QTV_IOManagerInterface::Get().GetCurrentExportKind();
  ExportPanelBase* panel = CreateExportPanel(GetPanel(), kind);
  if (!panel) {
    HideWindow(this);
    return false;
  }
  BuildPanel(panel);
  // Window lists and the window manager name the window by the kind it exports.
  if (ComboBox* chooser = panel->GetTypeChooser()) SetTitle("Export... " + chooser->GetValue());
  return true;
}

void ImportWindow::ShowForPendingImport() {
  freshFile_ = true;
  ShowModalWindow();
  freshFile_ = false;
}

bool ImportWindow::BuildContents() {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  const bool fresh = freshFile_;
  freshFile_ = false;
  if (fresh) path_ = io.GetPendingImportPath();
  const int32_t kind = io.GetFileKindForExtension(path_.c_str());
  // The kinds without options are imported when the file is chosen, never by a rebuild.
  switch (kind) {
    case 2:
      if (fresh) io.ImportTemplate(path_.c_str());
      HideWindow(this);
      return false;
    case 5:
      if (fresh) io.ImportDisplayGroupSet(path_.c_str());
      HideWindow(this);
      return false;
    case 10:
      if (fresh) io.ImportDsfMorphs(path_.c_str());
      HideWindow(this);
      return false;
    default:
      break;
  }
  GetPanel()->SetSize(kContentWidth, kContentHeight);
  ImportPanelBase* panel = CreateImportPanel(GetPanel(), kind, path_);
  if (!panel) {
    HideWindow(this);
    return false;
  }
  BuildPanel(panel);
  return true;
}

}  // namespace QTV::GUI
