// The paint brush base: family settings, blend-mode rule, culling answers,
// press checks and the undo recording of a stroke's painted area.
#include "brushes/QTV_PaintBrush_Base.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_ObjectManager.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "objects/QTV_Object.h"
#include "paint/QTV_UndoNodePaint.h"
#include "platform/QTV_OS.h"
#include "rasterizer/QTV_AffectedCells.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr const char* kNotPaintableProperty = "utility/cannotBePaintedDueToExcessiveUVOverlapping";
constexpr const char* kNotPaintableWarning =
    "The map %s cannot be painted: the texture coordinates of %s overlap too much (excessive OVERLAPPING in "
    "texture space)";

// One set of values serves every user of the family. The secondary value is not among the pointers
// of g_paintFamily and is reached through its own accessor.
struct PaintFamilyValues {
  float size, secondary, hardness, angle, strength, spacing, density;
};
// Filled by position, so reordering the fields of PaintFamilyValues would silently hand these
// numbers to other settings. The same constant is the reset state.
constexpr PaintFamilyValues kPaintStart = {0.1f, 1.0f, 0.0f, 0.0f, 1.0f, 0.1f, 1.0f};
PaintFamilyValues g_paint = kPaintStart;
const QTV_BrushSettingsFamily g_paintFamily = {&g_paint.size,     &g_paint.hardness, &g_paint.angle,
                                               &g_paint.strength, &g_paint.spacing,  &g_paint.density};

// Modes that smooth or judge the neighbourhood: never without per-vertex
// culling, never with a tiled brush image.
bool IsNeighbourhoodMode(int32_t mode) {
  switch (mode) {
    case kBlendBlur:
    case kBlendSmudge:
    case kBlendNeutralize:
    case kBlendHighlightRemover:
    case kBlendEdgeEnhance:
    case kBlendEmboss:
      return true;
    default:
      return false;
  }
}

// A mask of zero width or height counts as no mask, and the undo code then neither asks for nor
// requires a mask copy.
bool SourceHasMask(QTV_MaterialMapSource* source) {
  return source->GetMask().GetWidth() > 0 && source->GetMask().GetHeight() > 0;
}

// Null while there is no engine or no manager set; the callers then answer as if nothing were
// culled.
QTV_CullingManager* CullingManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->cullingManager : nullptr;
}

}  // namespace

const QTV_BrushSettingsFamily& QTV_PaintFamilySettings() { return g_paintFamily; }
float& QTV_PaintFamilySecondaryValue() { return g_paint.secondary; }
// Assigns in place, so the addresses held by g_paintFamily stay valid and show the start values at
// once.
void QTV_ResetPaintFamilySettings() { g_paint = kPaintStart; }

// One flag for all paint brushes, cleared whenever a brush is built or a blend mode is set.
bool QTV_PaintBrush_Base::smudgeHintShown = false;

QTV_PaintBrush_Base::QTV_PaintBrush_Base() {
  if (!QTV_Engine::GetInstance()) QTV_ThrowError("engine() == NULL in QTV_PaintBrush_Base()");
  iconTexture = QTV_GL_FindTexture("Paint");
  SetName("Paint Brush");
  SetFlag(0x10, true);
  SetFlag(0x80, true);
  SetFlag(0x10000, true);
  SetFlag(0x20, false);
  smudgeHintShown = false;
}

// ---- Blend modes ----

int32_t QTV_PaintBrush_Base::OppositeBlendMode(int32_t mode) {
  // The lookup goes one way, from the first column to the second: 11 becomes 18, but 18 stays 18,
  // as does a mode that is not listed.
  static constexpr int32_t kPairs[][2] = {{11, 18}, {12, 19}, {13, 20}, {22, 32}, {23, 33},
                                          {25, 34}, {26, 35}, {27, 36}, {28, 37}};
  for (const auto& pair : kPairs)
    if (pair[0] == mode) return pair[1];
  return mode;
}

// Erase wins over the opposite mode, since the erase keys include Alt. With blendMode 22 an Alt
// stroke works as 32 and an Alt+Shift stroke as kBlendErase. The culling answers below ask this
// method rather than blendMode, so they follow the keys of the stroke too.
int32_t QTV_PaintBrush_Base::GetEffectiveBlendMode() {
  if (erase) return kBlendErase;
  if (altAtPress) return OppositeBlendMode(blendMode);
  return blendMode;
}

void QTV_PaintBrush_Base::SetBlendMode(int32_t mode) {
  blendMode = mode;
  smudgeHintShown = false;
}

// ---- Culling ----

bool QTV_PaintBrush_Base::AllowsNoCulling() { return !IsNeighbourhoodMode(GetEffectiveBlendMode()); }
bool QTV_PaintBrush_Base::AllowsBackfaceCulling() { return !IsNeighbourhoodMode(GetEffectiveBlendMode()); }

// Turns the user's choice into the method this brush works with, in three steps whose order
// matters. Smart becomes per pixel first, so that special display mode 3 can then lower it to per
// vertex; last, a neighbourhood mode raises anything weaker. Smart in display mode 3 therefore
// ends as per vertex, and so does a blur with culling switched off.
int32_t QTV_PaintBrush_Base::GetHiddenSurfaceRemovalMethod() {
  if (!QTV_ViewportManagerInterface::Get().GetCurrentViewport()) return QTV_CULL_NONE;
  QTV_CullingManager* culling = CullingManager();
  int32_t method = culling ? culling->GetChosenMethod() : QTV_CULL_NONE;
  if (method == QTV_CULL_SMART) method = QTV_CULL_PER_PIXEL;
  if (method == QTV_CULL_PER_PIXEL && QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 3)
    method = QTV_CULL_PER_VERTEX;
  // Relies on the numeric order of the culling constants: the methods below QTV_CULL_PER_VERTEX
  // are the ones to be raised.
  if (IsNeighbourhoodMode(GetEffectiveBlendMode()) && method < QTV_CULL_PER_VERTEX) method = QTV_CULL_PER_VERTEX;
  return method;
}

// Blur and smudge answer true before the object is looked at, so they cull even on a double-sided
// object or without a mesh. For the other modes a double-sided object is never culled, and
// otherwise the manager's effective method decides.
bool QTV_PaintBrush_Base::CullsHiddenPolygons(QTV_Mesh* mesh) {
  const int32_t mode = GetEffectiveBlendMode();
  if (mode == kBlendBlur || mode == kBlendSmudge) return true;
  QTV_Object* object = mesh ? mesh->GetOwnerObject() : nullptr;
  if (object && object->RenderDoubleSided) return false;
  QTV_CullingManager* culling = CullingManager();
  return culling && culling->GetEffectiveMethod() != QTV_CULL_NONE;
}

// Goes by the manager's effective method, so the per-vertex minimum that
// GetHiddenSurfaceRemovalMethod applies to neighbourhood modes plays no part in this answer.
bool QTV_PaintBrush_Base::IsCullingPerVertexOrPolygon() {
  QTV_CullingManager* culling = CullingManager();
  if (!culling) return false;
  const int32_t method = culling->GetEffectiveMethod();
  return method == QTV_CULL_PER_VERTEX || method == QTV_CULL_PER_POLYGON;
}

// ---- Rows, mouse and cursor ----

void QTV_PaintBrush_Base::AddToolParameters() {
  QTV_Brush::AddToolParameters();
  // The row is recognised by the address of its value, not by its label, so the match holds
  // whatever text the table supplies. It has to run after the base has added the rows.
  const float* strength = StrengthValue();
  for (QTV_Parameter* row : GetParameters())
    if (row && row->value == strength) row->SetHint("%s", QTV_UITextTable::GetText(435));
}

// Looks at the object under the pointer and falls back to the current object when the hover gives
// none. It only warns: the press goes on, and the first flagged map ends the search, so several
// flagged maps give one message.
void QTV_PaintBrush_Base::WarnOfMapsThatCannotBePainted() {
  QTV_Object* object = nullptr;
  int32_t id = 0, polygon = -1, x = -1, y = -1;
  QTV_Viewport* hovered = nullptr;
  // An id that belongs to something other than a QTV_Object makes the cast null, which leads to
  // the same fallback as no hover at all.
  if (QTV_ViewportHoverManagerInterface::Get().GetHoverResult(id, polygon, x, y, hovered) && id > 0)
    object = dynamic_cast<QTV_Object*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
  if (!object)
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) object = objects->GetCurrentObject().Raw();
  QTV_Mesh* mesh = QTV_IsLive(object) ? object->GetMesh() : nullptr;
  if (!mesh) return;
  for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
    QTV_MaterialMapSource* source = binding && binding->paintable ? binding->ResolveMapSource() : nullptr;
    if (!source || !source->GetCustomPropertyBool(kNotPaintableProperty)) continue;
    QTV_OS::PrintWarningNoRepeat(kNotPaintableWarning, source->GetName().c_str(), object->GetName().c_str());
    return;
  }
}

// The layer checks run in every phase, so a locked or hidden layer refuses the release as well as
// the press; only the overlap warning is limited to the press. Without a layer group or a current
// layer there is nothing to refuse and the answer is true.
bool QTV_PaintBrush_Base::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  QTV_TRACE("QTV_PaintBrush_Base::OnMouse", 1);
  if (phase == 0) WarnOfMapsThatCannotBePainted();
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  QTV_MapLayer* layer = group ? QTV_LayerGroup::GetCurrentMapLayer(group) : nullptr;
  if (!layer) return true;
  if (layer->IsLocked()) {
    QTV_OS::PrintWarningNoRepeat("The map layer '%s' is locked", layer->GetName().c_str());
    return false;
  }
  if (layer->IsHidden()) {
    QTV_OS::PrintWarningNoRepeat("The map layer '%s' is hidden", layer->GetName().c_str());
    return false;
  }
  return true;
}

bool QTV_PaintBrush_Base::OnMotion(QTV_Viewport*, float, float) {
  QTV_TRACE("QTV_PaintBrush_Base::OnMotion", 2);
  return true;
}

float QTV_PaintBrush_Base::GetEffectiveSize() { return GetSize(); }

void QTV_PaintBrush_Base::BeforeMouseDown() {
  QTV_Brush::BeforeMouseDown();
  // Decided once before the press, so GetEffectiveBlendMode keeps its erase answer even if the
  // keys are let go during the stroke.
  erase = QTV_OS::IsAltPressed() && QTV_OS::IsShiftPressed();
  strokeStarted = false;
}

void QTV_PaintBrush_Base::ResetStroke() {
  QTV_Brush::ResetStroke();
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive())
    if (tools->IsStrokeInProgress()) tools->SetStrokeInProgress(false);
}

bool QTV_PaintBrush_Base::IsHoveringCurrentViewport() {
  QTV_Viewport* hovered = QTV_ViewportManagerInterface::Get().GetHoveredViewport();
  return hovered && hovered == QTV_ViewportManagerInterface::Get().GetCurrentViewport();
}

QTV_String QTV_PaintBrush_Base::GetCursorName() {
  return IsHoveringCurrentViewport() ? QTV_String("BLANK") : QTV_String("DEFAULT_ARROW");
}

// Only the vertical distance is scaled by the aspect, which makes the brush round on screen and
// its size a horizontal measure. With an aspect of 0.5 a vertical distance of 0.2 counts as 0.1.
// The comparison is strict: a point exactly at the radius is outside, and a size of 0 contains
// nothing.
bool QTV_PaintBrush_Base::IsInsideBrush(QTV_Viewport* viewport, float cx, float cy, float px, float py) {
  QTV_ViewportInfo info;
  const float aspect = QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) ? info.aspect : 1.0f;
  const float dx = px - cx;
  const float dy = (py - cy) * aspect;
  return GetSize() > std::sqrt(dx * dx + dy * dy);
}

// ---- Undo recording of the painted area ----

namespace {

struct PaintedArea {
  int32_t x, y, width, height;
};

// A mask copy is demanded only when the source has a mask. On failure the marked cells are dropped
// too; left in the grid, they would be taken as painted areas by the next recording.
bool CopiesReady(QTV_MaterialMapSource* source, QTV_ImageMap* imageCopy, QTV_ImageMap* maskCopy) {
  if (imageCopy && imageCopy->GetWidth() > 0 && imageCopy->GetHeight() > 0 && (!SourceHasMask(source) || maskCopy))
    return true;
  QTV_OS::PrintWarningNoRepeat("The stroke on the map '%s' cannot be undone: its copy from before the stroke "
                               "was not ready.",
                               source->GetName().c_str());
  QTV_AffectedCells::Get().Clear();
  return false;
}

// The marked cells of the touched-cell grid as areas of a w x h map, each
// one pixel larger than its cells and cut at the map's edges; the grid is
// consumed.
std::vector<PaintedArea> TakePaintedAreas(int32_t w, int32_t h) {
  QTV_AffectedCells& grid = QTV_AffectedCells::Get();
  const float gridW = static_cast<float>(grid.GetWidth());
  const float gridH = static_cast<float>(grid.GetHeight());
  std::vector<PaintedArea> areas;
  for (const QTV_CellRect& cells : grid.TakeRectangles()) {
    // Cells are scaled by their share of the grid. For a grid 64 cells wide and a map of 1000
    // pixels, columns 3 to 5 give x0 = 46 and x1 = 78, both truncated, and the extra pixel makes
    // the width 33.
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(w) * (static_cast<float>(cells.column0) / gridW));
    const int32_t x1 = static_cast<int32_t>(static_cast<float>(w) * (static_cast<float>(cells.column1) / gridW));
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(h) * (static_cast<float>(cells.row0) / gridH));
    const int32_t y1 = static_cast<int32_t>(static_cast<float>(h) * (static_cast<float>(cells.row1) / gridH));
    const int32_t bw = std::min(w, x1 + 1) - x0;
    const int32_t bh = std::min(h, y1 + 1) - y0;
    if (bw <= 0 || bh <= 0) continue;
    areas.push_back({x0, y0, bw, bh});
  }
  return areas;
}

// CopyArea uses one stride and one pixel size for both maps, so all three values have to agree
// before it may be called.
bool SameLayout(const QTV_ImageMap& a, const QTV_ImageMap& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetBytesPerPixel() == b.GetBytesPerPixel();
}

// Copies the area of `from` into `to` (maps of the same layout).
void CopyArea(QTV_ImageMap& to, QTV_ImageMap& from, const PaintedArea& area) {
  uint8_t* d = to.GetPixels();
  const uint8_t* s = from.GetPixels();
  if (!d || !s) return;
  const int64_t bpp = from.GetBytesPerPixel();
  const int64_t stride = int64_t{from.GetWidth()} * bpp;
  // Clips the area to the map, so a rectangle that starts at a negative position or reaches past
  // the edge copies only its inner part.
  const int64_t x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int64_t x1 = std::min(area.x + area.width, from.GetWidth());
  const int64_t y1 = std::min(area.y + area.height, from.GetHeight());
  // A negative width would turn into a huge byte count in memcpy; an empty row range needs no such
  // test because the loop simply does not run.
  if (x1 <= x0) return;
  for (int64_t y = y0; y < y1; ++y) std::memcpy(d + y * stride + x0 * bpp, s + y * stride + x0 * bpp, (x1 - x0) * bpp);
}

}  // namespace

// Hands the pixel buffers of the copies over to the undo node instead of duplicating them, so the
// node keeps the old pixels of the whole map and the blocks only name the rectangles that were
// painted. Reading the rectangles empties the cell grid, so this can be done once per stroke and
// map.
void SetupUndoForTotalAffectedArea(QTV_Undo_Node_Paint* data, QTV_MaterialMapSource* source,
                                   QTV_ImageMap* imageCopy, QTV_ImageMap* maskCopy) {
  if (!data || !source) return;
  if (!CopiesReady(source, imageCopy, maskCopy)) return;
  QTV_Undo_Node_Paint_Map* map = data->GetPaintMap(source, true);
  map->wholeMapImage.AssumeOwnershipOfPixelData(*imageCopy);
  imageCopy->GetPixels();
  if (maskCopy) {
    map->wholeMapMask.AssumeOwnershipOfPixelData(*maskCopy);
    maskCopy->GetPixels();
  }
  // Blocks are laid out on the copy the pixels come from.
  for (const PaintedArea& area : TakePaintedAreas(map->wholeMapImage.GetWidth(), map->wholeMapImage.GetHeight()))
    map->AddBlock(area.x, area.y, area.width, area.height);
}

// Returns true only when the copies were brought up to date and can serve the next stroke. False
// means either that nothing was recorded or that the copies were given away to the undo node. The
// brush argument is not used.
bool SetupUndoForTotalAffectedArea(QTV_PaintBrush_Base*, QTV_Undo_Node_Paint* data, QTV_MaterialMapSource* source) {
  QTV_TRACE("QTV_PaintBrush_Base::SetupUndoForTotalAffectedArea", 1);
  if (!data || !source) return false;
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_ImageMap* imageCopy = maps ? maps->GetMapBuffer(source, true) : nullptr;
  QTV_ImageMap* maskCopy = maps && SourceHasMask(source) ? maps->GetMapBuffer(&source->GetMask(), true) : nullptr;
  if (!CopiesReady(source, imageCopy, maskCopy)) return false;
  QTV_ImageMap& mask = source->GetMask();
  if (!SameLayout(*imageCopy, *source) || (maskCopy && !SameLayout(*maskCopy, mask))) {
    // Copies that are not the map's own layout change owner whole, as before.
    SetupUndoForTotalAffectedArea(data, source, imageCopy, maskCopy);
    return false;
  }
  // The painted areas' old pixels are cut out of the copies, and the copies
  // then take the new pixels there: they stay whole copies of the map for
  // the next stroke instead of being made again.
  QTV_Undo_Node_Paint_Map* map = data->GetPaintMap(source, true);
  const std::vector<PaintedArea> areas = TakePaintedAreas(imageCopy->GetWidth(), imageCopy->GetHeight());
  // The threaded route below works with exactly 3 bytes per colour pixel, so other formats come
  // here. So does a single area, and an empty list passes straight through and still returns true.
  if (areas.size() < 2 || imageCopy->GetBytesPerPixel() != 3) {
    for (const PaintedArea& area : areas) {
      map->AddBlockCutFrom(*imageCopy, maskCopy, area.x, area.y, area.width, area.height);
      // Must follow the cut: refreshing the copy first would store the new pixels as the old ones,
      // and undo would change nothing.
      CopyArea(*imageCopy, *source, area);
      if (maskCopy) CopyArea(*maskCopy, mask, area);
    }
    return true;
  }
  // As above, on all threads, in bands of map rows: within a band the areas
  // are taken in order, each block taking its rows from the copies as they
  // are and the copies then taking the map's new pixels there. A block where
  // an earlier area reaches so holds that area's new pixels, as one area
  // after the other gives. The blocks are cut and sized first.
  struct Cut {
    QTV_Undo_Node_Paint_SparceBlock* block = nullptr;
    uint8_t* colour = nullptr;
    uint8_t* alpha = nullptr;
  };
  std::vector<Cut> cuts(areas.size());
  for (size_t k = 0; k < areas.size(); ++k) {
    const PaintedArea& area = areas[k];
    auto* block = new QTV_Undo_Node_Paint_SparceBlock(area.x, area.y, area.width, area.height);
    // An area whose block cannot be sized keeps an empty entry. No undo block is made for it, yet
    // the band loop still refreshes the copies there, so they stay equal to the map.
    if (!QTV_Undo_Node_Paint_Map::SizeBlockFor(*block, *imageCopy, maskCopy)) {
      delete block;
      continue;
    }
    cuts[k].block = block;
    // The pixel pointers are fetched here and just below on the calling thread, which leaves the
    // threads with plain memory copies.
    cuts[k].colour = block->colourImage.GetPixels();
    cuts[k].alpha = block->maskImage.GetWidth() == block->width ? block->maskImage.GetPixels() : nullptr;
  }
  const uint8_t* now = source->GetPixels();
  const uint8_t* maskNow = maskCopy ? mask.GetPixels() : nullptr;
  uint8_t* copyPixels = imageCopy->GetPixels();
  uint8_t* maskCopyPixels = maskCopy ? maskCopy->GetPixels() : nullptr;
  const int64_t mapW = source->GetWidth(), mapH = source->GetHeight();
  const int64_t copyW = imageCopy->GetWidth();
  const int64_t maskW = mask.GetWidth(), maskH = mask.GetHeight(), maskBpp = mask.GetBytesPerPixel();
  constexpr int32_t kBandRows = 16;
  // The lowest and highest painted rows over all areas. At least two areas exist here, so both
  // start values are always replaced.
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (const PaintedArea& area : areas) {
    top = std::min(top, std::max(area.y, 0));
    bottom = std::max(bottom, area.y + area.height);
  }
  // Rounded up to whole bands. Rows 10 to 49 give top 10 and bottom 50, so (40 + 15) / 16 = 3
  // bands starting at 10, 26 and 42; the last reaches past 50 and is cut back by each area's own
  // row limits.
  const int32_t bands = bottom > top ? (bottom - top + kBandRows - 1) / kBandRows : 0;
  // Each band covers rows that no other band touches, in the copies and in the blocks alike, so
  // the threads need no lock. The order of areas matters only inside a band, where overlapping
  // areas meet, and there one thread takes them in sequence.
  QTV_ThreadCrunchDealt(bands, 1, "SetupUndoBlocks", [&](int32_t first, int32_t end) {
    for (int32_t band = first; band < end; ++band) {
      const int64_t y0 = top + int64_t{band} * kBandRows, y1 = y0 + kBandRows;
      for (size_t k = 0; k < areas.size(); ++k) {
        if (const Cut& cut = cuts[k]; cut.block) {
          const QTV_Undo_Node_Paint_SparceBlock& block = *cut.block;
          // The block's rows that fall into this band; when there are none, r1 is not above r0 and
          // the loop is skipped.
          const int64_t r0 = std::max<int64_t>(y0, block.y), r1 = std::min<int64_t>(y1, int64_t{block.y} + block.height);
          for (int64_t y = r0; y < r1; ++y) {
            // The copies are addressed by map row, the block by its own row counted from its top.
            const int64_t row = y - block.y;
            if (cut.colour && copyPixels)
              std::memcpy(cut.colour + row * block.width * 3, copyPixels + (y * copyW + block.x) * 3,
                          static_cast<size_t>(block.width) * 3);
            if (cut.alpha && maskCopyPixels)
              std::memcpy(cut.alpha + row * block.width, maskCopyPixels + y * copyW + block.x,
                          static_cast<size_t>(block.width));
          }
        }
        // The copies take the new pixels of the area's rows in this band.
        const PaintedArea& area = areas[k];
        // The refresh is clipped to the map separately from the block, since it also runs for an
        // area that got no block.
        const int64_t x0 = std::max(area.x, 0), r0 = std::max<int64_t>({y0, area.y, 0});
        const int64_t x1 = std::min<int64_t>(int64_t{area.x} + area.width, mapW);
        const int64_t r1 = std::min<int64_t>({y1, int64_t{area.y} + area.height, mapH});
        if (copyPixels && now && x1 > x0)
          for (int64_t y = r0; y < r1; ++y)
            std::memcpy(copyPixels + (y * mapW + x0) * 3, now + (y * mapW + x0) * 3, static_cast<size_t>(x1 - x0) * 3);
        // The mask is clipped to its own size and addressed with its own width and pixel size.
        const int64_t m1 = std::min<int64_t>(int64_t{area.x} + area.width, maskW);
        const int64_t n1 = std::min<int64_t>({y1, int64_t{area.y} + area.height, maskH});
        if (maskCopyPixels && maskNow && m1 > x0)
          for (int64_t y = r0; y < n1; ++y)
            std::memcpy(maskCopyPixels + (y * maskW + x0) * maskBpp, maskNow + (y * maskW + x0) * maskBpp,
                        static_cast<size_t>(m1 - x0) * maskBpp);
      }
    }
  });
  // The blocks join the undo map only after the threads have finished, on one thread and in area
  // order. From here on the map's list holds the pointers, and entries without a block are passed
  // over.
  for (const Cut& cut : cuts) {
    if (!cut.block) continue;
    cut.block->colourImage.ClearTouched();
    cut.block->maskImage.ClearTouched();
    map->blocks.push_back(cut.block);
  }
  return true;
}

// ---- Polygons under the stroke ----

namespace {

// Whether any of the material's bound maps takes part in the stroke; marks
// every binding that does.
bool MarkPaintableBindings(QTV_MapManager* maps, QTV_Material* material, QTV_Mesh* mesh, QTV_Viewport* viewport) {
  bool any = false;
  for (const QTV_SafePtr<QTV_MaterialChannel>& channel : material->GetChannels()) {
    QTV_MaterialChannel* c = channel.Raw();
    QTV_MaterialMapBinding* binding = c ? c->GetBinding() : nullptr;
    if (!binding || !maps || !maps->IsMapPaintable(binding, mesh, viewport)) continue;
    // No early return at the first hit: every binding that takes part has to carry the mark, and
    // stopping would leave the material's later channels unmarked.
    binding->inStrokeArea = true;
    any = true;
  }
  return any;
}

// Whether the stroke keeps to selected geometry: part, not all, of the
// visible vertices of the scene's unlocked objects is selected.
bool IsRestrictedToSelection() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  int64_t visible = 0, selected = 0;
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_SKIP_LOCKED); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) continue;
    visible += mesh->GetLookupsContainer().GetVisibleVertexCount();
    selected += mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  }
  // Nothing selected and everything selected both mean no restriction: of 8000 visible vertices,
  // 500 selected restricts the stroke, while 0 or 8000 do not.
  return selected > 0 && selected < visible;
}

}  // namespace

// Finds the polygons a stroke may touch and adds them to the affected list. The octree gives the
// leaves inside the brush's affected rectangle, their polygons become candidates, and a threaded
// pass drops those out of view, hidden or locked. Each material met is then checked once for
// paintable maps, and a second threaded pass keeps the candidates of those materials. As a side
// effect the inStrokeArea marks of the mesh's bindings are set anew.
void FlagPolygonsThatAreInAffectedUVRangeViaOctree(QTV_PaintBrush_Base* brush, QTV_Mesh* mesh,
                                                  QTV_Viewport* viewport) {
  QTV_TRACE("QTV_PaintBrush_Base::FlagPolygonsThatAreInAffectedUVRangeViaOctree", 1);
  if (!brush || !mesh) return;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  // Marks from an earlier call are wiped before the selection test below can return, so a mesh
  // that is skipped there keeps none of them.
  for (QTV_MaterialMapBinding* binding : materials.GetMapList())
    if (binding) binding->inStrokeArea = false;

  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visibleCount = lookups.GetVisiblePolygonCount();  // brings the lists up to date
  const bool symmetric = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh);
  // The restriction is judged over the whole scene, so a mesh without a selected vertex is left
  // out when another object carries the selection.
  if (IsRestrictedToSelection() && mesh->GetHotSelectionContainer().GetSelectedVertexCount() <= 0) return;

  std::vector<QTV_OctreeNode<int>*> leaves;
  const float minCorner[2] = {brush->affectedRect[0], brush->affectedRect[1]};
  const float maxCorner[2] = {brush->affectedRect[2], brush->affectedRect[3]};
  QTV_ViewportManagerInterface::Get().CollectPolygonsInScreenRegion(viewport, mesh, mesh->GetOctreeContainer().GetRootNode(),
                                                           minCorner, maxCorner, symmetric, leaves);
  // The leaves' polygons in order.
  std::vector<int32_t> candidates;
  for (QTV_OctreeNode<int>* leaf : leaves) {
    if (!leaf) continue;
    // A leaf's range counts positions in the list of visible polygons, not polygon numbers, and is
    // cut to that list's present length.
    const int32_t end = std::min(leaf->polygonEnd, visibleCount);
    for (int32_t i = std::max(leaf->polygonBegin, 0); i < end; ++i) candidates.push_back(lookups.GetVisiblePolygon(i));
  }
  // kept[i]: the candidate does not reach past the view's edges (tested
  // without symmetry only) and is neither hidden nor locked; material[i] its
  // material. Tested on all threads: the tests only read. The materials of
  // the kept candidates are noted as seen.
  std::vector<uint8_t> kept(candidates.size(), 0);
  std::vector<int32_t> material(candidates.size(), 0);
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t materialCount = materials.GetMaterialListCount();
  // One byte per material, so threads can mark different materials without sharing a memory
  // location. A negative count gives an empty list.
  std::vector<uint8_t> seen(static_cast<size_t>(std::max(materialCount, 0)), 0);
  constexpr int32_t kTestRun = 1024;
  // The records, corners and positions the candidates read are loaded
  // ahead, each a step behind the one before: the records furthest ahead,
  // then their corners, then the corners' positions, so that the misses
  // overlap instead of following each other polygon by polygon.
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t candidateCount = static_cast<int32_t>(candidates.size());
  // The records are indexed from polygon 0 as one array, which the prefetching relies on; with no
  // polygons the pointer stays null and the range checks keep it from being used.
  const QTV_Polygon* polygonRecords = polygonCount > 0 ? mesh->GetPolygon(0) : nullptr;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  // At candidate 100 the record of 124, the corners of 112 and the positions of 104 are requested.
  // The corner step has to read the record itself, which was requested 12 candidates earlier, and
  // the position step reads corners requested 8 earlier.
  constexpr int32_t kRecordsAhead = 24, kCornersAhead = 12, kPositionsAhead = 4;
  QTV_ThreadCrunchDealt(static_cast<int32_t>(candidates.size()), kTestRun, "FlagPolygonsInView",
                        [&](int32_t first, int32_t end) {
                          // Neighbouring candidates often share a material, so a run of them
                          // stores its mark once. The start value matches no valid material index.
                          int32_t lastSeen = INT32_MIN;
                          for (int32_t i = first; i < end; ++i) {
                            if (i + kRecordsAhead < candidateCount) {
                              const int32_t p = candidates[i + kRecordsAhead];
                              if (p >= 0 && p < polygonCount) __builtin_prefetch(&polygonRecords[p]);
                            }
                            if (i + kCornersAhead < candidateCount) {
                              const int32_t p = candidates[i + kCornersAhead];
                              if (p >= 0 && p < polygonCount && polygonRecords[p].corners)
                                __builtin_prefetch(polygonRecords[p].corners);
                            }
                            if (i + kPositionsAhead < candidateCount) {
                              const int32_t p = candidates[i + kPositionsAhead];
                              if (p >= 0 && p < polygonCount && polygonRecords[p].corners) {
                                const QTV_Polygon& r = polygonRecords[p];
                                // Four corners at most are loaded ahead; a larger polygon is still
                                // handled in full, merely without the head start for the rest.
                                for (int32_t c = 0, k = std::min<int32_t>(r.cornerCount, 4); c < k; ++c) {
                                  const int32_t v = r.corners[c].vertex;
                                  if (v >= 0 && v < vertexCount) __builtin_prefetch(positions[v]);
                                }
                              }
                            }
                            const int32_t polygon = candidates[i];
                            if (!symmetric && octree.IsPolygonOutsideView(polygon, true, false, false, nullptr,
                                                                          nullptr, false))
                              continue;
                            if (flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden | ePolygonFlag_Locked)) continue;
                            // Each thread writes only the entries of its own range, and byte
                            // elements keep neighbours in separate memory locations.
                            kept[i] = 1;
                            const int32_t m = mesh->GetPolygon(polygon)->material;
                            material[i] = m;
                            if (m != lastSeen && m >= 0 && m < materialCount) {
                              lastSeen = m;
                              // Several threads may mark the same material at once, hence the
                              // atomic store. Relaxed order is enough because they all write 1 and
                              // the marks are read only after the threaded pass has ended.
                              std::atomic_ref<uint8_t>(seen[m]).store(1, std::memory_order_relaxed);
                            }
                          }
                        });
  // Each seen material once, in material order: whether one of its bound
  // maps takes part (marking those bindings).
  QTV_MapManager* maps = QTV_GetMapManager();
  // Done on one thread because MarkPaintableBindings writes to the bindings, and per material
  // rather than per polygon so that the paintability test is not repeated for each candidate.
  std::vector<uint8_t> paintable(seen.size(), 0);
  for (int32_t m = 0; m < materialCount; ++m) {
    if (!seen[m]) continue;
    QTV_Material* found = materials.GetMaterialAt(m);
    paintable[m] = found && MarkPaintableBindings(maps, found, mesh, viewport) ? 1 : 0;
  }
  // The kept candidates of paintable materials leave the unpainted state and
  // join the list, in candidate order.
  QTV_ThreadCrunchDealt(static_cast<int32_t>(candidates.size()), kTestRun, "FlagPolygonsInStroke",
                        [&](int32_t first, int32_t end) {
                          for (int32_t i = first; i < end; ++i) {
                            const int32_t m = material[i];
                            if (!kept[i] || m < 0 || m >= materialCount || !paintable[m]) {
                              // Cleared here so that the collecting loop at the end can go by kept
                              // alone. The index test before it must come ahead of the lookup in
                              // paintable.
                              kept[i] = 0;
                              continue;
                            }
                            flags.ClearPolygonFlag(candidates[i], 8u);
                          }
                        });
  // Gathered on one thread after the passes, so the order of the list does not depend on how the
  // work was dealt out. The reserve covers the case that every candidate is kept.
  std::vector<QTV_AffectedList::AffectedPoint> added;
  added.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i)
    if (kept[i]) added.push_back({candidates[i], 1.0f});
  // Also called with a count of 0 when no candidate was kept.
  QTV_AffectedList::AddPolygons(added.data(), static_cast<int32_t>(added.size()));
}
