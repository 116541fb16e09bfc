// The dialog windows the application creates once at start-up, hidden. Each
// is a generic dialog window of its final class; their contents come with
// their subsystems. The rename window builds nothing while no rename panel
// exists, so it stays hidden when asked to show.
#pragma once

#include <cstdint>

#include "widgets/QTV_GenericDialogWindow.h"

// The brush tip and preferences windows have files of their own.
#include "panels/QTV_BrushControlPanel.h"
#include "panels/QTV_PreferencesWindow.h"

namespace QTV::GUI {

class ItemInspectorWindow : public GenericDialogWindow {};
// Mode 0 makes a new image map, mode 1 resizes the highlighted one.
class ResizeImageWindow : public GenericDialogWindow {
 public:
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }

 private:
  int32_t mode_ = 0;
};
class ExportWindow : public GenericDialogWindow {};
class ImportWindow : public GenericDialogWindow {};
class QuickRenderOptionsWindow : public GenericDialogWindow {};

class RenameBaseClassWindow : public GenericDialogWindow {
 public:
  ~RenameBaseClassWindow() override = default;

 protected:
  bool BuildContents() override { return false; }
};

}  // namespace QTV::GUI
