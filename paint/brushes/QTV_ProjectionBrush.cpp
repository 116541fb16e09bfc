/*
 * Saves the current view as a PNG with its camera in a text file beside it, and later loads such a
 * PNG back as the brush image. Both button actions end up in TileToCamera, which lays the brush
 * tiling out from one camera record, so a reloaded picture falls where the snapshot was taken.
 * Taking a snapshot writes the picture before it touches the tiling, while reloading reads the
 * camera record before it touches anything. The chosen folder and last saved path are shared
 * between the two through one static record.
 */
#include "brushes/QTV_ProjectionBrush.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/String_Functions.h"
#include "brushes/QTV_ProjectionInfo.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "graphics/QTV_ImageSaver.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "viewports/QTV_Viewport.h"

namespace {

// The PNG filter, both spellings of the extension (file filters are case-sensitive).
constexpr const char* kPngFilter = "PNG Files (*.png;*.PNG)|*.png;*.PNG";

// Lasts for the run of the program and is shared by all brushes of this kind. TakeSnapshot sets
// lastPath, and ReloadSnapshot uses it to propose a file name.
struct SnapshotMemory {
  char folder[1000] = "";
  std::string lastPath;
  bool adviceShown = false;
};
// The documents folder is asked for whenever the folder is still empty, so a folder already filled
// in is kept.
SnapshotMemory& Memory() {
  static SnapshotMemory memory;
  if (!memory.folder[0]) QTV_OS::GetDocumentsFolder(memory.folder);
  return memory;
}

// Null without an engine, without managers or when the manager is of another type, so callers test
// the result before use.
QTV_BrushTileManager* Tiles() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushTileManager*>(engine->managers->brushTileManager) : nullptr;
}
QTV_UndoManager* Undo() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_UndoManager*>(engine->managers->undoManager) : nullptr;
}
QTV_BrushShapeManager* Shapes() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushShapeManager*>(engine->managers->brushShapeManager)
                                    : nullptr;
}

// The length test must come first, because size() - 4 is unsigned and would wrap for a shorter
// path. "View.PNG" passes; "View.jpg" does not, and TakeSnapshot then saves to "View.jpg.png".
bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

// Writes the picture through a temporary PNG beside the target and a
// rename: a failure leaves an earlier snapshot as it was.
bool SavePictureReplacing(const std::string& path, QTV_ImageMap& picture, std::string& problem) {
  // For "/a/View.png" the temporary file is "/a/.View.png.writing.png". Keeping it in the target's
  // folder keeps both names on one file system, which rename needs.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temporary = folder + "." + name + ".writing.png";
  const bool alpha = picture.GetBytesPerPixel() == 4;
  // The order of the conditions matters: only a picture with pixels and 3 or 4 bytes per pixel is
  // saved, and only a completed save is renamed over the target.
  if (picture.GetPixels() && (alpha || picture.GetBytesPerPixel() == 3) &&
      SaveMapToFile(temporary.c_str(), picture.GetPixels(), picture.GetWidth(), picture.GetHeight(), alpha) &&
      std::rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  std::remove(temporary.c_str());
  problem = "The projection snapshot " + path + " cannot be written";
  return false;
}

}  // namespace

// The check box row is given the address of this value, so it has to outlive every brush and row;
// hence the static.
bool& QTV_ProjectionIncludeLighting() {
  static bool include = false;
  return include;
}

QTV_ProjectionBrush::QTV_ProjectionBrush() {
  SetName("%s", "Projection Brush");
  SetHint("%s", QTV_UITextTable::GetText(1840));
  iconTexture = QTV_GL_FindTexture("Projection");
  SetBlendMode(0);
}

void QTV_ProjectionBrush::AddToolParameters() {
  QTV_ColorBrush::AddToolParameters();
  // The value multiplies the viewport's width and height in TakeSnapshot, so 10 gives a hundred
  // times the pixels of 1.
  AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652), &QTV_TouchupResolutionSetting(),
                     1.0f, 10.0f);
  AddCheckBoxParameter(QTV_UITextTable::GetText(1645), QTV_UITextTable::GetText(1646),
                       &QTV_ProjectionIncludeLighting());
  // The last argument is the id that OnSnapshotButton tests; the two must be changed together.
  AddButtonParameter(QTV_UITextTable::GetText(1647), QTV_UITextTable::GetText(1648), &OnSnapshotButton, 0);
  AddButtonParameter(QTV_UITextTable::GetText(1649), QTV_UITextTable::GetText(1650), &OnSnapshotButton, 1);
}

// Results 0 to 2 are raised to 3, and 4 or more pass through unchanged. This also covers the 0 the
// base rule gives when there is no current viewport.
int32_t QTV_ProjectionBrush::GetHiddenSurfaceRemovalMethod() {
  const int32_t method = QTV_ColorBrush::GetHiddenSurfaceRemovalMethod();
  return method < 4 ? 3 : method;
}

// The row is looked up by id and its owner's type is checked, so an event whose row or brush
// cannot be found does nothing. The result is true in every case, even when the user cancels the
// dialog.
bool QTV_ProjectionBrush::OnSnapshotButton(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* brush = row ? dynamic_cast<QTV_ProjectionBrush*>(row->owner) : nullptr;
  if (!brush) return true;
  if (event.GetID() == 0)
    brush->TakeSnapshot();
  else if (event.GetID() == 1)
    brush->ReloadSnapshot();
  return true;
}

// The undo step is added before the first tiling value changes, so it must stay at the top.
void QTV_ProjectionBrush::TileToCamera(const QTV_ProjectionInfo& info) {
  if (QTV_UndoManager* undo = Undo()) undo->AddTilingUndo(QTV_UITextTable::GetText(1480), false);
  QTV_BrushTileManager* tiles = Tiles();
  if (!tiles) return;
  tiles->SetStyle(1);
  std::memcpy(tiles->TileRotationMatrix.m, info.rotationMatrix, sizeof(info.rotationMatrix));
  std::memcpy(tiles->TileCentre, info.tileCentre, sizeof(info.tileCentre));
  tiles->SetTileWidth(info.tileWidth);
  tiles->SetTileHeight(info.tileHeight);
  tiles->TileRepeat = 1.0f;
  tiles->FlipBrushTextureX = tiles->FlipBrushTextureY = false;
  tiles->TileBrushTexture = true;
  tiles->MixColorAndTexture = false;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  // With the stencil in use, the brush image is prepared again after the flag is cleared, since
  // the tiling set above replaces it.
  if (tools && tools->UseBrushImageAsStencil) {
    tools->UseBrushImageAsStencil = false;
    tiles->PrepareBrushImage();
  }
  if (QTV_BrushShapeManager* shapes = Shapes()) shapes->InvalidateOverlay();
}

// The viewport, renderer and render data are checked before the dialog opens, so the user is not
// asked for a name that cannot be used.
bool QTV_ProjectionBrush::TakeSnapshot() {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = viewports.GetCurrentViewport();
  QTV_Renderer4* renderer = GetTouchupRenderer();
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  if (!viewport || !renderer || !data) return false;
  SnapshotMemory& memory = Memory();
  char chosen[1000] = "";
  if (!QTV_OS::SaveFileDialog(chosen, memory.folder, kPngFilter, "Projection.png", true)) return false;
  std::string path = chosen;
  if (!EndsWithPng(path)) path += ".png";
  memory.lastPath = path;
  // Derived after the extension was added, so that it belongs to the file really written: "View"
  // becomes "View.png" and "View.projectionInfo".
  const std::string infoPath = QTV_ProjectionInfoPath(path);

  // The view rendered flat by the software path at Resolution times its size.
  renderer->WaitForRenderThread();
  // The reset comes first because the assignments below replace some of the settings. The render
  // thread must be idle by now, as it works with this same data.
  data->ResetSettings(viewport);
  data->UseLighting = QTV_ProjectionIncludeLighting();
  if (data->UseLighting) QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1644));
  data->RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data->RenderMode = 10;
  // The camera is a copy, so enlarging its screen rectangle leaves the viewport itself alone. At
  // resolution 2.5 an 800 by 600 view renders as 2000 by 1500; fractions of a pixel are cut off.
  data->Camera.CopyCameraFrom(*viewport);
  const float resolution = QTV_TouchupResolutionSetting();
  data->Camera.SetScreenRect(data->Camera.ScreenX, data->Camera.ScreenY,
                             static_cast<int32_t>(static_cast<float>(viewport->ScreenWidth) * resolution),
                             static_cast<int32_t>(static_cast<float>(viewport->ScreenHeight) * resolution));
  renderer->RenderViewport(data);
  renderer->WaitForRenderThread();

  // A reference into the render data, valid to read only after the wait above.
  QTV_ImageMap& picture = data->RenderedPixels;
  const int32_t w = picture.GetWidth(), h = picture.GetHeight(), bpp = picture.GetBytesPerPixel();
  if (uint8_t* p = picture.GetPixels(); p && w > 0 && h > 0 && bpp >= 3) {
    // Pixel indexes of the four corners: a 4 by 3 picture gives 0, 3, 8 and 11. The multiplication
    // is done in 64 bits so that a large picture cannot overflow it. ReloadSnapshot computes the
    // same corners to make them transparent.
    const int64_t corners[4] = {0, w - 1, int64_t{h - 1} * w, int64_t{h - 1} * w + w - 1};
    for (int64_t corner : corners) {
      uint8_t* c = p + corner * bpp;
      c[0] = c[1] = c[2] = 0;
      if (bpp == 4) c[3] = 255;
    }
  }
  std::string problem;
  // Saving comes before TileToCamera, so a picture that cannot be written leaves the tiling and
  // the undo list untouched.
  if (!SavePictureReplacing(path, picture, problem)) {
    QTV_OS::PrintWarning("%s", problem.c_str());
    return false;
  }

  QTV_ProjectionInfo info;
  // The camera values come from the viewport, not from the enlarged render camera, so the record
  // does not depend on the resolution. With zoom 1.5 and aspect 0.75 the tile is 3 wide and 2.25
  // high.
  std::memcpy(info.rotationMatrix, viewport->RotationMatrix, sizeof(info.rotationMatrix));
  std::memcpy(info.tileCentre, viewport->LookAt, sizeof(info.tileCentre));
  info.zoom = viewport->GetZoom();
  info.tileWidth = 2.0f * info.zoom;
  info.tileHeight = 2.0f * info.zoom * viewport->Aspect;
  TileToCamera(info);
  viewports.OnAllViewportsChanged();
  if (!QTV_WriteProjectionInfoFile(infoPath.c_str(), info, problem)) {
    QTV_OS::PrintWarning("%s", problem.c_str());
    return false;
  }
  return true;
}

bool QTV_ProjectionBrush::ReloadSnapshot() {
  SnapshotMemory& memory = Memory();
  // Only the name is proposed, as the folder is passed separately. Before the first snapshot
  // lastPath is empty and so is the name.
  const size_t slash = memory.lastPath.find_last_of('/');
  const std::string lastName = slash == std::string::npos ? memory.lastPath : memory.lastPath.substr(slash + 1);
  char chosen[1000] = "";
  if (!QTV_OS::OpenFileDialog(chosen, memory.folder, kPngFilter, lastName.c_str(), true)) return false;
  // The camera first: a snapshot without a usable info file changes nothing.
  const std::string infoPath = QTV_ProjectionInfoPath(chosen);
  QTV_ProjectionInfo info;
  std::string problem;
  if (!QTV_ReadProjectionInfoFile(infoPath.c_str(), info, problem)) {
    QTV_OS::PrintWarning("%s", problem.c_str());
    return false;
  }
  // A picture that cannot be loaded ends the reload before the tiling or the view changes.
  if (!QTV_IOManagerInterface::Get().SetBrushImageFromFile(chosen)) return false;
  QTV_BrushTileManager* tiles = Tiles();
  if (tiles) {
    // Transparent corners: the black marks of the snapshot never paint.
    QTV_ImageMap& picture = tiles->GetBrushPicture();
    const int32_t w = picture.GetWidth(), h = picture.GetHeight();
    // Only a picture with 4 bytes per pixel has the alpha byte written here, at offset 3 of each
    // corner pixel; others are left as they are.
    if (uint8_t* p = picture.GetPixels(); p && picture.GetBytesPerPixel() == 4 && w > 0 && h > 0) {
      const int64_t corners[4] = {0, w - 1, int64_t{h - 1} * w, int64_t{h - 1} * w + w - 1};
      for (int64_t corner : corners) p[corner * 4 + 3] = 0;
      picture.OnWholeMapChanged();
    }
    // Runs after the corner alpha is cleared, so the prepared image is made from the changed
    // pixels.
    tiles->PrepareBrushImage();
  }
  TileToCamera(info);
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  if (QTV_Viewport* viewport = viewports.GetCurrentViewport()) {
    viewport->SetRotationMatrix(info.rotationMatrix);
    viewport->SetZoom(info.zoom);
    viewport->MoveLookAt(info.tileCentre);
  }
  viewports.OnAllViewportsChanged();
  viewports.RefreshCurrentViewport(false);
  viewports.OnAllViewportsChanged();
  // Shown once per run, after the first reload that succeeds.
  if (!memory.adviceShown) {
    memory.adviceShown = true;
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1673));
  }
  return true;
}

// The factory makes a new brush at each call.
void QTV_RegisterProjectionBrush() {
  QTV_RegisterToolClass("QTV_ProjectionBrush", []() -> QTV_Tool* { return new QTV_ProjectionBrush(); });
}
