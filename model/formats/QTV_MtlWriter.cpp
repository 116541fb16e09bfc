// The material library written with an exported OBJ file: one entry per
// material of the mesh with its colours, its transparency and the names of
// the maps bound to its channels. The exporters write the OBJ body.
#include "formats/QTV_MtlWriter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "files/QTV_FileHandling.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

// The map source bound to the channel, or null: no channel, no binding, or a
// binding or map source that is gone.
QTV_MaterialMapSource* BoundMap(QTV_Material* material, const char* channelName) {
  QTV_MaterialChannel* channel = material->FindChannelByName(channelName);
  if (!channel || channel->bindingID == 0) return nullptr;
  QTV_MaterialMapBinding* binding = QTV_MaterialMapBinding::FromID(channel->bindingID);
  return binding ? binding->ResolveMapSource() : nullptr;
}

const char* BoundMapName(QTV_Material* material, const char* channelName) {
  QTV_MaterialMapSource* source = BoundMap(material, channelName);
  return source ? source->GetName().c_str() : nullptr;
}

// The channels whose maps the library names, with their keywords.
const struct {
  const char* channel;
  const char* keyword;
} kMapLines[] = {{"Color", "map_kd"},   {"Bump", "map_Bump"}, {"Transparency", "map_d"},
                 {"Specular", "map_ks"}, {"Ambient", "map_ka"}, {"Displacement", "disp"}};

// The walk takes its own list of the materials, so it stays safe while the
// list changes; a material that is gone by its turn is passed over.
std::vector<QTV_SafePtr<QTV_Material>> MaterialQueue(QTV_Mesh* mesh) {
  QTV_MaterialList& list = mesh->GetMaterialContainer().GetMaterialList();
  std::vector<QTV_SafePtr<QTV_Material>> queue;
  for (int32_t m = 0, count = list.GetCount(); m < count; ++m)
    if (QTV_Material* material = list.GetItem(m)) queue.emplace_back(material);
  return queue;
}

void WriteColor(FILE* file, QTV_Material* material, const char* channelName, const char* keyword) {
  if (QTV_MaterialChannel* channel = material->FindChannelByName(channelName))
    QTV_fprintf(file, "%s %.6f %.6f %.6f\n", keyword, channel->color[0], channel->color[1], channel->color[2]);
}

}  // namespace

bool QTV_Mesh::SaveObj(const char* mtlPath) {
  QTV_TRACE("QTV_Mesh::SaveObj", 1);
  if (!mtlPath || !*mtlPath) return false;
  FILE* file = QTV_fopen(mtlPath, "w");
  if (!file) return false;

  for (const QTV_SafePtr<QTV_Material>& entry : MaterialQueue(this)) {
    QTV_Material* material = entry.Raw();
    if (!QTV_IsLive(material)) continue;
    QTV_fprintf(file, "newmtl %s\n", OneLineText(material->GetName().c_str()).c_str());
    WriteColor(file, material, "Ambient", "Ka");
    WriteColor(file, material, "Color", "Kd");
    WriteColor(file, material, "Specular", "Ks");
    if (QTV_MaterialChannel* transparency = material->FindChannelByName("Transparency"))
      QTV_fprintf(file, "d %.4f\n", 1.0f - transparency->Strength);
    for (const auto& line : kMapLines)
      if (const char* name = BoundMapName(material, line.channel))
        QTV_fprintf(file, "%s %s\n", line.keyword, OneLineText(name).c_str());
  }
  // A file that could not be written in full is no success.
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  return QTV_fclose(file) == 0 && written;
}

std::vector<QTV_MaterialMapSource*> QTV_MtlMapSources(QTV_Mesh* mesh) {
  std::vector<QTV_MaterialMapSource*> sources;
  if (!mesh) return sources;
  for (const QTV_SafePtr<QTV_Material>& entry : MaterialQueue(mesh)) {
    QTV_Material* material = entry.Raw();
    if (!QTV_IsLive(material)) continue;
    for (const auto& line : kMapLines)
      if (QTV_MaterialMapSource* source = BoundMap(material, line.channel))
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
  }
  return sources;
}
