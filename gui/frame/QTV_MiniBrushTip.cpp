/*
 * Builds a small stacked panel of two picture previews and two colour swatches, and the pixel
 * buffers behind the previews. Update throws the old children away and lays out new ones from top
 * to bottom, moving the layout cursor on after each. Both previews pass through ComposePreview,
 * which scales a picture of varying size and depth to a square RGB buffer and returns an empty one
 * for input it can't use. The callers take that empty buffer as the sign to fill in a plain
 * colour, so an image panel here is given a full buffer in either case.
 */
#include "frame/QTV_MiniBrushTip.h"

#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "panels/QTV_PanelSupport.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

std::vector<unsigned char> ComposePreview(const unsigned char* pixels, int width, int height, int bytesPerPixel,
                                          const unsigned char background[3], int size) {
  std::vector<unsigned char> out;
  if (!pixels || width <= 0 || height <= 0 || size <= 0) return out;
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return out;
  // The size_t cast comes first so that the product isn't worked out in int.
  out.resize(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Scales the target position down to a source pixel. From a 64 wide picture to 32, x = 5
      // reads column 10, and the last, x = 31, reads column 62. As x stays below size, sx stays
      // below width.
      const int sx = x * width / size, sy = y * height / size;
      const unsigned char* p = pixels + (static_cast<size_t>(sy) * width + sx) * bytesPerPixel;
      unsigned char* q = &out[(static_cast<size_t>(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) {
        // A single byte serves as all three colours, which gives grey.
        const int colour = bytesPerPixel == 1 ? p[0] : p[c];
        if (bytesPerPixel == 4) {
          const int bg = background[c];
          // Moves from the background towards the colour by alpha / 255. Background 200, colour
          // 100 and alpha 128 give 200 - 50 = 150. The sum is done in int because the difference
          // can be negative.
          q[c] = static_cast<unsigned char>(bg + (colour - bg) * p[3] / 255);
        } else {
          q[c] = static_cast<unsigned char>(colour);
        }
      }
    }
  return out;
}

std::vector<unsigned char> BrushShapePreview(int size) {
  const unsigned char black[3] = {0, 0, 0};
  std::vector<unsigned char> shape;
  // The shape picture belongs to the concrete manager, not its interface. If the cast fails, only
  // the stencil is left to try.
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  QTV_ImageMap* picture = shapes ? &shapes->ShapeImage : nullptr;
  QTV_BrushShapeStencil stencil;
  if (picture && picture->GetByteCount() > 0)
    shape = ComposePreview(picture->GetPixels(), picture->GetWidth(), picture->GetHeight(),
                           picture->GetBytesPerPixel(), black, size);
  else if (QTV_BrushShapeManagerInterface::Get().GetBrushShapeStencil(stencil) && stencil.shape)
    shape = ComposePreview(stencil.shape, stencil.width, stencil.height, 1, black, size);
  if (shape.empty()) shape.assign(static_cast<size_t>(size) * size * 3, 0);  // no shape: white once inverted
  // Inverts the fallback too, so its zeros come out as 255.
  for (unsigned char& byte : shape) byte = static_cast<unsigned char>(255 - byte);
  return shape;
}

void MiniBrushTipPanel::Update() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  if (App* app = App::Get())
    app->StageChildrenForDeletion(this);
  else
    DestroyChildren();
  // These pointed at children that were just given up. They are cleared before anything new is
  // built, so the getters can't hand out an old panel.
  shapePreview_ = imagePreview_ = nullptr;
  primarySwatch_ = secondarySwatch_ = nullptr;
  SetMargins(0, 0);
  SetGaps(0, 0);
  ResetLayout();
  SetHoldRow(true);
  const EventCommand brushControl = ActionCommand("OnSelectSecondaryMenu_BrushControl");
  AddButton(this, UIText(1710), UIText(1711), brushControl, !brushControl.IsEmpty(), 64);
  NewRow(true);
  NewRowBy(3, true);

  // The brush shape, inverted.
  std::vector<unsigned char> shape = BrushShapePreview(kPreviewSize);
  shapePreview_ = new ImagePanel(this, shape.data(), kPreviewSize, kPreviewSize, false);
  shapePreview_->SetLeftClickCommand(ActionCommand("LoadBrushShape"));
  shapePreview_->Move(GetCursor());
  AdvancePast(shapePreview_);

  // The brush image over the panel's background, or the "no texture" picture.
  const wxColour bg = GetBackgroundColour();
  const unsigned char background[3] = {bg.Red(), bg.Green(), bg.Blue()};
  std::vector<unsigned char> picture;
  QTV_BrushTileManagerInterface& tiles = QTV_BrushTileManagerInterface::Get();
  QTV_ImageMap* image = tiles.IsBrushImageLoaded() ? tiles.GetBrushImage() : nullptr;
  // The copy is null both without a loaded brush image and when no resized copy comes back, and
  // either way the "NoTexture" picture is tried next.
  if (QTV_ImageMap* copy = image ? image->FindResizedCopy(kPreviewSize, kPreviewSize, true) : nullptr)
    picture = ComposePreview(copy->GetPixels(), copy->GetWidth(), copy->GetHeight(), copy->GetBytesPerPixel(),
                             background, kPreviewSize);
  else if (const QTV_GL_Texture* none = QTV_GL_FindTexture("NoTexture"))
    picture = ComposePreview(none->pixels, none->width, none->height, none->hasAlpha ? 4 : 3, background,
                             kPreviewSize);
  // Also reached when ComposePreview refuses the picture's size or depth. The loop adds 32 * 32
  // pixels of three bytes, 3072 in all, the amount the image panel is told to expect.
  if (picture.empty())  // neither a brush image nor the picture: the background alone
    for (int i = 0; i < kPreviewSize * kPreviewSize; ++i) picture.insert(picture.end(), background, background + 3);
  imagePreview_ = new ImagePanel(this, picture.data(), kPreviewSize, kPreviewSize, false);
  imagePreview_->SetLeftClickCommand(ActionCommand("LoadBrushImage"));
  QTV::GUI::SetToolTip(imagePreview_, UIText(1768));
  imagePreview_->Move(GetCursor());
  AdvancePast(imagePreview_);
  NewRowBy(32, true);

  // The paint colours.
  const float* primary = engine->primaryPaintColour;
  const float* secondary = engine->secondaryPaintColour;
  const EventCommand primaryCommand = ActionCommand("PrimaryBrushColorChanged");
  primarySwatch_ = AddColourBox(this, nullptr, UIText(437), primaryCommand, primary, !primaryCommand.IsEmpty());
  if (primarySwatch_) primarySwatch_->SetSize(kPreviewSize, kPreviewSize);
  // Goes back to the row of the first swatch. With x at 32 the second one then stands directly to
  // the right of the first.
  UndoRow();
  SetX(kPreviewSize);
  const EventCommand secondaryCommand = ActionCommand("SecondaryBrushColorChanged");
  secondarySwatch_ =
      AddColourBox(this, nullptr, UIText(1769), secondaryCommand, secondary, !secondaryCommand.IsEmpty());
  if (secondarySwatch_) secondarySwatch_->SetSize(kPreviewSize, kPreviewSize);
  NewRowBy(32, true);
  SetHoldRow(false);
}

}  // namespace QTV::GUI
