/*
 * Builds the tile setup tool's rows and carries out their effects on the active brush tile
 * manager, which holds the style, centre, rotation and size being edited. Row events arrive at
 * static callbacks, which find the tool through the row's owner and pass the work to ChooseStyle
 * or RunTileButton. Both record the undo step before their first write, while the old settings are
 * still in place, and refresh the viewports afterwards. The mode flags decide which direction
 * flags are in use and how a clicked point is treated.
 */
#include "tiles/QTV_TileSetupTool.h"

#include <cmath>
#include <cstring>

#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_TileSetupMath.h"
#include "viewports/QTV_Viewport.h"

namespace {

const char* Text(int32_t n) { return QTV_UITextTable::GetText(n); }

QTV_BrushTileManager* Tiles() { return QTV_BrushTileManager::GetActive(); }

// Null when the engine or its managers are not there, or when the undo manager is of another type;
// RecordTilingStep then records nothing and the change itself still goes ahead.
QTV_UndoManager* Undo() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_UndoManager*>(managers->undoManager) : nullptr;
}

void RecordTilingStep() {
  if (QTV_UndoManager* undo = Undo()) undo->AddTilingUndo(Text(1480), false);
}

void RefreshViewports() { QTV_ViewportManagerInterface::Get().OnAllViewportsChanged(); }

// The tool of a row event (the row's owner), or null.
QTV_TileSetupTool* ToolOfRow(const QTVEvent& event) {
  if (event.objectId == 0) return nullptr;
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<QTV_TileSetupTool*>(row->owner) : nullptr;
}

// Indexed by mapping style, 0 to 3; the count answered in OnMappingStyleListEvent and its range
// checks must change together with these two tables.
const int32_t kStyleLabels[4] = {371, 373, 382, 384};
const int32_t kStyleDescriptions[4] = {372, 374, 383, 385};

}  // namespace

QTV_TileSetupTool::QTV_TileSetupTool() {
  SetName("%s", Text(1485));
  SetHint("%s", Text(1486));
  iconTexture = QTV_GL_FindTexture("BrushTileTool");
  SetFlag(kSymmetry, true);
}

bool QTV_TileSetupTool::IsTilingActive() {
  QTV_BrushTileManager* tiles = Tiles();
  return tiles && tiles->IsBrushImageLoaded() && tiles->TileBrushTexture && tiles->GetStyle() != 0;
}

// ---- Direction row ----

bool* QTV_TileSetupTool::HorizontalFlag() { return RotateMode ? &RotateHorizontal : QTV_Tool::HorizontalFlag(); }
bool* QTV_TileSetupTool::VerticalFlag() { return RotateMode ? &RotateVertical : QTV_Tool::VerticalFlag(); }
bool* QTV_TileSetupTool::DepthFlag() { return RotateMode ? &RotateTilt : QTV_Tool::DepthFlag(); }
bool QTV_TileSetupTool::IsHorizontalOn() { return RotateMode ? RotateHorizontal : QTV_Tool::IsHorizontalOn(); }
bool QTV_TileSetupTool::IsVerticalOn() { return RotateMode ? RotateVertical : QTV_Tool::IsVerticalOn(); }
bool QTV_TileSetupTool::IsDepthOn() { return RotateMode ? RotateTilt : QTV_Tool::IsDepthOn(); }
// Rotate mode keeps its own three flags, so directions switched off for turning leave those of the
// other modes as they were.
void QTV_TileSetupTool::SetHorizontalOn(bool on) {
  if (RotateMode)
    RotateHorizontal = on;
  else
    QTV_Tool::SetHorizontalOn(on);
}
void QTV_TileSetupTool::SetVerticalOn(bool on) {
  if (RotateMode)
    RotateVertical = on;
  else
    QTV_Tool::SetVerticalOn(on);
}
void QTV_TileSetupTool::SetDepthOn(bool on) {
  if (RotateMode)
    RotateTilt = on;
  else
    QTV_Tool::SetDepthOn(on);
}

bool QTV_TileSetupTool::UsesDirectionLocks() {
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles) return false;
  // With auto-align on, the angle is not for the user to set, which is also why AddToolParameters
  // greys the Rotate box and the angle buttons.
  if (tiles->AutoAlignTilingWithViewport && RotateMode) return false;
  if (tiles->GetStyle() == 0 || FrameMode) return false;
  return true;
}

bool QTV_TileSetupTool::SupportsDepthDirection() { return UsesDirectionLocks() && !SizeMode; }

const char* QTV_TileSetupTool::DepthLabel() { return RotateMode ? Text(148) : Text(99); }
const char* QTV_TileSetupTool::DepthHelp() { return RotateMode ? Text(149) : Text(100); }

void QTV_TileSetupTool::OnParameterChanged(QTV_Parameter* row) {
  QTV_Tool::OnParameterChanged(row);
  if (!row) return;
  bool* modes[4] = {&MoveMode, &RotateMode, &SizeMode, &FrameMode};
  // Rows are recognised by the address of the flag they edit. The clicked mode is set again even
  // if the click has just cleared it, so a click cannot leave all four off: one on Size gives Size
  // true and Move, Rotate and Frame false. Other rows leave the modes alone.
  for (bool* mode : modes) {
    if (row->value != mode) continue;
    for (bool* other : modes) *other = other == mode;
    return;
  }
}

// ---- Rows ----

void QTV_TileSetupTool::AddToolParameters() {
  QTV_BrushTileManager* tiles = Tiles();
  const bool image = tiles && tiles->IsBrushImageLoaded() && tiles->TileBrushTexture;
  const bool active = IsTilingActive();
  const bool angleFree = active && tiles && !tiles->AutoAlignTilingWithViewport;
  const int32_t style = tiles ? tiles->GetStyle() : 0;
  auto enable = [](QTV_Parameter* row, bool on) {
    if (row) row->enabled = on;
    return row;
  };

  // The style list needs only the image, not a style other than 0: were it tied to active, style 0
  // would grey out the row that leads away from it.
  enable(AddChoiceParameter(Text(837), "", &OnMappingStyleListEvent, false), image);
  if (tiles) {
    AddFloatParameter(Text(344), Text(345), &tiles->TileRepeat, 0.01f, 10.0f);
    enable(AddCheckBoxParameter(Text(618), Text(619), &tiles->AutoAlignTilingWithViewport), active);
  }
  enable(AddCheckBoxParameter("Clicked Point is Origin", "Clicked Point is Origin", &ClickedPointIsOrigin),
         active && style >= 1 && style <= 3);
  AddSeparator();
  // The mode boxes sit in two separate groups, so it takes OnParameterChanged to make them exclude
  // one another across both.
  if (QTV_Parameter* group = AddCheckBoxGroupParameter("", "", Text(1498), Text(1499), &MoveMode, Text(1500),
                                                       Text(1501), &RotateMode, nullptr, nullptr, nullptr)) {
    group->enabled = active;
    for (QTV_Parameter* child : group->children)
      if (child->value == &RotateMode) child->enabled = angleFree;
  }
  if (QTV_Parameter* group = AddCheckBoxGroupParameter("", "", Text(1503), Text(1504), &SizeMode, Text(1527),
                                                       Text(1505), &FrameMode, nullptr, nullptr, nullptr))
    for (QTV_Parameter* child : group->children) child->enabled = active;
  AddSeparator();
  // The number after each callback reaches RunTileButton as the event id. Number 1 resets the
  // rotation, so it also needs auto-align off.
  if (QTV_Parameter* row = AddButtonGroupParameter(Text(1508), "", Text(1509), Text(1510), &OnTileButton, 1,
                                                   Text(1511), Text(1512), &OnTileButton, 2, Text(1513), Text(1514),
                                                   &OnTileButton, 0)) {
    row->enabled = active;
    for (QTV_Parameter* child : row->children)
      if (child->userValue == 1) child->enabled = angleFree;
  }
  AddSeparator();
  enable(AddButtonGroupParameter(Text(1515), "", Text(1516), Text(1517), &OnTileButton, 3, Text(1518), Text(1519),
                                 &OnTileButton, 4, nullptr, nullptr, nullptr, 0),
         active);
  enable(AddButtonGroupParameter(Text(1520), "", Text(1516), Text(1521), &OnTileButton, 5, Text(1518), Text(1522),
                                 &OnTileButton, 6, nullptr, nullptr, nullptr, 0),
         angleFree);
  enable(AddButtonGroupParameter(Text(1523), "", Text(1516), Text(1524), &OnTileButton, 7, Text(1518), Text(1525),
                                 &OnTileButton, 8, nullptr, nullptr, nullptr, 0),
         active);
  AddSeparator(Text(1500));
  // The third number is the row's first button; 90, -90 and 180 degrees follow at +0, +1 and +2,
  // an order RunTileButton relies on when it works the axis and angle back out.
  const int32_t rotateRows[3][3] = {{1528, 1529, 9}, {1530, 1531, 12}, {1532, 1533, 15}};
  for (const auto& r : rotateRows)
    enable(AddButtonGroupParameter(Text(r[0]), Text(r[1]), "90", Text(r[1]), &OnTileButton, r[2], "-90", Text(r[1]),
                                   &OnTileButton, r[2] + 1, "180", Text(r[1]), &OnTileButton, r[2] + 2),
           angleFree);
  AddSeparator(Text(1534));
  enable(AddButtonGroupParameter(Text(1535), Text(1536), "X", Text(1536), &OnTileButton, 18, "Y", Text(1536),
                                 &OnTileButton, 19, "Z", Text(1536), &OnTileButton, 20),
         active);
  enable(AddButtonGroupParameter(Text(1516), Text(1536), "U", "", &OnTileButton, 21, "V", "", &OnTileButton, 22, "W",
                                 "", &OnTileButton, 23),
         active);
}

bool QTV_TileSetupTool::OnMappingStyleListEvent(QTVEvent& event) {
  QTV_TileSetupTool* tool = ToolOfRow(event);
  if (!tool) return false;
  QTV_BrushTileManager* tiles = Tiles();
  const int32_t n = event.GetIntValue();
  switch (event.GetID()) {
    case 0:
      event.AddStringParameter(n >= 0 && n < 4 ? Text(kStyleLabels[n]) : "ERROR", 0);
      return true;
    case 1:
      event.AddStringParameter(n >= 0 && n < 4 ? Text(kStyleDescriptions[n]) : "", 0);
      return true;
    case 2:
      event.SetIntValue(tiles ? tiles->GetStyle() : 0);
      return true;
    case 3:
      tool->ChooseStyle(n);
      return true;
    case 4:
      event.A[0] = 4;
      event.SetIntValue(4);
      return true;
    default:
      return false;
  }
}

void QTV_TileSetupTool::ChooseStyle(int32_t style) {
  QTV_BrushTileManager* tiles = Tiles();
  // Only a change is a step: choosing the style in force keeps the redo list.
  if (!tiles || style == tiles->GetStyle()) return;
  RecordTilingStep();
  tiles->SetStyle(style);
  RefreshViewports();
  QTV_PostEvent(3005);
}

void QTV_TileSetupTool::OnActivate() {
  QTV_Tool::OnActivate();
  QTV_OS::PrintMessage("%s", Text(1496));
  RefreshViewports();
}

bool QTV_TileSetupTool::IsActiveViewport(QTV_Viewport* viewport) {
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles || !viewport || !tiles->IsTilingActive() || !tiles->IsBrushImageLoaded() || tiles->GetStyle() == 0)
    return false;
  const int32_t special = QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode();
  return special == 2 || special == 3 || viewport->DisplayMode == 3;
}

bool QTV_TileSetupTool::PivotOnClickedPoint() {
  QTV_BrushTileManager* tiles = Tiles();
  const int32_t style = tiles ? tiles->GetStyle() : 0;
  if (!ClickedPointIsOrigin || style < 1 || style > 3) return false;
  // Styles 2 and 3 pivot on the clicked point in any mode, style 1 only while neither Move nor
  // Frame is chosen.
  return style == 2 || style == 3 || (!MoveMode && !FrameMode);
}

bool QTV_TileSetupTool::UseClickedDepth() {
  QTV_BrushTileManager* tiles = Tiles();
  const int32_t style = tiles ? tiles->GetStyle() : 0;
  if (!ClickedPointIsOrigin || style < 1 || style > 3 || !PressHitSurface) return false;
  // In Move mode the clicked depth counts only while the depth direction is off; the other modes
  // use it whenever the press hit a surface.
  return !MoveMode || !IsDepthOn();
}

// ---- Buttons ----

bool QTV_TileSetupTool::OnTileButton(QTVEvent& event) {
  QTV_TileSetupTool* tool = ToolOfRow(event);
  if (!tool) {
    // An event without a row of this tool, such as one with object id 0, falls back to the tool
    // held by the tool manager.
    QTV_ToolManager* tools = QTV_ToolManager::GetActive();
    tool = tools ? dynamic_cast<QTV_TileSetupTool*>(tools->TileSetupTool) : nullptr;
  }
  return tool ? tool->RunTileButton(event.GetID()) : false;
}

// Turns the tile about the axes of the current view, or the world's when there is no viewport. The
// caller records the undo step and refreshes the viewports. The tile matrix is transposed to lead
// from tile to world, taken into the view by V, turned by R, brought back by Vt and transposed
// again. Transposing stands in for inverting, which holds only while both matrices are pure
// rotations.
void QTV_TileSetupTool::RotateByButton(int32_t axisPair, float angle) {
  QTV_BrushTileManager* tiles = Tiles();
  QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  if (!tiles) return;
  float V[16], Vt[16];
  QTV_TileMath::Identity(V);
  if (viewport) std::memcpy(V, viewport->RotationMatrix, sizeof(V));
  QTV_TileMath::Transpose(V, Vt);
  const float c = std::cos(angle), s = std::sin(angle);
  float R[16];
  QTV_TileMath::Identity(R);
  // The two view axes that span the plane of the turn: 0 turns x and z, 1 y and z, 2 x and y. For
  // pair 2 and 90 degrees, R carries (1, 0, 0) to (0, -1, 0).
  const int32_t pairs[3][2] = {{0, 2}, {1, 2}, {0, 1}};
  const int32_t i = pairs[axisPair][0], j = pairs[axisPair][1];
  R[4 * i + i] = c;
  R[4 * i + j] = -s;
  R[4 * j + i] = s;
  R[4 * j + j] = c;
  float Tt[16], a[16], b[16], r[16];
  QTV_TileMath::Transpose(tiles->TileRotationMatrix.m, Tt);
  QTV_TileMath::Multiply(Tt, V, a);
  QTV_TileMath::Multiply(a, R, b);
  QTV_TileMath::Multiply(b, Vt, a);
  QTV_TileMath::Transpose(a, r);
  std::memcpy(tiles->TileRotationMatrix.m, r, sizeof(r));
  const double degrees = static_cast<double>(angle) / 3.1415926535898 * 180.0;
  if (axisPair == 0)
    QTV_OS::PrintHint(Text(1478), 0.0, degrees);
  else if (axisPair == 1)
    QTV_OS::PrintHint(Text(1478), degrees, 0.0);
  else
    QTV_OS::PrintHint(Text(1479), degrees);
}

bool QTV_TileSetupTool::RunTileButton(int32_t number) {
  // Checked ahead of the manager, so an unknown number answers true with or without one; it also
  // means that the default case below sees only 21 to 23.
  if (number < 0 || number > 23) return true;
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles) return false;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = viewports.GetCurrentViewport();
  QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
  auto noSelection = []() {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1473));
    return false;
  };
  // Without an object manager the box runs from -1 to 1, which gives a centre of 0 and a size of
  // 2. The bounds are recalculated before they are read, so that they match the present scene.
  auto objectBox = [](float minimum[3], float maximum[3]) {
    for (int k = 0; k < 3; ++k) minimum[k] = -1.0f, maximum[k] = 1.0f;
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
      objects->CalculateBounds();
      for (int k = 0; k < 3; ++k) minimum[k] = objects->sceneMinimum[k], maximum[k] = objects->sceneMaximum[k];
    }
  };
  // Points into the manager, so a write through centre changes the tiling at once and must follow
  // RecordTilingStep.
  float* centre = tiles->TileCentre;
  switch (number) {
    case 0: {
      RecordTilingStep();
      float minimum[3], maximum[3];
      objectBox(minimum, maximum);
      // The box lies along the world axes, so the rotation is reset for its x and y extents to fit
      // as width and height. An x range of -1 to 3 gives centre 1 and width 4.
      tiles->TileRotationMatrix = QTV_TileMatrix::Identity();
      for (int k = 0; k < 3; ++k) centre[k] = (minimum[k] + maximum[k]) * 0.5f;
      tiles->SetTileWidth(maximum[0] - minimum[0]);
      tiles->SetTileHeight(maximum[1] - minimum[1]);
      break;
    }
    case 1:
      RecordTilingStep();
      tiles->TileRotationMatrix = QTV_TileMatrix::Identity();
      break;
    case 2: {
      RecordTilingStep();
      float minimum[3], maximum[3];
      objectBox(minimum, maximum);
      for (int k = 0; k < 3; ++k) centre[k] = (minimum[k] + maximum[k]) * 0.5f;
      break;
    }
    case 3:
      RecordTilingStep();
      if (viewport) viewport->CopyLookAt(centre);
      break;
    case 4: {
      float minimum[3], maximum[3];
      // The selection is looked up before the step is recorded, so a button that finds none leaves
      // no empty undo step behind.
      if (!utility.GetSelectionBounds(minimum, maximum, true, nullptr)) return noSelection();
      RecordTilingStep();
      for (int k = 0; k < 3; ++k) centre[k] = (minimum[k] + maximum[k]) * 0.5f;
      break;
    }
    case 5:
      RecordTilingStep();
      if (viewport) std::memcpy(tiles->TileRotationMatrix.m, viewport->RotationMatrix, sizeof(float) * 16);
      break;
    case 6: {
      float n[3], c[3];
      if (!utility.GetSelectionNormalAndCentre(n, c, false)) return noSelection();
      RecordTilingStep();
      QTV_TileMath::FrameFromNormal(n, tiles->TileRotationMatrix.m);
      break;
    }
    case 7: {
      RecordTilingStep();
      if (viewport) {
        std::memcpy(tiles->TileRotationMatrix.m, viewport->RotationMatrix, sizeof(float) * 16);
        viewport->CopyLookAt(centre);
        const float zoom = viewport->GetZoom();
        // A screen width of 0 would divide by zero, so the tile is then square. With zoom 5 on
        // 1600 x 900 pixels the aspect is 0.5625, the width 10 and the height 5.625.
        const float aspect = viewport->ScreenWidth > 0 ? static_cast<float>(viewport->ScreenHeight) /
                                                             static_cast<float>(viewport->ScreenWidth)
                                                       : 1.0f;
        tiles->SetTileWidth(2.0f * zoom);
        tiles->SetTileHeight(2.0f * zoom * aspect);
      }
      break;
    }
    case 8: {
      float n[3], c[3], minimum[3], maximum[3];
      if (!utility.GetSelectionNormalAndCentre(n, c, false)) return noSelection();
      if (!utility.GetSelectionBounds(minimum, maximum, false, nullptr)) return noSelection();
      RecordTilingStep();
      for (int k = 0; k < 3; ++k) centre[k] = (minimum[k] + maximum[k]) * 0.5f;
      if (utility.GetSelectionBounds(minimum, maximum, false, tiles->TileRotationMatrix.m)) {
        tiles->SetTileWidth(maximum[0] - minimum[0]);
        tiles->SetTileHeight(maximum[1] - minimum[1]);
      }
      break;
    }
    case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: {
      RecordTilingStep();
      // Undoes the numbering of AddToolParameters: button 13 gives 4, hence pair 4 / 3 = 1 and
      // remainder 1, a turn of -90 degrees.
      const int32_t which = (number - 9) % 3;
      const float angle = which == 0 ? 1.5707964f : (which == 1 ? -1.5707964f : 3.1415927f);
      RotateByButton((number - 9) / 3, angle);
      break;
    }
    case 18: case 19: case 20:
      RecordTilingStep();
      centre[number - 18] = 0.0f;
      break;
    default: {  // 21, 22, 23
      RecordTilingStep();
      if (viewport) {
        float q[3];
        // Takes the centre into the view's projected space, clears one coordinate there and
        // carries it back, so the other two projected coordinates are kept. CarryPoint does not
        // divide by w, so this relies on matrices that leave w at 1.
        QTV_TileMath::CarryPoint(centre, viewport->ViewProjectionMatrix, q);
        q[number - 21] = 0.0f;
        QTV_TileMath::CarryPoint(q, viewport->InverseViewProjectionMatrix, centre);
      }
      break;
    }
  }
  RefreshViewports();
  return true;
}

void QTV_RegisterTileSetupTool() {
  // Each call makes a new tool and hands it over as a plain pointer; nothing here keeps or deletes
  // it.
  QTV_RegisterToolClass("QTV_TileSetupTool", []() -> QTV_Tool* { return new QTV_TileSetupTool(); });
}
