#include "utility/QTV_WeldTool.h"

#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolHost.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Interface texts of the tool.
constexpr int kNameText = 83;
constexpr int kHintText = 84;
constexpr int kPrecisionText = 85;
constexpr int kPrecisionHelpText = 86;
constexpr int kWeldText = 93;
constexpr int kWeldHelpText = 94;
constexpr int kUnweldText = 95;
constexpr int kUnweldHelpText = 96;
constexpr int kUnweldedMessageText = 610;
constexpr int kSelectObjectText = 1540;
constexpr int kWeldPermanentlyText = 1739;
constexpr int kWeldPermanentlyHelpText = 1740;

constexpr uint32_t kClearedFlags = 0x1 | 0x10 | 0x200;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Redraw, re-resolve and normals for every changed mesh, then the views.
void RefreshMeshes(const std::vector<QTV_Mesh*>& meshes) {
  for (QTV_Mesh* mesh : meshes)
    if (mesh) mesh->GetWeldContainer().RefreshShape();
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  viewports.OnAllViewportsChanged();
  viewports.RedrawShownViewports();
}

// The meshes of the chosen objects: not completely locked, with selected vertices.
std::vector<QTV_Mesh*> ChosenMeshes() {
  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (object->mesh) meshes.push_back(object->mesh);
    }
  return meshes;
}

}  // namespace

QTV_WeldVertices::QTV_WeldVertices() {
  SetName("%s", Text(kNameText));
  SetHint("%s", Text(kHintText));
  iconTexture = QTV_GL_FindTexture("MoreTools");
  flags &= ~kClearedFlags;
}

void QTV_WeldVertices::AddToolParameters() {
  AddFloatParameter(Text(kPrecisionText), Text(kPrecisionHelpText),
                    QTV_UtilityManagerInterface::Get().GetWeldThreshold(), 0.0f, 10.0f);
  AddButtonParameter(Text(kWeldText), Text(kWeldHelpText), nullptr, eEventWeld);
  AddButtonParameter(Text(kWeldPermanentlyText), Text(kWeldPermanentlyHelpText), nullptr, eEventWeldPermanently);
  AddButtonParameter(Text(kUnweldText), Text(kUnweldHelpText), nullptr, eEventUnweld);
}

int32_t QTV_UnweldChosenMeshes(const std::vector<QTV_Mesh*>& meshes) {
  int32_t count = 0;
  for (QTV_Mesh* mesh : meshes) {
    if (!mesh) continue;
    mesh->GetWeldContainer().UnweldSelected();
    ++count;
  }
  if (count > 0) {
    RefreshMeshes(meshes);
    QTV_OS::PrintMessageNoRepeat(Text(kUnweldedMessageText), count);
  } else {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kSelectObjectText));
  }
  return count;
}

// ---------------------------------------------------------------------------
// The tool manager's side of the buttons' events

void QTV_ToolManager::WeldVertices(bool permanent) { QTV_UtilityManagerInterface::Get().WeldVertices(permanent); }

bool QTV_ToolManager::UnweldVertices() {
  QTV_UnweldChosenMeshes(ChosenMeshes());
  return true;
}
