// Fuzz target of the stored-selection blocks: the input is the body of a
// mesh's "selections" tree ("{", "selection" blocks, nested "group" blocks,
// "}") read into a selection tree. An error the reader raises is its answer
// to damaged input. Every selection read must hold counts that are sizes
// (never below 0) and no announced pairs it does not hold; a small one is
// read weight by weight (expanding a compact one), then every selection is
// fitted to a mesh of a fixed size as the mesh's reader does. The tree is then
// written and read into a second one; in strict mode both writings must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "selections/QTV_Selection.h"
#include "selections/QTV_SelectionUnion.h"
#include "fuzz_support.h"

namespace {

// The largest selection whose weights are read one by one.
constexpr int32_t kReadWholly = 1 << 16;
// The element count of the mesh the selections are fitted to.
constexpr int32_t kMeshCount = 64;

void Check(QTV_Selection* s) {
  if (s->vcount < 0 || s->vcount > QTV_Selection::kMaxFileCount)
    fuzz::Finding("selection '%s' has a count of %d", s->GetName().c_str(), s->vcount);
  if (s->DeltaCount < 0 || s->DeltaCount > QTV_Selection::kMaxFileCount)
    fuzz::Finding("selection '%s' has a pair count of %d", s->GetName().c_str(), s->DeltaCount);
  if (s->Compressed && s->DeltaCount > 0 && !s->Deltas && s->DeltasPageID == 0)
    fuzz::Finding("selection '%s' announces %d pairs it does not hold", s->GetName().c_str(), s->DeltaCount);
  if (s->vcount <= kReadWholly)
    for (int32_t i = 0; i < s->vcount; ++i) s->GetVSelect(i);
  s->Retrieve("fuzz");
  s->SetVCount(kMeshCount);
  if (s->GetVCount() != kMeshCount) fuzz::Finding("selection '%s' did not take the mesh's count", s->GetName().c_str());
  s->PageOut("fuzz");
}

void CheckAll(QTV_SelectionTreeGroup* tree) {
  QTV_List<QTV_BaseClass*>* members = QTV_TreeGroup::CollectNodes(tree, false, true, false);
  for (QTV_BaseClass* member : *members)
    if (auto* selection = dynamic_cast<QTV_Selection*>(member)) Check(selection);
  delete members;
}

}  // namespace

int FuzzSelectionReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("selections.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();
  std::unique_ptr<QTV_SelectionTreeGroup> tree(new QTV_SelectionTreeGroup());
  tree->blockKeyword = "selections";
  if (!fuzz::ReadObject(tree.get(), path)) return 0;
  CheckAll(tree.get());
  const std::string written = fuzz::WriteObject(tree.get(), "selections_written.txt", "selection tree");
  const std::string first = fuzz::ReadFile(written);
  std::unique_ptr<QTV_SelectionTreeGroup> again(new QTV_SelectionTreeGroup());
  again->blockKeyword = "selections";
  // The written file starts with its "selections" line; the reader skips to the "{".
  if (!fuzz::ReadObject(again.get(), written)) fuzz::Finding("the selections as written cannot be read again");
  const std::string second = fuzz::ReadFile(fuzz::WriteObject(again.get(), "selections_again.txt", "selection tree"));
  if (fuzz::Strict() && fuzz::WithoutIds(first) != fuzz::WithoutIds(second))
    fuzz::Finding("the selections written read back differently:\n--- written\n%s--- after reading it back\n%s",
                  first.c_str(), second.c_str());
  return 0;
}
