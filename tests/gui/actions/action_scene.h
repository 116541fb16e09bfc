// The action table on the engine as the program assembles it: one table, the
// viewport and navigation managers at hand, and the line reports to look in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "actions/QTV_WX_EventDispatch.h"
#include "programs/assembled_program.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

class ActionScene : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    viewports_ = QTV_GetViewportManager();
    navigation_ = QTV_GetNavigationManager();
    ASSERT_NE(viewports_, nullptr);
    ASSERT_NE(navigation_, nullptr);
    QTV_ClearEventQueues();
  }
  QTV_Viewport* Current() { return viewports_->GetCurrentViewport(); }
  // Whether a message, warning or repeated line reads exactly `text`.
  bool Messaged(const std::string& text) {
    for (const auto* lines : {&log_.messages, &log_.repeats, &log_.warnings})
      for (const std::string& line : *lines)
        if (line == text) return true;
    return false;
  }

  QTV::GUI::EventDispatch actions_;
  QTV_ViewportManager* viewports_ = nullptr;
  QTV_NavigationManager* navigation_ = nullptr;
};
