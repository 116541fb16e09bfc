/*
 * Carries the brush tiling between three places: the active tile manager, the preset's own members
 * and a text block in a project file. Capture fills the members and SaveToStream_Text writes them
 * out; LoadFromStream_Text_ConsiderCommand reads them back one key at a time through the number
 * helpers, and Apply pushes them into the manager. The brush image is kept by name only, so Apply
 * has to find the picture again, first as a file and then among the map sources. Without an active
 * manager, Capture and Apply change nothing.
 */
#include "tiles/QTV_BrushTilePreset.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/QTV_Lists.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "tiles/QTV_BrushTileManager.h"
#include "base/QTV_Trace.h"

namespace {
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts to unsigned char are needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Reads `count` numbers separated by blanks into out, written only when all
// of them parse and are finite as floats. A NaN or an infinity (or a number
// beyond the float range) is refused with a warning naming the preset and
// the key; a value with too few numbers is left alone silently as before.
bool ReadFiniteNumbers(const QTV_BrushTilePreset& preset, const char* key, const char* text, int count, float* out) {
  // Sixteen slots fit the largest caller, the rotation matrix, so count must not exceed 16.
  // Numbers gather here first, so a row that fails halfway never reaches out.
  float values[16];
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const double value = QTV_TextToDouble(p, &end);
    // An end that has not moved means no number was found: "1 2" read for a centre stops here on
    // the third round and the old centre stays.
    if (!end || end == p) return false;
    values[i] = static_cast<float>(value);
    // Tested after narrowing to float, because 1e39 is finite as a double but infinite as a float.
    if (!std::isfinite(values[i])) {
      QTV_OS::PrintWarning("The brush tile preset '%s' was not given its %s: '%s' is not a finite number",
                           preset.GetName().c_str(), key, text);
      return false;
    }
    // The next number starts where this one ended. Text after the last wanted number is never
    // looked at, so "1 2 3 4" gives a centre of 1, 2, 3.
    p = end;
  }
  for (int i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

// One number as atof reads it (a text that is no number gives 0), refused
// like the above when it is not finite.
void ReadFiniteScalar(const QTV_BrushTilePreset& preset, const char* key, const char* text, float& out) {
  float value = 0.0f;
  char* end = nullptr;
  // This first parse only finds out whether a number is there. "abc" skips the check below and
  // stores 0, "2.5" passes it and stores 2.5, and 1e39 returns early with out untouched.
  QTV_TextToDouble(text, &end);
  if (end && end != text && !ReadFiniteNumbers(preset, key, text, 1, &value)) return;
  out = value;
}

bool IsRegularFile(const std::string& path) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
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
  // Width and height go through setters because the manager keeps them private, next to their
  // inverses.
  tiles->SetTileWidth(TileWidth);
  tiles->SetTileHeight(TileHeight);
  tiles->TileRepeat = TileRepeat;
  tiles->AutoAlignTilingWithViewport = AutoAlignTilingWithViewport;

  // A preset without an image name changes the tiling only; the current brush image stays.
  if (brushImageFileName.empty()) return;
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  if (EqualNoCase(brushImageFileName, io.GetBrushImageName())) return;  // loaded already
  // The name comes from a project file: only a regular file is opened.
  const bool regularFile = IsRegularFile(brushImageFileName);
  // A regular file that fails to load does not return here, so its name is still tried among the
  // map sources.
  if (regularFile && io.SetBrushImageFromFile(brushImageFileName.c_str())) return;

  if (QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(tree, sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* source = sources;
      // The first match ends the search, so of two sources whose names differ only in case the
      // earlier one in the queue is used.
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
  // All the values go on one line, each followed by a blank, which is the form ReadFiniteNumbers
  // expects when it reads the sixteen back.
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
  // The base class sees each key first, so a key it accepts never reaches the comparisons below.
  if (QTV_Preset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  const char* text = value.c_str();
  if (line.IsKey("Style")) {
    const int32_t style = QTV_TextToInt(text);
    // The range is enforced here because the manager's SetStyle stores any value it is given.
    if (style >= 0 && style <= 3) Style = style;
  } else if (line.IsKey("TileCentre")) {
    ReadFiniteNumbers(*this, "TileCentre", text, 3, TileCentre);
  } else if (line.IsKey("TileRotationMatrix")) {
    ReadFiniteNumbers(*this, "TileRotationMatrix", text, 16, TileRotationMatrix.m);
  } else if (line.IsKey("TileWidth")) {
    ReadFiniteScalar(*this, "TileWidth", text, TileWidth);
  } else if (line.IsKey("TileHeight")) {
    ReadFiniteScalar(*this, "TileHeight", text, TileHeight);
  } else if (line.IsKey("TileRepeat")) {
    ReadFiniteScalar(*this, "TileRepeat", text, TileRepeat);
  } else if (line.IsKey("AutoAlignTilingWithViewport")) {
    AutoAlignTilingWithViewport = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("brushImageFileName")) {
    brushImageFileName = text;
  }
  // No branch tells line how its value fared, so a known key with a refused value is answered the
  // same way as one that was stored.
  return line.WasHandled();
}
