// What the export and import windows read and store: the manager's option
// fields by name, the export kind list, which kinds can be exported or
// imported now, and the geometry imports of the import window's panels.
#include <cmath>

#include "base/QTV_Trace.h"
#include "fbx/QTV_FbxExchange.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_VertexMap.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

using Option = QTV_IOManagerInterface::WindowOption;

// Maps each option to the address of the manager's own field, so reading and writing share one
// table and can't drift apart. The pointer refers into io and is valid only as long as that
// manager lives.
bool* OptionField(QTV_IOManager& io, Option option) {
  switch (option) {
    case Option::ExportVerticesOnly: return &io.ExportVerticesOnly;
    case Option::ExportGroups: return &io.ExportGroups;
    case Option::UseInternalNameforGroups: return &io.UseInternalNameforGroups;
    case Option::ExportGroupsAsSeparateFiles: return &io.ExportGroupsAsSeparateFiles;
    case Option::ExportChangedGroups: return &io.ExportChangedGroups;
    case Option::ExportMorphs: return &io.ExportMorphs;
    // Option and field names differ here, as they do for InjectIntoSourceFbx below, so a search
    // for one name won't find the other.
    case Option::ExportFbxTextures: return &io.ExportTextures;
    case Option::UseTransparencyColor: return &io.UseTransparencyColor;
    case Option::InjectIntoSourceFbx: return &io.InjectIntoOriginalFile;
    case Option::CR2AutoRig: return &io.CR2AutoRig;
    case Option::CR2SaveNewOBJ: return &io.CR2SaveNewOBJ;
    case Option::CR2SetupFullBodyMorphs: return &io.CR2SetupFullBodyMorphs;
    case Option::SculptedPrimDoubleSize: return &io.SculptedPrimDoubleSize;
    case Option::ImportMorphs: return &io.ImportMorphs;
    case Option::ImportMaps: return &io.ImportMaps;
    case Option::FlipNormalsOnImport: return &io.FlipNormalsOnImport;
    case Option::FlipUVsHorizontallyOnImport: return &io.FlipUVsHorizontallyOnImport;
    case Option::FlipUVsVerticallyOnImport: return &io.FlipUVsVerticallyOnImport;
    case Option::ScaleOnImport: return &io.ScaleOnImport;
    case Option::CenterOnImport: return &io.CenterOnImport;
    case Option::ImportImageAsReferenceObject: return &io.ImportImageAsReferenceObject;
    case Option::MergeMorphSet: return &io.MergeMorphSet;
    case Option::MergeSelectionSet: return &io.MergeSelectionSet;
  }
  // Reached when the value matches no case: GetWindowOption then answers false and SetWindowOption
  // stores nothing.
  return nullptr;
}


}  // namespace

// False means either "off" or "no such option"; the caller can't tell the two apart.
bool QTV_IOManager::GetWindowOption(WindowOption option) {
  const bool* field = OptionField(*this, option);
  return field && *field;
}

void QTV_IOManager::SetWindowOption(WindowOption option, bool on) {
  // Only the flag changes here: no event is posted and nothing is refreshed.
  if (bool* field = OptionField(*this, option)) *field = on;
}

void QTV_IOManager::GetWriterFormats(std::vector<std::string>& list) { QTV_FbxExchange::ListWriterFormats(list); }

// The index is a position in ExportKinds, not a kind number. With three entries, 0 to 2 are looked
// up, while -1 and 3 give an empty string.
std::string QTV_IOManager::GetExportKindDescription(int32_t index) {
  // The range tests must come first, because || stops before ExportKinds[index] is read out of
  // bounds. The cast keeps the comparison signed.
  if (index < 0 || index >= static_cast<int32_t>(ExportKinds.size()) || !ExportKinds[index]) return std::string();
  const char* text = ExportKinds[index]->displayName;
  // Building a std::string from a null pointer is undefined, so a missing name becomes empty text.
  return text ? text : "";
}

// Takes the same positions as GetExportKindDescription, but reports a bad index or null entry as
// -1.
int32_t QTV_IOManager::GetExportKindNumber(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(ExportKinds.size()) || !ExportKinds[index]) return -1;
  return ExportKinds[index]->kind;
}

// Kinds tied to an operation are asked about afresh on every call, so the answer can change
// between calls.
bool QTV_IOManager::IsExportKindAvailable(int32_t kind) {
  switch (kind) {
    case eFileKind_ImageMap: return IsOperationAvailable(QTV_IOOperation::SaveProjectMaps);
    case eFileKind_OBJ:
    case eFileKind_FBX: return true;
    case eFileKind_Template: return IsOperationAvailable(QTV_IOOperation::ExportTemplate);
    case eFileKind_SelSet: return IsOperationAvailable(QTV_IOOperation::ExportSelectionSet);
    case eFileKind_MorSet: return IsOperationAvailable(QTV_IOOperation::ExportMorphSet);
    case eFileKind_DisplayGroupSet: return IsOperationAvailable(QTV_IOOperation::ExportDisplayGroupSet);
    // Like OBJ and FBX, answered without asking about any operation, so true doesn't promise that
    // there is something to export.
    case eFileKind_SculptedPrim: return true;
    case eFileKind_DUF: return IsOperationAvailable(QTV_IOOperation::ExportDufMaterials);
    case eFileKind_DSF: return IsOperationAvailable(QTV_IOOperation::ExportDsfMorphs);
    case eFileKind_CR2: return IsOperationAvailable(QTV_IOOperation::ExportCR2File);
    case eFileKind_MorphInjection: return IsOperationAvailable(QTV_IOOperation::ExportMorphInjectionPose);
    case eFileKind_MaterialInjection: return IsOperationAvailable(QTV_IOOperation::WriteFigurioMaterialCollection);
    // PP2 and HR2 end up here: they can be imported but have no export case.
    default:
      return false;
  }
}

// Not a mirror of the export test: SculptedPrim and both injection kinds have no case and give
// false.
bool QTV_IOManager::IsImportKindAvailable(int32_t kind) {
  switch (kind) {
    case eFileKind_ImageMap: return IsOperationAvailable(QTV_IOOperation::ImportImageMap);
    case eFileKind_OBJ:
    case eFileKind_FBX: return true;
    case eFileKind_Template: return IsOperationAvailable(QTV_IOOperation::ImportTemplate);
    case eFileKind_SelSet: return IsOperationAvailable(QTV_IOOperation::ImportSelectionSet);
    case eFileKind_MorSet: return IsOperationAvailable(QTV_IOOperation::ImportMorphSet);
    case eFileKind_DisplayGroupSet: return IsOperationAvailable(QTV_IOOperation::ImportDisplayGroupSet);
    // CR2, DUF and DSF depend on an operation for export, yet are accepted unconditionally for
    // import.
    case eFileKind_CR2:
    case eFileKind_PP2:
    case eFileKind_HR2:
    case eFileKind_DUF:
    case eFileKind_DSF: return true;
    default:
      return false;
  }
}

// An empty result covers both a file with no matching info and an info without a display name.
std::string QTV_IOManager::GetImportKindDescription(const char* path) {
  const QTV_ImportExportInfo* info = GetImportExportInfoForFile(path);
  return info && info->displayName ? info->displayName : "";
}

