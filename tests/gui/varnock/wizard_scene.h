// The conversion wizard over the main window and the engine as the program
// assembles them: the wizard's pages are made once per test run (as the
// program makes them once), opened for each test and hidden again after it;
// the job's configurations come from the test's own conversion data folder.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Modules/files/zip_fixture.h"
#include "app/QTV_ProgramVariant.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "gui/frame/main_window_scene.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "qtv_test_data.h"
#include "varnock/QTV_VarnockWizard.h"

// The program name for the scope of a test.
class ProgramNameScope {
 public:
  explicit ProgramNameScope(const char* name) : before_(QTV_OS::GetProgramName().GetData()) { QTV_SetProgramName(name); }
  ~ProgramNameScope() { QTV_SetProgramName(before_.c_str()); }

 private:
  std::string before_;
};

class WizardScene : public MainWindowScene {
 protected:
  using Main = QTV::GUI::VarnockWizardWindow_Main;

  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    Job().Reset();
    Job().sourceFiles.clear();
    Job().destinationFile.clear();
    Job().secondMaterialFile.clear();
    QTV::GUI::VarnockFirstFileIsMaster() = false;
    QTV::GUI::VarnockSkipMasterFile() = false;
    wizard_ = QTV::GUI::OpenConversionWizard();
    ASSERT_NE(wizard_, nullptr);
    WaitUntilMapped(wizard_);
  }

  void TearDown() override {
    if (wizard_)
      for (QTV::GUI::WizardWindow* page : wizard_->GetPages()) page->Hide();
    Job().Reset();
    frame_->Show();
    PumpPending();
    MainWindowScene::TearDown();
  }

  static VarnockConversionJob& Job() { return QTV_GetVarnockConversionJob(); }

  template <class Page>
  Page* Get() const {
    for (QTV::GUI::WizardWindow* page : wizard_->GetPages())
      if (auto* p = dynamic_cast<Page*>(page)) return p;
    ADD_FAILURE() << "no such page";
    return nullptr;
  }

  // The one shown page (null when none or several are shown).
  QTV::GUI::WizardWindow* Shown() const {
    QTV::GUI::WizardWindow* shown = nullptr;
    for (QTV::GUI::WizardWindow* page : wizard_->GetPages()) {
      if (!page->IsShown()) continue;
      if (shown) return nullptr;
      shown = page;
    }
    return shown;
  }

  // Shows the page alone, as the chain would, and waits until it is mapped
  // (the toolkit shows a page again when its late map event comes after a hide).
  void ShowOnly(QTV::GUI::WizardWindow* page) {
    PumpPending();
    for (QTV::GUI::WizardWindow* other : wizard_->GetPages()) other->Hide();
    page->ShowPage();
    WaitUntilMapped(page);
  }
  static void WaitUntilMapped(wxWindow* window) {
    EXPECT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }, 2000));
    PumpPending();
  }

  static void Click(wxButton* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  // The texts of the boxes shown since the last call.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    const auto boxes = script_.Boxes();
    for (size_t i = boxesSeen_; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
    boxesSeen_ = boxes.size();
    return texts;
  }

  // Loads the configurations of the test's conversion data folder into the
  // wizard's job (the first becomes current).
  void LoadConfigurations() {
    QTV_LoadVarnockConfigurationsFrom(Job(), false, (root_ + "/VarnockData/").c_str());
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  Main* wizard_ = nullptr;
  size_t boxesSeen_ = 0;
};
