// The map manager: which maps a paint stroke paints, and the seam bleed.
#include <cstring>

#include "base/String_Functions.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_MapBleed.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Decides which maps the next paint stroke changes, and passes seam-bleed requests on to the bleed
// code. MarkMapsForPainting clears the old marks on map sources and bindings, then asks
// IsMapPaintable about each live binding of each mesh and marks those that pass along with their
// sources. The answer depends on the tool manager's switches, the channel the viewport shows and
// the channels bound to the map, so the marks hold only until one of these changes.
constexpr int32_t kViewportDependentChannelText = 463;

// The six switches that name a channel, in the order the warnings follow.
struct ChannelSwitch {
  QTV_PaintChannel channel;
  const char* name;
};
constexpr ChannelSwitch kChannelSwitches[] = {
    {QTV_PaintChannel::Color, "Color"},
    {QTV_PaintChannel::Bump, "Bump"},
    {QTV_PaintChannel::Transparency, "Transparency"},
    {QTV_PaintChannel::Displacement, "Displacement"},
    {QTV_PaintChannel::Ambient, "Ambient"},
    {QTV_PaintChannel::Specular, "Specular"},
};

// The switch of the channel name (compared exactly), or null.
const ChannelSwitch* SwitchNamed(const char* name) {
  // The returned pointer refers to the static table and stays valid. A channel whose name is not
  // in the table gets null and can be painted only through the Current switch.
  for (const ChannelSwitch& entry : kChannelSwitches)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

}  // namespace

bool QTV_MapManager::IsMapPaintable(QTV_MaterialMapBinding* binding, QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const bool viewportDependent = tools.IsCurrentToolViewportDependent();
  const char* shown = viewport ? QTV_ViewportManagerInterface::Get().GetViewportChannelName(viewport) : nullptr;
  // Without a viewport or a channel name the empty string stands in, because the comparisons below
  // cannot take null.
  if (!shown) shown = "";

  // A brush that paints from the viewport's contents cannot follow a switch
  // for a channel the viewport does not show.
  if (viewportDependent)
    for (const ChannelSwitch& entry : kChannelSwitches)
      if (tools.IsPaintChannelOn(entry.channel) && StrCmpNoCase(entry.name, shown) != 0)
        QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(kViewportDependentChannelText), entry.name);

  // Tested after the warnings, so these are given even for a dead binding or a null mesh.
  if (!QTV_IsLive(binding) || !mesh) return false;
  const int32_t bindingID = static_cast<int32_t>(binding->GetID());
  const bool current = tools.IsPaintChannelOn(QTV_PaintChannel::Current);
  bool paintable = false;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  // One matching channel is enough, so the walk over the materials ends once the map is known to
  // be paintable.
  for (int32_t m = 0; m < materials.GetMaterialListCount() && !paintable; ++m) {
    QTV_Material* material = materials.GetMaterialAt(m);
    if (!QTV_IsLive(material)) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& entry : material->GetChannels()) {
      QTV_MaterialChannel* channel = entry.Raw();
      if (!QTV_IsLive(channel) || channel->bindingID != bindingID) continue;
      const std::string name = channel->GetName();
      const bool isShown = name == shown;
      const ChannelSwitch* own = SwitchNamed(name.c_str());
      // With Current on, the shown channel qualifies even if its own switch is off. With Current
      // off, it needs its own switch.
      if (current) {
        if (isShown) paintable = true;
      } else if (isShown && own && tools.IsPaintChannelOn(own->channel)) {
        paintable = true;
      }
      // A tool that does not depend on the viewport also paints channels that are not shown. With
      // Color shown, Current off, and Color and Bump on, a map bound only to Bump passes here; for
      // a viewport-dependent tool it fails, and the warning names Bump.
      if (!viewportDependent && own && tools.IsPaintChannelOn(own->channel)) paintable = true;
    }
  }
  return paintable;
}

void QTV_MapManager::MarkMapsForPainting(QTV_Viewport* viewport) {
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(mapTree_, sources, false);
  // Done before the object manager is tested, so old paint targets are cleared even when there are
  // no objects to look at.
  for (; !sources.empty(); sources.pop_front()) static_cast<QTV_MaterialMapSource*>(sources)->SetPaintTarget(false);

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  std::vector<QTV_Mesh*> meshes;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (QTV_Mesh* mesh = object ? object->GetMesh() : nullptr) meshes.push_back(mesh);
  }
  for (QTV_Mesh* mesh : meshes)
    for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList())
      if (QTV_IsLive(binding)) binding->paintable = false;
  // Runs only after the flags of all meshes are cleared. A source used by several meshes becomes a
  // target as soon as one of its bindings is paintable, and no later binding takes that back.
  for (QTV_Mesh* mesh : meshes)
    for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
      if (!QTV_IsLive(binding) || !IsMapPaintable(binding, mesh, viewport)) continue;
      binding->paintable = true;
      if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) source->SetPaintTarget(true);
    }
}

// Packs the arguments into one job. The job holds the caller's pointers, not copies, so the
// buffers and the cancel query must stay alive until the call returns.
bool QTV_MapManager::BleedRGBMapBasedOnOverdrawBuffer(const uint8_t* overdraw, uint8_t* colour, uint8_t* value,
                                                      int32_t width, int32_t height, float innerDistance,
                                                      float outerDistance, bool escape,
                                                      QTV_BleedCancelQuery* cancelQuery) {
  QTV_BleedJob job;
  job.overdraw = overdraw;
  job.colour = colour;
  job.value = value;
  job.width = width;
  job.height = height;
  job.innerDistance = innerDistance;
  job.outerDistance = outerDistance;
  job.escape = escape;
  job.cancelQuery = cancelQuery;
  return QTV_BleedMap(job);
}
