// The kinds of exported files: the file-dialog filters with the preferred
// kind first, the export window's chosen kind, and the tree search by name.
#include "export/QTV_ExportKinds.h"

#include "base/QTV_TreeNode.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeNode.h"
#include "manager/QTV_IOManager.h"
#include "object/QTV_BaseClassA.h"

namespace {

// One for the whole program: the whole-map image export sets it, every
// filter reads it (interface thread only).
int32_t gPreferredExportKind = -1;

std::string Entry(const QTV_ImportExportInfo* info) {
  return std::string(info->description ? info->description : "") + " Files|" +
         QTV_IOManager::GetAnyCasePattern(info->extension);
}

const char* NodeName(const QTV_TreeNode* node) {
  if (const auto* content = dynamic_cast<const QTV_CR2TreeNode*>(node)) return content->GetName();
  if (const auto* named = dynamic_cast<const QTV_BaseClassA*>(node)) return named->GetName().c_str();
  return nullptr;
}

}  // namespace

int32_t QTV_IOManager::GetPreferredExportKind() { return gPreferredExportKind; }
void QTV_IOManager::SetPreferredExportKind(int32_t index) { gPreferredExportKind = index < 0 ? -1 : index; }

std::string QTV_IOManager::GetFileDialogDescription(const QTV_List<QTV_ImportExportInfo*>& kinds,
                                                    const char* allLabel) {
  std::string filter;
  const bool heading = allLabel && *allLabel;
  if (heading) {
    filter = std::string(allLabel) + "|";
    for (const QTV_ImportExportInfo* info : kinds)
      if (info) filter += GetAnyCasePattern(info->extension) + ";";
  }
  const int64_t preferred = gPreferredExportKind;
  const bool moved = preferred >= 0 && preferred < static_cast<int64_t>(kinds.size()) && kinds[preferred];
  auto append = [&](const QTV_ImportExportInfo* info) {
    if (!filter.empty()) filter += '|';
    filter += Entry(info);
  };
  if (moved) append(kinds[preferred]);
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] && !(moved && static_cast<int64_t>(i) == preferred)) append(kinds[i]);
  return filter;
}

int32_t QTV_IOManager::GetCurrentExportKind() {
  const int32_t count = static_cast<int32_t>(ExportKinds.size());
  int32_t& index = ExportKinds.currentIndex;
  if (index >= 0 && index < count && ExportKinds[index]) return ExportKinds[index]->kind;
  index = count > 0 ? 0 : -1;
  return count > 0 && ExportKinds[0] ? ExportKinds[0]->kind : 0;
}

QTV_TreeNode* FindTreeNodeByName(QTV_TreeNode* first, const char* name) {
  if (!first || !name) return nullptr;
  // Iterative pre-order, so that a deep tree never runs out of stack.
  QTV_TreeNode* const stop = first->GetParent();
  QTV_TreeNode* node = first;
  while (node) {
    const char* nodeName = NodeName(node);
    if (nodeName && StrCmpNoCase(nodeName, name) == 0) return node;
    if (QTV_TreeNode* child = node->GetFirstChild()) {
      node = child;
      continue;
    }
    while (node && node != stop && !node->GetNextSibling()) node = node->GetParent();
    if (!node || node == stop) return nullptr;
    node = node->GetNextSibling();
  }
  return nullptr;
}
