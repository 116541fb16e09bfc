// The dialog windows the application creates once at start-up, hidden. Each
// is a generic dialog window of its final class; their contents come with
// their subsystems.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/QTV_GenericDialogWindow.h"

// The brush tip and preferences windows have files of their own.
#include "panels/QTV_BrushControlPanel.h"
#include "panels/QTV_PreferencesWindow.h"

class QTV_BaseClass;

namespace QTV::GUI {

// The property panel of the first highlighted item (panels/QTV_ItemDialogPanels.cpp).
class ItemInspectorWindow : public GenericDialogWindow {
 public:
  // False for no item and for a group, a material or an image layer.
  static bool CanInspect(QTV_BaseClass* item);

 protected:
  // Hides the window when there is nothing it can show.
  bool BuildContents() override;
};
// Mode 0 makes a new image map, mode 1 resizes the highlighted ones
// (panels/QTV_ItemDialogPanels.cpp). Modal and built once a showing: the
// name and sizes typed into it stay until OK or Cancel.
class ResizeImageWindow : public GenericDialogWindow {
 public:
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }

 protected:
  bool BuildContents() override;
  bool RebuildsWhileShown() const override { return false; }

 private:
  int32_t mode_ = 1;
};
// The export window: the panel of the input/output manager's current export
// kind (importexport/QTV_ImportExportWindows.cpp).
class ExportWindow : public GenericDialogWindow {
 protected:
  // False (the window hidden) for a kind without a panel.
  bool BuildContents() override;
};
// The import window: the options panel of the file chosen for import
// (importexport/QTV_ImportExportWindows.cpp). It keeps the file it was shown
// for; rebuilds show the same file.
class ImportWindow : public GenericDialogWindow {
 public:
  // Takes the manager's pending import file and shows its panel modally. A
  // template, display-group set or DSF file is imported at once instead,
  // once for each call.
  void ShowForPendingImport();
  const std::string& GetFilePath() const { return path_; }

 protected:
  bool BuildContents() override;

 private:
  std::string path_;
  bool freshFile_ = false;
};
// The quick-render options: the viewport render menu panel in a window.
class QuickRenderOptionsWindow : public GenericDialogWindow {
 protected:
  bool BuildContents() override;
};

// A new name for the first highlighted item (panels/QTV_ItemDialogPanels.cpp);
// stays hidden without an item or for one marked "manager/noRename". Modal
// and built once a showing, as the resize window.
class RenameBaseClassWindow : public GenericDialogWindow {
 public:
  ~RenameBaseClassWindow() override = default;

 protected:
  bool BuildContents() override;
  bool RebuildsWhileShown() const override { return false; }
};

}  // namespace QTV::GUI
