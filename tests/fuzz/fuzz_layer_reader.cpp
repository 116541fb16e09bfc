// Fuzz target of the layer readers: a file of top-level blocks read as a
// project reader and a mesh block would read them: "layer" blocks into the
// display groups the layer manager resolves (the first "Version" line sets
// the file's major version), "mapLayers" into an image-layer group, and
// "LayerFlags" and "PolygonLayerFlags" into a mesh of seven polygons (which
// belongs to no object: the after-load steps do not size it). What was read
// must hold together: at most the group limit, states 0..2, strengths within
// their bounds, and after each membership block rows of the mesh's polygon
// count and of the group count, with no bit past the last column. The groups and layers are then written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/String_Functions.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_TextBlock.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kPolygons = 7;

QTV_LayerManager& Layers() {
  static QTV_LayerManager* layers = [] {
    auto* manager = new QTV_LayerManager;
    QTV_Managers::SetStandalone(QTV_Managers::eLayer, manager);
    return manager;
  }();
  return *layers;
}

void CheckLayer(QTV_LayerDefinition& layer, const char* what) {
  if (layer.State < 0 || layer.State > 2) fuzz::Finding("%s has the state %d", what, layer.State);
  if (!(layer.Strength >= layer.MinStrength && layer.Strength <= layer.MaxStrength))
    fuzz::Finding("%s has the strength %g outside %g..%g", what, layer.Strength, layer.MinStrength, layer.MaxStrength);
}

void CheckAll(QTV_LayerManager& layers, QTV_MapLayerGroup& images, QTV_Mesh& mesh) {
  const int32_t count = layers.GetDisplayGroupCount();
  if (count > QTV_LayerManager::kMaxDisplayGroups) fuzz::Finding("%d display groups were made", count);
  for (int32_t i = 0; i < count; ++i)
    if (QTV_DisplayGroup* group = layers.GetDisplayGroupByIndex(i)) CheckLayer(*group, "a display group");
  std::vector<QTV_LayerDefinition*> all;
  QTV_LayerGroup::CollectLayers(&images, all);
  for (QTV_LayerDefinition* layer : all) CheckLayer(*layer, "an image layer");
  (void)mesh;
}

// Right after a membership block: a row per polygon, a column per group.
void CheckRows(QTV_LayerManager& layers, QTV_Mesh& mesh) {
  const int32_t count = layers.GetDisplayGroupCount();
  QTV_DisplayGroupFlagContainer& flags = mesh.GetDisplayGroupFlags();
  if (flags.GetByteCount() != 0 && (flags.GetRowCount() != kPolygons || flags.GetWidth() != count))
    fuzz::Finding("the membership rows are %d x %d for %d polygons and %d groups", flags.GetRowCount(),
                  flags.GetWidth(), kPolygons, count);
  // Bits past the last column stay clear.
  char* data = nullptr;
  int bytes = 0;
  if ((count & 7) && static_cast<BigFlagArray&>(flags).GetData(&data, &bytes) && data) {
    const int rowBytes = (flags.GetWidth() + 7) / 8;
    for (int row = 0; row < flags.GetRowCount(); ++row)
      if (static_cast<unsigned char>(data[row * rowBytes + rowBytes - 1]) >> (count & 7))
        fuzz::Finding("row %d holds bits past its %d columns", row, count);
  }
}

}  // namespace

int FuzzLayerReader(const uint8_t* data, size_t size) {
  QTV_LayerManager& layers = Layers();
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  const std::string path = fuzz::WriteFile("layers.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();

  layers.CreateDefaultDisplayGroups();
  io.SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", 6, 0);
  io.SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", 0, 0);
  io.SetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET", 0, 0);
  std::unique_ptr<QTV_MapLayerGroup> images(new QTV_MapLayerGroup);
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh(nullptr));
  mesh->SetCounts(2 * kPolygons + 2, 0, kPolygons);
  int32_t index = 0;
  // A display group's block into the next loaded group, a map layers' block
  // into `target`; nothing for any other key.
  const auto readGroups = [&](FILE* file, const char* key, QTV_MapLayerGroup& target) -> std::optional<bool> {
    if (StrCmpNoCase(key, "layer") == 0) {
      QTV_DisplayGroup* group = layers.ResolveLoadedDisplayGroup(index);
      if (!group) return false;
      group->LoadFromStream_Text(file, false);
      ++index;
      return true;
    }
    if (StrCmpNoCase(key, "mapLayers") == 0) {
      target.LoadFromStream_Text(file, false);
      return true;
    }
    return std::nullopt;
  };

  fuzz::ReadTopLevelBlocks(path, [&](FILE* file, const char* key, const char* value) {
    if (StrCmpNoCase(key, "Version") == 0) {
      io.SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", QTV_TextToInt(value), 0);
      return true;
    }
    if (StrCmpNoCase(key, "layer") == 0)
      io.SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", io.GetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT") + 1, 0);
    if (const std::optional<bool> read = readGroups(file, key, *images)) return *read;
    if (StrCmpNoCase(key, "LayerFlags") == 0 || StrCmpNoCase(key, "PolygonLayerFlags") == 0) {
      const bool read = layers.ReadLayerFlags(mesh.get(), file, StrCmpNoCase(key, "PolygonLayerFlags") == 0);
      CheckRows(layers, *mesh);
      return read;
    }
    return false;
  });
  layers.RemoveDuplicateDisplayGroups();
  layers.RebuildLayerLists();
  CheckAll(layers, *images, *mesh);

  // What was read is written and read back into fresh groups.
  const std::string written = fuzz::WriteWith("layers_written.txt", "layers", [&](FILE* file) {
    layers.WriteDisplayGroupBlocks(file, false);
    images->blockKeyword = "mapLayers";
    images->SaveToStream_Text(file, true);
  });
  layers.CreateDefaultDisplayGroups();
  std::unique_ptr<QTV_MapLayerGroup> again(new QTV_MapLayerGroup);
  index = 0;
  const bool clean = fuzz::ReadTopLevelBlocks(written, [&](FILE* file, const char* key, const char*) {
    return readGroups(file, key, *again).value_or(false);
  });
  if (!clean) fuzz::Finding("the layers as written cannot be read again");
  CheckAll(layers, *again, *mesh);
  return 0;
}
