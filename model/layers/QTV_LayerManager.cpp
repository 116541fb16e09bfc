/*
 * Keeps the display groups as one ordered member list in which a group's position is also its
 * Number and its column in every mesh's flag rows. RebuildLayerLists derives the ID lists, the
 * column table and the state pointers from that list, so it has to run after the list changes and
 * before those caches are relied on. GetDisplayGroupOfPolygon then answers from the caches and the
 * mesh's bits. The image layers are a separate list reached through the map manager; edits to them
 * generally end by telling the map manager and the viewports, and by posting a row rebuild.
 */
#include "layers/QTV_LayerManager.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "base/String_Functions.h"
#include "events/QTV_EventIds.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kAllPolygonsText = 544;
constexpr int kUpgradedBackgroundText = 1785;
constexpr const char* kHiddenLayerName = "Hidden Layer";
constexpr const char* kLockedLayerName = "Locked Layer";
constexpr const char* kNoRename = "manager/noRename";
constexpr const char* kDoExport = "export/Template/doExport";
constexpr const char* kHiddenFromManager = "HIDDEN_FROM_MANAGER";

// The undo copies: fresh display groups holding the settings of every group
// in list order, and the position of the current one.
class DisplayGroupCopies : public QTV_DisplayGroupCopies {
 public:
  // Deletes only the groups still in the vector. TakeDisplayGroups empties it once the member list
  // holds them, so that a group is not deleted twice.
  ~DisplayGroupCopies() override {
    for (QTV_DisplayGroup* group : groups) delete group;
  }
  std::vector<QTV_DisplayGroup*> groups;
  // A list position, not a pointer, so it can be looked up again after the list is refilled. It
  // stays 0, the all-polygons group, when no copied group was the current one.
  int32_t current = 0;
};

// The live display groups of the member list, in order (entries that are no
// display group are left out).
std::vector<QTV_DisplayGroup*> Members(QTV_DisplayGroupGroup& group) {
  // The vector is a snapshot: a caller may empty the member list and still reach the groups, as
  // DeleteAllDisplayGroups does. An entry left out shifts the later ones, so an index here need
  // not equal a group's column.
  std::vector<QTV_DisplayGroup*> groups;
  for (auto queue = group.GetMembers().GetParsingQueue<QTV_DisplayGroup>(); !queue.empty(); queue.pop_front())
    groups.push_back(queue);
  return groups;
}

// Objects without a mesh are passed over, and without an object manager the result is empty.
std::vector<QTV_Mesh*> SceneMeshes() {
  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      if (QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh()) meshes.push_back(mesh);
  return meshes;
}

// Resolves the IDs at the moment of the call, so a group that no longer resolves drops out of the
// result. The output is emptied first and keeps the order of the IDs.
void AppendLive(const std::vector<uint32_t>& ids, std::vector<QTV_DisplayGroup*>& groups) {
  groups.clear();
  for (uint32_t id : ids)
    if (QTV_DisplayGroup* group = QTV_DisplayGroup::FromID(id)) groups.push_back(group);
}

// Reads "name", a blank run, "(" and a number, as a number pattern would:
// the name's characters exactly, any white space where the blank stands,
// then blanks, an optional sign and at least one digit. True with the number.
bool ReadNumberedName(const std::string& name, const char* text, int64_t& number) {
  if (std::strncmp(text, name.c_str(), name.size()) != 0) return false;
  const char* p = text + name.size();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p != '(') return false;
  ++p;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  // The sign is consumed whichever it is. A negative number still counts as a match, but cannot
  // raise the caller's highest, which starts at 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  // Once another digit could overflow, value stops growing and the remaining digits are only
  // skipped. The cap also leaves room for the caller to add 1. Nothing after the digits is
  // checked, so a missing closing bracket still matches.
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (value < (INT64_MAX - 9) / 10) value = value * 10 + (*p - '0');
  number = negative ? -value : value;
  return true;
}

[[maybe_unused]] uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

// Returns the wanted name unchanged when no entry equals it without regard to case; a null name
// counts as an empty one.
std::string QTV_MakeUniqueLayerName(const char* name, const std::vector<std::string>& existing) {
  const std::string wanted = name ? name : "";
  bool taken = false;
  int64_t highest = 0;
  for (const std::string& other : existing) {
    if (StrCmpNoCase(other.c_str(), wanted.c_str()) == 0)
      taken = true;
    else if (!taken)
      continue;
    int64_t number = 0;
    if (ReadNumberedName(wanted, other.c_str(), number)) {
      highest = std::max(highest, number);
      taken = true;
    }
  }
  if (!taken) return wanted;
  // With "New Layer" and "New Layer (2)" present, highest is 2 and the result is "New Layer (3)":
  // gaps are not filled. With only "New Layer" present, highest is still 0 and the result is "New
  // Layer (1)".
  return wanted + " (" + std::to_string(highest + 1) + ")";
}

// ---------------------------------------------------------------------------
// Construction

QTV_LayerManager::QTV_LayerManager() : group_(new QTV_DisplayGroupGroup) {
  group_->SetName("%s", "Display Groups");
  group_->SetCustomPropertyBool(kNoRename, true, 0);
  CreateDefaultDisplayGroups();
}

QTV_LayerManager::~QTV_LayerManager() { group_.reset(); }

// Null when the active interface is some other implementation, so the result needs a check.
QTV_LayerManager* QTV_LayerManager::GetActive() {
  return dynamic_cast<QTV_LayerManager*>(&QTV_LayerManagerInterface::Get());
}

// Changes only which group is current; the groups and the polygons' memberships stay.
void QTV_LayerManager::ResetToDefaults() { SelectAllPolygonsGroup(); }

// Leaves the list completely empty, without even the fixed groups. Both callers here refill it and
// then call RebuildLayerLists.
void QTV_LayerManager::DeleteAllDisplayGroups() {
  // Taken before the list is emptied, since afterwards nothing here would lead to the groups that
  // have to be deleted.
  std::vector<QTV_DisplayGroup*> groups = Members(*group_);
  QTV_TreeGroup::ClearMembersRecursive(group_.get());
  group_->DeleteChildren();
  // The column table and state list hold raw pointers into the groups, so they are dropped before
  // the groups are deleted. The ID lists wait for the next rebuild.
  columns_.clear();
  states_.clear();
  currentID_ = 0;
  currentGroup_ = nullptr;
  for (QTV_DisplayGroup* group : groups) delete group;
  group_->CurrentLayerID = 0;
}

// The order of the three additions is a fixed layout: column 0 is all polygons, 1 hidden, 2
// locked, and user groups start at 3. The flag readers and the mask in GetDisplayGroupOfPolygon
// depend on it.
void QTV_LayerManager::CreateDefaultDisplayGroups() {
  // The old groups go for good: undo steps keep copies, not the groups.
  DeleteAllDisplayGroups();

  QTV_DisplayGroup* all = AddNewDisplayGroup();
  all->SetName("%s", QTV_UITextTable::GetText(kAllPolygonsText));
  all->IsFixed = true;
  all->SetCollapsed(true);
  all->Current = true;
  all->SetCustomPropertyBool(kDoExport, false, CustomPropertyFlag_Saved);
  // Set directly, with Current marked by hand above, because MakeDisplayGroupCurrent walks the
  // shown list, which is not rebuilt until the end of this method.
  QTV_LayerGroup::SetCurrentLayer(group_.get(), all);

  QTV_DisplayGroup* hidden = AddNewDisplayGroup();
  hidden->Hide();
  hidden->SetName("%s", kHiddenLayerName);
  hidden->IsFixed = true;
  hidden->SetCollapsed(true);
  hidden->SetCustomPropertyBool(kDoExport, false, CustomPropertyFlag_Saved);
  hidden->SetCustomPropertyBool(kHiddenFromManager, true, 0);

  QTV_DisplayGroup* locked = AddNewDisplayGroup();
  locked->Lock();
  locked->SetName("%s", kLockedLayerName);
  locked->IsFixed = true;
  locked->SetCollapsed(true);
  locked->SetCustomPropertyBool(kDoExport, false, CustomPropertyFlag_Saved);
  locked->SetCustomPropertyBool(kHiddenFromManager, true, 0);

  RebuildLayerLists();
}

// Appends at the end, so existing columns keep their places. The group gets its Number at the next
// RebuildLayerLists, and the meshes get a column for it through ResizeDisplayGroupFlags.
QTV_DisplayGroup* QTV_LayerManager::AddNewDisplayGroup() {
  auto* group = new QTV_DisplayGroup;
  group->SetLayerGroup(group_.get());
  group_->AddMember(group);
  return group;
}

// Sets every group's Number and refills all caches in one walk. For the list all, hidden, locked,
// A, B the numbers are 0 to 4, the shown list is all, A, B and the user list is A, B.
void QTV_LayerManager::RebuildLayerLists() {
  userIDs_.clear();
  shownIDs_.clear();
  columns_.clear();
  states_.clear();
  // Forgets the cached current group, so the next GetDisplayGroupOfPolygon fetches it anew.
  currentID_ = 0;
  currentGroup_ = nullptr;
  int32_t position = 0;
  for (auto queue = group_->GetMembers().GetParsingQueue<QTV_BaseClass>(); !queue.empty();
       queue.pop_front(), ++position) {
    auto* group = dynamic_cast<QTV_DisplayGroup*>(static_cast<QTV_BaseClass*>(queue));
    columns_.resize(static_cast<size_t>(position) + 1, nullptr);
    states_.resize(static_cast<size_t>(position) + 1, nullptr);
    // An entry that is no display group still takes a position, with null in both tables. Skipping
    // the position would shift every later group away from its column in the meshes.
    if (!group) continue;
    columns_[static_cast<size_t>(position)] = group;
    // Points into the group itself, so a change of state is seen without a rebuild, but the
    // pointer is valid only while the group lives.
    states_[static_cast<size_t>(position)] = &group->State;
    group->Number = position;
    // Keeps the fixed groups after the first out of both ID lists, though they have their number
    // and table entry by now. The first group goes on to be shown but is not counted as a user
    // group.
    if (position > 0 && group->IsFixed) continue;
    if (group->IsFixed) group->SetCustomPropertyBool(kNoRename, true, 0);
    if (position != 0) userIDs_.push_back(group->GetID());
    shownIDs_.push_back(group->GetID());
  }
}

// Brings every mesh's rows to one column per list entry and one row per polygon. Needed after
// groups are added or removed; meshes that already fit are skipped to save the copying.
void QTV_LayerManager::ResizeDisplayGroupFlags() {
  const int32_t columns = GetDisplayGroupCount();
  for (QTV_Mesh* mesh : SceneMeshes()) {
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    if (flags.GetWidth() != columns || flags.GetRowCount() != mesh->GetPolygonCount())
      flags.Resize(columns, mesh->GetPolygonCount());
  }
}

// Sets the fixed groups' state and IsFixed again, each only if it exists. Only the first group
// gets its name back. IsFixed matters to RebuildLayerLists, which would otherwise list the hidden
// and locked groups as user groups.
void QTV_LayerManager::RepairFixedDisplayGroups() {
  if (QTV_DisplayGroup* all = GetAllPolygonsGroup()) {
    all->SetName("%s", QTV_UITextTable::GetText(kAllPolygonsText));
    all->IsFixed = true;
    all->SetCollapsed(true);
  }
  if (QTV_DisplayGroup* hidden = GetHiddenGroup()) {
    hidden->Hide();
    hidden->IsFixed = true;
  }
  if (QTV_DisplayGroup* locked = GetLockedGroup()) {
    locked->Lock();
    locked->IsFixed = true;
  }
}

// ---------------------------------------------------------------------------
// Lookups

QTV_DisplayGroup* QTV_LayerManager::GetDisplayGroupByIndex(int32_t index) {
  // Reads the member list itself, not the column table, so the answer holds even before a rebuild.
  // Null for an index out of range or an entry that is no display group.
  const QTV_List<QTV_BaseClass*>& members = group_->GetMembers();
  if (index < 0 || static_cast<size_t>(index) >= members.size()) return nullptr;
  QTV_BaseClass* member = members[static_cast<size_t>(index)];
  // Asked before the dynamic_cast, which needs a live object to work on.
  if (!member || !member->IsIntact()) return nullptr;
  return dynamic_cast<QTV_DisplayGroup*>(member);
}

// Ignores case and returns the first match in list order, so of several groups with one name the
// earliest is found.
QTV_DisplayGroup* QTV_LayerManager::FindDisplayGroupByName(const char* name) {
  if (!name) return nullptr;
  for (QTV_DisplayGroup* group : Members(*group_))
    if (StrCmpNoCase(group->GetName().c_str(), name) == 0) return group;
  return nullptr;
}

void QTV_LayerManager::GetShownDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) { AppendLive(shownIDs_, groups); }

void QTV_LayerManager::GetUserDisplayGroups(std::vector<QTV_DisplayGroup*>& groups) { AppendLive(userIDs_, groups); }

// Counts as of the last rebuild, unlike GetDisplayGroupCount, which takes the present length of
// the whole list, fixed groups included.
int32_t QTV_LayerManager::GetUserDisplayGroupCount() { return static_cast<int32_t>(userIDs_.size()); }

int32_t QTV_LayerManager::GetDisplayGroupCount() { return static_cast<int32_t>(group_->GetMembers().size()); }

void QTV_LayerManager::GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& names) {
  names.clear();
  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown) names.push_back({group->GetID(), group->GetName()});
}

void QTV_LayerManager::GetDisplayGroups(std::vector<QTV_DisplayGroupState>& groups) {
  groups.clear();
  for (QTV_DisplayGroup* group : Members(*group_)) {
    QTV_DisplayGroupState state;
    // The group's column in the flag rows, as numbered by the last rebuild.
    state.bit = group->Number;
    state.locked = group->IsLocked();
    state.hidden = group->IsHidden();
    state.rigidEdges = group->GetCustomPropertyBool("displayGroups/rigidEdges");
    groups.push_back(state);
  }
}

bool QTV_LayerManager::HasDisplayGroupIncludedInSave() {
  // The fixed groups are tested too, so the answer can be true without a single user group.
  for (QTV_DisplayGroup* group : Members(*group_))
    if (!group->GetCustomPropertyBool("excludeFromSaving")) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The current group

QTV_DisplayGroup* QTV_LayerManager::GetCurrentDisplayGroup() {
  // Not a pure getter: with no current group it makes the all-polygons group current before
  // returning it. The result is null only when the first list entry yields no display group.
  if (QTV_DisplayGroup* current = QTV_DisplayGroupGroup::GetCurrentDisplayGroup(group_.get())) return current;
  if (QTV_DisplayGroup* all = GetAllPolygonsGroup()) MakeDisplayGroupCurrent(all);
  return GetDisplayGroupByIndex(0);
}

void QTV_LayerManager::MakeDisplayGroupCurrent(QTV_DisplayGroup* group) {
  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  // Walks only the shown groups of the last rebuild, so a group added since then does not get its
  // Current mark here. Callers that add groups rebuild first.
  for (QTV_DisplayGroup* entry : shown) entry->Current = entry == group;
  QTV_LayerGroup::SetCurrentLayer(group_.get(), group);
}

void QTV_LayerManager::SelectAllPolygonsGroup() {
  if (QTV_DisplayGroup* all = GetAllPolygonsGroup()) MakeDisplayGroupCurrent(all);
}

// A null group stands for the all-polygons group. Returns true only when the current group really
// changes; choosing the current one again just highlights it, with no redraw and no event.
bool QTV_LayerManager::SetCurrentDisplayGroup(QTV_DisplayGroup* group, bool post) {
  if (!group) group = GetAllPolygonsGroup();
  if (!group) return false;
  if (group == GetCurrentDisplayGroup()) {
    group->SetHighlighted(true);
    return false;
  }
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  MakeDisplayGroupCurrent(group);
  // Repeated because MakeDisplayGroupCurrent marks only shown groups, and the hidden and locked
  // ones are not among them.
  group->Current = true;
  group->SetHighlighted(true);
  // Which group a polygon resolves to depends on the current group, so a switch can affect
  // polygons anywhere on the surface.
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  RebuildLayerLists();
  if (post) QTV_PostEvent(eEventRebuildLayerRows);
  return true;
}

// ---------------------------------------------------------------------------
// Polygons

QTV_DisplayGroup* QTV_LayerManager::GetDisplayGroupOfPolygon(QTV_Mesh* mesh, uint32_t polygon) {
  // The renderer asks for every polygon: the groups by column and the current
  // group come from the lists of the last rebuild while the member list has
  // not changed its length since.
  const QTV_List<QTV_BaseClass*>& members = group_->GetMembers();
  // Only a change of length is noticed. Code that reorders or swaps members without changing their
  // number has to call RebuildLayerLists itself.
  if (columns_.size() != members.size()) RebuildLayerLists();
  QTV_DisplayGroup* current = nullptr;
  // The ID comparison spares the full lookup for each polygon. An ID of 0 means no current group
  // and takes the slow path, which may choose one.
  if (group_->CurrentLayerID != 0 && static_cast<uint32_t>(group_->CurrentLayerID) == currentID_)
    current = currentGroup_;
  else {
    current = GetCurrentDisplayGroup();
    currentID_ = current ? current->GetID() : 0;
    currentGroup_ = current;
  }
  if (!current) return GetAllPolygonsGroup();
  QTV_DisplayGroup* all = columns_.empty() ? nullptr : columns_[0];
  if (!mesh) return all;
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  // A polygon without a row, as when the flags have not been resized yet, counts as belonging only
  // to the first group.
  if (polygon >= static_cast<uint32_t>(flags.GetRowCount())) return all;
  char* data = nullptr;
  int bytes = 0;
  if (!static_cast<BigFlagArray&>(flags).GetData(&data, &bytes) || !data) return all;
  // Rows and table can differ in length until the meshes are resized, so only columns present in
  // both are read. The row stride below still comes from the full flag width: at 70 columns a row
  // takes 9 bytes and polygon 2 starts at byte 18.
  const int width = std::min(flags.GetWidth(), static_cast<int>(columns_.size()));
  const int rowBytes = (flags.GetWidth() + 7) / 8;
  const auto* row = reinterpret_cast<const unsigned char*>(data) + static_cast<size_t>(polygon) * rowBytes;
  // The row is read 64 columns at a time, the highest first (column c is bit
  // c mod 64 of word c / 64); a group's state is read through the pointer the
  // rebuild took, without the group's virtual base.
  const int usedBytes = (width + 7) / 8;
  // Columns are visited from high to low, so the first hit is the latest group and later hits must
  // not replace it.
  int latest = -1;
  // For a width of 70 this visits word 1, then word 0. A width of 0 gives -1 and skips the loop.
  for (int word = (width - 1) >> 6; word >= 0; --word) {
    const int first = word * 8;
    uint64_t bits = 0;
    // A whole word is copied only if it lies inside the used bytes. At 70 columns, 9 bytes, word 0
    // is copied whole while word 1 is built from byte 8 alone; copying 8 bytes there would run
    // into the next row or past the buffer.
    if (first + 8 <= usedBytes) {
      std::memcpy(&bits, row + first, 8);
      if constexpr (std::endian::native != std::endian::little) bits = ByteSwap64(bits);
    } else {
      for (int b = usedBytes - 1; b >= first; --b) bits = (bits << 8) | row[b];
    }
    const int past = width - word * 64;  // columns of this word inside the width
    // With 70 columns word 1 keeps its low 6 bits, which drops padding and columns the table
    // lacks. The test also avoids a shift by 64 or more, which is undefined.
    if (past < 64) bits &= (uint64_t{1} << past) - 1u;
    if (word == 0) bits &= ~uint64_t{7};  // the fixed groups' columns
    // 1. The latest locked user group holding the polygon.
    while (bits) {
      // The loop condition guarantees a set bit, which the builtin requires, as its result for 0
      // is undefined. Bits 5 and 3 set give 5 first, then 3.
      const int bit = 63 - __builtin_clzll(bits);
      bits &= ~(uint64_t{1} << bit);
      const size_t column = static_cast<size_t>(word * 64 + bit);
      const int32_t* state = states_[column];
      if (!state) continue;
      if (latest < 0) latest = static_cast<int>(column);
      // Returns at once, so a locked group wins even over the current one.
      if (*state == eLayerState_Locked) return columns_[column];
    }
  }
  // 2. The current group, 3. the latest user group holding it.
  const int number = current->Number;
  // Take a polygon in groups 3, 5 and 6. If 5 is locked the result is 5; with none locked, current
  // group 3 gives 3, and current group 4 gives 6. Number 0 is excluded because the all-polygons
  // group is the last resort and must not hide a user group.
  if (number != 0 && number < flags.GetWidth() && ((row[number >> 3] >> (number & 7)) & 1)) return current;
  if (latest >= 0) return columns_[static_cast<size_t>(latest)];
  return all;
}

bool QTV_LayerManager::IsPolygonInUserDisplayGroup(QTV_Mesh* mesh, uint32_t polygon) {
  // Goes through the user groups only; membership in a fixed group does not make the answer true.
  for (uint32_t id : userIDs_)
    if (QTV_DisplayGroup* group = QTV_DisplayGroup::FromID(id))
      if (group->ContainsPolygon(mesh, polygon)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Names

std::string QTV_LayerManager::MakeUniqueImageLayerName(const char* name) {
  // Without an image layer group the list stays empty and the name comes back unchanged.
  std::vector<std::string> names;
  if (QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup())
    for (auto queue = layers->GetMembers().GetParsingQueue<QTV_MapLayer>(); !queue.empty(); queue.pop_front())
      names.push_back(static_cast<QTV_MapLayer*>(queue)->GetName());
  return QTV_MakeUniqueLayerName(name, names);
}

// ---------------------------------------------------------------------------
// Undo copies

std::unique_ptr<QTV_DisplayGroupCopies> QTV_LayerManager::CopyDisplayGroups() {
  // The copies are never added to the member list, so they take no column. They hold settings
  // only; the polygons' memberships live in the meshes and are not part of this copy.
  auto copies = std::make_unique<DisplayGroupCopies>();
  // Asks the list directly, because the manager's own GetCurrentDisplayGroup could change the
  // current group while the copy is made.
  QTV_DisplayGroup* current = QTV_DisplayGroupGroup::GetCurrentDisplayGroup(group_.get());
  int32_t position = 0;
  for (QTV_DisplayGroup* group : Members(*group_)) {
    auto* copy = new QTV_DisplayGroup;
    copy->CopyFrom(*group);
    // The custom properties go with the copy (rigid edges, export marks).
    for (const char* name : {"displayGroups/rigidEdges", kDoExport, kHiddenFromManager, "excludeFromSaving"})
      if (group->HasCustomProperty(name))
        copy->SetCustomPropertyBool(name, group->GetCustomPropertyBool(name), CustomPropertyFlag_Saved);
    if (group == current) copies->current = position;
    copies->groups.push_back(copy);
    ++position;
  }
  return copies;
}

void QTV_LayerManager::TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies> copies) {
  auto* taken = dynamic_cast<DisplayGroupCopies*>(copies.get());
  // Checked before anything is deleted, so null or foreign copies leave the present groups
  // untouched.
  if (!taken) return;
  DeleteAllDisplayGroups();
  for (QTV_DisplayGroup* group : taken->groups) {
    group->SetLayerGroup(group_.get());
    group_->AddMember(group);
  }
  const int32_t current = taken->current;
  // Gives up ownership: the member list now holds these groups, and the destructor of the copies
  // would otherwise delete them.
  taken->groups.clear();
  // Comes before the choice of the current group, since MakeDisplayGroupCurrent marks groups
  // through the shown list. The meshes' rows are not resized here.
  RebuildLayerLists();
  QTV_DisplayGroup* chosen = GetDisplayGroupByIndex(current);
  MakeDisplayGroupCurrent(chosen ? chosen : GetAllPolygonsGroup());
}

// ---------------------------------------------------------------------------
// Image layers

bool QTV_LayerManager::CanCreateImageLayers() { return QTV_MapManagerInterface::Get().GetImageLayerGroup() != nullptr; }

// Takes the name as given, without making it unique, and uses "New Layer" for null. False means
// that there is no layer group or that no layer could be made.
bool QTV_LayerManager::CreateImageLayer(const char* name) {
  QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!layers) return false;
  QTV_LayerDefinition* layer = layers->CreateLayer();
  if (!layer) return false;
  layer->SetName("%s", name ? name : "New Layer");
  // Clears the old highlights first, so that the selection below leaves the new layer highlighted
  // by itself.
  if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->ClearHighlightsExcept(nullptr);
  QTV_LayerGroup::SetCurrentLayer(layers, layer);
  layers->SelectItem(layer->GetID(), false, false);
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildLayerRows);
  return true;
}

void QTV_LayerManager::CreateNewImageLayer() {
  QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!layers) return;
  // On an empty list one call therefore adds two layers, "Background" and then the new one, which
  // ends up current.
  if (layers->GetMembers().empty()) {
    // The maps' own pixels become the copies of the first layer.
    CreateImageLayer("Background");
    QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kUpgradedBackgroundText));
  }
  const std::string name = MakeUniqueImageLayerName("New Layer");
  CreateImageLayer(name.c_str());
}

void QTV_LayerManager::OnImageMapLayerBlendTypeSelected(QTV_MapLayer* layer, int32_t blendType) {
  if (!layer) return;
  // A layer outside the highlighted set is selected first, so the change reaches it; otherwise the
  // whole highlighted set takes the new blend type.
  if (!layer->IsHighlighted()) HighlightLayer(layer);
  if (QTV_LayerGroup* group = layer->GetLayerGroup())
    for (auto queue = group->GetMembers().GetParsingQueue<QTV_LayerDefinition>(); !queue.empty(); queue.pop_front())
      if (queue->IsHighlighted()) {
        queue->SetTypeIndex(blendType);
        queue->OnLayerChanged();
      }
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildLayerRows);
}

void QTV_LayerManager::OnImageMapLayerStrengthChanged(QTV_MapLayer* layer, float strength) {
  if (!layer) return;
  // Set before the group is looked up, so a layer without a group still gets its strength. The
  // loop below gives the same value to the other highlighted layers.
  layer->SetStrength(strength);
  QTV_LayerGroup* group = layer->GetLayerGroup();
  if (!group) return;
  if (!layer->IsHighlighted()) HighlightLayer(layer);
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_LayerDefinition>(); !queue.empty(); queue.pop_front())
    if (queue->IsHighlighted()) queue->SetStrength(strength);
  group->OnLayersChanged();
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

void QTV_LayerManager::HighlightLayer(QTV_LayerDefinition* layer) {
  QTV_LayerGroup* group = layer ? layer->GetLayerGroup() : nullptr;
  if (!group) return;
  if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->ClearHighlightsExcept(group);
  // Shift and Alt are read at the time of the call, so the keys held then are passed on to the
  // selection.
  group->SelectItem(layer->GetID(), QTV_OS::IsShiftPressed(), QTV_OS::IsAltPressed());
  QTV_PostEvent(eEventRebuildLayerRows);
}

// Asks no question, keeps the undo lists and sends no notifications, unlike
// DeleteHighlightedLayers. The current ID is cleared because its layer is gone.
void QTV_LayerManager::ClearImageMapLayers() {
  QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!layers) return;
  layers->DeleteChildren();
  layers->CurrentLayerID = 0;
}

namespace {

constexpr int kCannotBeUndoneText = 1708;
constexpr const char* kDeleteLayersQuestion =
    "Are you sure that you want to delete the layer(s)? This cannot be undone.";

// Every live map source of the map manager's tree, in its order.
std::vector<QTV_MaterialMapSource*> SceneMapSources() {
  std::vector<QTV_MaterialMapSource*> sources;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  if (QTV_TreeGroup* maps = QTV_MapManagerInterface::Get().GetMapTree())
    QTV_TreeGroup::CollectMapSources(maps, queue, false);
  for (; !queue.empty(); queue.pop_front()) sources.push_back(queue);
  return sources;
}

// Removes each layer from the group's own member list and deletes it.
void RemoveAndDeleteLayers(QTV_LayerGroup& group, const std::vector<QTV_LayerDefinition*>& layers) {
  QTV_List<QTV_BaseClass*>& members = group.GetMembers();
  for (QTV_LayerDefinition* layer : layers)
    for (auto it = members.begin(); it != members.end(); ++it)
      if (*it == layer) {
        // Erased before deletion, so the list does not hold a pointer to a dead layer. The break
        // is required because erasing invalidates the iterator. A layer not found in this list is
        // not deleted.
        members.erase(it);
        delete layer;
        break;
      }
}

// Both callers run this after the user agrees and before they delete, so no undo or redo step
// remains that could refer to a removed layer.
void ClearUndoAndRedo() {
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  undo.ClearUndoList();
  undo.ClearRedoList();
}

// One map's composite of the visible layers without the checkerboard, taken
// before the layers change: the straight colour and the coverage.
struct MapComposite {
  // An ID, not a pointer: the source is looked up again after the layers are deleted and is
  // skipped if it no longer exists.
  uint32_t sourceID = 0;
  std::unique_ptr<QTV_ImageMap> pixels;
  std::unique_ptr<QTV_ImageMap> mask;
};

}  // namespace

void QTV_LayerManager::DeleteImageMapLayers() {
  if (QTV_LayerGroup* layers = QTV_MapManagerInterface::Get().GetImageLayerGroup()) DeleteHighlightedLayers(layers);
}

void QTV_LayerManager::DeleteHighlightedLayers(QTV_LayerGroup* group) {
  if (!group) return;
  // Collected first, because deleting changes the member list that the queue walks.
  std::vector<QTV_LayerDefinition*> doomed;
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_LayerDefinition>(); !queue.empty(); queue.pop_front())
    if (queue->IsHighlighted()) doomed.push_back(queue);
  // Leaves before the question is asked and before the undo lists are lost.
  if (doomed.empty()) return;
  if (!QTV_OS::Confirm("%s", kDeleteLayersQuestion)) return;
  ClearUndoAndRedo();
  RemoveAndDeleteLayers(*group, doomed);

  const std::vector<QTV_MaterialMapSource*> sources = SceneMapSources();
  for (QTV_MaterialMapSource* source : sources) source->ResetTileGrid();
  QTV_LayerGroup* imageLayers = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  // Tests the image layers, not the group passed in, which may be another one. The maps are
  // cleared only when no image layer remains.
  if (imageLayers && imageLayers->GetMembers().empty()) {
    // No layer left: every map becomes a plain area of the secondary colour.
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (QTV_Engine* engine = QTV_Engine::GetInstance())
      for (int i = 0; i < 4; ++i) colour[i] = engine->secondaryPaintColour[i];
    for (QTV_MaterialMapSource* source : sources) {
      source->ResetTileGrid();
      source->ClearToColorRGBA(colour[0], colour[1], colour[2], colour[3]);
      source->GetMask().SetDimensions(0, 0, 1);
    }
  }
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildLayerRows);
}

void QTV_LayerManager::MergeVisibleImageLayers() {
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!group) return;
  // Hidden layers are left out here and so survive the merge.
  std::vector<QTV_LayerDefinition*> visible;
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_MapLayer>(); !queue.empty(); queue.pop_front())
    if (!queue->IsHidden()) visible.push_back(queue);
  if (visible.empty()) return;
  if (!QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kCannotBeUndoneText))) return;
  ClearUndoAndRedo();

  // What the visible layers show together, composited afresh without the
  // checkerboard while they still exist: the map as it stands may hold the
  // checker colours in its transparent texels, and once the layers are gone
  // a composite would show only the hidden ones.
  const std::vector<QTV_MaterialMapSource*> sources = SceneMapSources();
  std::vector<MapComposite> composites;
  composites.reserve(sources.size());
  for (QTV_MaterialMapSource* source : sources) {
    MapComposite composite;
    composite.sourceID = source->GetID();
    composite.pixels = std::make_unique<QTV_ImageMap>();
    composite.mask = std::make_unique<QTV_ImageMap>();
    {
      // Held from the reset to the last copy, so that pixels and mask come from the same composite
      // and other users of this lock cannot step in between.
      ThreadLockerGuard guard(&source->GetLock());
      source->ResetTileGrid();
      source->ResolveMapLayers(true);
      composite.pixels->Copy(*source);
      composite.mask->Copy(source->GetMask());
      // The map shows the checkerboard again at its next composite.
      source->ResetTileGrid();
    }
    composites.push_back(std::move(composite));
  }

  // Safe to reach only after the loop above, since the composites need the visible layers to
  // exist.
  RemoveAndDeleteLayers(*group, visible);
  QTV_LayerDefinition* merged = group->CreateLayer();
  if (merged) {
    merged->SetName("%s", "Merged Layers");
    if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->ClearHighlightsExcept(nullptr);
    QTV_LayerGroup::SetCurrentLayer(group, merged);
    group->SelectItem(merged->GetID(), false, false);
    for (const MapComposite& composite : composites) {
      auto* source = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(composite.sourceID));
      if (!source) continue;
      QTV_MaterialMapSource* copy = source->GetLayerData(merged, true);
      // If the map itself came back instead of a separate copy for the layer, the writes below
      // would overwrite the map, so it is skipped.
      if (!copy || copy == source) continue;
      // Brings over the source's settings first; the pixels and mask taken earlier then replace
      // whatever image came with them. In the reverse order this copy could overwrite the
      // composite.
      copy->CopyFrom(*source);
      copy->QTV_ImageMap::Copy(*composite.pixels);
      copy->GetMask().Copy(*composite.mask);
      copy->ResetTileGrid();
      source->ResetTileGrid();
    }
  }
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventRebuildLayerRows);
}

int32_t QTV_LayerManager::GetLayerTypeCount(QTV_LayerDefinition* layer) { return layer ? layer->GetTypeCount() : 0; }

// The name stays "undef" for a null layer, or when the layer does not fill it in.
std::string QTV_LayerManager::GetLayerTypeName(QTV_LayerDefinition* layer, int32_t type) {
  std::string name = "undef";
  if (layer) layer->GetTypeName(type, name);
  return name;
}

// ---------------------------------------------------------------------------

namespace {

// Stores the manager in the registry under its own type as well as returning it as the general
// one.
QTV_Manager* CreateLayerManager(QTV_Managers& registry) {
  auto* manager = new QTV_LayerManager;
  registry.layerManager = manager;
  return manager;
}

}  // namespace

// Only registers the factory; no manager is created by this call.
void QTV_RegisterLayerManager() { QTV_Managers::SetFactory(QTV_Managers::eLayer, &CreateLayerManager); }
