// The import window's panels: a heading naming the file kind, the options of
// that kind and OK / Cancel. A panel keeps the file it was built for and
// imports that file, whatever is chosen for import meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "base/QTV_Lifetime.h"
#include "widgets/QTV_DialogPanels.h"

namespace QTV::GUI {

class Button;
class CheckBox;
class ComboBox;
class FloatSpinCtrl;

class ImportPanelBase : public DialogPanel {
 public:
  // `path`: the file the panel imports (UTF-8).
  ImportPanelBase(wxWindow* parent, std::string path);

  // "Import..." with the description of the file's kind.
  void AddTypeChooser() override;
  void Cancel() override;
  // Hides the window; false (nothing hidden) when the kind cannot be imported now.
  bool OnOK() override;
  // OK greyed while the file's kind cannot be imported now.
  void AddOkCancelRow() override;
  virtual bool CanImport();

  const std::string& GetPath() const { return path_; }
  Button* GetOkButton() const { return okButton_; }

 protected:
  // The map tree's, morph tree's or selection tree's update after an import:
  // the interface frozen, the Manager page of the menu frame and the action
  // panel on the selected item.
  static void ShowManagerPage();

  std::string path_;

 private:
  Button* okButton_ = nullptr;
};

// The base of the geometry panels.
class ImportPanel_GeoCommon : public ImportPanelBase {
 public:
  ImportPanel_GeoCommon(wxWindow* parent, std::string path) : ImportPanelBase(parent, std::move(path)) {}

  void AddOptionRows() override;
  bool OnOK() override;
  virtual bool ImportFile(const std::string& path) { return false; }
  virtual bool HasImportMorphsOption() { return true; }
  virtual bool HasImportTexturesOption() { return true; }
  virtual bool HasFixedAssetOptions() { return true; }
  virtual void RefreshEnabledStates() {}

  CheckBox* GetMeshFixedAssetBox() const { return meshFixedAsset_; }
  // "RefreshEnabledStatesCB": the check boxes' command.
  void OnRefreshEnabledStates(wxCommandEvent& event);

 protected:

  QTV_SafePtr<CheckBox> importMorphs_;
  QTV_SafePtr<CheckBox> importTextures_;
  QTV_SafePtr<CheckBox> meshFixedAsset_;
  QTV_SafePtr<CheckBox> morphsFixedAsset_;
  QTV_SafePtr<CheckBox> texturesFixedAsset_;
};

class ImportPanel_CR2 : public ImportPanel_GeoCommon {
 public:
  using ImportPanel_GeoCommon::ImportPanel_GeoCommon;
  bool ImportFile(const std::string& path) override;
};

// Prop and hair files.
class ImportPanel_PP2 : public ImportPanel_GeoCommon {
 public:
  using ImportPanel_GeoCommon::ImportPanel_GeoCommon;
  bool ImportFile(const std::string& path) override;
};

class ImportPanel_DUF : public ImportPanel_GeoCommon {
 public:
  using ImportPanel_GeoCommon::ImportPanel_GeoCommon;
  void AddOptionRows() override;
  bool OnOK() override;
  bool ImportFile(const std::string& path) override;
  bool CanImport() override;
  // 0 Scene, 1 Materials; kept for the run.
  static int32_t GetImportType();
  static void SetImportType(int32_t type);
  ComboBox* GetFileTypeChooser() const { return fileType_; }

 private:
  void OnFileTypeChanged(wxCommandEvent& event);

  ComboBox* fileType_ = nullptr;
};

class ImportPanel_FBX : public ImportPanel_GeoCommon {
 public:
  using ImportPanel_GeoCommon::ImportPanel_GeoCommon;
  void AddOptionRows() override;
  bool ImportFile(const std::string& path) override;
  bool HasFixedAssetOptions() override { return false; }

 private:
  CheckBox* transparency_ = nullptr;
};

class ImportPanel_OBJ : public ImportPanel_GeoCommon {
 public:
  using ImportPanel_GeoCommon::ImportPanel_GeoCommon;
  void AddOptionRows() override;
  bool ImportFile(const std::string& path) override;
  bool HasImportMorphsOption() override { return false; }
  void RefreshEnabledStates() override;
  // With "As Morph Target": whether a morph can be imported now.
  bool CanImport() override;

  CheckBox* GetMorphTargetBox() const { return morphTarget_; }
  FloatSpinCtrl* GetScaleSpin() const { return scale_; }

 private:
  CheckBox* morphTarget_ = nullptr;
  CheckBox* flipNormals_ = nullptr;
  CheckBox* flipHorizontally_ = nullptr;
  CheckBox* flipVertically_ = nullptr;
  FloatSpinCtrl* scale_ = nullptr;
  CheckBox* center_ = nullptr;
  CheckBox* internalNames_ = nullptr;
};

class ImportPanel_ImageMap : public ImportPanelBase {
 public:
  using ImportPanelBase::ImportPanelBase;
  void AddOptionRows() override;
  bool OnOK() override;
  CheckBox* GetReferenceBox() const { return reference_; }

 private:
  CheckBox* reference_ = nullptr;
};

// The morph-set and selection-set panels: "Merge Set".
class ImportPanel_MorSet : public ImportPanelBase {
 public:
  using ImportPanelBase::ImportPanelBase;
  void AddOptionRows() override;
  bool OnOK() override;

 private:
  CheckBox* merge_ = nullptr;
};

class ImportPanel_SelSet : public ImportPanelBase {
 public:
  using ImportPanelBase::ImportPanelBase;
  void AddOptionRows() override;
  bool OnOK() override;

 private:
  CheckBox* merge_ = nullptr;
};

// The panel for a file kind (GetFileKindForExtension); null for a kind
// without one.
ImportPanelBase* CreateImportPanel(wxWindow* parent, int32_t fileKind, const std::string& path);

}  // namespace QTV::GUI
