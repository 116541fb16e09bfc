/*
 * Reads material-set files into a tree of sets and subsets and marks a mesh with the set that fits
 * its materials. LoadFromFolder empties the tree and passes each file to ReadSet. From there each
 * level's LoadFromStream_Text_ConsiderCommand offers a line to its base class first, then handles
 * its own key and lets the new child read the block that follows. ApplyBestMatch depends on that
 * loaded tree: on an empty one it finds nothing and answers false. Lookups go from set to subset
 * by material name, without case.
 */
#include "maps/QTV_MaterialSets.h"

#include <cstring>
#include <vector>

#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

constexpr const char* kSetFilePattern = "*.qtvMaterialSet";
// The share must be above this, not equal to it. With up to 100 materials every one has to be
// listed, since 99 of 100 gives exactly 0.99 and fails; 100 of 101 gives about 0.9901 and passes.
constexpr float kMatchThreshold = 0.99f;

// The text after the last '/'.
std::string FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Subset

bool QTV_MaterialSubset::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  // Names that differ only in case are equivalent under this order, so both insertion and lookup
  // in names_ ignore case.
  return StrCmpNoCase(a.c_str(), b.c_str()) < 0;
}

bool QTV_MaterialSubset::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                             const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("material")) names_.insert(value.c_str());
  return line.WasHandled();
}

// The null test comes first because count() builds a std::string from the pointer.
bool QTV_MaterialSubset::Lists(const char* materialName) const {
  return materialName && names_.count(materialName) != 0;
}

// ---------------------------------------------------------------------------
// Set

QTV_MaterialSet::~QTV_MaterialSet() {
  // A subset that is no longer live was deleted elsewhere; skipping it avoids a second delete.
  for (QTV_MaterialSubset* subset : subsets_)
    if (QTV_IsLive(subset)) delete subset;
  subsets_.clear();
}

bool QTV_MaterialSet::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                          const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("materialSubset")) {
    auto* subset = new QTV_MaterialSubset();
    if (!subset) {
      // No memory: the block is passed over.
      char text[1000];
      if (QTV_SkipToBlockStart(file, text)) QTV_SkipTextBlock(file);
      return true;
    }
    subset->SetName("%s", value.c_str());
    subsets_.push_back(subset);  // listed first: the set deletes it even when reading raises an error
    subset->LoadFromStream_Text(file, false);
  }
  return line.WasHandled();
}

QTV_MaterialSubset* QTV_MaterialSet::GetSubset(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= subsets_.size()) return nullptr;
  QTV_MaterialSubset* subset = subsets_[static_cast<size_t>(index)];
  return QTV_IsLive(subset) ? subset : nullptr;
}

// Subsets are tried in file order, so a name listed by two of them belongs to the earlier one.
QTV_MaterialSubset* QTV_MaterialSet::FindSubsetListing(const char* materialName) const {
  for (QTV_MaterialSubset* subset : subsets_)
    if (QTV_IsLive(subset) && subset->Lists(materialName)) return subset;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The tree

QTV_MaterialSets& QTV_MaterialSets::Get() {
  // The static holds a pointer, so the tree's destructor does not run at exit; initialisation
  // happens once, on the first call.
  static QTV_MaterialSets* const tree = [] {
    auto* made = new QTV_MaterialSets();
    made->SetName("%s", "Material Sets");
    return made;
  }();
  return *tree;
}

std::string QTV_MaterialSets::GetDefaultFolder() {
  std::string folder = QTV_OS::GetProgramFolder().c_str();
  // Adds the separator only where it is absent: "/app" and "/app/" both lead to
  // "/app/Library/MaterialSets/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "Library/MaterialSets";
  // Content folders may be stored in another letter case than the program spells them.
  char stored[1000];
  if (QTV_OS::CorrectFileNameCase(stored, folder.c_str())) folder = stored;
  // The corrected spelling replaces the whole string, so the closing slash is ensured only after
  // it.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

int32_t QTV_MaterialSets::LoadFromDefaultFolder() { return LoadFromFolder(GetDefaultFolder().c_str()); }

int32_t QTV_MaterialSets::LoadFromFolder(const char* folder) {
  QTV_TRACE("QTV_MaterialSets::LoadFromFolder", 1);
  // Runs before the folder is checked, so a null or empty folder still leaves the tree empty.
  // Pointers to earlier sets must not be kept across this call.
  DeleteChildren();
  if (!folder || !*folder) return 0;
  QTV_List<char*> paths;
  QTV_OS::FindFiles(kSetFilePattern, folder, paths, false);
  int32_t read = 0;
  for (char* path : paths) {
    if (FILE* file = std::fopen(path, "r")) {
      // ReadSet catches what the reading throws, so the file is still closed and the path freed
      // after a damaged file.
      if (ReadSet(file, FileNamePart(path).c_str())) ++read;
      std::fclose(file);
    }
    QTV_Free(path);
  }
  return read;
}

QTV_MaterialSet* QTV_MaterialSets::ReadSet(FILE* file, const char* name) {
  auto* set = new QTV_MaterialSet();
  if (!set) return nullptr;
  // The name goes through "%s" so that a percent sign in a file name is not taken as a format.
  set->SetName("%s", name ? name : "");
  AddMember(set);  // listed whatever the reading reports
  try {
    set->LoadFromStream_Text(file, false);
  } catch (...) {
    // A damaged block ends the reading of this file; what was read is kept.
  }
  return set;
}

bool QTV_MaterialSets::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                           const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  if (line.SetHandled(QTV_TopTreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value))) return true;
  if (line.IsKey("materialSet")) {
    if (QTV_MaterialSet* set = new QTV_MaterialSet()) {
      AddMember(set);
      set->LoadFromStream_Text(file, false);
    }
  }
  return line.WasHandled();
}

// Counts member positions, so GetSet can still answer null for an index below this count.
int32_t QTV_MaterialSets::GetSetCount() { return static_cast<int32_t>(GetMembers().size()); }

QTV_MaterialSet* QTV_MaterialSets::GetSet(int32_t index) {
  QTV_List<QTV_BaseClass*>& members = GetMembers();
  if (index < 0 || static_cast<size_t>(index) >= members.size()) return nullptr;
  QTV_BaseClass* member = members[static_cast<size_t>(index)];
  // A member that is not a material set gives null, as does one that is no longer live.
  return QTV_IsLive(member) ? dynamic_cast<QTV_MaterialSet*>(member) : nullptr;
}

bool QTV_MaterialSets::ApplyBestMatch(QTV_Mesh* mesh) {
  QTV_TRACE("QTV_MaterialSets::ApplyBestMatch", 1);
  if (!mesh) return false;
  QTV_MaterialList& list = mesh->GetMaterialContainer().GetMaterialList();
  const int32_t n = list.GetCount();
  if (n < 2) return false;
  // Collected once, so that scoring each set and marking the materials walk the same sequence.
  std::vector<QTV_Material*> materials;
  for (auto queue = list.GetMembers().GetParsingQueue<QTV_Material>(); !queue.empty(); queue.pop_front())
    materials.push_back(queue);

  QTV_MaterialSet* chosen = nullptr;
  float best = 0.0f;
  for (auto queue = GetMembers().GetParsingQueue<QTV_MaterialSet>(); !queue.empty(); queue.pop_front()) {
    QTV_MaterialSet* set = queue;
    // Each material counts once, however many subsets list it: a name listed
    // twice never makes up for one that is missing.
    int32_t count = 0;
    for (QTV_Material* material : materials)
      if (set->FindSubsetListing(material->GetName().c_str())) ++count;
    const float score = static_cast<float>(count) / static_cast<float>(n);
    // Strictly greater keeps the earliest of equal sets: shares of 0.5, 1.0 and 1.0 choose the
    // second. A set that lists none of the materials is never chosen, as best starts at 0.
    if (score > best) {
      best = score;
      chosen = set;
    }
  }
  if (!chosen || !(best > kMatchThreshold)) return false;

  // Nothing is marked before this point, so a failed match leaves the mesh and its materials as
  // they were. In a large mesh a material the set doesn't list can remain; its properties are left
  // untouched.
  mesh->SetCustomPropertyBool("MATERIAL_SET_LOADED", true);
  for (QTV_Material* material : materials)
    if (QTV_MaterialSubset* subset = chosen->FindSubsetListing(material->GetName().c_str()))
      material->SetCustomPropertyString("MATERIAL_SUBSET_NAME", subset->GetName().c_str());
  return true;
}
