// The object scene with the model's symmetry and vertex weight managers and a
// tool manager whose current tool (if any) has the flag word the test sets.
#pragma once

#include <cstdint>

#include "managers/QTV_ToolManagerInterface.h"
#include "model/objects/object_fixture.h"
#include "symmetry/QTV_SymmetryManager.h"
#include "symmetry/QTV_VertexWeightManager.h"

// Answers the flag word of a current tool while `hasTool` is set.
class FlagTools : public QTV_ToolManagerInterface {
 public:
  bool GetCurrentToolFlags(uint32_t& flags) override {
    if (!hasTool) return false;
    flags = toolFlags;
    return true;
  }
  static inline bool hasTool = false;
  static inline uint32_t toolFlags = 0;
};

class SymmetrySceneTest : public ObjectSceneTest {
 protected:
  static constexpr uint32_t kSymmetricTool = 0x10;

  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterSymmetryManager();
    QTV_RegisterVertexWeightManager();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new FlagTools; });
    FlagTools::hasTool = false;
    FlagTools::toolFlags = 0;
  }
  QTV_SymmetryManager& Symmetry() {
    auto* manager = dynamic_cast<QTV_SymmetryManager*>(&QTV_SymmetryManagerInterface::Get());
    EXPECT_NE(manager, nullptr);
    return *manager;
  }
  // A current tool that works symmetrically, and the switch on.
  void SymmetricToolAndSwitch(bool flip = false) {
    FlagTools::hasTool = true;
    FlagTools::toolFlags = kSymmetricTool;
    Symmetry().UseSymmetry = true;
    Symmetry().FlipSymmetry = flip;
  }
};

// Five columns at x = -2..2 (the middle one on the plane) of `rows` vertices
// each, with quads between them: mirror-symmetric across x = 0.
inline MeshData ColumnGrid(int rows) {
  MeshData data;
  for (int y = 0; y < rows; ++y)
    for (int x = -2; x <= 2; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
  for (int y = 0; y + 1 < rows; ++y)
    for (int x = 0; x < 4; ++x) {
      const int v = y * 5 + x;
      data.polygons.push_back({v, v + 1, v + 6, v + 5});
    }
  return data;
}
