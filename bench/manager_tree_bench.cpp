// The right panel's manager pages over a large scene:
//  - BM_ManagerTreeUpdate: ManagerTreePanel::Update over 2,000 objects in 40
//    folders, 500 morph unions, 200 materials of 7 channels, 300 maps, 100
//    image layers, 50 display groups and 300 hotkeys, every group open,
//    against filling a plain toolkit tree of the same style and icons with
//    the same labels, nesting and open items (vs_ref, goal at most 2).
//  - BM_MapIconsRefresh: ImageMapsPanel::RefreshIcons over 20 maps of
//    4096 x 4096 after a brush-sized change of one layered map, against that
//    map's own layer composite and 128 x 128 resample (vs_ref, goal 1.2).
//  - BM_ThumbnailResample (built with libvips): the thumbnail's resample of a
//    4096 x 4096 map to 128 x 128 (nearest texel) against vips_resize of the
//    same pixels to the same size with its nearest kernel, the output written
//    to memory (vs_ref, goal at most 2).
//
// Needs a display (run under xvfb-run); without one the first two are skipped.
#include "bench_toolkit.h"
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_MapPanels.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"
#include "widgets/QTV_Controls.h"

#if defined(TERNVALE_HAS_VIPS)
#include <vips/vips.h>
#endif

namespace {

// Objects are dealt out evenly, 2000 / 40 = 50 to a folder.
constexpr int kFolders = 40;
constexpr int kObjects = 2000;
constexpr int kMorphUnions = 500;
constexpr int kMaterials = 200;
constexpr int kMaps = 300;
constexpr int kLayers = 100;
constexpr int kDisplayGroups = 50;
constexpr int kHotkeys = 300;

// One such map at 3 bytes a pixel takes 4096 * 4096 * 3 = 50,331,648 bytes, so the 20 maps of the
// icon benchmark need about 1 GB before layer data.
constexpr int kBigSide = 4096;
constexpr int kBigMaps = 20;
constexpr int kThumbnail = QTV::GUI::ImageMapIcon::kSide;


// The engine with every manager, made for one benchmark and gone after it.
class EngineScope {
 public:
  // The handlers are saved by the first member initializer, before any engine call could replace
  // them. The engine is created in the body, after the libraries and events are set up, and the
  // calling thread then becomes the interface thread.
  explicit EngineScope(const char* name) : savedHandlers_(QTV_OS::GetHandlers()), home_(name) {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterTernvaleLibraries();
    QTV_InitializeEvents();
    engine_ = QTV_Engine::CreateInstance("Ternvale");
    QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  }
  // Teardown runs while the engine still exists: queued events go first, then the objects, then
  // the engine. The saved handlers come back last, and home_ is destroyed only after this body, so
  // it outlasts the engine.
  ~EngineScope() {
    QTV_ClearEventQueues();
    // The object manager is asked for only if the engine was created, so a failed start can be
    // torn down too.
    if (QTV_ObjectManager* objects = engine_ ? QTV_GetObjectManager() : nullptr) objects->RemoveAllObjects();
    QTV_OS::SetInterfaceThread(std::thread::id());
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler(nullptr);
    QTV_OS::SetHandlers(savedHandlers_);
  }
  // Callers test this before touching a manager and skip the benchmark when it is false.
  bool Ready() const { return engine_ != nullptr; }

 private:
  QTV_OS::Handlers savedHandlers_;
  QTV_TestConfigHome home_;
  QTV_Engine* engine_ = nullptr;
};

// The named scene; false (with the reason) when a manager is missing.
bool BuildBigScene(const char*& why) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  // The cast yields null if the active hotkey manager is of another class; the check below then
  // reports it, as the code further down needs direct access to the table.
  auto* hotkeys = dynamic_cast<QTV_HotkeyManager*>(&QTV_HotkeyManagerInterface::Get());
  if (!objects || !morphs || !maps || !layers || !hotkeys) {
    why = "a manager is missing";
    return false;
  }
  for (int g = 0; g < kDisplayGroups; ++g)
    if (QTV_DisplayGroup* group = layers->CreateNewDisplayGroup(("Group " + std::to_string(g)).c_str()))
      group->SetHighlighted(false);
  layers->GetDisplayGroupGroup().SetCollapsed(false);
  QTV_TreeGroup* objectTree = objects->GetObjectTree();
  objectTree->SetCollapsed(false);
  std::vector<QTV_TreeGroup*> folders;
  for (int f = 0; f < kFolders; ++f) {
    auto* folder = new QTV_TreeGroup();
    folder->SetName("Folder %d", f);
    folder->SetCollapsed(false);
    objectTree->AddChild(folder);
    folders.push_back(folder);
  }
  for (int o = 0; o < kObjects; ++o) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    mesh->BuildUnitQuad(0.0f, 0.0f, false);
    object->SetName(("Object " + std::to_string(o)).c_str());
    // The remainder spreads the objects round-robin: objects 1, 41 and 81 all land in folder 1.
    folders[static_cast<size_t>(o % kFolders)]->AddMember(object);
    // Only the first 200 objects get a material, which puts 200 / 40 = 5 of them in each folder.
    if (o < kMaterials) {
      auto* material = new QTV_Material();
      material->SetName("Material %d", o);
      material->SetCollapsed(false);
      mesh->GetMaterialContainer().AppendMaterial(material);
    }
  }
  QTV_TreeGroup* unions = morphs->GetUnionTree();
  unions->SetCollapsed(false);
  for (int m = 0; m < kMorphUnions; ++m) {
    auto* morph = new QTV_MorphUnion;
    morph->SetName("Morph %d", m);
    unions->AddMember(morph);
  }
  for (int m = 0; m < kMaps; ++m) {
    // The tree benchmark needs these maps as rows, so 16 x 16 pixels keeps 300 of them cheap.
    QTV_MaterialMapSource* map = maps->CreateNewImageMap(("Map " + std::to_string(m) + ".PNG").c_str(), 16, 16);
    if (!map) {
      why = "a map could not be made";
      return false;
    }
    map->SetHighlighted(false);
  }
  maps->GetMapTree()->SetCollapsed(false);
  QTV_LayerGroup* layerTree = maps->GetImageLayerGroup();
  layerTree->SetCollapsed(false);
  for (int l = 0; l < kLayers; ++l) {
    auto* layer = new QTV_MapLayer();
    layer->SetName("Layer %d", l);
    layerTree->AddMember(layer);
  }
  // More editable bindings until the table holds the count (the defaults first).
  for (int32_t key = 0; static_cast<int>(hotkeys->hotkeyTable.size()) < kHotkeys && key < 4000; ++key) {
    // The loop stops on the table's size, not on the number of keys tried. The limit of 4000 keys
    // ends it even if the table stops growing.
    const int32_t keyCode = 0x1000 + key;
    // A key that is already bound is passed over, so existing bindings keep their commands.
    if (hotkeys->hotkeyTable.count(QTV_HotkeyManager::TableKey(keyCode, 0))) continue;
    if (HotkeyInfo* hotkey = hotkeys->GetHotkey(keyCode, 0, true)) hotkey->eventCommand = "Undo";
  }
  // The groups are brought up to date after the table is full and before they are opened.
  hotkeys->UpdateManagerGroup();
  // The cast gives the braced list a single element type, which the loop needs. Any of the three
  // groups may be null and is then skipped.
  for (QTV_TreeGroup* top : {static_cast<QTV_TreeGroup*>(hotkeys->GetTopGroup()), hotkeys->GetEditableGroup(),
                             hotkeys->GetReservedGroup()})
    if (top) top->SetCollapsed(false);
  return true;
}

// A tree's items as labels, icons, depths and open flags, in order.
struct PlainItem {
  // An item's place in the tree is held only by its depth and its position in the list, so the
  // order must be kept. An icon of -1 means no image.
  wxString label;
  int icon = -1;
  int depth = 0;
  bool bold = false;
  bool expanded = false;
};

// Walks depth first and writes each parent just before its children, the order FillPlainTree
// relies on to rebuild the nesting.
void Collect(wxTreeCtrl* tree, const wxTreeItemId& item, int depth, std::vector<PlainItem>& out) {
  // The cookie holds the position among one item's children, so every level of the recursion needs
  // its own.
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie)) {
    // An item without children is recorded as closed, whatever IsExpanded would say.
    out.push_back({tree->GetItemText(child), tree->GetItemImage(child), depth, tree->IsBold(child),
                   tree->ItemHasChildren(child) && tree->IsExpanded(child)});
    Collect(tree, child, depth + 1, out);
  }
}

// The reference: the same items appended in order, then opened as ours are.
void FillPlainTree(wxTreeCtrl* tree, const std::vector<PlainItem>& items) {
  // Freezing holds back repainting while the items are replaced, matching the freeze around our
  // own rebuild.
  tree->Freeze();
  tree->DeleteAllItems();
  // parents[d] is the item under which an entry of depth d is appended; the root serves depth 0.
  std::vector<wxTreeItemId> parents = {tree->AddRoot("root")};
  std::vector<wxTreeItemId> open;
  for (const PlainItem& item : items) {
    // Cutting the stack to depth + 1 drops finished branches. For depths 0, 1, 1, 0 the two middle
    // items both go under the first, and the last goes under the root again. Depth may rise by at
    // most one from item to item, or the resize would add invalid parents.
    parents.resize(static_cast<size_t>(item.depth) + 1);
    const wxTreeItemId id = tree->AppendItem(parents.back(), item.label, item.icon);
    if (item.bold) tree->SetItemBold(id, true);
    if (item.expanded) open.push_back(id);
    parents.push_back(id);
  }
  // Opening waits until every item is appended, because an item can only be expanded once it has
  // children.
  for (const wxTreeItemId& id : open) tree->Expand(id);
  tree->Thaw();
}

// The display is checked before the engine is made. The panel's own tree then serves as the source
// of the reference items, so both sides show the same labels, nesting and open state.
void BM_ManagerTreeUpdate(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  EngineScope engine("manager_tree_bench");
  const char* why = "no engine";
  if (!engine.Ready() || !BuildBigScene(why)) {
    state.SkipWithError(why);
    return;
  }
  // Drops the events queued while the scene was built, so they are not handled inside the
  // measurement.
  QTV_ClearEventQueues();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "manager tree", wxPoint(0, 0), wxSize(640, 700));
  auto* panel = new QTV::GUI::ManagerTreePanel(frame);
  panel->SetSize(0, 0, 300, 680);
  panel->Refresh();
  QTV::GUI::TreeCtrl* ours = panel->GetTree();
  // The plain tree takes our style without label editing, which filling it does not need.
  const long style = ours->GetWindowStyleFlag() & ~wxTR_EDIT_LABELS;
  auto* plain = new wxTreeCtrl(frame, wxID_ANY, wxPoint(320, 0), wxSize(300, 680), style);
  // The tree takes ownership of the image list. The icon numbers copied by Collect are indexes
  // into a list from this same builder.
  plain->AssignImageList(QTV::GUI::BuildTreeImageList());
  frame->Show();
  wxYield();
  // Collected once, after the panel has been refreshed and shown, so reading our tree is not part
  // of the reference's time.
  std::vector<PlainItem> items;
  Collect(ours, ours->GetRootItem(), 0, items);

  // Ours frozen around the rebuild as the interface update freezes its windows.
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        ours->Freeze();
        panel->Update();
        ours->Thaw();
      },
      [&] { FillPlainTree(plain, items); });
  pair.ReportTimes(state, bench::Unit::kMs);
  // The two counts let a reader check that both trees really hold a comparable number of items.
  state.counters["items"] = static_cast<double>(ours->GetCount());
  state.counters["plain_items"] = static_cast<double>(plain->GetCount());

  // Destroy only schedules the frame for deletion; the yield lets that happen while the engine,
  // which is torn down on return, still exists.
  frame->Destroy();
  wxYield();
  QTV_ClearEventQueues();
}
BENCHMARK(BM_ManagerTreeUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A 4096 x 4096 map with a pattern; with layers, a base and a paint layer
// (its mask soft) in a layer group of its own.
struct BigMap {
  // The layer group is attached before the dimensions are set and the layers are added. The final
  // resolve composites everything once, so later rounds start from a finished map.
  explicit BigMap(int index, bool layered) : source(new QTV_MaterialMapSource(false)) {
    source->SetName("Big %d", index);
    if (layered) {
      group = std::make_unique<QTV_MapLayerGroup>();
      source->SetLayerGroup(group.get());
    }
    source->SetDimensions(kBigSide, kBigSide, 3);
    Fill(source->GetPixels(), nullptr, index);
    if (!layered) return;
    for (int l = 0; l < 2; ++l) {
      auto* layer = new QTV_MapLayer();
      layer->OrderNumber = l;
      // The base layer has full strength and the paint layer 0.7, so the base still shows through
      // where the paint mask is opaque.
      layer->Strength = l == 0 ? 1.0f : 0.7f;
      group->AddMember(layer);
      QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
      Fill(copy->GetPixels(), copy->GetMaskPixels(), index + 7 * l);
    }
    source->ResolveMapLayers(true);
  }
  static void Fill(uint8_t* pixels, uint8_t* mask, int seed) {
    if (!pixels) return;
    for (int y = 0; y < kBigSide; ++y)
      for (int x = 0; x < kBigSide; ++x) {
        const size_t i = static_cast<size_t>(y) * kBigSide + x;
        pixels[3 * i] = static_cast<uint8_t>(x + seed * 13);
        pixels[3 * i + 1] = static_cast<uint8_t>(y + seed * 29);
        pixels[3 * i + 2] = static_cast<uint8_t>((x ^ y) + seed);
        // Unless the seed is 0, the mask rises by one for every 16 steps of x + 3 * y and wraps at
        // 256: x = 4095, y = 0 gives 255, while x = 1, y = 1365 gives 4096 >> 4 = 256, stored as
        // 0.
        if (mask) mask[i] = static_cast<uint8_t>(seed == 0 ? 255 : (x + 3 * y) >> 4);
      }
  }
  // Declared before the source so that it is destroyed after it; the source holds a plain pointer
  // to this group.
  std::unique_ptr<QTV_MapLayerGroup> group;
  std::unique_ptr<QTV_MaterialMapSource> source;
};

void BM_MapIconsRefresh(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  EngineScope engine("map_icons_bench");
  if (!engine.Ready()) {
    state.SkipWithError("no engine");
    return;
  }
  // Declared after the engine, so the maps are freed before it, and the icons that refer to them
  // go with the frame at the end of the function.
  std::vector<std::unique_ptr<BigMap>> maps;
  // Only map 10 has layers; the other 19 are plain and stay unchanged through all rounds.
  for (int m = 0; m < kBigMaps; ++m) maps.push_back(std::make_unique<BigMap>(m, m == kBigMaps / 2));
  QTV_MaterialMapSource* changed = maps[kBigMaps / 2]->source.get();

  auto* frame = new wxFrame(nullptr, wxID_ANY, "map icons", wxPoint(0, 0), wxSize(300, 700));
  auto* page = new QTV::GUI::ImageMapsPanel(frame);
  page->SetSize(0, 0, 280, 680);
  for (int m = 0; m < kBigMaps; ++m) {
    auto* icon = new QTV::GUI::ImageMapIcon(page);
    icon->SetMapSource(maps[static_cast<size_t>(m)]->source.get(), kThumbnail, kThumbnail);
    // Icons fill two columns row by row, 148 pixels apart: icon 5 goes to column 1, row 2, at kTop
    // + 296.
    icon->Move(QTV::GUI::ImageMapsPanel::kColumnX[m % 2], QTV::GUI::ImageMapsPanel::kTop + 148 * (m / 2));
  }
  frame->Show();
  wxYield();
  page->RefreshIcons();  // every icon up to date

  // A brush-sized change of the layered map's paint layer: its tiles pending.
  int round = 0;
  auto change = [&] {
    // The left edge moves in 30 steps from 0.10 to 0.68 and then starts over, so the rectangle,
    // 0.03 wide, stays inside the map.
    const float u = 0.1f + 0.02f * static_cast<float>(round++ % 30);
    changed->InvalidateTiles(u, 0.4f, u + 0.03f, 0.43f);
  };
  QTV_ImageMap thumbnail;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    change();
    const double ours = pair.TimeOurs([&] { page->RefreshIcons(); });
    // The refresh has already used up the pending tiles, so the reference needs a change of its
    // own. It gets the next step: in the first iteration ours works at 0.10 and the reference at
    // 0.12.
    change();
    pair.TimeOther([&] {
      // The reference does only the unavoidable work for the one changed map, with no look at the
      // other 19 and no drawing.
      changed->ResolveMapLayers(true);
      thumbnail.SetDimensions(kThumbnail, kThumbnail, changed->GetBytesPerPixel());
      thumbnail.ResizeFrom(*changed, true);
    });
    // Only our side counts as the iteration's time; the reference appears through the pair's
    // counters.
    state.SetIterationTime(ours);
  }
  pair.ReportTimes(state, bench::Unit::kMs);

  frame->Destroy();
  wxYield();
}
BENCHMARK(BM_MapIconsRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

#if defined(TERNVALE_HAS_VIPS)
void BM_ThumbnailResample(benchmark::State& state) {
  // The static runs the library's start once per process, however often the benchmark function is
  // called, and remembers whether it worked.
  static const bool vipsStarted = VIPS_INIT("ternvale_bench") == 0;
  if (!vipsStarted) {
    state.SkipWithError("libvips did not start");
    return;
  }
  // A plain map is enough here, and neither a display nor the engine scope is set up for it.
  BigMap map(3, false);
  QTV_MaterialMapSource* source = map.source.get();
  const uint8_t* pixels = source->GetPixels();
  const size_t bytes = static_cast<size_t>(kBigSide) * kBigSide * 3;
  QTV_ImageMap thumbnail;
  std::vector<uint8_t> vipsOut;
  bool vipsFailed = false;
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        thumbnail.SetDimensions(kThumbnail, kThumbnail, 3);
        thumbnail.ResizeFrom(*source, true);
      },
      [&] {
        // libvips uses the pixels in place without copying them, so the map has to outlive the
        // image; it lives until the function returns.
        VipsImage* in = vips_image_new_from_memory(pixels, bytes, kBigSide, kBigSide, 3, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // The scale is 128 / 4096 = 1/32 on both axes.
        if (!in || vips_resize(in, &out, static_cast<double>(kThumbnail) / kBigSide, "kernel", VIPS_KERNEL_NEAREST,
                               nullptr) != 0) {
          vipsFailed = true;
        } else {
          size_t size = 0;
          // libvips evaluates lazily, so the resample is carried out while the result is written;
          // leaving this call out of the timed part would measure almost nothing. The returned
          // buffer belongs to the caller and is released with g_free.
          if (void* memory = vips_image_write_to_memory(out, &size)) {
            vipsOut.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
            g_free(memory);
          } else {
            vipsFailed = true;
          }
        }
        // Both references are dropped in every round, including failed ones, where out may still
        // be null.
        if (out) g_object_unref(out);
        if (in) g_object_unref(in);
      });
  pair.ReportTimes(state, bench::Unit::kMs);
  // One failed round, or a result that is not 128 * 128 * 3 = 49,152 bytes, turns the whole run
  // into an error, so no ratio is reported against a broken reference.
  if (vipsFailed || vipsOut.size() != static_cast<size_t>(kThumbnail) * kThumbnail * 3)
    state.SkipWithError("vips_resize gave no 128 x 128 picture");
}
BENCHMARK(BM_ThumbnailResample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

}  // namespace
