// The tool manager: lists, the tool switch, previous and recent tools, options.
// The catalogue of tools is in QTV_ToolCatalogue.cpp, the stroke preparation in
// QTV_StrokePreparation.cpp.
#include "framework/QTV_ToolManager.h"

#include <algorithm>
#include <set>

#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "engine/QTV_DepthBuffer.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "selections/QTV_Picker.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "framework/QTV_Tools.h"
#include "strokes/QTV_Brush_V4.h"
#include "strokes/QTV_StrokePointBrush.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {
const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// A negative number leaves that text unset, as for NavigationTools and ObjectTransformTools. The
// caller owns the list.
QTV_ToolList* MakeList(int label, int hint) {
  QTV_ToolList* list = new QTV_ToolList;
  if (label >= 0) list->SetName("%s", Text(label));
  if (hint >= 0) list->SetHint("%s", Text(hint));
  return list;
}

// Position of the tool's first occurrence (separators counted), -1 when absent.
int32_t PositionIn(const QTV_ToolList* list, const QTV_Tool* tool) {
  // A null tool must be turned away here, because the search would otherwise match the first
  // separator and return its position.
  if (!list || !tool) return -1;
  auto it = std::find(list->begin(), list->end(), tool);
  return it == list->end() ? -1 : static_cast<int32_t>(it - list->begin());
}
}  // namespace

// Creates the lists empty; Initialize fills them later. The lists must exist by then, because
// AddToolToList silently ignores a null list.
QTV_ToolManager::QTV_ToolManager() {
  SelectionTools = MakeList(35, 36);
  DeformationTools = MakeList(37, 38);
  UtilityTools = MakeList(1403, 1404);
  HairTools = new QTV_ToolList;
  HairTools->SetName("%s", "Hair Tools");
  HairTools->SetHint("%s", "Hair Tools");
  PaintTools = MakeList(1562, 1563);
  NavigateAndTransformTools = MakeList(1558, 1559);
  NavigationTools = MakeList(-1, -1);
  ObjectTransformTools = MakeList(-1, -1);
  TransformationTools = MakeList(1560, 1561);
}

QTV_ToolManager::~QTV_ToolManager() {
  // Nothing may reach a deleted manager through the tool slot.
  if (QTV_Managers::GetStandalone(QTV_Managers::eTool) == this)
    QTV_Managers::SetStandalone(QTV_Managers::eTool, nullptr);
  // A tool filed into two of these lists is still deleted once.
  std::set<QTV_Tool*> deleted;
  // NavigationTools is left out because it holds only the view tools, which
  // NavigateAndTransformTools also holds and which are deleted through that list. A new list with
  // tools of its own has to be added here, or its tools are never deleted.
  QTV_ToolList* owning[] = {SelectionTools, DeformationTools,          PaintTools,          UtilityTools,
                            HairTools,      NavigateAndTransformTools, TransformationTools, ObjectTransformTools};
  for (QTV_ToolList* list : owning) {
    for (QTV_Tool*& tool : *list) {
      // insert reports true in second only for a pointer not seen before, so a repeated tool is
      // skipped without being touched again.
      if (tool && deleted.insert(tool).second) delete tool;
      tool = nullptr;
    }
    list->clear();
  }
  // From here on these pointers and the three collections would refer to deleted tools. None of
  // them owns a tool, so clearing them is enough.
  CurrentTool = PreviousTool = LastNonNavigatorTool = nullptr;
  RecentTools.clear();
  AllTools.clear();
  ToolsByName.clear();
  QTV_ToolList* lists[] = {SelectionTools,      DeformationTools, UtilityTools,
                           HairTools,           PaintTools,       NavigateAndTransformTools,
                           TransformationTools, NavigationTools,  ObjectTransformTools};
  // The list objects themselves go last, this time with NavigationTools included. Deleting a list
  // does not delete the tools it names.
  for (QTV_ToolList* list : lists) delete list;
}

// Null when the slot is empty or holds a manager of another type, so callers have to check the
// result.
QTV_ToolManager* QTV_ToolManager::GetActive() {
  return dynamic_cast<QTV_ToolManager*>(QTV_Managers::Find(QTV_Managers::eTool));
}

// ---------------------------------------------------------------------------
// Lists

void QTV_ToolManager::AddToolToList(QTV_Tool* tool, QTV_ToolList* list) {
  if (!list) return;
  // Separators go into the list as null and stop there; they do not enter AllTools or the name
  // index.
  list->push_back(tool);
  if (!tool) return;
  AllTools.push_back(tool);
  // The latest filing wins. The view tools are filed in NavigateAndTransformTools first and in
  // NavigationTools second, so their toolList ends up as NavigationTools, and AllTools contains
  // them twice.
  tool->toolList = list;
  // The key is the name at the time of filing, so renaming a tool later does not update the index.
  // If two tools carry the same name, FindTool returns the one filed last.
  ToolsByName[tool->GetName()] = tool;
}

void QTV_ToolManager::AddToRecentTools(QTV_Tool* tool) {
  if (!tool || tool->IsNavigator()) return;
  RecentTools.currentIndex = -1;
  // The tool is taken out before it goes in at the front, so the list has no duplicates and runs
  // from newest to oldest: with A, B, C in the list, using C again gives C, A, B. When the list is
  // too long, the oldest entry at the end drops off.
  RecentTools.erase(std::remove(RecentTools.begin(), RecentTools.end(), tool), RecentTools.end());
  RecentTools.insert(RecentTools.begin(), tool);
  if (static_cast<int32_t>(RecentTools.size()) > MaxRecentTools) RecentTools.resize(MaxRecentTools);
}

QTV_Tool* QTV_ToolManager::FindTool(const char* name) {
  auto it = ToolsByName.find(name ? name : "");
  return it == ToolsByName.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// The tool switch

bool QTV_ToolManager::IsPaintTool(QTV_Tool* tool) { return IsPaintBrushTool(tool) || IsBrushTileSetupTool(tool); }

// Does the switch itself for both public setters, which check beforehand that the tool is enabled
// and differs from the current one. A null tool is allowed and leaves no tool current.
void QTV_ToolManager::ReplaceCurrentTool(QTV_Tool* tool, const char* messageAfterActivate) {
  QTV_Tool* old = CurrentTool;
  // A switch while the button is down (a key pressed in the middle of a
  // stroke) ends the old tool's stroke as its release would: the release
  // itself will reach the new tool, and a stroke left open keeps its edit
  // marks (a chisel's deformation) up for good.
  if (old && pressedViewport_) DeliverMouse(pressedViewport_, pressedButton_, 1, old->previousX, old->previousY);
  // Comes after the release above, which DeliverMouse sends to CurrentTool; the old tool must
  // still be current and active to receive it.
  if (old) old->OnDeactivate();
  // The manager's state is complete before OnActivate runs. If the activation switches tools
  // again, the nested call sees this tool as the current one and records it as the previous one.
  PreviousTool = old;
  if (old && !old->IsNavigator()) LastNonNavigatorTool = old;
  CurrentTool = tool;
  AddToRecentTools(tool);
  if (!tool) return;
  tool->OnActivate();
  if (messageAfterActivate) QTV_OS::PrintMessage(messageAfterActivate, tool->GetName().c_str());
  // The activation may itself have switched tools (the Varnock tool does): read it again.
  if (QTV_Tool* current = CurrentTool) {
    current->ClearParameters();
    current->BuildInterface();
  }
}

// Runs after each accepted choice, also when the chosen tool was already current, so choosing it
// again still refreshes the overlay and posts the page events.
void QTV_ToolManager::AfterToolChange() {
  if (CurrentTool && CurrentTool->UsesBrushShape()) {
    if (QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport()) {
      QTV_BrushShapeManagerInterface& brushShape = QTV_BrushShapeManagerInterface::Get();
      brushShape.InvalidateBrushOverlay();
      brushShape.SetupOverlayAndBrushShape(viewport, CurrentTool);
    }
  }
  QTV_SymmetryManagerInterface::Get().UpdateAllMeshSymmetry();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers && engine->managers->cullingManager)
    engine->managers->cullingManager->UpdateEffectiveMethod();
  // Posted last, when the tool, the overlay, the symmetry and the culling method are already up to
  // date.
  QTV_PostEvent(eEventShowToolPage);
  QTV_PostEvent(eEventRebuildToolPage);
}

void QTV_ToolManager::SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) {
  QTV_TRACE("QTV_ToolManager::SetCurrentTool", 1);
  // A disabled tool is refused before anything changes, including the list's current index. A null
  // tool passes and clears the current tool.
  if (tool && !tool->IsEnabled()) return;
  // Has to be read before the switch, since CurrentTool is a different tool afterwards. Camera
  // motion is cleared only when crossing between paint and other tools, not between two paint
  // tools.
  const bool wasPaint = IsPaintTool(CurrentTool);
  const bool willBePaint = IsPaintTool(tool);
  // Becomes -1 when the tool is not in the given list, or when it is null.
  if (list) list->currentIndex = PositionIn(list, tool);
  if (tool != CurrentTool) ReplaceCurrentTool(tool, nullptr);
  if (wasPaint != willBePaint) QTV_NavigationManagerInterface::Get().ClearCameraMotion();
  AfterToolChange();
}

// n counts tools from 0 and skips separators, while currentIndex counts separators too. In a list
// of A, separator, B, an n of 1 finds B and stores position 2.
bool QTV_ToolManager::SetCurrentToolByIndex(QTV_ToolList* list, int32_t n) {
  QTV_TRACE("QTV_ToolManager::SetCurrentToolByIndex", 1);
  if (!list) return false;
  int32_t position = -1;
  int32_t count = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    if (!(*list)[i]) continue;
    if (++count == n + 1) {
      position = static_cast<int32_t>(i);
      break;
    }
  }
  // A negative n or one past the last tool clears the list's selection but leaves the manager's
  // current tool as it was.
  if (n < 0 || position < 0) {
    list->currentIndex = -1;
    return false;
  }
  list->currentIndex = position;
  QTV_Tool* tool = (*list)[position];
  if (!tool->IsEnabled()) return false;
  if (tool != CurrentTool) ReplaceCurrentTool(tool, Text(576));
  AfterToolChange();
  return true;
}

void QTV_ToolManager::UsePreviousTool() {
  if (!PreviousTool || PreviousTool == CurrentTool) return;
  QTV_OS::PrintMessageNoRepeat(Text(572), PreviousTool->GetName().c_str());
  QTV_Tool* tool = PreviousTool;
  // The switch makes the tool being left the new PreviousTool, so calling this repeatedly
  // alternates between two tools.
  SetCurrentTool(tool->toolList, tool);
}

bool QTV_ToolManager::UseLastNonNavigatorTool() {
  if (!PreviousTool || !LastNonNavigatorTool) return false;
  if (CurrentTool == LastNonNavigatorTool) return true;
  // Kept in a local because the switch can overwrite LastNonNavigatorTool with the tool being
  // left, and the comparison at the end needs the tool that was asked for.
  QTV_Tool* tool = LastNonNavigatorTool;
  QTV_OS::PrintMessageNoRepeat(Text(572), tool->GetName().c_str());
  SetCurrentTool(tool->toolList, tool);
  return CurrentTool == tool;  // a disabled tool refuses
}

void QTV_ToolManager::SetToolToBrushTileSetup() {
  // Makes the command a toggle: with the tile set-up tool already current, it asks for the
  // previous tool through an event instead of switching directly.
  if (TileSetupTool && CurrentTool == TileSetupTool) {
    QTV_PostEvent(eEventUsePreviousTool);
    return;
  }
  if (!TileSetupTool) return;
  QTV_BrushTileManagerInterface& brushTiles = QTV_BrushTileManagerInterface::Get();
  // Tile set-up needs a loaded brush image. Without one the tool stays as it is and only a warning
  // appears; with one, tiling is turned on before the tool is activated.
  if (brushTiles.IsBrushImageLoaded()) {
    brushTiles.SetBrushTiling(true);
    SetCurrentTool(TileSetupTool->toolList, TileSetupTool);
  } else {
    QTV_OS::PrintWarningNoRepeat(Text(1483), Text(1485));
  }
}

void QTV_ToolManager::SwapBrushColors() {
  // Refused during a stroke, so the colours cannot change halfway through it.
  if (IsStrokeInProgress()) return;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    for (int i = 0; i < 4; ++i) std::swap(engine->primaryPaintColour[i], engine->secondaryPaintColour[i]);
  }
  // The image and the overlay are dealt with after the swap, so whatever they read of the engine's
  // colours is the new pair.
  QTV_BrushTileManagerInterface::Get().PrepareBrushImage();
  QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
  QTV_OS::PrintMessageNoRepeat(Text(363));
}

// ---------------------------------------------------------------------------
// Mouse delivery

bool QTV_ToolManager::AcceptsMouse(QTV_Tool* tool) {
  // Tools flagged kNeedsCurrentObject also need an object manager with a current object; without
  // one their mouse input is declined, which the delivery methods report as false.
  if (!tool || !tool->HasFlag(QTV_Tool::kMouseInput)) return false;
  if (tool->HasFlag(QTV_Tool::kNeedsCurrentObject)) {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    if (!objects || !objects->GetCurrentObject()) return false;
  }
  return true;
}

// Repeats a call at the mirrored points. Coordinates are measured from the centre, so mirroring is
// a change of sign. With horizontal mirroring, a step from (0.2, 0.1) to (0.3, 0.4) is repeated
// from (-0.2, 0.1) to (-0.3, 0.4). With both directions on there are three repeats, the third with
// both signs changed.
template <class Call>
void QTV_ToolManager::RepeatMirrored(QTV_Tool* tool, float x, float y, Call call) {
  const bool horizontal = IsMirrorHorizontal(), vertical = IsMirrorVertical();
  if ((!horizontal && !vertical) || tool->HasFlag(QTV_Tool::kMirrorsOwnShapes)) return;
  const float previousX = tool->previousX, previousY = tool->previousY;
  const struct {
    bool on;
    float sx, sy;
  } repeats[] = {{horizontal, -1.0f, 1.0f}, {vertical, 1.0f, -1.0f}, {horizontal && vertical, -1.0f, -1.0f}};
  // Lets the tool tell a repeat from the real input while call runs.
  MirroredRepeat = true;
  for (const auto& r : repeats) {
    if (!r.on) continue;
    // The previous point is mirrored along with the new one; otherwise a repeat would draw from
    // the unmirrored side across the centre line. It is computed from the saved values each time,
    // so one repeat does not affect the next.
    tool->previousX = previousX * r.sx;
    tool->previousY = previousY * r.sy;
    call(x * r.sx, y * r.sy);
  }
  tool->previousX = previousX;
  tool->previousY = previousY;
  MirroredRepeat = false;
}

// Phase 0 is a press, and other phases are treated as a release. A press records its viewport and
// button; the matching release clears them, and DeliverMotion relies on that record to recognise a
// drag.
bool QTV_ToolManager::DeliverMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  QTV_Tool* tool = CurrentTool;
  if (!AcceptsMouse(tool)) return false;
  const bool press = phase == 0;
  if (!press) tool->ConstrainMouseToDirections(x, y);
  // A release in another viewport, or one with no press on record, only sets the tool's phase and
  // forgets the press. OnMouse and AfterMouseUp are not called, yet the event counts as handled.
  if (!press && viewport != pressedViewport_) {
    tool->phase = 1;
    pressedViewport_ = nullptr;
    pressedButton_ = -1;
    return true;
  }
  if (press) {
    // Every stroke, drag and edit starts here: the hover pick must not read
    // the scene while it changes.
    QTV_ViewportHoverManagerInterface::Get().StopBackgroundWork();
    pressedViewport_ = viewport;
    pressedButton_ = button;
    // A stroke starts with its previous point on the press itself, so the first motion measures
    // from there and not from the end of the last stroke.
    tool->previousX = x;
    tool->previousY = y;
    // The keys of an ordinary press are recorded here, not left to the
    // tool's OnMouse, which an override may replace without calling.
    if (BrushAdjustmentMode == 0) tool->RecordPressKeys();
    tool->BeforeMouseDown();
  }
  MirroredRepeat = false;
  tool->OnMouse(viewport, button, phase, x, y);
  RepeatMirrored(tool, x, y, [&](float mx, float my) { tool->OnMouse(viewport, button, phase, mx, my); });
  if (!press) {
    // Runs once, after the real release and its mirrored repeats, so the tool finishes a mirrored
    // stroke as a whole. The press is forgotten only after that.
    tool->AfterMouseUp();
    pressedViewport_ = nullptr;
    pressedButton_ = -1;
  }
  return true;
}

bool QTV_ToolManager::DeliverMotion(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool* tool = CurrentTool;
  if (!AcceptsMouse(tool) || !pressedViewport_) return false;
  // A drag normally belongs to the viewport it began in; tools flagged kDragsAnyViewport keep
  // receiving it in the others.
  if (!tool->HasFlag(QTV_Tool::kDragsAnyViewport) && viewport != pressedViewport_) return false;
  // Only button 0 drags a tool, though presses and releases of the other buttons are delivered.
  if (pressedButton_ != 0) return false;
  tool->ConstrainMouseToDirections(x, y);
  MirroredRepeat = false;
  tool->OnMotion(viewport, x, y);
  RepeatMirrored(tool, x, y, [&](float mx, float my) { tool->OnMotion(viewport, mx, my); });
  // Moved forward only after the mirrored repeats, since they take the start of their step from
  // the same previous point.
  tool->previousX = x;
  tool->previousY = y;
  return true;
}

bool QTV_ToolManager::DeliverPassiveMotion(QTV_Viewport* viewport, float x, float y) {
  return CurrentTool ? CurrentTool->OnPassiveMotion(viewport, x, y) : false;
}

// ---------------------------------------------------------------------------
// Options

void QTV_ToolManager::SetBrushAdjustmentMode(int32_t mode) {
  // Leaving a mode posts the event and shows no warning. Setting 0 while it is already 0 falls
  // through and does neither.
  if (mode == 0 && BrushAdjustmentMode != 0) {
    QTV_PostEvent(eEventUpdateInterface);
    BrushAdjustmentMode = 0;
    return;
  }
  BrushAdjustmentMode = mode;
  if (mode != 0) QTV_OS::PrintWarning(Text(1833));
}

bool QTV_ToolManager::IsMirrorHorizontal() {
  return CurrentTool && CurrentTool->HasFlag(QTV_Tool::kScreenMirroring) && MirrorX;
}

bool QTV_ToolManager::IsMirrorVertical() {
  return CurrentTool && CurrentTool->HasFlag(QTV_Tool::kScreenMirroring) && MirrorY;
}

void QTV_ToolManager::SetToolFocus(bool focus) {
  // The stroke is reset when focus is lost, before the flag changes; gaining focus leaves the tool
  // alone.
  if (!focus && CurrentTool) CurrentTool->ResetStroke();
  ToolFocus = focus;
}

bool* QTV_ToolManager::LockSwitch(int32_t axis) {
  // An axis out of range is clamped, so the result is never null: -1 gives the X switch and 5 the
  // Z switch.
  return axis <= 0 ? &DeformerLockX : (axis == 1 ? &DeformerLockY : &DeformerLockZ);
}

bool QTV_ToolManager::IsPaintBrushTool(QTV_Tool* tool) { return QTV_IsPaintBrushTool(tool); }

void QTV_ToolManager::SetStrokeInProgress(bool on) {
  StrokeInProgress.store(on);
  // The undo worker is paused for exactly as long as the flag is up. Change the flag through this
  // method only, or the two drift apart.
  QTV_UndoManagerInterface::Get().PauseUndoWorker(on);
}

// ---------------------------------------------------------------------------
// Manager operations

void QTV_ToolManager::ResetToDefaults() {
  // Resets options only; the tools, their lists and the current tool stay. Of the paint channels,
  // just PaintChannelCurrent remains on.
  BrushAdjustmentMode = 0;
  MirrorX = MirrorY = ExtraSoftBrushStrokes = false;
  lockAlphaMask_ = false;
  UseBrushImageAsStencil = false;
  DeformerLockX = DeformerLockY = DeformerLockZ = false;
  PaintChannelColor = PaintChannelBump = PaintChannelTransparent = PaintChannelDisplacement = false;
  PaintChannelAmbient = PaintChannelSpecular = PaintChannelGlossy = false;
  AntiAlias = true;
  PaintChannelCurrent = true;
}

void QTV_ToolManager::OnIdle() {
  if (CurrentTool) {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
    QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
    if (mesh && viewport) CurrentTool->OnIdle(mesh, viewport);
  }
  // A current paint brush keeps its buffers however long it rests, because the timer counts only
  // once another kind of tool is current.
  if (!IsPaintBrushTool(CurrentTool) && IdleTimer.GetSeconds() > 20.0f) {
    // The large depth buffers of painting go back 20 seconds after the last paint stroke.
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
      if (engine->byteDepthBuffer) engine->byteDepthBuffer->SetSize(0, 0);
      QTV_DepthBuffer* second = engine->floatDepthBuffer;
      if (second && second->width != 0 && second->height != 0) second->SetSize(0, 0);
    }
    // Stopping and zeroing the timer brings it back under 20 seconds, so later idle passes do not
    // repeat the release until it has been started again.
    IdleTimer.Stop();
    IdleTimer.SetElapsed(0.0f);
  }
}

// ---------------------------------------------------------------------------
// Class tests

bool QTV_ToolManager::GetCurrentToolFlags(uint32_t& flags) {
  if (!CurrentTool) return false;
  // Written only when there is a current tool; on a false return the caller's value is unchanged.
  flags = CurrentTool->flags;
  return true;
}

bool QTV_ToolManager::IsCurrentToolViewportDependent() {
  return CurrentTool && CurrentTool->PaintsFromViewportContents();
}

// The one place that ties a channel to its field, shared by reading and writing. A value without a
// case gives null, which IsPaintChannelOn reports as off and SetPaintChannel ignores.
bool* QTV_ToolManager::PaintChannelSwitch(QTV_PaintChannel channel) {
  switch (channel) {
    case QTV_PaintChannel::Current: return &PaintChannelCurrent;
    case QTV_PaintChannel::Color: return &PaintChannelColor;
    case QTV_PaintChannel::Bump: return &PaintChannelBump;
    case QTV_PaintChannel::Transparency: return &PaintChannelTransparent;
    case QTV_PaintChannel::Displacement: return &PaintChannelDisplacement;
    case QTV_PaintChannel::Ambient: return &PaintChannelAmbient;
    case QTV_PaintChannel::Specular: return &PaintChannelSpecular;
  }
  return nullptr;
}

bool QTV_ToolManager::IsPaintChannelOn(QTV_PaintChannel channel) {
  const bool* on = PaintChannelSwitch(channel);
  return on && *on;
}

void QTV_ToolManager::SetPaintChannel(QTV_PaintChannel channel, bool on) {
  if (bool* field = PaintChannelSwitch(channel)) *field = on;
}

bool QTV_IsPaintBrushTool(QTV_Tool* tool) { return tool && tool->IsPaintBrush(); }

bool QTV_IsSelectionBrushTool(QTV_Tool* tool) {
  // The two brush classes are tested separately, and matching either is enough.
  return tool && (dynamic_cast<QTV_SelectionBrush*>(tool) || dynamic_cast<QTV_SelectionBrush_v4*>(tool));
}

// ---------------------------------------------------------------------------
// Registration

void QTV_RegisterToolManagers() {
  using M = QTV_Managers;
  // Only hands over the factories; no manager is built by this call.
  M::SetFactory(M::eTool, &M::Create<QTV_ToolManager, &M::toolManager>);
  M::SetFactory(M::eTouchupRender, &M::Create<QTV_TouchupRenderManager, &M::touchupRenderManager>);
}

// ---------------------------------------------------------------------------
// The engine's idle pass

void QTV_ToolManager::EndSelectionStroke() {
  // The early return makes repeated calls harmless: the surface change is reported once, when the
  // selecting state actually ends.
  if (!IsSelecting()) return;
  SetSelecting(false);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
}

void QTV_ToolManager::EndStaleStroke() {
  // Clears a stroke flag that is still up although the current tool is no paint brush. Going
  // through SetStrokeInProgress also lifts the pause of the undo worker.
  if (IsStrokeInProgress() && !IsPaintBrushCurrent()) SetStrokeInProgress(false);
}

bool QTV_ToolManager::CurrentToolFadesByAngle() {
  return CurrentTool && CurrentTool->HasFlag(QTV_Tool::kFadeByAngle) && dynamic_cast<QTV_Brush*>(CurrentTool);
}

bool QTV_ToolManager::CurrentToolRespectsSelection() { return CurrentTool && CurrentTool->UsesSelectionMask(); }

void QTV_ToolManager::DrawToolOverlays(QTV_Viewport* viewport, float x, float y) {
  // The brush outline follows the viewport under the pointer (or the one pressed in).
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* pressed = viewports.GetPressedViewport();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Object* current = objects ? static_cast<QTV_Object*>(objects->GetCurrentObject()) : nullptr;
  if (current && current->GetMesh() && dynamic_cast<QTV_Brush*>(CurrentTool) &&
      viewport == viewports.GetHoveredViewport() && (!pressed || pressed == viewport)) {
    QTV_BrushShapeManagerInterface& shapes = QTV_BrushShapeManagerInterface::Get();
    // The overlay is set up again only when it is no longer valid, not on each draw.
    if (!shapes.ValidateBrushOverlay()) shapes.SetupOverlayAndBrushShape(viewport, CurrentTool);
  }
  // The tile set-up tool draws in its active viewport even while another tool is current. The next
  // line leaves it out so that it is not drawn twice.
  if (TileSetupTool && TileSetupTool->IsActiveViewport(viewport)) TileSetupTool->OnDraw(viewport, x, y);
  if (CurrentTool && CurrentTool != TileSetupTool) CurrentTool->OnDraw(viewport, x, y);
}

void QTV_ToolManager::GetMirrorGuides(bool& horizontal, bool& vertical) {
  horizontal = vertical = false;
  if (!CurrentTool) return;
  if (CurrentTool->IsNavigator()) {
    // Navigators read the switches directly, since IsMirrorHorizontal and IsMirrorVertical also
    // require the current tool to have the kScreenMirroring flag. Guides therefore stay visible
    // while navigating. Tools that are neither navigators nor brushes show none.
    horizontal = MirrorX;
    vertical = MirrorY;
  } else if (dynamic_cast<QTV_Brush*>(CurrentTool) || dynamic_cast<QTV_Brush_V4*>(CurrentTool)) {
    horizontal = IsMirrorHorizontal();
    vertical = IsMirrorVertical();
  }
}

void QTV_ToolManager::OnCurrentViewportChanged(QTV_Viewport* old, QTV_Viewport* now) {
  if (CurrentTool) CurrentTool->OnCurrentViewportChanged(old, now);
}
