/*
 * Keeps three trees of presets, one per kind, and runs the commands that create, delete and apply
 * them. Creation and loading both get an object from the maker table g_makers, which all managers
 * share, and hand it to the kind's group, which then owns it. The highlight flag is the selection:
 * creating a preset leaves it highlighted, and the delete and use commands act on highlighted
 * members. Loading instead finds its target by class and name, so reading a block again refills
 * the existing preset.
 */
#include "presets/QTV_PresetManager.h"

#include <memory>
#include <string>
#include <typeinfo>

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "presets/QTV_Preset.h"
#include "presets/QTV_ToolPreset.h"
#include "base/QTV_Trace.h"
#include "objects/QTV_TreeGroup.h"
#include "objects/QTV_UniqueNames.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {
struct KindTexts {
  const char* groupName;
  int defaultNameText;  // interface text of the kind's default name
};
// Indexed by Kind, so the rows must keep the enum's order, as must those of g_makers.
constexpr KindTexts kKinds[QTV_PresetManager::eKindCount] = {
    {"Brush Tile Presets", 1793}, {"Viewport Presets", 1795}, {"Tool Presets", 1796}};

QTV_Preset* MakeToolPreset() { return new QTV_ToolPreset; }

// Static, so a maker can be registered before any manager exists and stays registered after one is
// deleted.
QTV_PresetManager::PresetMaker g_makers[QTV_PresetManager::eKindCount] = {nullptr, nullptr, &MakeToolPreset};

QTV_PresetManager* g_lastBuilt = nullptr;

// Guards the array indexes: a Kind can hold a cast integer, as in GetPresetTree, and eKindCount
// itself is an enumerator but not a slot.
bool IsKind(int32_t kind) { return kind >= 0 && kind < QTV_PresetManager::eKindCount; }

// Depth first over a group tree: the group's own live members in order, then
// each child group's subtree. The first member for which match answers true.
template <class Match>
QTV_BaseClass* FindInPresetGroup(QTV_TreeNode* node, const Match& match) {
  // The cast gives null for a null node as well as for one that is not a group, which also ends
  // the recursion at such nodes.
  auto* group = dynamic_cast<QTV_TreeGroup*>(node);
  if (!group) return nullptr;
  for (QTV_BaseClass* member : group->GetMembers())
    if (member && member->IsIntact() && match(member)) return member;
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    if (QTV_BaseClass* found = FindInPresetGroup(child, match)) return found;
  return nullptr;
}

}  // namespace

QTV_BaseClass* QTV_PresetManager::FindHighlightedPreset(QTV_TreeNode* group) {
  return FindInPresetGroup(group, [](QTV_BaseClass* item) { return item->IsHighlighted(); });
}

QTV_BaseClass* QTV_PresetManager::FindPresetByName(QTV_TreeNode* group, std::string name) {
  return FindInPresetGroup(
      group, [&name](QTV_BaseClass* item) { return StrCmpNoCase(item->GetName().c_str(), name.c_str()) == 0; });
}

// ---------------------------------------------------------------------------

QTV_PresetManager::QTV_PresetManager() {
  for (int32_t kind = 0; kind < eKindCount; ++kind) {
    QTV_TopTreeGroup* group = new QTV_TopTreeGroup;
    group->SetName("%s", kKinds[kind].groupName);
    group->SetCustomPropertyBool("manager/noRename", true);
    groups_[kind] = group;
  }
  g_lastBuilt = this;
}

QTV_PresetManager* QTV_PresetManager::GetActive() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers && engine->managers->presetManager) return engine->managers->presetManager;
  return g_lastBuilt;
}

QTV_PresetManager::~QTV_PresetManager() {
  // Clears the pointer only if it is this manager's, so that deleting an older manager does not
  // cut GetActive off from a newer one.
  if (g_lastBuilt == this) g_lastBuilt = nullptr;
  for (QTV_TopTreeGroup*& group : groups_) {
    delete group;
    group = nullptr;
  }
}

void QTV_PresetManager::ResetToDefaults() {
  QTV_Manager::ResetToDefaults();
  storeFadeByAngle = false;
  storeHiddenSurfaceRemoval = false;
  storeLockAlpha = false;
}

void QTV_PresetManager::SetPresetMaker(Kind kind, PresetMaker maker) {
  if (IsKind(kind)) g_makers[kind] = maker;
}

QTV_PresetManager::PresetMaker QTV_PresetManager::GetPresetMaker(Kind kind) {
  return IsKind(kind) ? g_makers[kind] : nullptr;
}

QTV_TopTreeGroup* QTV_PresetManager::GetGroup(Kind kind) const { return IsKind(kind) ? groups_[kind] : nullptr; }

QTV_Preset* QTV_PresetManager::CreatePreset(Kind kind) {
  QTV_TRACE("QTV_PresetManager::CreatePreset", 1);
  PresetMaker maker = GetPresetMaker(kind);
  QTV_TopTreeGroup* group = GetGroup(kind);
  if (!maker || !group) return nullptr;
  const std::string base =
      std::string(QTV_UITextTable::GetText(1794)) + QTV_UITextTable::GetText(kKinds[kind].defaultNameText);
  // The name is made unique before the preset joins the group, so it is not compared with itself.
  const QTV_String name = QTV_UniqueNames::MakeUniqueNodeName(group, base.c_str());
  QTV_Preset* preset = maker();
  if (!preset) return nullptr;
  preset->SetName("%s", name.c_str());
  preset->Capture();
  group->AddMember(preset);
  group->SetCollapsed(false);
  // Exactly one highlighted item in every tree afterwards: the new preset.
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
  // This manager's groups are cleared here as well, since without an engine or its managers the
  // call above does not run. Both must come before the new preset is highlighted.
  for (QTV_TopTreeGroup* each : groups_) each->ClearHighlight();
  preset->SetHighlighted(true);
  return preset;
}

void QTV_PresetManager::CreateBrushTilePreset() { CreatePreset(eBrushTile); }
void QTV_PresetManager::CreateViewportPreset() { CreatePreset(eViewport); }

void QTV_PresetManager::CreateToolPreset() {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Tool* tool = tools.GetCurrentTool();
  if (!tool) return;
  if (tools.IsBrushTileSetupTool(tool)) {
    QTV_OS::ShowError("Cannot make a preset for this tool.\n\nCreate a 'Brush Tile Preset' instead.");
    return;
  }
  CreatePreset(eTool);
}

void QTV_PresetManager::DeleteBrushTilePreset() { DeleteHighlightedPresets(groups_[eBrushTile]); }
void QTV_PresetManager::DeleteToolPreset() { DeleteHighlightedPresets(groups_[eTool]); }
void QTV_PresetManager::DeleteViewportPreset() { DeleteHighlightedPresets(groups_[eViewport]); }
void QTV_PresetManager::UseBrushTilePreset() { UseHighlightedPreset(groups_[eBrushTile]); }
void QTV_PresetManager::UseToolPreset() { UseHighlightedPreset(groups_[eTool]); }
void QTV_PresetManager::UseViewportPreset() { UseHighlightedPreset(groups_[eViewport]); }

void QTV_PresetManager::DeleteHighlightedPresets(QTV_TopTreeGroup* group) {
  QTV_TRACE("QTV_PresetManager::DeleteHighlightedPresets", 1);
  if (!group) return;
  // Counted first so that the question is asked only when there is something to delete.
  int32_t highlighted = 0;
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front())
    if (queue->IsHighlighted()) ++highlighted;
  if (highlighted == 0) return;
  if (!QTV_OS::Confirm(QTV_UITextTable::GetText(1708))) return;
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front()) {
    QTV_Preset* preset = queue;
    if (!preset->IsHighlighted()) continue;
    // Taken out of the list before deletion, so that the group keeps no pointer to a deleted
    // preset.
    group->RemoveMember(preset);
    delete preset;  // the memory goes to the deferred deletion
  }
}

void QTV_PresetManager::UseHighlightedPreset(QTV_TopTreeGroup* group) {
  QTV_TRACE("QTV_PresetManager::UseHighlightedPreset", 1);
  if (group) {
    for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front()) {
      QTV_Preset* preset = queue;
      if (!preset->IsHighlighted()) continue;
      QTV_OS::PrintMessage("Using preset '%s'", preset->GetName().c_str());
      preset->Apply();
      // Stops at the first match: applying several would let later ones overwrite what earlier
      // ones set.
      break;
    }
  }
  // Runs also when nothing was highlighted or the group is null.
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

QTV_Preset* QTV_PresetManager::FindOrAddPresetForLoading(Kind kind, const char* name) {
  PresetMaker maker = GetPresetMaker(kind);
  QTV_TopTreeGroup* group = GetGroup(kind);
  if (!maker || !group) return nullptr;
  // The maker's return type does not name the class it builds, so one object is made to read it
  // from. It is freed when an existing preset matches and becomes the new member otherwise.
  std::unique_ptr<QTV_Preset> probe(maker());  // tells the kind's class
  if (!probe) return nullptr;
  const QTV_Preset& probed = *probe;
  const std::type_info& kindClass = typeid(probed);
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_Preset>(); !queue.empty(); queue.pop_front()) {
    QTV_Preset* preset = queue;
    // A null name matches nothing, so such a block gets a new preset each time.
    if (typeid(*preset) == kindClass && name && StrCmpNoCase(preset->GetName().c_str(), name) == 0) return preset;
  }
  QTV_Preset* preset = probe.release();
  if (name) preset->SetName("%s", name);
  group->AddMember(preset);
  return preset;
}

QTV_Preset* QTV_PresetManager::ReadPresetBlock(Kind kind, FILE* file, const char* title) {
  QTV_TRACE("QTV_PresetManager::ReadPresetBlock", 1);
  QTV_Preset* preset = FindOrAddPresetForLoading(kind, title);
  if (!preset) return nullptr;
  preset->LoadFromStream_Text(file, false);
  // Done after the load because a "Name" line can rename the preset: a block titled "A" that names
  // itself "B" would otherwise clash with an existing "B".
  QTV_TreeGroup::KeepMemberNameApart(GetGroup(kind), preset, true);
  return preset;
}
