#include "wizard/QTV_PaintWizard.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "uvlayout/QTV_AutoMapLayout.h"

namespace {

constexpr float kMaxMapSize = 20000.0f;

struct ChannelSpec {
  bool QTV_PaintWizard::*enabled;
  const char* channel;
  const char* fileName;
  float r, g, b;
};
const ChannelSpec kChannels[] = {
    {&QTV_PaintWizard::color, "Color", "Color.PNG", 1, 1, 1},
    {&QTV_PaintWizard::bump, "Bump", "Bump.PNG", 0.5f, 0.5f, 0.5f},
    {&QTV_PaintWizard::transparency, "Transparency", "Transparency.PNG", 1, 1, 1},
    {&QTV_PaintWizard::displacement, "Displacement", "Displacement.PNG", 0, 0, 0},
    {&QTV_PaintWizard::specular, "Specular", "Specular.PNG", 0, 0, 0},
    {&QTV_PaintWizard::ambient, "Ambient", "Ambient.PNG", 0, 0, 0},
};

const char* Text(int id) { return QTV_UITextTable::GetText(id); }

// The layer copy of the first image layer, or the map source itself.
QTV_MaterialMapSource* PaintTarget(QTV_MaterialMapSource* source) {
  QTV_MaterialMapSource* layer = source->GetFirstLayerData(true);
  return layer ? layer : source;
}

// The mask, sized to the map when it has none yet, fully opaque.
void FillMask(QTV_MaterialMapSource* target) {
  QTV_ImageMap& mask = target->GetMask();
  if (mask.GetWidth() <= 0 || mask.GetHeight() <= 0) mask.SetDimensions(target->GetWidth(), target->GetHeight(), 1);
  target->GetMask().Fill(255);
}

// One outline through the UV positions of the polygon's corners, in corner
// order; a corner without a texture vertex is left out.
void DrawUVOutline(QTV_Mesh* mesh, int32_t polygon) {
  const int32_t textureVertices = mesh->GetTextureVertexCount();
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  glBegin(GL_POLYGON);
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t t = mesh->GetPolygonCornerTextureVertex(polygon, c);
    if (t < 0 || t >= textureVertices) continue;
    glVertex2fv(mesh->GetTextureVertices()[t]);
  }
  glEnd();
}

bool HasEnabledPolygon(QTV_Mesh* mesh) {
  if (mesh->GetVisiblePolygonCount() <= 0) return false;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    if (!mesh->IsPolygonFlagSet(p, kAutoMapPolygonHidden | kAutoMapPolygonLocked)) return true;
  return false;
}

}  // namespace

QTV_PaintWizard::QTV_PaintWizard() { QTV_InitCatalogueTool(this, 910, "PaintWizard"); }

void QTV_PaintWizard::AddToolParameters() {
  QTV_AutoUVSettings& layout = QTV_GetAutoUVSettings();
  AddSeparator(Text(1044));
  AddCheckBoxGroupParameter("", nullptr, Text(1129), Text(919), &color, Text(1130), Text(921), &bump, Text(1127),
                            Text(923), &transparency);
  AddCheckBoxGroupParameter("", nullptr, Text(1128), Text(925), &displacement, Text(1132), Text(929), &ambient,
                            Text(1131), Text(927), &specular);
  AddFloatParameter(Text(913), Text(914), &width, 2, kMaxMapSize);
  AddFloatParameter(Text(915), Text(916), &height, 2, kMaxMapSize);
  AddSeparator(Text(1227));
  AddCheckBoxParameter(Text(1228), Text(1229), &autoUVMap);
  AddSliderParameter(Text(803), Text(804), &layout.quality, 0, 1);
  AddSliderParameter(Text(805), Text(806), &layout.magnifier, 0.1f, 10);
  AddSeparator(Text(1230));
  AddCheckBoxParameter(Text(1231), Text(1232), &clearExistingMaps);
  AddCheckBoxParameter(Text(1233), Text(1234), &makeGrid);
  AddCheckBoxParameter(Text(1235), Text(1236), &displayUVMapping);
  AddSeparator();
  AddButtonParameter(Text(908), Text(909), &QTV_PaintWizard::OnExecuteButton, 0);
}

bool QTV_PaintWizard::IsActiveViewport(QTV_Viewport* viewport) {
  return displayUVMapping && viewport && viewport == QTV_ViewportManagerInterface::Get().GetCurrentViewport();
}

void QTV_PaintWizard::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (!IsActiveViewport(viewport)) return;

  glClear(GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(1.7f, 1.7f, 0.0f);
  glTranslatef(-0.5f, -0.5f, 0.0f);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);

  static const float kSquare[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
  glBegin(GL_QUADS);
  for (const float* corner : kSquare) {
    glTexCoord2fv(corner);
    glVertex2fv(corner);
  }
  glEnd();
  glDisable(GL_BLEND);
  glColor3f(0.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_LOOP);
  for (const float* corner : kSquare) glVertex2fv(corner);
  glEnd();

  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Mesh*> queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front())
      meshes.push_back(queue);
  // With part of the scene selected, only the selected polygons are shown.
  int64_t selected = 0, visible = 0;
  for (QTV_Mesh* mesh : meshes) {
    selected += mesh->GetHotSelectionContainer().GetSelectedPolygonCount();
    visible += mesh->GetLookupsContainer().GetVisiblePolygonCount();
  }
  const bool onlySelected = selected > 0 && selected < visible;

  glLineWidth(1.0f);  // still in black
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (QTV_Mesh* mesh : meshes) {
    if (onlySelected) {
      QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
      const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
      const int32_t count = selection.GetSelectedPolygonCount();
      for (int32_t i = 0; i < count; ++i) {
        const int32_t p = selection.GetSelectedPolygon(i);
        if (flags.IsPolygonFlagSet(p, ePolygonFlag_Selected)) DrawUVOutline(mesh, p);
      }
    } else {
      QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
      const int32_t count = lookups.GetVisiblePolygonCount();
      for (int32_t i = 0; i < count; ++i) DrawUVOutline(mesh, lookups.GetVisiblePolygon(i));
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

bool QTV_PaintWizard::OnExecuteButton(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* wizard = row ? dynamic_cast<QTV_PaintWizard*>(row->owner) : nullptr;
  return wizard ? wizard->OnExecute(0) : false;
}

int QTV_PaintWizard::RoundSize(float size) { return static_cast<int>(std::lround(size)); }

bool QTV_PaintWizard::OnExecute(int32_t) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0);
  if (!queue.empty()) {
    if (!QTV_OS::ConfirmOkCancel("%s", Text(1708))) return false;
  }
  objectsSetUp = 0;
  int processed = 0;
  for (; !queue.empty(); queue.pop_front()) {
    QTV_OS::UpdateBusy();
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !HasEnabledPolygon(mesh)) continue;
    if (!QTV_GetMapManager()) {
      QTV_OS::StopBusy();
      QTV_OS::PrintWarning("%s", "The map manager is not available: no object was set up.");
      return false;
    }
    currentMesh = mesh;
    SetupMesh();
    ++processed;
  }
  currentMesh = nullptr;
  QTV_OS::StopBusy();
  if (processed == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1260));
  } else if (objectsSetUp == 0) {
    QTV_OS::PrintWarning("%s", Text(1261));
  } else {
    QTV_OS::PrintMessage("%s", Text(930));
    objects->OnShapeChanged(true, true, true);
    QTV_GetMapManager()->OnMapBindingsChanged();
    QTV_PostEvent(1013);
    QTV_PostEvent(3007);
  }
  return true;
}

void QTV_PaintWizard::SetupMesh() {
  QTV_Mesh* mesh = currentMesh;
  if (!mesh) return;
  // A run cannot be undone: the history goes once an object is about to change.
  QTV_ViewportManagerInterface::Get().SetSpecialDisplayMode(0);
  QTV_UndoManagerInterface::Get().ClearUndoList();
  QTV_UndoManagerInterface::Get().ClearRedoList();
  widthInPixels = RoundSize(width);
  heightInPixels = RoundSize(height);

  const int materials = mesh->GetMaterialCount();
  if (autoUVMap) {
    QTV_AutoUVSettings& layout = QTV_GetAutoUVSettings();
    const int previousWidth = layout.mapWidth, previousHeight = layout.mapHeight;
    layout.mapWidth = widthInPixels;
    layout.mapHeight = heightInPixels;
    AutoUVMapMesh(mesh);
    layout.mapWidth = previousWidth;
    layout.mapHeight = previousHeight;
  } else {
    std::vector<int> polygons(static_cast<size_t>(std::max(materials, 0)), 0);
    std::vector<uint8_t> refused(polygons.size(), 0);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
      const int m = mesh->GetPolygonMaterial(p);
      if (m < 0 || m >= materials) continue;
      ++polygons[m];
      if (mesh->IsPolygonFlagSet(p, kAutoMapPolygonHidden | kAutoMapPolygonLocked) ||
          !(mesh->GetPolygonSelection(p) > 0.299f))
        refused[m] = 1;
    }
    for (int m = 0; m < materials; ++m) {
      QTV_SafePtr<QTV_Material> material = mesh->GetMaterial(m);
      if (material.Raw()) material->SetCustomPropertyBool(kAutoMapApplyProperty, polygons[m] > 0 && !refused[m]);
    }
  }
  int marked = 0;
  for (int m = 0; m < materials; ++m) {
    QTV_SafePtr<QTV_Material> material = mesh->GetMaterial(m);
    if (material.Raw() && material->GetCustomPropertyBool(kAutoMapApplyProperty)) ++marked;
  }
  QTV_OS::UpdateBusy();
  if (marked == 0) return;
  ++objectsSetUp;

  QTV_MapManager* maps = QTV_GetMapManager();
  struct Created {
    const ChannelSpec* spec;
    QTV_MaterialMapSource* source;
  };
  std::vector<Created> created;
  for (const ChannelSpec& spec : kChannels) {
    if (!(this->*spec.enabled)) continue;
    QTV_MaterialMapSource* source = maps->CreateMapSource();
    if (!source) continue;
    QTV_OS::UpdateBusy();
    source->SetDimensions(widthInPixels, heightInPixels, 3);
    NameMapSource(source, spec.fileName);
    source->SetDefaultColor(spec.r, spec.g, spec.b);
    const float colour[3] = {spec.r, spec.g, spec.b};
    QTV_OS::UpdateBusy();
    if (spec.enabled == &QTV_PaintWizard::color) {
      source->ClearToColor(colour, 3);
      if (makeGrid) {
        QTV_MaterialMapSource* target = PaintTarget(source);
        FillMask(target);
        if (uint8_t* pixels = target->GetPixels()) WriteGrid(pixels, target->GetWidth(), target->GetHeight());
      }
    } else {
      QTV_MaterialMapSource* target = PaintTarget(source);
      FillMask(target);
      target->ClearToColor(colour, 3);
    }
    created.push_back({&spec, source});
  }

  for (int m = 0; m < materials; ++m) {
    QTV_SafePtr<QTV_Material> material = mesh->GetMaterial(m);
    if (!material.Raw() || !material->GetCustomPropertyBool(kAutoMapApplyProperty)) continue;
    if (clearExistingMaps)
      for (auto& channel : material->GetChannels())
        if (channel.Raw()) channel->bindingID = 0;
    for (const Created& c : created) {
      QTV_MaterialChannel* channel = material->FindChannelByName(c.spec->channel);
      if (!channel) continue;
      QTV_MaterialMapBinding* binding = maps->FindMapBinding(mesh, c.source, true);
      if (!binding) continue;
      channel->bindingID = static_cast<int32_t>(binding->GetID());
      if (c.spec->enabled == &QTV_PaintWizard::transparency) channel->Strength = 1.0f;
    }
  }
  maps->OnMapBindingsChanged();
  QTV_PostEvent(3006);
}

void QTV_PaintWizard::NameMapSource(QTV_MaterialMapSource* source, const char* fileName) {
  const std::string name = QTV_GetMapManager()->MakeUniqueMapFileName(fileName, source);
  source->SetName("%s", name.c_str());
}

void QTV_PaintWizard::WriteGrid(uint8_t* pixels, int width, int height) {
  for (int i = 0; i < height; ++i) {
    uint8_t* row = pixels + static_cast<size_t>(i) * width * 3;
    for (int j = 0; j < width; ++j) {
      float a = static_cast<float>(width - 1 - j) / width, b = static_cast<float>(j) / width,
            c = static_cast<float>(i) / height;
      if (j % 64 == 0 || i % 64 == 0) a *= 0.5f, b *= 0.5f, c *= 0.5f;
      const bool evenCell = ((i / 8 + j / 8) & 1) == 0;
      const bool odd = ((i + j) & 1) != 0;
      const float f = evenCell ? (odd ? 1.0f : 0.8f) : (odd ? 0.64f : 0.8f);
      row[j * 3] = static_cast<uint8_t>(255.0f * f * a);
      row[j * 3 + 1] = static_cast<uint8_t>(255.0f * f * b);
      row[j * 3 + 2] = static_cast<uint8_t>(255.0f * f * c);
    }
  }
}
