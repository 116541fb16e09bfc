#include "tiles/QTV_BrushTilePreset.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/QTV_Lists.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "tiles/QTV_BrushTileManager.h"
#include "base/QTV_Trace.h"

namespace {
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}
}  // namespace

QTV_Preset* QTV_BrushTilePreset::Make() { return new QTV_BrushTilePreset; }

void QTV_BrushTilePreset::Capture() {
  QTV_TRACE("QTV_BrushTilePreset::Capture", 1);
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  if (!tiles) return;
  Style = tiles->GetStyle();
  TileRotationMatrix = tiles->TileRotationMatrix;
  for (int i = 0; i < 3; ++i) TileCentre[i] = tiles->TileCentre[i];
  TileWidth = tiles->GetTileWidth();
  TileHeight = tiles->GetTileHeight();
  TileRepeat = tiles->TileRepeat;
  AutoAlignTilingWithViewport = tiles->AutoAlignTilingWithViewport;
  brushImageFileName = QTV_IOManagerInterface::Get().GetBrushImageName();
}

void QTV_BrushTilePreset::Apply() {
  QTV_TRACE("QTV_BrushTilePreset::Apply", 1);
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  if (!tiles) return;
  tiles->SetStyle(Style);
  tiles->TileRotationMatrix = TileRotationMatrix;
  for (int i = 0; i < 3; ++i) tiles->TileCentre[i] = TileCentre[i];
  tiles->SetTileWidth(TileWidth);
  tiles->SetTileHeight(TileHeight);
  tiles->TileRepeat = TileRepeat;
  tiles->AutoAlignTilingWithViewport = AutoAlignTilingWithViewport;

  if (brushImageFileName.empty()) return;
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  if (EqualNoCase(brushImageFileName, io.GetBrushImageName())) return;  // loaded already
  // The name comes from a project file: only a regular file is opened.
  const bool regularFile = IsRegularFile(brushImageFileName);
  if (regularFile && io.SetBrushImageFromFile(brushImageFileName.c_str())) return;

  if (QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(tree, sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* source = sources;
      if (EqualNoCase(source->GetName(), brushImageFileName)) {
        io.SetBrushImageFromMapSource(source);
        return;
      }
    }
  }
  // A name that is no file counts as a failed load: no brush image remains.
  if (!regularFile) tiles->ClearBrushImage();
}

// ---------------------------------------------------------------------------
// The "BrushTilePreset" block

bool QTV_BrushTilePreset::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_BrushTilePreset::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("BrushTilePreset", GetName().c_str(), file, openBlock);
  QTV_Preset::SaveToStream_Text(file, false);
  QTV_WriteKeyInt(file, "Style", Style);
  QTV_WriteTextBlockIndent(file);
  std::fputs("TileRotationMatrix\t", file);
  for (float value : TileRotationMatrix.m) {
    char number[64];
    QTV_FormatFixed(number, sizeof number, value, 8);
    std::fputs(number, file);
    std::fputc(' ', file);
  }
  std::fputc('\n', file);
  QTV_WriteKeyVector3(file, "TileCentre", TileCentre);
  QTV_WriteKeyFloat8(file, "TileWidth", TileWidth);
  QTV_WriteKeyFloat8(file, "TileHeight", TileHeight);
  QTV_WriteKeyFloat8(file, "TileRepeat", TileRepeat);
  QTV_WriteKeyInt(file, "AutoAlignTilingWithViewport", AutoAlignTilingWithViewport ? 1 : 0);
  QTV_WriteKeyText(file, "brushImageFileName", brushImageFileName.c_str());
  return true;
}

bool QTV_BrushTilePreset::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                            const QTV_String& value) {
  if (QTV_Preset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  const char* text = value.c_str();
  if (line.IsKey("Style")) {
    const int32_t style = QTV_TextToInt(text);
    if (style >= 0 && style <= 3) Style = style;
  } else if (line.IsKey("TileCentre")) {
    line.GetVector3(TileCentre);
  } else if (line.IsKey("TileRotationMatrix")) {
    line.GetMatrix4x4(TileRotationMatrix.m);
  } else if (line.IsKey("TileWidth")) {
    TileWidth = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("TileHeight")) {
    TileHeight = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("TileRepeat")) {
    TileRepeat = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("AutoAlignTilingWithViewport")) {
    AutoAlignTilingWithViewport = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("brushImageFileName")) {
    brushImageFileName = text;
  }
  return line.WasHandled();
}
