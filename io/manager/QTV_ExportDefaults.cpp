// The export path defaults of the package exports, and the reset a
// conversion run starts and ends with.
#include "manager/QTV_IOManager.h"

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "object/QTV_CustomProperties.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

// Saved with the project and dropped by the next reset.
constexpr int32_t kExportDefault = CustomPropertyFlag_Saved | CustomPropertyFlag_ExportDefault;

struct TextDefault {
  const char* name;
  const char* value;
};

constexpr TextDefault kDsfAndDufDefaults[] = {
    {"export/DSF/contentPath", ""},
    {"export/DSF/morphGroupPath", "/MyVendorName/MyProduct"},
    {"export/DSF/fileSubPath", "/MyVendorName/MyProduct/"},
    {"export/DufMat/contentPath", ""},
    {"export/DufMat/dufFileName", "MyDufFile"},
    {"export/DufMat/dufSubPath", "/People/MyVendorName/MyProduct/"},
    {"export/DufMat/textureSubPath", "/Runtime/Textures/MyVendorName/MyProduct/"},
};
constexpr TextDefault kMaterialPoseDefaults[] = {
    {"export/Mat/matFileName", "MyMaterialFile_MAT"},
    {"export/Mat/matSubPath", "/MyVendorName/MyProduct/"},
    {"export/Mat/textureSubPath", "/MyVendorName/MyProduct/"},
};
// The character file's content folder has no default: the export panel sets it.
constexpr TextDefault kCharacterDefaults[] = {
    {"export/CR2/fileName", "MyCR2File"},
    {"export/CR2/subPath", "/MyVendorName/MyProduct/"},
    {"export/CR2/textureSubPath", "/MyVendorName/MyProduct/"},
};

template <size_t N>
void SetTexts(QTV_CustomPropertyContainer& owner, const TextDefault (&defaults)[N]) {
  for (const TextDefault& d : defaults) owner.SetCustomPropertyString(d.name, d.value, kExportDefault);
}

}  // namespace

void QTV_IOManager::SetDefaultExportProperties() {
  QTV_TRACE("QTV_IOManager::SetDefaultExportProperties", 1);
  // What the user entered goes; the other properties stay.
  RemoveCustomPropertiesWithFlags(CustomPropertyFlag_ExportDefault);

  SetTexts(*this, kDsfAndDufDefaults);
  SetCustomPropertyBool("export/DufMat/exportToContentFolder", true, kExportDefault);
  SetCustomPropertyString("export/Mat/contentPath", "", kExportDefault);

  // Every item without its own flag takes part in these exports.
  QTV_CustomPropertyContainer& defaults = QTV_GetGlobalCustomProperties();
  defaults.SetCustomPropertyBool("export/DufMat/doExport", true, 0);
  defaults.SetCustomPropertyBool("export/DSF/doExport", true, 0);
  defaults.SetCustomPropertyBool("export/Mat/doExport", true, 0);

  SetTexts(*this, kMaterialPoseDefaults);
  SetCustomPropertyBool("export/Mat/exportToContentFolder", true, kExportDefault);
  SetTexts(*this, kCharacterDefaults);
  SetCustomPropertyBool("export/CR2/exportToContentFolder", true, kExportDefault);
}

void QTV_IOManager::ResetForConversion() {
  QTV_TRACE("QTV_IOManager::ResetForConversion", 1);
  SetDefaultExportProperties();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ResetScene();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->ResetViewportsToDefaults();
}
