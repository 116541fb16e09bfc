/*
 * Checks which paint channels count as switched on, and whether the current tool depends on what
 * the viewport shows. The plain interface is tested on its own switches first, then the full tool
 * manager, whose answers must agree with its public fields and follow its current tool.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_Managers.h"
#include "qtv_test_managers.h"

namespace {

// A brush that paints from what the viewport shows, as the touch-up brush
// does in its Blur and Smudge types.
class ViewportPaintingTool : public QTV_Tool {
 public:
  bool PaintsFromViewportContents() override { return true; }
};

TEST(PaintChannelQueries, TheInterfaceKeepsItsOwnSwitchesWithCurrentOn) {
  QTV_ToolManagerInterface tools;
  EXPECT_TRUE(tools.IsPaintChannelOn(QTV_PaintChannel::Current));
  EXPECT_FALSE(tools.IsPaintChannelOn(QTV_PaintChannel::Color));
  tools.SetPaintChannel(QTV_PaintChannel::Specular, true);
  EXPECT_TRUE(tools.IsPaintChannelOn(QTV_PaintChannel::Specular));
  EXPECT_FALSE(tools.IsCurrentToolViewportDependent());
}

TEST(PaintChannelQueries, TheToolManagerAnswersFromItsSwitchesAndItsCurrentTool) {
  TestViewportManager viewports;
  StandaloneManager viewportSlot(QTV_Managers::eViewport, &viewports);
  auto manager = std::make_unique<QTV_ToolManager>();
  const struct {
    QTV_PaintChannel channel;
    // A pointer to member lets the loop compare the field itself with what the setter and the
    // query report.
    bool QTV_ToolManager::*field;
  } switches[] = {
      {QTV_PaintChannel::Current, &QTV_ToolManager::PaintChannelCurrent},
      {QTV_PaintChannel::Color, &QTV_ToolManager::PaintChannelColor},
      {QTV_PaintChannel::Bump, &QTV_ToolManager::PaintChannelBump},
      {QTV_PaintChannel::Transparency, &QTV_ToolManager::PaintChannelTransparent},
      {QTV_PaintChannel::Displacement, &QTV_ToolManager::PaintChannelDisplacement},
      {QTV_PaintChannel::Ambient, &QTV_ToolManager::PaintChannelAmbient},
      {QTV_PaintChannel::Specular, &QTV_ToolManager::PaintChannelSpecular},
  };
  for (const auto& entry : switches) {
    // On comes before off, so both changes are seen whatever the starting value.
    for (bool on : {true, false}) {
      manager->SetPaintChannel(entry.channel, on);
      EXPECT_EQ((*manager).*entry.field, on);
      EXPECT_EQ(manager->IsPaintChannelOn(entry.channel), on);
    }
  }
  EXPECT_FALSE(manager->IsCurrentToolViewportDependent());
  ViewportPaintingTool* tool = new ViewportPaintingTool;
  manager->CurrentTool = tool;
  EXPECT_TRUE(manager->IsCurrentToolViewportDependent());
  // Detached before the delete, because the manager lives on until the end of the test and would
  // keep a dangling pointer.
  manager->CurrentTool = nullptr;
  delete tool;
}

}  // namespace
