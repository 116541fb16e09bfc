// An object scene for painting a finished stroke into the maps: the map,
// undo, brush shape and brush tile managers, `Tools` as the tool manager, a
// flat view, and a stroke overlay of kOverlaySide² pixels that covers
// columns 8..23.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/QTV_Math.h"
#include "brushes/QTV_PaintBrush_Base.h"
#include "engine/QTV_Engine.h"
#include "manager/QTV_UndoManager.h"
#include "model/maps/map_manager_scene.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_TouchupBrush.h"

inline constexpr int32_t kOverlaySide = 64;

// Every leaf lies under the stroke; the view carries scene x, y unchanged.
class FlatViewportManager : public TestViewportManager {
 public:
  // Ignores the region and appends each leaf of the mesh, so which pixels get painted is left to
  // the overlay and not to the culling.
  void CollectPolygonsInScreenRegion(QTV_Viewport*, QTV_Mesh* mesh, QTV_OctreeNode<int>*, const float*, const float*,
                                     bool, std::vector<QTV_OctreeNode<int>*>& leaves) override {
    for (QTV_OctreeNode<int>* leaf : mesh->GetOctreeContainer().GetLeaves()) leaves.push_back(leaf);
  }
  // Both matrices are the identity: i % 5 == 0 picks the diagonal of a 4 x 4 matrix.
  bool GetBrushTileView(QTV_Viewport*, float viewProjection[16], float rotation[16]) override {
    for (int i = 0; i < 16; ++i) viewProjection[i] = rotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return true;
  }
};

// `Tools` must be default-constructible and convert to QTV_Manager*. A test can pass its own
// ViewportManager as long as it offers `shownChannel` and `current`.
template <class Tools, class ViewportManager = FlatViewportManager>
class OverlayPaintScene : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterMapManager();
    QTV_RegisterUndoManager();
    QTV_RegisterBrushShapeManager();
    QTV_RegisterBrushTileManager();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new Tools; });
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // The tables outlive a single test, so they are built only when one of them is still missing.
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    maps_ = QTV_GetMapManager();
    shapes_ = dynamic_cast<QTV_BrushShapeManager*>(engine_->managers->brushShapeManager);
    ASSERT_NE(maps_, nullptr);
    ASSERT_NE(shapes_, nullptr);
    viewports_.shownChannel = "Color";
    viewports_.current = TestViewport(0);
    QTV_ResetPaintFamilySettings();
    shapes_->StrokeOverlay.SetDimensions(kOverlaySide, kOverlaySide, 1);
    uint8_t* overlay = shapes_->StrokeOverlay.GetPixels();
    // Marks 16 full-height columns, 16 * 64 = 1024 pixels, with hard edges at 8 and 24.
    for (int32_t y = 0; y < kOverlaySide; ++y)
      for (int32_t x = 0; x < kOverlaySide; ++x) overlay[y * kOverlaySide + x] = (x >= 8 && x < 24) ? 255 : 0;
    // The overlay is written by hand, with no worker to count points, so the stroke is given its
    // one point here.
    QTV_GetTouchupStrokeFlags().effectivePointCount = 1;
  }
  void TearDown() override {
    // Released before the base class takes the scene down.
    QTV_AffectedList::Release();
    ObjectSceneTest::TearDown();
    // The factory is static state; left in place, it would hand this fixture's `Tools` to later
    // tests.
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
  }

  ViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_MapManager* maps_ = nullptr;
  QTV_BrushShapeManager* shapes_ = nullptr;
};
