// The template export tree's rebuild (ExportTreeCtrl::Update) over a large
// scene, against a plain toolkit tree filled with the same items, labels and
// icons (the reference). Goal: vs_ref at most 2. The scene: 100 folders of
// 100 objects each in the object tree, every folder open.
//
// Needs a display (run under Xvfb); without one the benchmark is skipped.
#include "bench_toolkit.h"
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "importexport/QTV_ExportTree.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"
#include "widgets/QTV_Controls.h"

namespace {

constexpr int kFolders = 100;
constexpr int kObjectsPerFolder = 100;
constexpr char kSelected[] = "export/Template/doExport";
constexpr char kExpanded[] = "export/Template/groupExpanded";


// The same items as the export tree shows for the object tree: a plain
// toolkit tree with the same style, labels, icons and open folders.
void FillPlainTree(wxTreeCtrl* tree, QTV_TreeGroup* top) {
  tree->Freeze();
  tree->DeleteAllItems();
  const wxTreeItemId root = tree->AddRoot("root");
  const wxTreeItemId topItem = tree->AppendItem(root, wxString::FromUTF8(top->GetName().c_str()), 17);
  for (QTV_TreeNode* node = top->GetFirstChild(); node; node = node->GetNextSibling()) {
    auto* folder = dynamic_cast<QTV_TreeGroup*>(node);
    const wxTreeItemId item = tree->AppendItem(topItem, wxString::FromUTF8(folder->GetName().c_str()), 4);
    for (QTV_BaseClass* member : folder->GetMembers())
      tree->AppendItem(item, wxString::FromUTF8(member->GetName().c_str()),
                       member->GetCustomPropertyBool(kSelected) ? 14 : 15);
    tree->Expand(item);
  }
  tree->Expand(topItem);
  tree->Thaw();
}

void BM_ExportTreeUpdate(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const QTV_OS::Handlers savedHandlers = QTV_OS::GetHandlers();
  QTV_TestConfigHome home("export_tree_bench");
  QTV_Engine::SetProcessEndHandler([](int) {});
  QTV_RegisterTernvaleLibraries();
  QTV_InitializeEvents();
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  QTV_ObjectManager* objects = engine ? QTV_GetObjectManager() : nullptr;
  if (!objects) {
    state.SkipWithError("no engine");
    return;
  }
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  QTV_TreeGroup* top = objects->GetObjectTree();
  top->SetCustomPropertyBool(kExpanded, true);
  for (int f = 0; f < kFolders; ++f) {
    auto* folder = new QTV_TreeGroup();
    folder->SetName("Folder %d", f);
    folder->SetCustomPropertyBool(kExpanded, true);
    top->AddChild(folder);
    for (int o = 0; o < kObjectsPerFolder; ++o) {
      auto* object = new QTV_Object();
      object->SetName(("Object " + std::to_string(f) + "-" + std::to_string(o)).c_str());
      object->SetCustomPropertyBool(kSelected, o % 3 != 0);
      folder->AddMember(object);
    }
  }

  auto* frame = new wxFrame(nullptr, wxID_ANY, "export tree", wxPoint(0, 0), wxSize(840, 400));
  auto* ours = new QTV::GUI::ExportTreeCtrl(frame, -1, wxPoint(0, 0), wxSize(400, 380));
  ours->AddRootNode(top);
  ours->SetSelectedPropertyName(kSelected);
  ours->SetExpandedPropertyName(kExpanded);
  ours->SetMarkTopGroups(true);
  auto* plain = new wxTreeCtrl(frame, wxID_ANY, wxPoint(420, 0), wxSize(400, 380),
                               wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                                   wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE);
  plain->AssignImageList(QTV::GUI::BuildTreeImageList());
  frame->Show();
  wxYield();

  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(state, pair, [&] { ours->Update(); }, [&] { FillPlainTree(plain, top); });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["items"] = static_cast<double>(ours->GetCount());

  frame->Destroy();
  wxYield();
  objects->RemoveAllObjects();
  QTV_OS::SetInterfaceThread(std::thread::id());
  QTV_Engine::DeleteInstance();
  QTV_Engine::SetProcessEndHandler(nullptr);
  QTV_OS::SetHandlers(savedHandlers);
}
BENCHMARK(BM_ExportTreeUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
