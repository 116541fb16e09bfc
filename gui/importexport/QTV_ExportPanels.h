// The export window's panels: the base every export panel shares (the type
// chooser, OK and Cancel), the base of the four content-package formats (the
// package option, the path rows and their checks) and one panel per export
// kind. Every panel reads and stores its options through the input/output
// manager's interface and runs that manager's export on OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "widgets/QTV_DialogPanels.h"

struct QTV_ExportEntry;

namespace QTV::GUI {

class Button;
class CheckBox;
class ComboBox;
class ExportTreeCtrl;
class TextCtrl;

class ExportPanelBase : public DialogPanel {
 public:
  // `kind`: the export kind number the panel belongs to.
  ExportPanelBase(wxWindow* parent, int32_t kind);

  // "Export..." and the chooser of every export kind.
  void AddTypeChooser() override;
  void Cancel() override;
  // Hides the window; false (nothing hidden) when the kind cannot be exported now.
  bool OnOK() override;
  // OK greyed while the kind cannot be exported now.
  void AddOkCancelRow() override;
  // Whether the manager can run this kind's export now.
  virtual bool CanExport();

  int32_t GetKind() const { return kind_; }
  Button* GetOkButton() const { return okButton_; }
  ComboBox* GetTypeChooser() const { return chooser_; }

 protected:
  void OnExportTypeChanged(wxCommandEvent& event);
  // A full-width check box of an option whose state is read on OK.
  CheckBox* AddOptionBox(const char* label, const char* help, bool state);
  // A save dialog for the extension in the engine's export folder; false when cancelled.
  static bool AskSavePath(const char* caption, const char* extension, const char* defaultName, std::string& path);

 private:
  int32_t kind_;
  Button* okButton_ = nullptr;
  ComboBox* chooser_ = nullptr;
};

// The panels of the content-package formats (CR2, DSF morphs, DUF materials,
// MAT): the package option, the path rows, their checks and the export tree.
class ExportPackageBase : public ExportPanelBase {
 public:
  ExportPackageBase(wxWindow* parent, int32_t kind, const char* contentPathKey, const char* contentFolderKey,
                    const char* subPathKey, const char* textureSubPathKey, const char* fileNameKey);

  // Checks and stores the entries before anything is hidden: a refusal shows
  // its message and keeps the window open with what was typed.
  bool OnOK() override;
  void AddOptionRows() override;

  // True when a single-file export follows or the entries were accepted and stored.
  virtual bool ValidateAndExport();
  virtual bool HasFileNameRow() { return false; }
  virtual bool HasTextureSubPathRow() { return false; }
  virtual bool HasSubPathRow() { return false; }
  virtual bool HasExportTree() { return false; }
  // Whether OK checks the package entries: the stored package option.
  virtual bool IsOptionSet();
  // Whether the path rows and the tree can be edited: the stored package option.
  virtual bool ArePathRowsEnabled();
  virtual void AddExportTree();
  virtual void AddContentFolderRow();
  virtual void AddExtraRows() {}
  // The entries of the rows shown, in order (the content folder first when asked).
  virtual void CollectEntries(std::vector<QTV_ExportEntry>& entries, bool withContentFolder);

  CheckBox* GetPackageBox() const { return packageBox_; }
  TextCtrl* GetContentPathEntry() const { return contentPathEntry_; }
  TextCtrl* GetFileNameEntry() const { return fileNameEntry_; }
  TextCtrl* GetTextureSubPathEntry() const { return textureSubPathEntry_; }
  TextCtrl* GetSubPathEntry() const { return subPathEntry_; }
  ExportTreeCtrl* GetExportTree() const { return exportTree_; }

 protected:
  void OnExportToContentFolderChanged(wxCommandEvent& event);
  void OnLocateContentPath(wxCommandEvent& event);
  // Stores the rows' entries without the content folder (checked); false after a refusal box.
  bool StoreEntriesWithoutFolder();

  TextCtrl* contentPathEntry_ = nullptr;
  ExportTreeCtrl* exportTree_ = nullptr;
  TextCtrl* fileNameEntry_ = nullptr;
  TextCtrl* textureSubPathEntry_ = nullptr;
  TextCtrl* subPathEntry_ = nullptr;
  CheckBox* packageBox_ = nullptr;
  std::string contentPathKey_, contentFolderKey_, subPathKey_, textureSubPathKey_, fileNameKey_;
};

// ---- The panels of the export kinds ----

class ExportPanel_ImageMaps : public ExportPanelBase {
 public:
  explicit ExportPanel_ImageMaps(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;
  CheckBox* GetHighlightedBox() const { return highlighted_; }

 private:
  CheckBox* highlighted_ = nullptr;
};

class ExportPanel_OBJ : public ExportPanelBase {
 public:
  explicit ExportPanel_OBJ(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;

 private:
  std::vector<CheckBox*> boxes_;
};

class ExportPanel_Template : public ExportPanelBase {
 public:
  explicit ExportPanel_Template(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;
  ExportTreeCtrl* GetExportTree() const { return tree_; }

 private:
  ExportTreeCtrl* tree_ = nullptr;
};

class ExportPanel_FBX : public ExportPanelBase {
 public:
  explicit ExportPanel_FBX(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;
  // The export and a writer format to write with.
  bool CanExport() override;
  // The chosen writer format's position, kept between showings.
  static int32_t GetFormatIndex();
  static void SetFormatIndex(int32_t index);
  ComboBox* GetFormatChooser() const { return format_; }

 private:
  void OnFormatChanged(wxCommandEvent& event);

  std::vector<CheckBox*> boxes_;
  ComboBox* format_ = nullptr;
};

class ExportPanel_SculptedPrim : public ExportPanelBase {
 public:
  explicit ExportPanel_SculptedPrim(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;

 private:
  CheckBox* doubleSize_ = nullptr;
};

// The three set formats: a save dialog, then the set written.
class ExportPanel_SetFile : public ExportPanelBase {
 public:
  ExportPanel_SetFile(wxWindow* parent, int32_t kind);
  bool OnOK() override;
};
class ExportPanel_SelectionSet : public ExportPanel_SetFile {
 public:
  explicit ExportPanel_SelectionSet(wxWindow* parent);
};
class ExportPanel_MorphSet : public ExportPanel_SetFile {
 public:
  explicit ExportPanel_MorphSet(wxWindow* parent);
};
class ExportPanel_DisplayGroupSet : public ExportPanel_SetFile {
 public:
  explicit ExportPanel_DisplayGroupSet(wxWindow* parent);
};

class ExportPanel_MOR : public ExportPanelBase {
 public:
  explicit ExportPanel_MOR(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;
  TextCtrl* GetChannelEntry() const { return channel_; }

 private:
  TextCtrl* channel_ = nullptr;
};

class ExportPanel_CR2 : public ExportPackageBase {
 public:
  explicit ExportPanel_CR2(wxWindow* parent);
  void AddOptionRows() override;
  bool OnOK() override;
  bool HasFileNameRow() override { return true; }
  bool HasTextureSubPathRow() override { return true; }
  bool HasSubPathRow() override { return true; }
  CheckBox* GetFullBodyMorphsBox() const { return boxes_.size() == 4 ? boxes_[3] : nullptr; }
  CheckBox* GetExportMorphsBox() const { return boxes_.size() == 4 ? boxes_[2] : nullptr; }

 private:
  void OnSettingChanged(wxCommandEvent& event);
  void StoreSettings();

  std::vector<CheckBox*> boxes_;
};

class ExportPanel_MAT : public ExportPackageBase {
 public:
  explicit ExportPanel_MAT(wxWindow* parent);
  bool OnOK() override;
  bool HasFileNameRow() override { return true; }
  bool HasTextureSubPathRow() override { return true; }
  bool HasSubPathRow() override { return true; }
  bool HasExportTree() override { return true; }
  void AddExportTree() override;
};

class ExportPanel_DUF_MAT : public ExportPackageBase {
 public:
  explicit ExportPanel_DUF_MAT(wxWindow* parent);
  bool OnOK() override;
  bool HasFileNameRow() override { return true; }
  bool HasTextureSubPathRow() override { return true; }
  bool HasSubPathRow() override { return true; }
  bool HasExportTree() override { return true; }
  // The state of the package box.
  bool IsOptionSet() override;
  void AddExportTree() override;
};

class ExportPanel_DSF_Morph : public ExportPackageBase {
 public:
  explicit ExportPanel_DSF_Morph(wxWindow* parent);
  bool OnOK() override;
  bool HasSubPathRow() override { return true; }
  bool HasExportTree() override { return true; }
  // The export always writes a package: the content folder is always checked
  // and its rows can always be edited.
  bool IsOptionSet() override { return true; }
  bool ArePathRowsEnabled() override { return true; }
  void AddExtraRows() override;
  void AddExportTree() override;
  void CollectEntries(std::vector<QTV_ExportEntry>& entries, bool withContentFolder) override;
  TextCtrl* GetMorphGroupEntry() const { return morphGroup_; }

 private:
  TextCtrl* morphGroup_ = nullptr;
};

// The panel of an export kind number; null for a kind without one.
ExportPanelBase* CreateExportPanel(wxWindow* parent, int32_t kind);

}  // namespace QTV::GUI
