// Fuzz target of the map-source block: the body of a project's "map" block
// (size, file name, default colour, pixels as a binary block or an embedded
// picture, the mask, nested "layer" blocks) read into a map source that
// follows a group of two image layers, "Base" and "Top". What was read must
// hold together: sides within 0..20000, pixels of exactly width x height x 3
// bytes, a mask either absent or of the map's size, the same for every layer
// copy. The source is then written and read into a second one, which must
// read without an error; in strict mode the second writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "fuzz_support.h"

namespace {

class FuzzMapManager : public QTV_MapManagerInterface {
 public:
  QTV_LayerGroup* GetImageLayerGroup() override { return layers; }
  QTV_LayerGroup* layers = nullptr;
};

// The layer group lives for the whole run; its layers keep their ids.
FuzzMapManager& Manager() {
  static FuzzMapManager* manager = [] {
    auto* m = new FuzzMapManager;
    m->layers = new QTV_MapLayerGroup();
    for (const char* name : {"Base", "Top"}) {
      auto* layer = new QTV_MapLayer();
      layer->SetName("%s", name);
      layer->OrderNumber = static_cast<int32_t>(m->layers->GetMembers().size());
      m->layers->AddMember(layer);
    }
    QTV_Managers::SetStandalone(QTV_Managers::eMap, m);
    return m;
  }();
  return *manager;
}

void Check(QTV_MaterialMapSource& source, const char* what) {
  const int32_t width = source.GetWidth(), height = source.GetHeight();
  if (width < 0 || height < 0 || width > QTV_MaterialMapSource::kMaxMapSize || height > QTV_MaterialMapSource::kMaxMapSize)
    fuzz::Finding("%s has the size %d x %d", what, width, height);
  if (source.GetPixels() && (source.GetBytesPerPixel() != 3 || width == 0 || height == 0))
    fuzz::Finding("%s has pixels of %d bytes at %d x %d", what, source.GetBytesPerPixel(), width, height);
  QTV_ImageMap& mask = source.GetMask();
  if (source.GetMaskPixels() && (mask.GetWidth() != width || mask.GetHeight() != height || mask.GetBytesPerPixel() != 1))
    fuzz::Finding("%s has a mask of %d x %d x %d on a %d x %d map", what, mask.GetWidth(), mask.GetHeight(),
                  mask.GetBytesPerPixel(), width, height);
}

void CheckAll(QTV_MaterialMapSource& source) {
  Check(source, "the source");
  for (const auto& entry : source.GetOrderedLayerData()) {
    QTV_MaterialMapSource* copy = QTV_LayerDataSet::GetEntryMapSource(entry);
    if (!copy || copy == &source) continue;
    Check(*copy, "a layer copy");
    if (copy->HasLayerData()) fuzz::Finding("a layer copy has layer copies of its own");
  }
}

bool Read(QTV_MaterialMapSource& source, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) fuzz::Finding("cannot open %s", path.c_str());
  bool clean = true;
  try {
    source.LoadFromStream_Text(file, false);
  } catch (const std::exception&) {
    clean = false;
  }
  std::fclose(file);
  return clean;
}

std::string Write(QTV_MaterialMapSource& source, const char* name, bool binary) {
  const std::string path = fuzz::Folder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  const int32_t depth = QTV_TextBlockDepth;
  std::string raised;
  QTV_SetUseBinaryData(binary);
  try {
    TStartTextFileBlock block("map", source.GetName().c_str(), file, true);
    source.SaveToStream_Text(file, false);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  QTV_SetUseBinaryData(false);
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("writing the map source that was read raised: %s", raised.c_str());
  if (QTV_TextBlockDepth != depth) fuzz::Finding("writing left the block depth at %d", QTV_TextBlockDepth);
  return path;
}

}  // namespace

int FuzzMapSourceReader(const uint8_t* data, size_t size) {
  FuzzMapManager& manager = Manager();
  const std::string path = fuzz::WriteFile("map_source.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();
  // Small pictures go through the binary block, the rest (and every other input) through PNG.
  const bool binary = size % 2 == 0;
  std::unique_ptr<QTV_MaterialMapSource> source(new QTV_MaterialMapSource(false));
  source->SetLayerGroup(manager.layers);
  if (Read(*source, path)) {
    CheckAll(*source);
    const std::string written = Write(*source, "map_source_written.txt", binary);
    const std::string first = fuzz::ReadFile(written);
    std::unique_ptr<QTV_MaterialMapSource> again(new QTV_MaterialMapSource(false));
    again->SetLayerGroup(manager.layers);
    if (!Read(*again, written)) fuzz::Finding("the map source as written cannot be read again");
    CheckAll(*again);
    const std::string second = fuzz::ReadFile(Write(*again, "map_source_again.txt", binary));
    if (fuzz::Strict() && fuzz::WithoutIds(first) != fuzz::WithoutIds(second))
      fuzz::Finding("the map source written reads back differently:\n--- written\n%s--- after reading it back\n%s",
                    first.c_str(), second.c_str());
  }
  return 0;
}
