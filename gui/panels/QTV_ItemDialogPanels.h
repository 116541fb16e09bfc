// The panels of the small dialog windows: the rename panel and the panel that
// creates a new image map (mode 0) or resizes the highlighted ones (mode 1).
// The window classes are declared in app/QTV_DialogWindows.h; their contents
// are built here.
#pragma once

#include <cstdint>

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class FloatSpinCtrl;
class TextCtrl;

class RenameBaseClassPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit RenameBaseClassPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // The heading, the name field filled with the item's name, OK and Cancel.
  void BuildForItem(QTV_BaseClass* item) override;

  // The remembered item under the typed name, when its kind's name check
  // lets it: the frame hides and the interface is updated; a refusal shows
  // its message and keeps the window and the typed text. An item deleted
  // meanwhile, or one of a kind without a check, only hides the frame.
  void OnOkClicked(wxCommandEvent& event);
  void OnCancelClicked(wxCommandEvent& event);
  TextCtrl* GetNameEntry() const { return nameEntry_; }

 private:
  TextCtrl* nameEntry_ = nullptr;
};

class ResizeImageMapPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr float kMinimumSize = 2.0f;
  static constexpr float kMaximumSize = 20000.0f;
  static constexpr float kDefaultSize = 2048.0f;

  explicit ResizeImageMapPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  void BuildForItem(QTV_BaseClass* item) override;

  // Mode 0 creates a map of the typed name and the whole-pixel size; mode 1
  // resizes the highlighted maps. The frame hides only when that was done.
  void OnOkClicked(wxCommandEvent& event);
  void OnCancelClicked(wxCommandEvent& event);
  TextCtrl* GetNameEntry() const { return nameEntry_; }
  FloatSpinCtrl* GetWidthSpin() const { return width_; }
  FloatSpinCtrl* GetHeightSpin() const { return height_; }

 private:
  int32_t mode_ = 0;
  TextCtrl* nameEntry_ = nullptr;
  FloatSpinCtrl* width_ = nullptr;
  FloatSpinCtrl* height_ = nullptr;
};

}  // namespace QTV::GUI
