/*
 * Holds the I/O manager's tables of file kinds and clears its state before a load. The constant
 * tables are copied in the constructor into lists of heap records that the manager owns; a
 * combined import list borrows the records of two of them, and a map leads from a lower-case
 * extension to a kind. Lookups by path first cut out the extension, then search the combined list
 * for a full record or the map for the bare kind. PrepareForLoad has to run before the load
 * itself, since counters, flags and the map numbering would otherwise carry over from the previous
 * one.
 */
#include "manager/QTV_IOManager.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "base/QTV_Trace.h"
#include "manager/QTV_IOPaths.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "formats/QTV_MtlReader.h"
#include "formats/QTV_ObjReader.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

// The file kinds, in the order of their lists (see InitializeFileKinds).
constexpr QTV_ImportExportInfo kImageExportKinds[] = {
    {eFileKind_ImageMap, "PNG", "PNG", "PNG", false}, {eFileKind_ImageMap, "BMP", "BMP", "BMP", false},
    {eFileKind_ImageMap, "JPG", "JPG", "JPG", false}, {eFileKind_ImageMap, "TGA", "TGA", "TGA", false},
    {eFileKind_ImageMap, "TIF", "TIF", "TIF", false},
};
// Extensions are compared whole, so each spelling needs its own entry: "JPG" does not match a
// ".jpeg" file. These entries also feed the extension map.
constexpr QTV_ImportExportInfo kImageImportKinds[] = {
    {eFileKind_ImageMap, "PNG", "PNG", "PNG", true},   {eFileKind_ImageMap, "BMP", "BMP", "BMP", true},
    {eFileKind_ImageMap, "JPG", "JPG", "JPG", true},   {eFileKind_ImageMap, "JPEG", "JPEG", "JPEG", true},
    {eFileKind_ImageMap, "TGA", "TGA", "TGA", true},   {eFileKind_ImageMap, "TIF", "TIF", "TIF", true},
    {eFileKind_ImageMap, "TIFF", "TIFF", "TIFF", true},
};
// The export window's chooser; "MULTIPLE" is the export of every map, one file each.
constexpr QTV_ImportExportInfo kExportKinds[] = {
    {eFileKind_ImageMap, "MULTIPLE", "Maps", "Image Maps", false},
    {eFileKind_OBJ, "OBJ", "OBJ", "OBJ File", true},
    {eFileKind_Template, "qtvTemplate", "qtvTemplate", "Ternvale Template", true},
    {eFileKind_FBX, "FBX", "FBX", "FBX File", true},
    {eFileKind_SculptedPrim, "PNG", "Sculpted Prim", "Sculpted Prim", true},
    {eFileKind_SelSet, "SelSet", "SelSet", "Selection Set", true},
    {eFileKind_MorSet, "MorSet", "MorSet", "Morph Set", true},
    {eFileKind_DisplayGroupSet, "DisplayGroupSet", "DisplayGroupSet", "Display Group Set", false},
    {eFileKind_MorphInjection, "PZ2", "MOR (PZ2)", "MOR Injection File", true},
    {eFileKind_CR2, "CR2", "CR2", "CR2 File", true},
    {eFileKind_MaterialInjection, "PZ2", "MAT (PZ2)", "MAT Injection File", true},
    {eFileKind_DUF, "DUF", "DUF", "DUF File ( Materials )", false},
    {eFileKind_DSF, "DSF", "DSF", "DSF File ( Morphs )", false},
};
// The geometry, set and template kinds of the import.
constexpr QTV_ImportExportInfo kImportKinds[] = {
    {eFileKind_OBJ, "OBJ", "OBJ", "OBJ File", true},
    {eFileKind_Template, "qtvTemplate", "qtvTemplate", "Ternvale Template", false},
    {eFileKind_SelSet, "SelSet", "SelSet", "Selection Set", true},
    {eFileKind_MorSet, "MorSet", "MorSet", "Morph Set", true},
    {eFileKind_DisplayGroupSet, "DisplayGroupSet", "DisplayGroupSet", "Display Group Set", false},
    {eFileKind_CR2, "CR2", "CR2", "CR2 File", true},
    {eFileKind_CR2, "CRZ", "CRZ", "Compressed CR2 File", true},
    {eFileKind_PP2, "PP2", "PP2", "PP2 File", true},
    {eFileKind_PP2, "PPZ", "PPZ", "Compressed PP2 File", true},
    {eFileKind_HR2, "HR2", "HR2", "HR2 File", true},
    {eFileKind_HR2, "hrz", "HR2", "Compressed HR2 File", true},
    {eFileKind_DUF, "DUF", "DUF", "DUF File", true},
    {eFileKind_DSF, "DSF", "DSF", "DSF Morph", false},
    {eFileKind_FBX, "FBX", "FBX", "FBX File", true},
};

// The extension map's keys besides the image import kinds' own extensions.
struct KindByExtension {
  const char* extension;
  int32_t kind;
};
// Wider than the import lists: "objz" and "obz" have a kind here but no record in kImportKinds, so
// GetFileKindForExtension knows them while GetImportExportInfoForFile returns null.
constexpr KindByExtension kKindByExtension[] = {
    {"obj", eFileKind_OBJ},       {"objz", eFileKind_OBJ},      {"obz", eFileKind_OBJ},
    {"qtvTemplate", eFileKind_Template},
    {"selset", eFileKind_SelSet}, {"morset", eFileKind_MorSet}, {"displaygroupset", eFileKind_DisplayGroupSet},
    {"cr2", eFileKind_CR2},       {"crz", eFileKind_CR2},       {"pp2", eFileKind_PP2},
    {"ppz", eFileKind_PP2},       {"hr2", eFileKind_HR2},       {"hrz", eFileKind_HR2},
    {"duf", eFileKind_DUF},       {"dsf", eFileKind_DSF},       {"fbx", eFileKind_FBX},
};

std::string LowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be; hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends the manager's own copies of the records; the list's first entry becomes current.
template <size_t N>
void FillKinds(QTV_FileKindList& list, const QTV_ImportExportInfo (&records)[N]) {
  // The copies are made with new and stay with this list until DeleteKinds frees them. Entries are
  // appended, so filling a list twice would double it.
  for (const QTV_ImportExportInfo& record : records) list.push_back(new QTV_ImportExportInfo(record));
  list.currentIndex = 0;
}

void DeleteKinds(QTV_FileKindList& list) {
  // For lists that own their records only. The index goes back to -1 because an emptied list has
  // no current entry.
  for (QTV_ImportExportInfo* record : list) delete record;
  list.clear();
  list.currentIndex = -1;
}

QTV_Manager* CreateIOManager(QTV_Managers& registry) {
  QTV_IOManager* manager = new QTV_IOManager;  // the managed-object allocation: null when memory ran out
  // The registry's pointer is set here as well as the manager being returned; after a failed
  // allocation both are null.
  registry.ioManager = manager;
  return manager;
}

}  // namespace

// Hands over the factory only; no manager is constructed by this call.
void QTV_RegisterIOManager() { QTV_Managers::SetFactory(QTV_Managers::eIO, &CreateIOManager); }

QTV_IOManager::QTV_IOManager() {
  SetName("%s", "QTV_IOManager");
  // The one call that fills the lists; they must be empty at this point.
  InitializeFileKinds();
  SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", false, 0);
  SetCustomPropertyBool("INPUT_MORPHS_FIXED_ASSET", false, 0);
  SetCustomPropertyBool("INPUT_TEXTURES_FIXED_ASSET", false, 0);
}

QTV_IOManager::~QTV_IOManager() {
  // The combined list shares the records of the import lists.
  AllImportKinds.clear();
  // Each record is freed once, through the list that allocated it. Running DeleteKinds on the
  // combined list too would free the import records a second time.
  DeleteKinds(ImageExportKinds);
  DeleteKinds(ImageImportKinds);
  DeleteKinds(ExportKinds);
  DeleteKinds(ImportKinds);
}

void QTV_IOManager::InitializeFileKinds() {
  FillKinds(ImageExportKinds, kImageExportKinds);
  FillKinds(ImageImportKinds, kImageImportKinds);
  FillKinds(ExportKinds, kExportKinds);
  FillKinds(ImportKinds, kImportKinds);
  // Copies pointers, not records, so both source lists must be filled first. The geometry and set
  // kinds come before the images, which is the order a lookup walks them in.
  AllImportKinds.insert(AllImportKinds.end(), ImportKinds.begin(), ImportKinds.end());
  AllImportKinds.insert(AllImportKinds.end(), ImageImportKinds.begin(), ImageImportKinds.end());
  AllImportKinds.currentIndex = -1;
  // Keys are stored in lower case because the lookup lowers its extension too: "qtvTemplate" is
  // kept as "qtvtemplate".
  for (const KindByExtension& entry : kKindByExtension) FileKindByExtension[LowerCase(entry.extension)] = entry.kind;
  for (const QTV_ImportExportInfo* image : ImageImportKinds) FileKindByExtension[LowerCase(image->extension)] = image->kind;
}

std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& QTV_IOManager::LoadOrderMapSources() {
  // A function-local static, so there is one list for the whole program, created at the first
  // call. Callers get a reference and change the list itself.
  static std::vector<QTV_SafePtr<QTV_MaterialMapSource>> sources;
  return sources;
}

void QTV_IOManager::PrepareForLoad() {
  DisplayGroupLoadIndex = 0;
  DisplayGroupLimitWarned = false;
  LoadingFilePath.clear();

  // The maps present come first in the load's numbering, in tree order.
  std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& loadOrder = LoadOrderMapSources();
  // Emptied before it is refilled, or entries of the previous load would shift the numbering. With
  // three maps present they take positions 0 to 2, and the next one appended gets 3.
  loadOrder.clear();
  if (QTV_TreeNode* mapTree = QTV_MapManagerInterface::Get().GetMapTree()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(mapTree, sources, false);
    for (; !sources.empty(); sources.pop_front()) loadOrder.emplace_back(static_cast<QTV_MaterialMapSource*>(sources));
  }

  // The loaded user groups' columns move up past the user groups already there.
  SetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET", QTV_LayerManagerInterface::Get().GetUserDisplayGroupCount(), 0);
  SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", 0, 0);

  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    // The loop uses up its own local queue by popping the front; the marks an earlier load left on
    // each mesh are taken off.
    for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
      meshes->SetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA", false, 0);
      meshes->SetCustomPropertyBool("INPUT_MISMATCHING_UVS", false, 0);
    }
  }

  // Both flags start each load as false, so one set during an earlier load does not count for this
  // one.
  SetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED", false, 0);
  SetCustomPropertyBool("INPUT_WARN_UV_MISMATCH", false, 0);
  SetCustomPropertyBool("import/viewportsRead", false, CustomPropertyFlag_Temporary);
  // A file without a "Version" line is of the first versioned kind, whatever
  // the previous load read.
  SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", 4, CustomPropertyFlag_Temporary);
}

QTV_IOManager::ImportOptionGuard::ImportOptionGuard(QTV_IOManager* manager) : manager_(manager) {
  // A guard made with a null manager does nothing, here and in its destructor.
  if (!manager_) return;
  importMaps_ = manager_->ImportMaps;
  importMorphs_ = manager_->ImportMorphs;
}

QTV_IOManager::ImportOptionGuard::~ImportOptionGuard() {
  if (!manager_) return;
  // Puts back both options on whichever way the scope is left, early returns included. The manager
  // must outlive the guard, which keeps a bare pointer to it.
  manager_->ImportMaps = importMaps_;
  manager_->ImportMorphs = importMorphs_;
}

// ---------------------------------------------------------------------------
// File kinds

std::string QTV_IOManager::GetFileExtension(const char* path) {
  if (!path) return std::string();
  const std::string text(path);
  // The last dot counts, and only when no separator of either kind follows it. "/a/b.c/file" gives
  // an empty text, "x.tar.CR2" gives "CR2" with its case kept, and "name." gives an empty text
  // too.
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || text.find_first_of("/\\", dot) != std::string::npos) return std::string();
  return text.substr(dot + 1);
}

const QTV_ImportExportInfo* QTV_IOManager::GetImportExportInfoForFile(const char* path) const {
  const std::string extension = GetFileExtension(path);
  if (extension.empty()) return nullptr;
  // The first match wins, without regard to case. The record still belongs to the manager, so the
  // pointer must not be deleted or used after the manager is gone.
  for (const QTV_ImportExportInfo* info : AllImportKinds)
    if (StrCmpNoCase(info->extension, extension.c_str()) == 0) return info;
  return nullptr;
}

int32_t QTV_IOManager::GetFileKindForExtension(const char* path) {
  const std::string extension = GetFileExtension(path);
  if (extension.empty()) return -1;
  // "a.OBZ" is looked up as "obz" and gives eFileKind_OBJ. An unknown extension gives -1, the same
  // answer as a path without one.
  const auto found = FileKindByExtension.find(LowerCase(extension));
  return found == FileKindByExtension.end() ? -1 : found->second;
}

std::string QTV_IOManager::GetAnyCasePattern(const char* extension) {
  std::string pattern = "*.";
  // Each letter becomes a bracketed pair and other characters stay as they are: "cr2" gives
  // "*.[cC][rR]2". A null extension leaves just "*.".
  for (const char* c = extension ? extension : ""; *c; ++c) {
    const unsigned char letter = static_cast<unsigned char>(*c);
    if (!std::isalpha(letter)) {
      pattern += *c;
      continue;
    }
    pattern += '[';
    pattern += static_cast<char>(std::tolower(letter));
    pattern += static_cast<char>(std::toupper(letter));
    pattern += ']';
  }
  return pattern;
}

std::string QTV_IOManager::GetImportFileDialogDescription() const {
  // Built from the combined list, so image files are offered along with geometry, sets and
  // templates.
  return GetFileDialogDescription(AllImportKinds, "All Supported Files");
}

std::string QTV_IOManager::GetImageFileDialogDescription() {
  // Images alone; ImportImageMap shows this description when it is called without a path and has
  // to ask for a file.
  return GetFileDialogDescription(ImageImportKinds, "All Image Files");
}
