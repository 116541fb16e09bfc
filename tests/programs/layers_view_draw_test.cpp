// Image layers as the textured view draws them, in the assembled program on
// Mesa's software rasteriser: a quad shows a map of two layers, and every
// change of a layer (blend type, strength, state, order) is what the next
// draw shows; a project saved with its layers opens with the composite on
// the first draw and every layer as it was saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "layers/QTV_LayerManager.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "programs/viewport_program.h"
#include "qtv_gl_test_context.h"

namespace {

using RGB = std::array<int, 3>;

constexpr int32_t kMapSide = 64;
constexpr int kCanvas = 96;
constexpr uint8_t kRed[3] = {200, 40, 40};
constexpr uint8_t kBlue[3] = {40, 60, 210};

// A quad facing the front view over the middle of the canvas, its UVs over the whole map.
MeshData FacingQuad() {
  MeshData data;
  data.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 2, 3}};
  data.polygonUVs = {{0, 1, 2, 3}};
  return data;
}

std::string Text(const RGB& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

bool Near(const RGB& a, const RGB& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

class LayersViewDraw : public ViewportProgram {
 protected:
  void SetUp() override {
    ViewportProgram::SetUp();
    if (HasFatalFailure()) return;
    maps_ = QTV_GetMapManager();
    layers_ = QTV_LayerManager::GetActive();
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(maps_, nullptr);
    ASSERT_NE(layers_, nullptr);
    ASSERT_NE(io_, nullptr);
  }

  QTV_LayerGroup* Group() { return QTV_MapManagerInterface::Get().GetImageLayerGroup(); }
  std::vector<QTV_MapLayer*> Layers() {
    std::vector<QTV_MapLayer*> out;
    if (QTV_LayerGroup* group = Group())
      for (auto queue = group->GetMembers().GetParsingQueue<QTV_MapLayer>(); !queue.empty(); queue.pop_front())
        out.push_back(queue);
    return out;
  }
  // The quad's map: the one its Color channel shows.
  QTV_MaterialMapSource* BoundMap() { return map_; }

  // The quad with a red map on its Color channel, "Background" holding the
  // red and "New Layer" above it all blue, current.
  void MakeLayeredQuad() {
    QTV_Object* object = quad_ = AddSelectedQuad("quad", FacingQuad());
    QTV_Mesh* mesh = object->GetMesh();
    mesh->CalculateNormals(false);
    mesh->GetOctreeContainer().BuildOctree();
    QTV_MaterialMapSource* map = map_ = maps_->CreateMapSource();
    ASSERT_NE(map, nullptr);
    map->SetName("%s", "quad");
    map->SetDimensions(kMapSide, kMapSide, 3);
    map->ClearToColorBytes(kRed[0], kRed[1], kRed[2], 255);
    auto* material = new QTV_Material();
    material->SetName("%s", "skin");
    const int32_t index = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p)->material = index;
    maps_->AssignMapToMaterialChannel(mesh, map, material, "Color");
    maps_->OnMapBindingsChanged();

    layers_->CreateNewImageLayer();
    const std::vector<QTV_MapLayer*> all = Layers();
    ASSERT_EQ(all.size(), 2u);
    QTV_MaterialMapSource* copy = map->GetLayerData(all[1], true);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, map);
    copy->ClearToColorBytes(kBlue[0], kBlue[1], kBlue[2], 255);
    copy->GetMask().Fill(255);
    // As a stroke on the layer reports it.
    maps_->OnMapChanged(map);
  }

  // The main viewport alone, textured, unlit and unfiltered, drawn; the
  // colour at the canvas's centre.
  RGB DrawCentre() {
    // One context for every draw of a test, as the canvas keeps its own.
    if (!gl_) gl_ = std::make_unique<QTV_GLTestContext>(kCanvas, kCanvas);
    QTV_GLTestContext& gl = *gl_;
    EXPECT_TRUE(gl.IsCurrent());
    if (!gl.IsCurrent()) return {-1, -1, -1};
    QTV_Viewport* v = FrontViewOnCanvas(kCanvas, kCanvas);
    v->SetDisplayMode(3);
    v->MaterialChannelName = "Color";
    v->ClearShadingFlags(QTV_Viewport::kUseLighting | QTV_Viewport::kFilter);
    viewports_->OnViewportChanged(v);
    ++engine_->repaintCounter;
    v->RaiseRedrawLevel(2);
    glViewport(v->ScreenX, kCanvas - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
    EXPECT_EQ(viewports_->DrawViewport(v), QTV_ViewportManager::kRendered);
    glFinish();
    const std::vector<unsigned char> rgba = gl.ReadRGBA(kCanvas / 2, kCanvas / 2, 1, 1);
    return {rgba[0], rgba[1], rgba[2]};
  }

  // The composite the map gives when asked for it, at its centre.
  static RGB Composite(QTV_MaterialMapSource* map) {
    const uint8_t* pixels = map->GetResolvedPixels();
    if (!pixels) return {-1, -1, -1};
    const size_t at = (static_cast<size_t>(kMapSide / 2) * kMapSide + kMapSide / 2) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }

  QTV_MapManager* maps_ = nullptr;
  QTV_LayerManager* layers_ = nullptr;
  QTV_IOManager* io_ = nullptr;
  QTV_Object* quad_ = nullptr;
  QTV_MaterialMapSource* map_ = nullptr;
  std::unique_ptr<QTV_GLTestContext> gl_;
};

TEST_F(LayersViewDraw, EveryChangeOfALayerIsWhatTheNextDrawShows) {
  MakeLayeredQuad();
  ASSERT_FALSE(HasFatalFailure());
  QTV_MaterialMapSource* map = BoundMap();
  ASSERT_NE(map, nullptr);
  const RGB first = DrawCentre();
  ASSERT_TRUE(Near(first, {kBlue[0], kBlue[1], kBlue[2]}, 3)) << Text(first);

  struct Step {
    const char* label;
    std::function<void(QTV_MapLayer* top)> change;
  };
  const std::vector<Step> steps = {
      {"blend type Multiply", [&](QTV_MapLayer* top) { layers_->OnImageMapLayerBlendTypeSelected(top, 5); }},
      {"strength 40%", [&](QTV_MapLayer* top) { layers_->OnImageMapLayerStrengthChanged(top, 0.4f); }},
      {"blend type Screen", [&](QTV_MapLayer* top) { layers_->OnImageMapLayerBlendTypeSelected(top, 7); }},
      {"hidden", [&](QTV_MapLayer* top) { layers_->SetLayerState(top, eLayerState_Hidden); }},
      {"visible again", [&](QTV_MapLayer* top) { layers_->SetLayerState(top, eLayerState_Visible); }},
      {"blend type Normal at full strength",
       [&](QTV_MapLayer* top) {
         layers_->OnImageMapLayerBlendTypeSelected(top, 0);
         layers_->OnImageMapLayerStrengthChanged(top, 1.0f);
       }},
      {"moved below the background",
       [&](QTV_MapLayer* top) {
         // As a drop in the manager tree moves it: the member list, then the layer refresh.
         QTV_List<QTV_BaseClass*>& members = Group()->GetMembers();
         members.erase(std::find(members.begin(), members.end(), static_cast<QTV_BaseClass*>(top)));
         members.insert(members.begin(), top);
         QTV_MapManagerInterface::Get().OnImageLayersChanged();
         QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
       }},
  };
  QTV_MapLayer* top = Layers()[1];
  RGB before = first;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.change(top);
    const RGB drawn = DrawCentre();
    const RGB composite = Composite(map);
    EXPECT_FALSE(Near(composite, before, 10)) << "the change changes the composite: " << Text(composite);
    EXPECT_TRUE(Near(drawn, composite, 3)) << "drawn " << Text(drawn) << ", the map composites to " << Text(composite);
    before = composite;
  }
}

// What the layer rows show of a layer: its name, state, blend type, strength
// (percent) and whether it is the current and the base layer.
struct LayerRow {
  std::string name;
  int32_t state, blend, strength;
  bool current, base;
  bool operator==(const LayerRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LayerRow& row) {
  return out << row.name << " state " << row.state << " blend " << row.blend << " strength " << row.strength
             << (row.current ? " current" : "") << (row.base ? " base" : "");
}

TEST_F(LayersViewDraw, AProjectWithLayersOpensCompositedAndWithEveryLayerAsSaved) {
  MakeLayeredQuad();
  ASSERT_FALSE(HasFatalFailure());
  // A third layer on top, hidden, and the one between them locked at 60%
  // Multiply and current.
  layers_->CreateNewImageLayer();
  std::vector<QTV_MapLayer*> all = Layers();
  ASSERT_EQ(all.size(), 3u);
  QTV_MaterialMapSource* green = map_->GetLayerData(all[2], true);
  ASSERT_NE(green, nullptr);
  green->ClearToColorBytes(30, 220, 30, 255);
  green->GetMask().Fill(255);
  layers_->SetLayerState(all[2], eLayerState_Hidden);
  layers_->OnImageMapLayerBlendTypeSelected(all[1], 5);
  layers_->OnImageMapLayerStrengthChanged(all[1], 0.6f);
  layers_->SetLayerState(all[1], eLayerState_Locked);
  QTV_LayerGroup::SetCurrentLayer(Group(), all[1]);
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  const auto rows = [this] {
    std::vector<LayerRow> out;
    QTV_MapLayer* current = QTV_LayerGroup::GetCurrentMapLayer(Group());
    for (QTV_MapLayer* layer : Layers())
      out.push_back({layer->GetName(), layer->State, layer->GetTypeIndex(),
                     static_cast<int32_t>(layer->Strength * 100.0f + 0.5f), layer == current, layer->IsBase});
    return out;
  };
  const std::vector<LayerRow> saved = rows();
  ASSERT_TRUE(saved[1].current);
  const RGB composite = Composite(map_);
  ASSERT_FALSE(Near(composite, {kRed[0], kRed[1], kRed[2]}, 10)) << Text(composite);

  const std::string path = root_ + "/layers.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << io_->GetLastSaveError();
  script_.QueueBoxAnswers({QTV_Box::Yes});
  io_->NewProject();
  ASSERT_TRUE(Layers().empty());
  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str()));

  EXPECT_EQ(rows(), saved);
  quad_ = objects_->GetCurrentObject().Raw();
  ASSERT_NE(quad_, nullptr);
  QTV_Mesh* mesh = quad_->GetMesh();
  ASSERT_NE(mesh, nullptr);
  map_ = mesh->GetMaterialContainer().GetPolygonMapBinding("Color", 0);
  ASSERT_NE(map_, nullptr);
  // The first draw shows the composite.
  const RGB drawn = DrawCentre();
  EXPECT_TRUE(Near(drawn, composite, 3)) << "drawn " << Text(drawn) << ", saved as " << Text(composite);
  EXPECT_TRUE(Near(Composite(map_), composite, 1)) << Text(Composite(map_));
}

}  // namespace
