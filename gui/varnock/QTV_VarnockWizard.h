// The conversion wizard's pages: a ring Main, SetConversion, LocateSource,
// LocateDestination (Ternvale only), LocateOutputFolder, AdditionalOptions,
// Final, AfterTransformation, Main. The Main page creates, builds and links
// the others once; they live hidden until the program ends and keep what was
// entered. The values go into the wizard's conversion job
// (QTV_GetVarnockConversionJob), which the Final page's run reads.
#pragma once

#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "platform/QTV_OS.h"
#include "varnock/QTV_WizardWindow.h"

class QTV_Mesh;
class QTV_Object;
class QTV_VarnockTransferEngine;
class VarnockConfiguration;
class wxListBox;
class wxSpinCtrl;

namespace QTV::GUI {

class CheckBox;
class ComboBox;

class VarnockWizardWindow_Final;

class VarnockWizardWindow_Base : public WizardWindow {};

class VarnockWizardWindow_Main : public VarnockWizardWindow_Base {
 public:
  // Creates, builds and links every other page of the ring.
  VarnockWizardWindow_Main();
  std::string GetPageTitle() override { return "Getting Started..."; }
  std::string GetPageText() override;
  bool ShowsBackButton() override { return false; }
  void BuildContents() override;
  void ShowPage() override;

  // Main first, then every page in ring order.
  const std::vector<VarnockWizardWindow_Base*>& GetPages() const { return pages_; }
  VarnockWizardWindow_Final* GetFinalPage() const { return finalPage_; }
  wxButton* GetSettingsButton() const { return settingsButton_; }

 private:
  void OnSettingsClicked(wxCommandEvent& event);

  std::vector<VarnockWizardWindow_Base*> pages_;
  VarnockWizardWindow_Final* finalPage_ = nullptr;
  wxButton* settingsButton_ = nullptr;
};

class VarnockWizardWindow_SetConversion : public VarnockWizardWindow_Base {
 public:
  std::string GetPageTitle() override { return "Set Conversion..."; }
  std::string GetPageText() override;
  bool OnNext() override;
  void BuildContents() override;
  void ShowPage() override;
  ComboBox* GetConfigurationBox() const { return box_; }

 private:
  ComboBox* box_ = nullptr;
};

class VarnockWizardWindow_LocateSource : public VarnockWizardWindow_Base {
 public:
  bool HasLocateButton() override { return true; }
  std::string GetPageTitle() override { return "Locate Source..."; }
  std::string GetPageText() override;
  std::string GetFileFilter() override;
  bool RefreshesTextOnShow() override { return true; }
  void OnPathLocated() override;
  bool OnNext() override;
  bool ValidatePath(std::string& path) override;
  void BuildContents() override;
  void ShowPage() override;

  void RefreshLocatedList();
  void UpdateMasterFileChecks();
  void OnRemoveClicked(wxCommandEvent& event);
  void OnClearClicked(wxCommandEvent& event);
  void OnFirstFileIsMasterClicked(wxCommandEvent& event);
  void OnSkipMasterFileClicked(wxCommandEvent& event);

  wxListBox* GetList() const { return list_; }
  CheckBox* GetFirstFileIsMasterBox() const { return firstIsMaster_; }
  CheckBox* GetSkipMasterFileBox() const { return skipMaster_; }
  wxButton* GetAddButton() const { return add_; }
  wxButton* GetRemoveButton() const { return remove_; }
  wxButton* GetClearButton() const { return clear_; }

 private:
  // Steps 3 to 6 of the check of one located file: accepted or refused
  // (with its box where one is due); `stop` when a refusal ends the check at once.
  bool CheckSourceFile(const std::string& path, bool& stop);

  wxListBox* list_ = nullptr;
  CheckBox* firstIsMaster_ = nullptr;
  CheckBox* skipMaster_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* clear_ = nullptr;
};

class VarnockWizardWindow_LocateDestination : public VarnockWizardWindow_Base {
 public:
  bool HasLocateButton() override { return true; }
  std::string GetPageTitle() override { return "Locate Destination..."; }
  std::string GetPageText() override;
  std::string GetFileFilter() override;
  bool RefreshesTextOnShow() override { return true; }
  bool ValidatePath(std::string& path) override;
};

class VarnockWizardWindow_LocateOutputFolder : public VarnockWizardWindow_Base {
 public:
  bool HasLocateButton() override { return true; }
  bool LocatesFolder() override { return true; }
  std::string GetPageTitle() override { return "Locate Output Folder..."; }
  std::string GetPageText() override;
  bool OnNext() override;
  bool ValidatePath(std::string& path) override;
  void ShowPage() override;
};

class VarnockWizardWindow_AdditionalOptions : public VarnockWizardWindow_Base {
 public:
  std::string GetPageTitle() override { return "Output Options..."; }
  std::string GetPageText() override { return "Output Options"; }
  bool OnNext() override;
  void BuildContents() override;
  void ShowPage() override;

  wxTextCtrl* GetMaterialPathField() const { return materialPath_; }
  wxTextCtrl* GetTexturePathField() const { return texturePath_; }
  ComboBox* GetMaterialFormatBox() const { return materialFormat_; }
  ComboBox* GetImageFormatBox() const { return imageFormat_; }
  ComboBox* GetResolutionBox() const { return resolution_; }
  wxSpinCtrl* GetFilterSpin() const { return filter_; }

 private:
  wxTextCtrl* materialPath_ = nullptr;
  wxTextCtrl* texturePath_ = nullptr;
  ComboBox* materialFormat_ = nullptr;
  ComboBox* imageFormat_ = nullptr;
  ComboBox* resolution_ = nullptr;
  wxSpinCtrl* filter_ = nullptr;
};

class VarnockWizardWindow_Final : public VarnockWizardWindow_Base {
 public:
  VarnockWizardWindow_Final();
  ~VarnockWizardWindow_Final() override;
  std::string GetPageTitle() override { return "Final Step..."; }
  std::string GetPageText() override;
  bool ShowsNextButton() override { return false; }
  void BuildContents() override;

  // Clears the run state and takes the job's configuration; false (after
  // "Current configuration has not been set") without one.
  bool PrepareRun();
  // The "Transform" button: converts every located source file.
  void RunTransformation(wxCommandEvent& event);
  bool LoadSource(const std::string& path);
  bool LoadSourceMaterials(const std::string& path);
  bool LoadDestination();
  bool RunTransfer();
  bool OnRunCompleted();
  // The outcome of a failed or cancelled run: "Texture Transformation
  // cancelled", followed by `written` (what a cancelled export wrote).
  bool OnRunCancelled(const std::string& written = std::string());
  void RestoreAfterRun();
  void SaveFolderSettings();
  void RestoreFolderSettings();
  bool RemoveTextureTransferMorph();
  bool OnEngineProgress(int percent);
  void OnAdvanceTimer(wxTimerEvent& event);

  wxButton* GetTransformButton() const { return transform_; }
  bool IsAdvancePending() const { return advancePending_; }
  QTV_VarnockTransferEngine* GetEngine() const { return engine_.get(); }

 private:
  class Progress;

  bool savedImportMaterials_ = false;
  bool savedImportMorphs_ = false;
  bool savedImportOptions_ = false;  // the saves of this run are made
  QTV_OS::TextHandler savedMessageHandler_ = nullptr;
  // The folders of the settings file that the run's imports move (the import
  // folder follows every import), as they were before the run.
  std::vector<std::string> savedFolders_;
  bool noDestination_ = false;
  QTV_SafePtr<QTV_Object> sourceObject_;
  QTV_SafePtr<QTV_Object> destObject_;
  QTV_Mesh* sourceMesh_ = nullptr;
  QTV_Mesh* destMesh_ = nullptr;
  VarnockConfiguration* configuration_ = nullptr;
  std::unique_ptr<QTV_VarnockTransferEngine> engine_;
  std::unique_ptr<Progress> progress_;
  bool advancePending_ = false;
  bool running_ = false;
  wxButton* transform_ = nullptr;
  wxTimer timer_;
};

class VarnockWizardWindow_AfterTransformation : public VarnockWizardWindow_Base {
 public:
  std::string GetPageTitle() override { return "Success!"; }
  // The page's text, then the folders the last run wrote its files to.
  std::string GetPageText() override;
  bool ShowsBackButton() override { return false; }
  bool RefreshesTextOnShow() override { return true; }
};

// The files the last transformation wrote, in the order they were written.
std::vector<std::string>& VarnockLastRunWrittenFiles();

// The states of LocateSource's two check boxes, process-wide (false at start).
bool& VarnockFirstFileIsMaster();
bool& VarnockSkipMasterFile();

// The wizard's Main page once made (null before).
VarnockWizardWindow_Main* GetConversionWizard();
// Creates the Main page once (with every page), builds it, centres it on the
// screen and shows it; in Ternvale the main window and the menu frame hide.
VarnockWizardWindow_Main* OpenConversionWizard();

// "'<label>' requires a file name at the end..." unless the path ends in a file name.
bool CheckPathHasFileName(const char* label, const std::string& path);

}  // namespace QTV::GUI
