// The application's windows over the assembled engine for the settings
// panels (preferences, presets, quick render options, brush tip): presses
// sent to the controls as the toolkit sends them, the check boxes and combo
// boxes found by their labels, and the settings file as text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gui/panels/panel_scene.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_PanelBase.h"

class SettingsPanelScene : public PanelScene {
 protected:
  // A left press on the window, as the toolkit delivers it.
  static void Press(wxWindow* window) {
    ASSERT_NE(window, nullptr);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(window);
    press.SetId(window->GetId());
    window->ProcessWindowEvent(press);
  }
  // The shown check box below `root` whose label reads `label`.
  static QTV::GUI::CheckBox* FindCheckBox(wxWindow* root, const std::string& label) {
    for (QTV::GUI::CheckBox* box : FindAll<QTV::GUI::CheckBox>(root))
      if (box->GetLabelWindow() && box->GetLabelWindow()->GetLabel().utf8_string() == label) return box;
    return nullptr;
  }
  // A press on the box's label: it toggles and runs its command.
  static void Toggle(QTV::GUI::CheckBox* box) {
    ASSERT_NE(box, nullptr);
    Press(box->GetLabelWindow());
  }
  // The shown combo box below `root` whose items include `item`.
  static QTV::GUI::ComboBox* FindComboBox(wxWindow* root, const std::string& item) {
    for (QTV::GUI::ComboBox* box : FindAll<QTV::GUI::ComboBox>(root))
      if (box->GetItems().Index(wxString::FromUTF8(item)) != wxNOT_FOUND) return box;
    return nullptr;
  }
  // Chooses item `index` of the combo box as a choice in its menu does.
  static void Choose(QTV::GUI::ComboBox* box, int index) {
    ASSERT_NE(box, nullptr);
    wxCommandEvent choice(wxEVT_COMBOBOX, box->GetId());
    choice.SetEventObject(box);
    choice.SetInt(index);
    box->ProcessWindowEvent(choice);
  }
  std::string SettingsText() const {
    std::ifstream file(engine_->GetSettingsFileName().c_str());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool Warned(const std::string& text) const {
    for (const std::string& line : log_.warnings)
      if (line == text) return true;
    return false;
  }
};
