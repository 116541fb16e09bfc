/*
 * Fills texels outside the UV layout with the colour and mask value of the nearest texel inside
 * it, to hide texture seams. It works in two ways that share the same radii and RGB and alpha
 * switches, which the tool's parameter rows edit in place. Under the brush, RasterizeTriangle
 * copies these settings into a rasterizer whose shader, ShadeTexel, searches and blends texel by
 * texel. The button row instead leads through OnBleedHighlightedMaps to BleedHighlightedMaps,
 * which hands whole maps to the map manager.
 */
#include "brushes/QTV_BleedBrush.h"

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_BlendRules.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "texts/QTV_UITextTable.h"

// Searches a square window around the texel for the nearest one with full coverage, then blends
// its colour and mask value in. Partly covered texels are not sources and can be overwritten.
void QTV_Shader_Bleed::ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t* source) {
  // Texels inside the layout are the sources; they never change.
  if (!coverageAt || *coverageAt == 0xFF || coverage == 0) return;
  // Steps back to the first texel of the layout, so that the index found below also addresses the
  // colour and mask buffers. They must therefore use the same stride in texels.
  const uint8_t* layout = coverageAt - texelIndex;
  const int32_t x = texelX, y = texelY;
  // The upper ends are exclusive: x = 10 with a radius of 3 searches 7 to 13. The limits cut the
  // window at the map's edges.
  const int32_t x0 = std::max(0, qtv_raster::Trunc(static_cast<float>(x) - searchRadius));
  const int32_t x1 = std::min(width, qtv_raster::Trunc(static_cast<float>(x) + searchRadius + 1.0f));
  const int32_t y0 = std::max(0, qtv_raster::Trunc(static_cast<float>(y) - searchRadius));
  const int32_t y1 = std::min(height, qtv_raster::Trunc(static_cast<float>(y) + searchRadius + 1.0f));
  const int32_t channels = bytesPerPixel < 3 ? bytesPerPixel : 3;
  // Sources must be nearer than one map width. Distances stay squared, in 64 bits, to avoid roots
  // and overflow.
  int64_t best = int64_t{width} * width;
  int64_t found = -1;
  for (int32_t cy = y0; cy < y1; ++cy) {
    const uint8_t* row = layout + static_cast<int64_t>(cy) * stride;
    const int64_t dy2 = int64_t{cy - y} * (cy - y);
    for (int32_t cx = x0; cx < x1; ++cx) {
      if (row[cx] != 0xFF) continue;
      const int64_t d2 = int64_t{cx - x} * (cx - x) + dy2;
      // The strict comparison lets the first of several equally near sources win, which is the one
      // with the lowest row, then the lowest column.
      if (d2 < best) {
        best = d2;
        found = static_cast<int64_t>(cy) * stride + cx;
      }
    }
  }
  if (found < 0) return;
  const float d2 = static_cast<float>(best);
  // Cuts the square window down to a ring with both ends excluded. With radii 0 and 3, a source at
  // offset (2, 2) passes with 8, while (3, 0) with 9 and the window's corner (3, 3) with 18 do
  // not.
  if (!(innerSq < d2 && d2 < outerSq)) return;
  uint8_t colour[3] = {0, 0, 0};
  uint8_t alpha = 255;
  if (bleedColour)
    for (int32_t c = 0; c < channels; ++c) colour[c] = destPixels[found * bytesPerPixel + c];
  if (bleedAlpha && sourceAlpha) alpha = sourceAlpha[found];
  for (int32_t c = 0; c < 3; ++c) texelColour[c] = colour[c];
  texelAlpha = alpha;
  const int32_t s = *sourceAlphaAt;
  if (bleedColour) {
    // The table row is the texel's current mask value and the column is the bled alpha weighted by
    // coverage. The product of two bytes must come back to 0..255, or the lookup would leave its
    // row.
    const int32_t k = QTV_BlendQuotient(alpha * coverage);
    const int32_t f = QTV_PowerCurveTable[s * 256 + k];
    const uint8_t* copy = source ? source : dest;
    for (int32_t c = 0; c < channels; ++c) dest[c] = QTV_BlendMixByte(copy[c], colour[c], f);
  }
  if (bleedAlpha && sourceAlpha) *destAlphaAt = QTV_BlendMixByte(s, alpha, coverage);
}

QTV_BleedBrush::QTV_BleedBrush() {
  SetName("%s", QTV_UITextTable::GetText(1568));
  SetHint("%s", QTV_UITextTable::GetText(1569));
  iconTexture = QTV_GL_FindTexture("BleedBrush");
}

void QTV_BleedBrush::AddToolParameters() {
  // The inherited rows have to exist before the blend mode and density rows can be removed.
  QTV_TouchupBrush::AddToolParameters();
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
  QTV_List<QTV_Parameter*>& rows = GetParameters();
  for (auto it = rows.begin(); it != rows.end(); ++it)
    if (*it && (*it)->value == DensityValue()) {
      QTV_Parameter* row = *it;
      // Erasing drops just the pointer, so the row is deleted separately; leaving the loop at once
      // avoids using the iterator after the erase.
      rows.erase(it);
      delete row;
      break;
    }
  AddSeparator();
  AddFloatParameter(QTV_UITextTable::GetText(1572), QTV_UITextTable::GetText(1573), &innerRadius, 0.0f, 10.0f);
  AddFloatParameter(QTV_UITextTable::GetText(1574), QTV_UITextTable::GetText(1575), &outerRadius, 0.0f, 20000.0f);
  AddCheckBoxParameter(QTV_UITextTable::GetText(1576), QTV_UITextTable::GetText(1577), &bleedRGB);
  AddCheckBoxParameter(QTV_UITextTable::GetText(1578), QTV_UITextTable::GetText(1579), &bleedAlpha);
  AddButtonParameter(QTV_UITextTable::GetText(1570), QTV_UITextTable::GetText(1571), &OnBleedHighlightedMaps, 0);
}

// ShadeTexel takes its colour from the layout's texels, so the brush colour is simply white.
void QTV_BleedBrush::PrepareRasterizeOptions(float colour[4]) { colour[0] = colour[1] = colour[2] = colour[3] = 1.0f; }

bool QTV_BleedBrush::RasterizeTriangle(void* options) {
  if (!options) return false;
  QTV_PaintRasterizer<QTV_Shader_Bleed, 0x52A3D9> rasterizer;
  // The shared options must be copied first, since the alpha switch below depends on their mask
  // pointer.
  static_cast<QTV_RasterizeOptions&>(rasterizer) = *static_cast<QTV_RasterizeOptions*>(options);
  rasterizer.bleedColour = bleedRGB;
  rasterizer.bleedAlpha = bleedAlpha && rasterizer.sourceAlpha != nullptr;
  rasterizer.innerRadius = innerRadius;
  // The outer radius serves twice: it sizes the search window and, squared, limits the accepted
  // distance.
  rasterizer.searchRadius = outerRadius;
  rasterizer.outerSq = outerRadius * outerRadius;
  rasterizer.innerSq = innerRadius * innerRadius;
  rasterizer.SetOpacity(GetStrength());
  return rasterizer.RasterizeOwnTriangle();
}

bool QTV_BleedBrush::OnBleedHighlightedMaps(QTVEvent& event) {
  // The event carries the id of the button's row, and the row's owner is the brush. If either is
  // not of the expected type, the casts give null and the result is false.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* brush = row ? dynamic_cast<QTV_BleedBrush*>(row->owner) : nullptr;
  return brush ? brush->BleedHighlightedMaps() : false;
}

// Returns false only after an abort; finding no map to bleed gives a warning but still true. Maps
// finished before an abort stay bled.
bool QTV_BleedBrush::BleedHighlightedMaps() {
  QTV_MapManager* maps = QTV_GetMapManager();
  int32_t count = 0;
  bool cancelled = false;
  if (maps) {
    QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(maps->GetImageLayerGroup());
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), queue, false);
    for (; !queue.empty() && !cancelled; queue.pop_front()) {
      QTV_MaterialMapSource* source = queue;
      if (!source || !source->IsHighlighted()) continue;
      QTV_MaterialMapSource* data = nullptr;
      if (!source->GetLayerData(data, layer, false) || !data) continue;
      const int32_t w = data->GetWidth(), h = data->GetHeight();
      QTV_OverdrawBuffer& overdraw = source->GetOverdrawBuffer();
      // Layout, colour and mask are walked with one width and height, so a map whose layout buffer
      // has another size is skipped.
      if (w <= 0 || h <= 0 || overdraw.GetWidth() != w || overdraw.GetHeight() != h) continue;
      const uint8_t* layout = overdraw.GetPixels();
      if (!layout) continue;
      // The pass reads colour as 3 bytes per texel: other maps bleed their mask only.
      uint8_t* colour = bleedRGB && data->GetBytesPerPixel() == 3 ? data->GetPixels() : nullptr;
      if (bleedRGB && data->GetBytesPerPixel() != 3)
        QTV_OS::PrintWarning("The colours of the map '%s' (%d bytes per texel) are not bled", data->GetName().c_str(),
                             data->GetBytesPerPixel());
      QTV_ImageMap& mask = data->GetMask();
      // A mask of another size or with more than one byte per texel is passed as null and left
      // alone.
      uint8_t* value = bleedAlpha && mask.GetWidth() == w && mask.GetHeight() == h && mask.GetBytesPerPixel() == 1
                           ? mask.GetPixels()
                           : nullptr;
      // Recorded before the pass, while the map still holds its old contents.
      QTV_UndoManagerInterface::Get().AddMapSourceUndo(data, false);
      if (!QTV_MapManager::BleedRGBMapBasedOnOverdrawBuffer(layout, colour, value, w, h, innerRadius, outerRadius, true,
                                                            nullptr)) {
        // A false result counts as an abort by the user, and the remaining highlighted maps are
        // not visited.
        cancelled = true;
        break;
      }
      maps->OnMapChanged(data);
      ++count;
    }
  }
  if (cancelled) {
    QTV_OS::PrintWarning("%s", "Bleed operation aborted by the user");
    QTV_HotkeyManagerInterface::Get().IgnoreNextHotkey();
    return false;
  }
  if (count == 0)
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1541));
  else
    QTV_OS::PrintMessage("Bled the texture seams for %d maps", count);
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  return true;
}

void QTV_RegisterBleedBrush() {
  QTV_RegisterToolClass("QTV_BleedBrush", []() -> QTV_Tool* { return new QTV_BleedBrush(); });
}
