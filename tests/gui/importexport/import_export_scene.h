// The export and import windows as the application makes them, over the
// assembled engine, with helpers that find the panels' controls by their
// labels; and the same over an input/output manager that records the exports
// and imports the panels start (the rest of it is the program's own).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QTV_DialogWindows.h"
#include "gui/panels/manager_tree_scene.h"
#include "importexport/QTV_ExportPanels.h"
#include "importexport/QTV_ExportTree.h"
#include "importexport/QTV_ImportPanels.h"
#include "manager/QTV_IOManager.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_PanelBase.h"

// The program's manager with the operations the windows call recorded; the
// figure-host and DAZ Studio operations, which the program does not have
// yet, answer `answer`.
class RecordingIOManager : public QTV_IOManager {
 public:
  bool IsExportKindAvailable(int32_t kind) override {
    if (kind == unavailableExportKind) return false;
    return everyKindAvailable ? true : QTV_IOManager::IsExportKindAvailable(kind);
  }
  bool IsImportKindAvailable(int32_t kind) override {
    if (kind == unavailableImportKind) return false;
    return everyKindAvailable ? true : QTV_IOManager::IsImportKindAvailable(kind);
  }
  void GetWriterFormats(std::vector<std::string>& list) override { list = writerFormats; }
  bool ExportFbx() override { return Record("ExportFbx " + FbxWriterFormat); }
  bool ExportObjectsDialog() override { return Record("ExportObjectsDialog"); }
  bool ExportTemplateDialog() override { return Record("ExportTemplateDialog"); }
  void SaveProjectMaps(bool onlyHighlighted) override {
    Record(std::string("SaveProjectMaps ") + (onlyHighlighted ? "highlighted" : "all"));
  }
  bool ExportMorphInjectionPose(const char* path, const char* channel, int32_t) override {
    return Record(std::string("ExportMorphInjectionPose ") + path + " " + channel);
  }
  bool ExportCR2File(const char*) override { return Record("ExportCR2File"); }
  bool ExportFigurioMaterials(const char*, const char*, int32_t mode) override {
    return Record("ExportFigurioMaterials " + std::to_string(mode));
  }
  bool ExportDufMaterials(int32_t, const char*, int32_t mode) override {
    return Record("ExportDufMaterials " + std::to_string(mode));
  }
  bool ExportDufMaterialPreset(const char* path) override { return Record(std::string("ExportDufMaterialPreset ") + path); }
  bool ExportDsfMorphs() override { return Record("ExportDsfMorphs"); }
  bool ImportMorphFile(const char* path) override { return Record(std::string("ImportMorph ") + path); }
  bool IsMorphImportAvailable() override { return everyKindAvailable; }
  bool ImportDsfMorphs(const char* path) override { return Record(std::string("ImportDsfMorphs ") + path); }
  bool ImportDufMaterials(const char* path) override { return Record(std::string("ImportDufMaterials ") + path); }
  bool ImportTemplate(const char* path) override { return Record(std::string("ImportTemplate ") + path); }
  void ImportDisplayGroupSet(const char* path) override { Record(std::string("ImportDisplayGroupSet ") + path); }
  bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind) override {
    Record("ImportGeometryFile " + std::to_string(kind) + " " + path);
    return realGeometryImport ? QTV_IOManager::ImportGeometryFile(object, path, kind) : answer;
  }

  bool Record(const std::string& call) {
    calls.push_back(call);
    return answer;
  }
  bool Called(const std::string& prefix) const {
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::vector<std::string> calls;
  std::vector<std::string> writerFormats = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX 6.1 (*.fbx)"};
  bool everyKindAvailable = true;
  int32_t unavailableImportKind = -1;  // a kind whose operation the test takes away
  int32_t unavailableExportKind = -1;
  bool realGeometryImport = false;
  bool answer = true;
};

// The windows over the program's own input/output manager.
class ImportExportWindowsScene : public ManagerTreeSceneBase {
 protected:
  void TearDown() override {
    for (QTV::GUI::GenericDialogWindow* window :
         {static_cast<QTV::GUI::GenericDialogWindow*>(ExportWindow()), static_cast<QTV::GUI::GenericDialogWindow*>(ImportWindow())})
      if (window && window->IsShown()) QTV::GUI::HideWindow(window);
    ManagerTreeSceneBase::TearDown();
  }

  static QTV::GUI::ExportWindow* ExportWindow() { return App() ? App()->GetExportWindow() : nullptr; }
  static QTV::GUI::ImportWindow* ImportWindow() { return App() ? App()->GetImportWindow() : nullptr; }

  template <class P>
  static P* PanelOf(QTV::GUI::GenericDialogWindow* window) {
    std::vector<P*> found = FindAll<P>(window->GetPanel());
    return found.empty() ? nullptr : found.front();
  }

  // The shown check box whose label is `label`, or null.
  static QTV::GUI::CheckBox* Box(wxWindow* root, const std::string& label) {
    wxWindow* text = FindLabel(root, label);
    return text ? dynamic_cast<QTV::GUI::CheckBox*>(text->GetParent()) : nullptr;
  }
  // The shown text entry whose row label is `title`, or null.
  static QTV::GUI::TextCtrl* Entry(wxWindow* root, const std::string& title) {
    for (QTV::GUI::TextCtrl* entry : FindAll<QTV::GUI::TextCtrl>(root))
      if (entry->GetCustomPropertyString("title") == title) return entry;
    return nullptr;
  }
  static std::string Text(QTV::GUI::TextCtrl* entry) {
    return entry ? entry->wxTextCtrl::GetValue().utf8_string() : std::string("<no entry>");
  }
  static void Type(QTV::GUI::TextCtrl* entry, const std::string& text) {
    ASSERT_NE(entry, nullptr);
    entry->wxTextCtrl::SetValue(wxString::FromUTF8(text));
  }
  // A press on the box's label, as the user's.
  static void Click(QTV::GUI::CheckBox* box) {
    ASSERT_NE(box, nullptr);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(box->GetLabelWindow());
    box->GetLabelWindow()->GetEventHandler()->ProcessEvent(press);
  }
  // The choice of item `position` in the combo box, as its menu sends it.
  static void Choose(QTV::GUI::ComboBox* combo, int position) {
    ASSERT_NE(combo, nullptr);
    wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
    event.SetInt(position);
    event.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(event);
  }
  int BoxesWith(const std::string& text) const {
    int n = 0;
    for (const auto& box : script_.Boxes())
      if (box.text.find(text) != std::string::npos) ++n;
    return n;
  }
};

// The windows over the recording manager.
class ImportExportScene : public ImportExportWindowsScene {
 protected:
  void RegisterManagers() override {
    ImportExportWindowsScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eIO, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* manager = new RecordingIOManager;
      registry.ioManager = manager;
      return manager;
    });
  }
  void SetUp() override {
    ImportExportWindowsScene::SetUp();
    if (HasFatalFailure()) return;
    io_ = dynamic_cast<RecordingIOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io_, nullptr);
    io_->SetDefaultExportProperties();
    QTV::GUI::ExportPanel_FBX::SetFormatIndex(0);
    QTV::GUI::ImportPanel_DUF::SetImportType(0);
  }
  void TearDown() override {
    ImportExportWindowsScene::TearDown();
    QTV_RegisterIOManager();
  }

  // The export window shown on the kind at `index` of the list.
  template <class P>
  P* ShowExport(int32_t index) {
    io_->ExportKinds.currentIndex = index;
    ExportWindow()->ShowModalWindow();
    return PanelOf<P>(ExportWindow());
  }
  // The import window shown for the file.
  template <class P>
  P* ShowImport(const std::string& path) {
    io_->SetImportFilePath(path);
    ImportWindow()->ShowForPendingImport();
    return PanelOf<P>(ImportWindow());
  }

  RecordingIOManager* io_ = nullptr;
};
