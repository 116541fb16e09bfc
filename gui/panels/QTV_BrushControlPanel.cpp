/*
 * Builds the page of brush settings from the engine, the tool manager and the brush tile manager,
 * and handles drops on its two previews. The page holds no brush settings of its own: its controls
 * carry named actions, and new values appear when Refresh builds the rows again. A drop enters
 * through OnData, which picks the file path or the manager-item path; the base class does the
 * checks, and its two subclasses only choose the I/O manager call. A successful drop posts an
 * update event instead of touching the page.
 */
#include "panels/QTV_BrushControlPanel.h"

#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_MiniBrushTip.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "maps/QTV_MaterialMapSource.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_PanelSupport.h"
#include "platform/QTV_OS.h"
#include "tiles/QTV_BrushTileManager.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

constexpr int32_t kInterfaceUpdateEvent = 3006;
constexpr int kPreview = BrushControlPanel::kPreviewSize;
// The same numbers as MenuFrame's kPageColumnWidth and kHeight, but nothing ties them together: a
// change there has to be repeated here.
constexpr int kWindowWidth = 330;
constexpr int kWindowHeight = 460;

// The brush image over the background by its alpha (a copy of 1 or 3 bytes
// per pixel opaque), else the "NoTexture-64" graphic resampled to the
// preview, else the background alone.
std::vector<unsigned char> ImagePreviewPixels(const unsigned char background[3]) {
  std::vector<unsigned char> picture;
  QTV_BrushTileManagerInterface& tiles = QTV_BrushTileManagerInterface::Get();
  QTV_ImageMap* image = tiles.IsBrushImageLoaded() ? tiles.GetBrushImage() : nullptr;
  if (image) {
    // If no resized copy can be had, the picture stays empty and the result is plain background;
    // the "NoTexture-64" graphic is tried only when there is no brush image at all.
    if (QTV_ImageMap* copy = image->FindResizedCopy(kPreview, kPreview, true))
      picture = ComposePreview(copy->GetPixels(), copy->GetWidth(), copy->GetHeight(), copy->GetBytesPerPixel(),
                               background, kPreview);
  } else if (const QTV_GL_Texture* none = QTV_GL_FindTexture("NoTexture-64")) {
    picture = ComposePreview(none->pixels, none->width, none->height, none->hasAlpha ? 4 : 3, background, kPreview);
  }
  // The fallback writes 64 * 64 pixels of 3 bytes, 12288 in all, so the caller's data() points at
  // a full picture even when nothing could be composed.
  if (picture.empty())
    for (int i = 0; i < kPreview * kPreview; ++i) picture.insert(picture.end(), background, background + 3);
  return picture;
}

// An action name that yields an empty command disables the box whatever the caller asks for, so no
// control is offered that would do nothing.
CheckBox* AddActionBox(BaseWindowUtilitiesPanel* panel, int label, int help, const char* action, bool state,
                       bool enabled, int width) {
  const EventCommand command = ActionCommand(action);
  return panel->AddCheckBox(panel, UIText(label), UIText(help), command, state, enabled && !command.IsEmpty(), width);
}

// Takes finished texts, unlike AddActionBox, which takes text numbers. The id travels with the
// command as its argument; -1 is passed when the action needs none.
Button* AddActionButton(BaseWindowUtilitiesPanel* panel, const char* label, const char* help, const char* action,
                        int width, bool enabled = true, int32_t id = -1) {
  const EventCommand command = ActionCommand(action, id);
  return panel->AddButton(panel, label, help, command, enabled && !command.IsEmpty(), width);
}

}  // namespace

void BrushControlPanel::Refresh() {
  ClearRows(this);
  // From here until the new previews are made the getters return null, not panels of the previous
  // build.
  shapePreview_ = imagePreview_ = nullptr;
  BaseWindowUtilitiesPanel::Refresh();
  // The left edge of the second column: a client width of 330 gives 165. It is read once, so the
  // parent must have its final width before Refresh runs.
  const int half = GetClientSize().x / 2;

  // Headings.
  if (StaticText* title = AddHeading(this, UIText(1710), UIText(1711), 90, 0))
    title->SetFont(title->GetFont().MakeBold());
  AddSeparator(this, nullptr);
  AddHeading(this, "Brush Shape", "", 90, half);
  // Adding a heading ends its row. UndoRow goes back to that row and SetX moves to the second
  // column, so both headings stand side by side.
  UndoRow();
  SetX(half);
  AddHeading(this, "Brush Image", "", 90, half);

  // The two previews side by side; a click runs the same action as the buttons below.
  const std::vector<unsigned char> shape = BrushShapePreview(kPreview);
  shapePreview_ = new ImagePanel(this, shape.data(), kPreview, kPreview, false);
  // The window owns its drop target and deletes it, so each preview needs a target of its own.
  shapePreview_->SetDropTarget(new BrushShapeDropTarget);
  shapePreview_->SetLeftClickCommand(ActionCommand("LoadBrushShape"));
  // The preview is made directly and not by an Add helper, so it has to be moved to the layout
  // cursor and the cursor pushed past it by hand. The row stays open for the second preview until
  // NewRow.
  shapePreview_->Move(GetCursor());
  AdvancePast(shapePreview_);

  // The image is blended over the page's own background colour, so its transparent parts look
  // see-through.
  const wxColour bg = GetBackgroundColour();
  const unsigned char background[3] = {bg.Red(), bg.Green(), bg.Blue()};
  const std::vector<unsigned char> picture = ImagePreviewPixels(background);
  SetX(half);
  imagePreview_ = new ImagePanel(this, picture.data(), kPreview, kPreview, false);
  imagePreview_->SetDropTarget(new BrushImageDropTarget);
  imagePreview_->SetLeftClickCommand(ActionCommand("LoadBrushImage"));
  imagePreview_->Move(GetCursor());
  AdvancePast(imagePreview_);
  NewRow();

  // Colours.
  AddSeparator(this, nullptr);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // Stands in for both paint colours while there is no engine, so the rows below always have four
  // floats to point at.
  const float none[4] = {0, 0, 0, 0};
  const struct {
    int label, help;
    const char* action;
    const float* colour;
  } colours[] = {
      {436, 437, "PrimaryBrushColorChanged", engine ? engine->primaryPaintColour : none},
      {362, 1769, "SecondaryBrushColorChanged", engine ? engine->secondaryPaintColour : none},
  };
  for (const auto& row : colours) {
    const EventCommand command = ActionCommand(row.action);
    AddColourBox(this, UIText(row.label), UIText(row.help), command, row.colour, !command.IsEmpty());
  }
  // As wide as two half-width buttons and the gap of 4 between them, which lines it up with the
  // button pairs below.
  AddActionButton(this, UIText(363), UIText(363), "SwapBrushColors", 2 * halfColumnWidth + 4);

  // Shape and image buttons, two to a row.
  const struct {
    const char* first;
    const char* firstAction;
    const char* second;
    const char* secondAction;
  } pairs[] = {
      {"Change Brush Shape", "LoadBrushShape", "Reset Brush Shape", "ResetBrushShape"},
      {"Change Brush Image", "LoadBrushImage", "Clear Brush Image", "ClearBrushImage"},
  };
  for (const auto& pair : pairs) {
    AddSeparator(this, nullptr);
    AddActionButton(this, pair.first, "", pair.firstAction, halfColumnWidth);
    UndoRow();
    AdvanceX(4);
    AddActionButton(this, pair.second, "", pair.secondAction, halfColumnWidth);
  }

  // The brush image's options, only with a brush image.
  AddSeparator(this, "Brush Image Options");
  const bool hasImage = QTV_BrushTileManagerInterface::Get().IsBrushImageLoaded();
  // Either manager may be null. The states below then read as off instead of being fetched through
  // a null pointer.
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  const bool tiling = tiles && tiles->TileBrushTexture;
  AddActionBox(this, 342, 343, "SetTileBrushTexture", tiling, hasImage, halfColumnWidth);
  UndoRow();
  AdvanceX(4);
  QTV_Tool* setup = tools ? tools->TileSetupTool : nullptr;
  // The button needs three things at once: a brush image, tiling switched on and an existing setup
  // tool. The tool's id is the argument of "SetCurrentTool", so the one general action selects
  // this tool.
  AddActionButton(this, UIText(1485), UIText(1486), "SetCurrentTool", halfColumnWidth, hasImage && tiling && setup,
                  setup ? static_cast<int32_t>(setup->GetID()) : -1);
  AddSeparator(this, nullptr);
  // The stencil flag lives in the tool manager, the other three in the tile manager. Without a
  // brush image the boxes are disabled but still show the stored settings.
  const struct {
    int label, help;
    const char* action;
    bool state;
  } options[] = {
      {367, 368, "SetMixColorAndTexture", tiles && tiles->MixColorAndTexture},
      {1724, 1725, "SetUseBrushImageAsStencil", tools && tools->UseBrushImageAsStencil},
      {767, 659, "SetFlipBrushTextureX", tiles && tiles->FlipBrushTextureX},
      {768, 660, "SetFlipBrushTextureY", tiles && tiles->FlipBrushTextureY},
  };
  for (const auto& option : options)
    AddActionBox(this, option.label, option.help, option.action, option.state, hasImage, 0);
}

// ---------------------------------------------------------------------------
// Drops on the previews

BrushPreviewDropTarget::BrushPreviewDropTarget()
    : composite_(new wxDataObjectComposite), files_(new wxFileDataObject) {
  // The composite owns the objects added to it and the drop target owns the composite, so nothing
  // here deletes them; files_ is kept only to read the names later. The true marks files as the
  // preferred format.
  composite_->Add(files_, true);
  composite_->Add(new wxCustomDataObject(GetManagerItemsDataFormat()));
  SetDataObject(composite_);
}

wxDragResult BrushPreviewDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) {
  // GetData has to come first: it fills the composite, and only then does GetReceivedFormat tell
  // which of the two formats arrived.
  if (!GetData()) return wxDragNone;
  const bool taken = composite_->GetReceivedFormat() == GetManagerItemsDataFormat()
                         ? OnDropManagerItems()
                         : OnDropFiles(x, y, files_->GetFilenames());
  // Returning wxDragNone tells the drag source that nothing was taken.
  return taken ? defaultResult : wxDragNone;
}

bool BrushPreviewDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
  if (names.empty()) return false;
  // Only the first file: a brush has one shape and one image.
  const std::string first = names[0].utf8_string();
  // A failed load leaves before the event is posted, so the interface is not updated for a brush
  // that did not change.
  if (!LoadFile(first.c_str())) return false;
  QTV_PostEvent(kInterfaceUpdateEvent);
  return true;
}

bool BrushPreviewDropTarget::OnDropManagerItems() {
  // The dragged data itself is not read. Its format only says that the drag came from the program,
  // and the sources are then collected from the map tree.
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  // Without a map tree the queue stays empty and the drop is refused like one without a
  // highlighted source.
  if (QTV_TreeGroup* maps = QTV_MapManagerInterface::Get().GetMapTree())
    QTV_TreeGroup::CollectMapSources(maps, sources, true);
  if (sources.empty()) {
    QTV_OS::Beep();
    return false;
  }
  if (!TakeMapSource(static_cast<QTV_MaterialMapSource*>(sources))) return false;
  QTV_PostEvent(kInterfaceUpdateEvent);
  return true;
}

bool BrushShapeDropTarget::LoadFile(const char* path) { return QTV_IOManagerInterface::Get().LoadBrushShape(path); }

bool BrushShapeDropTarget::TakeMapSource(QTV_MaterialMapSource* source) {
  return QTV_IOManagerInterface::Get().SetBrushShapeFromMapSource(source);
}

bool BrushImageDropTarget::LoadFile(const char* path) {
  return QTV_IOManagerInterface::Get().SetBrushImageFromFile(path);
}

bool BrushImageDropTarget::TakeMapSource(QTV_MaterialMapSource* source) {
  return QTV_IOManagerInterface::Get().SetBrushImageFromMapSource(source);
}

// ---------------------------------------------------------------------------
// Window

bool BrushTipWindow::BuildContents() {
  // The page takes its parent's size when made: the width of the menu
  // frame's page column, where the same page is shown.
  GetPanel()->SetClientSize(kWindowWidth, kWindowHeight);
  // The parent panel owns the page. The order matters: Refresh takes its column positions from the
  // size the page got when made, and FitToChildren needs the finished rows.
  panel_ = new BrushControlPanel(GetPanel());
  panel_->Refresh();
  panel_->FitToChildren();
  return true;
}

}  // namespace QTV::GUI
