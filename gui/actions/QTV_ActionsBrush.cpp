// The brush image and shape, the two brush colours, and the options of every
// paint, selection and sculpting stroke: brush image symmetry, flipping,
// tiling, stencil and colour mixing, the alpha lock, extra-soft strokes, the
// screen mirror, the deformer axis locks, snapping, the selected objects'
// maximum smoothing angle and the rigid edges of display groups.
#include <algorithm>
#include <cstdio>
#include <string>

#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "base/QTV_String.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "tiles/QTV_BrushTileManager.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

constexpr size_t kPathSize = 1000;  // the file dialogs' path and folder buffers

// The first folder of a file dialog: formatted the first time it is needed
// and kept for the whole run.
struct DialogFolder {
  char text[kPathSize] = {};
  const char* subfolder;
  char* Get() {
    if (!text[0]) std::snprintf(text, sizeof(text), "%s%s/", QTV_OS::GetDataFolder().c_str(), subfolder);
    return text;
  }
};
DialogFolder gBrushImageFolder{{}, "Images"};
DialogFolder gBrushShapeFolder{{}, "BrushShapes"};

// The brush shape that a reset (or Load Brush Shape with Alt) loads.
std::string DefaultBrushShapePath() {
  return std::string(QTV_OS::GetDataFolder().c_str()) + "BrushShapes/01-Simple/Simple-0001.png";
}

// Asks for an image file, starting in the folder; false when cancelled.
bool ChooseImageFile(DialogFolder& folder, char (&path)[kPathSize]) {
  const std::string filter = QTV_IOManagerInterface::Get().GetImageFileDialogDescription();
  return QTV_OS::OpenFileDialog(path, folder.Get(), filter.c_str(), "", false) && path[0];
}

// A switch of the tool manager set by the check-box on/off logic.
void SetToolSwitch(wxCommandEvent& event, bool QTV_ToolManager::*flag) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive())
    GetValueAfterCheckboxChecked_OnOffLogic_B(event, tools->*flag);
}

// A switch of the brush tile manager set by the check-box on/off logic.
void SetBrushTileSwitch(wxCommandEvent& event, bool QTV_BrushTileManager::*flag) {
  if (QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive())
    GetValueAfterCheckboxChecked_OnOffLogic_B(event, tiles->*flag);
}

void PrepareBrushImage() { QTV_BrushTileManagerInterface::Get().PrepareBrushImage(); }
void InvalidateOverlay() { QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay(); }

// The colour dialog for one of the engine's brush colours; the stored alpha
// is 1 afterwards. False (nothing changed) when cancelled.
bool ChooseBrushColour(float (QTV_Engine::*colour)[4]) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return false;
  float* stored = engine->*colour;
  float chosen[3];
  if (!QTV_OS::ChooseColour(chosen, stored)) return false;
  std::copy(chosen, chosen + 3, stored);
  stored[3] = 1.0f;
  PrepareBrushImage();
  InvalidateOverlay();
  AllViewportsChanged();
  return true;
}

// The axis lock, then the three-lock rule: with all three locked, the axis
// `release` is freed, so the axis just switched keeps its state.
void SetDeformerLock(wxCommandEvent& event, int32_t axis, int32_t release) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, *tools.LockSwitch(axis));
  if (*tools.LockSwitch(0) && *tools.LockSwitch(1) && *tools.LockSwitch(2)) *tools.LockSwitch(release) = false;
  UpdatePanels();
}

}  // namespace

// ---- Brush image and shape ----

// With Alt held the brush image is cleared without a dialog.
void EventDispatch::LoadBrushImage(wxCommandEvent& event) {
  QTV_ACTION(LoadBrushImage);
  if (QTV_OS::IsAltPressed()) {
    ClearBrushImage(event);
    return;
  }
  char path[kPathSize] = {};
  if (!ChooseImageFile(gBrushImageFolder, path)) return;
  QTV_IOManagerInterface::Get().SetBrushImageFromFile(path);
  UpdateInterface();
}

void EventDispatch::ClearBrushImage(wxCommandEvent& event) {
  QTV_ACTION(ClearBrushImage);
  QTV_IOManagerInterface::Get().SetBrushImageFromFile("");
  UpdateInterface();
}

// With Alt held the default shape is loaded without a dialog. A file that
// cannot be read is reported by the loader and leaves the shape as it was.
void EventDispatch::LoadBrushShape(wxCommandEvent& event) {
  QTV_ACTION(LoadBrushShape);
  char path[kPathSize] = {};
  if (QTV_OS::IsAltPressed())
    std::snprintf(path, sizeof(path), "%s", DefaultBrushShapePath().c_str());
  else if (!ChooseImageFile(gBrushShapeFolder, path))
    return;
  if (QTV_IOManagerInterface::Get().LoadBrushShape(path)) UpdateInterface();
}

// A missing default shape is reported and the current shape kept.
void EventDispatch::ResetBrushShape(wxCommandEvent& event) {
  QTV_ACTION(ResetBrushShape);
  QTV_BrushShapeManagerInterface::Get().LoadShapeImage(true);
  UpdateInterface();
}

void EventDispatch::SetBrushImageSymmetry(wxCommandEvent& event) {
  QTV_ACTION(SetBrushImageSymmetry);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  bool on = engine->brushImageSymmetry != 0;
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, on);
  engine->brushImageSymmetry = on ? 1 : 0;
  QTV_OS::PrintMessageNoRepeat("%s - %s", "Brush Image Symmetry", on ? "ON" : "OFF");
}

void EventDispatch::SetFlipBrushTextureX(wxCommandEvent& event) {
  QTV_ACTION(SetFlipBrushTextureX);
  SetBrushTileSwitch(event, &QTV_BrushTileManager::FlipBrushTextureX);
  PrepareBrushImage();
  InvalidateOverlay();
  AllViewportsChanged();
}

void EventDispatch::SetFlipBrushTextureY(wxCommandEvent& event) {
  QTV_ACTION(SetFlipBrushTextureY);
  SetBrushTileSwitch(event, &QTV_BrushTileManager::FlipBrushTextureY);
  PrepareBrushImage();
  InvalidateOverlay();
  AllViewportsChanged();
}

void EventDispatch::SetTileBrushTexture(wxCommandEvent& event) {
  QTV_ACTION(SetTileBrushTexture);
  SetBrushTileSwitch(event, &QTV_BrushTileManager::TileBrushTexture);
  AllViewportsChanged();
  InvalidateOverlay();
  QTV_PostEvent(eEventUpdateInterface);
}

void EventDispatch::SetUseBrushImageAsStencil(wxCommandEvent& event) {
  QTV_ACTION(SetUseBrushImageAsStencil);
  SetToolSwitch(event, &QTV_ToolManager::UseBrushImageAsStencil);
  PrepareBrushImage();
  AllViewportsChanged();
}

void EventDispatch::SetMixColorAndTexture(wxCommandEvent& event) {
  QTV_ACTION(SetMixColorAndTexture);
  SetBrushTileSwitch(event, &QTV_BrushTileManager::MixColorAndTexture);
  PrepareBrushImage();
  InvalidateOverlay();
  AllViewportsChanged();
}

// ---- Brush colours ----

void EventDispatch::PrimaryBrushColorChanged(wxCommandEvent& event) {
  QTV_ACTION(PrimaryBrushColorChanged);
  if (ChooseBrushColour(&QTV_Engine::primaryPaintColour)) UpdateInterface();
}

void EventDispatch::SecondaryBrushColorChanged(wxCommandEvent& event) {
  QTV_ACTION(SecondaryBrushColorChanged);
  if (ChooseBrushColour(&QTV_Engine::secondaryPaintColour)) UpdateInterface();
}

// Refused by the tool manager while a paint stroke is applied.
void EventDispatch::SwapBrushColors(wxCommandEvent& event) {
  QTV_ACTION(SwapBrushColors);
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SwapBrushColors();
  UpdateInterface();
}

// ---- Stroke options ----

void EventDispatch::SetLockAlphaMask(wxCommandEvent& event) {
  QTV_ACTION(SetLockAlphaMask);
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, *QTV_ToolManagerInterface::Get().LockAlphaMask());
}

void EventDispatch::SetExtraSoftBrushStrokes(wxCommandEvent& event) {
  QTV_ACTION(SetExtraSoftBrushStrokes);
  SetToolSwitch(event, &QTV_ToolManager::ExtraSoftBrushStrokes);
}

void EventDispatch::SetMirrorX(wxCommandEvent& event) {
  QTV_ACTION(SetMirrorX);
  SetToolSwitch(event, &QTV_ToolManager::MirrorX);
  AllViewportsChanged();
}

// No trace scope of its own: the on/off logic requests the redraw.
void EventDispatch::SetMirrorY(wxCommandEvent& event) {
  SetToolSwitch(event, &QTV_ToolManager::MirrorY);
  AllViewportsChanged();
}

void EventDispatch::SetSnapToClosestVertex(wxCommandEvent& event) {
  QTV_ACTION(SetSnapToClosestVertex);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    bool on = engine->snapToClosestVertex != 0;
    GetValueAfterCheckboxChecked_OnOffLogic_B(event, on);
    engine->snapToClosestVertex = on ? 1 : 0;
  }
  UpdatePanels();
}

// At most two axes stay locked: X or Y switched on frees Z, Z frees X.
void EventDispatch::SetDeformerLockX(wxCommandEvent& event) {
  QTV_ACTION(SetDeformerLockX);
  SetDeformerLock(event, 0, 2);
}

void EventDispatch::SetDeformerLockY(wxCommandEvent& event) {
  QTV_ACTION(SetDeformerLockY);
  SetDeformerLock(event, 1, 2);
}

void EventDispatch::SetDeformerLockZ(wxCommandEvent& event) {
  QTV_ACTION(SetDeformerLockZ);
  SetDeformerLock(event, 2, 0);
}

// Degrees as the spin control shows them (0 to 180, the normals container
// clamps); each highlighted object's corner normals are worked out again.
void EventDispatch::SetMaxSmoothingAngle(wxCommandEvent& event) {
  QTV_ACTION(SetMaxSmoothingAngle);
  float degrees = 0.0f;
  if (!GetEventFloat(event, degrees)) return;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto walk = objects->GetObjectQueue(OBJECT_QUEUE_HIGHLIGHTED); !walk.empty(); walk.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(walk)->GetMesh();
    if (!mesh) continue;
    QTV_MeshDiscontinuousNormalsContainer& normals = mesh->GetDiscontinuousNormalsContainer();
    normals.SetMaxSmoothingAngle(degrees);
    normals.ResetCornerNormals();
    normals.CalculateDiscontinuousNormals(false);
    QTV_VertexWeightManagerInterface::Get().Invalidate(mesh);
  }
  objects->OnFullSurfaceChanged();
  AllViewportsChanged();
}

// The display group the event names and every highlighted item of its tree;
// the objects' display-group flags, bounds and shapes follow.
void EventDispatch::RigidEdgesChanged(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(RigidEdgesChanged);
  SetCustomPropertyBoolForAllHighlightedItems(event, "displayGroups/rigidEdges", 2, false);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->EndTemporaryHotSelectionAndRerender();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->UpdateDisplayGroupFlags();
    objects->CalculateBounds();
    objects->OnShapeChanged(true, true, true);
  }
}

}  // namespace QTV::GUI
