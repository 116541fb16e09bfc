/*
 * Maps surface points into the brush texture's tiling and keeps the images a stroke stamps.
 * SetupForViewport gathers the tiling settings and the view into map_, which MapPoint reads until
 * the next set-up, unless FitBrushImageToShape has put a direct mapping in its place. A new
 * picture goes through SetBrushImagePixels to TakePicture, and PrepareNow derives the RGBA, RGB
 * and alpha images from it. While a stroke runs, new pictures and preparations are held back, and
 * OnIdle carries them out once it has ended.
 */
#include "tiles/QTV_BrushTileManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"

namespace {
// Magnitudes up to this count as zero, both in Reciprocal and for the extent of a shape.
constexpr float kEpsilon = 1.1920929e-7f;

// A size of 4 gives 0.25, while a size of 0 gives 0 rather than infinity, so no infinite factor
// reaches the tile map.
float Reciprocal(float x) { return std::fabs(x) > kEpsilon ? 1.0f / x : 0.0f; }

// Expands 1, 3 or 4 bytes per pixel into RGBA; false for another depth or a missing buffer.
bool ToRGBA(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel, std::vector<uint8_t>& rgba) {
  // Checked before the casts below, where a negative side would turn into a huge unsigned count.
  if (!pixels || width <= 0 || height <= 0) return false;
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  rgba.resize(count * 4);
  uint8_t* out = rgba.data();
  if (bytesPerPixel == 4) {
    std::memcpy(out, pixels, count * 4);
  } else if (bytesPerPixel == 3) {
    for (size_t i = 0; i < count; ++i, out += 4, pixels += 3) {
      out[0] = pixels[0];
      out[1] = pixels[1];
      out[2] = pixels[2];
      out[3] = 255;
    }
  } else {
    // A single channel is read as grey: 128 becomes 128, 128, 128 with full alpha.
    for (size_t i = 0; i < count; ++i, out += 4) {
      out[0] = out[1] = out[2] = pixels[i];
      out[3] = 255;
    }
  }
  return true;
}

// Clamps to 0..255 and drops the fraction: 255 * 0.5 is 127.5 and gives 127.
uint8_t ScaleByte(uint8_t byte, float factor) {
  const float v = static_cast<float>(byte) * factor;
  return static_cast<uint8_t>(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
}
}  // namespace

namespace {
QTV_Manager* CreateBrushTileManager(QTV_Managers& registry) {
  QTV_BrushTileManager* manager = new QTV_BrushTileManager;  // the managed-object allocation: null when memory ran out
  registry.brushTileManager = manager;
  return manager;
}
}  // namespace

void QTV_RegisterBrushTileManager() { QTV_Managers::SetFactory(QTV_Managers::eBrushTile, &CreateBrushTileManager); }

QTV_BrushTileManager::QTV_BrushTileManager() { ResetToDefaults(); }

QTV_BrushTileManager::~QTV_BrushTileManager() = default;

// Null when the interface is answered by something other than this class.
QTV_BrushTileManager* QTV_BrushTileManager::GetActive() {
  return dynamic_cast<QTV_BrushTileManager*>(&QTV_BrushTileManagerInterface::Get());
}

// Touches the tiling settings only. The brush image stays, and map_ keeps its old values until the
// next SetupForViewport.
void QTV_BrushTileManager::ResetToDefaults() {
  FlipBrushTextureX = false;
  FlipBrushTextureY = false;
  TileBrushTexture = true;
  TileRepeat = 1.0f;
  TileWidth = TileHeight = 1.0f;
  InverseTileWidth = InverseTileHeight = 1.0f;
  ViewportPlaneScaleX = ViewportPlaneScaleY = 1.0f;
  TileRotationMatrix = QTV_TileMatrix::Identity();
  AutoAlignTilingWithViewport = false;
  TileCentre[0] = TileCentre[1] = TileCentre[2] = 0.0f;
  DirectMapping = false;
  Style = 0;
}

// Without a QTV_ToolManager no stroke counts as running, so image changes are then made at once.
bool QTV_BrushTileManager::StrokeRunning() const {
  auto* tools = dynamic_cast<QTV_ToolManager*>(&QTV_ToolManagerInterface::Get());
  return tools && tools->IsStrokeInProgress();
}

void QTV_BrushTileManager::OnIdle() {
  if (!IsBrushImageChangePending() || StrokeRunning()) return;
  // A waiting picture also settles a waiting preparation, because TakePicture prepares the images
  // itself. It is swapped into a local first, which leaves the member empty before the work
  // starts.
  if (!pendingPicture_.empty()) {
    std::vector<uint8_t> picture;
    picture.swap(pendingPicture_);
    preparationPending_ = false;
    TakePicture(picture, pendingWidth_, pendingHeight_);
    return;
  }
  preparationPending_ = false;
  PrepareNow();
}

// ---------------------------------------------------------------------------
// Tiling

void QTV_BrushTileManager::SetTileWidth(float width) {
  TileWidth = width;
  InverseTileWidth = Reciprocal(width);
}

void QTV_BrushTileManager::SetTileHeight(float height) {
  TileHeight = height;
  InverseTileHeight = Reciprocal(height);
}

// Run this before mapping points, and again after a tiling setting changes. It drops any direct
// mapping, so FitBrushImageToShape has to be called after it, not before.
void QTV_BrushTileManager::SetupForViewport(QTV_Viewport* viewport) {
  DirectMapping = false;
  QTV_TileMatrix translation;
  // Only the last column is filled in, which relies on a new QTV_TileMatrix being the identity.
  translation.At(0, 3) = -TileCentre[0];
  translation.At(1, 3) = -TileCentre[1];
  translation.At(2, 3) = -TileCentre[2];
  // The camera's orientation is taken before the composition, so that the
  // mapping follows the camera in the same set-up.
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_TileMatrix viewProjection, cameraRotation;
  const bool haveView = viewport && viewports.GetBrushTileView(viewport, viewProjection.m, cameraRotation.m);
  if (AutoAlignTilingWithViewport && haveView) TileRotationMatrix = cameraRotation;
  // The translation acts first, so the tiling turns about TileCentre: with the centre at (2, 0, 0)
  // that very point lands on the origin whatever the rotation.
  TileMatrix = TileRotationMatrix.Times(translation);

  ViewportPlaneScaleX = ViewportPlaneScaleY = 1.0f;
  // The longer side of the picture sets the scale. A 512 x 256 picture in a viewport of aspect 1.5
  // gives X 1 and Y 2 * 1.5 = 3; a 256 x 512 one gives X 2 and Y 1.5. Without viewport information
  // the aspect counts as 1.
  if (HasBrushImage && Style == 0) {
    const int32_t w = BrushPicture.GetWidth(), h = BrushPicture.GetHeight();
    float f = 1.0f;
    if (w != 0 && h != 0) {
      if (w > h)
        f = static_cast<float>(w) / static_cast<float>(h);
      else
        ViewportPlaneScaleX = static_cast<float>(h) / static_cast<float>(w);
    }
    QTV_ViewportInfo info;
    float aspect = 1.0f;
    if (viewport && viewports.GetViewportInfo(viewport, info)) aspect = info.aspect;
    ViewportPlaneScaleY = f * aspect;
  }

  // From here on map_ is a snapshot: a setter called later changes the members but not the mapping
  // in use.
  map_.style = Style;
  map_.directMapping = false;
  map_.repeat = TileRepeat;
  map_.tileHeight = TileHeight;
  map_.inverseTileWidth = InverseTileWidth;
  map_.inverseTileHeight = InverseTileHeight;
  map_.viewportPlaneScaleX = ViewportPlaneScaleX;
  map_.viewportPlaneScaleY = ViewportPlaneScaleY;
  map_.tileMatrix = TileMatrix;
  // Without a view the matrix of the previous set-up stays.
  if (haveView) map_.viewProjection = viewProjection;
}

// The viewport argument is not used; the view is the one taken at set-up. A direct mapping also
// ignores the reference.
void QTV_BrushTileManager::MapPoint(QTV_Viewport*, float out[3], const float point[3], const float reference[3]) {
  // The direct mapping the shape brushes set after the set-up counts at once.
  if (DirectMapping)
    DirectMappingMatrix.Carry(point, out);
  else
    map_.MapPoint(out, point, reference);
}

void QTV_BrushTileManager::MapTriangle(QTV_Viewport* viewport, float out0[3], float out1[3], float out2[3],
                                       const float p0[3], const float p1[3], const float p2[3],
                                       const float reference[3]) {
  MapPoint(viewport, out0, p0, reference);
  MapPoint(viewport, out1, p1, reference);
  MapPoint(viewport, out2, p2, reference);
}

// The state holds style, rotation, centre and size. The repeat count and the flips are not part of
// it.
bool QTV_BrushTileManager::GetTilingState(QTV_TilingState& state) {
  state.style = Style;
  std::memcpy(state.matrix, TileRotationMatrix.m, sizeof(state.matrix));
  std::memcpy(state.centre, TileCentre, sizeof(state.centre));
  state.width = TileWidth;
  state.height = TileHeight;
  return true;
}

void QTV_BrushTileManager::SetTilingState(const QTV_TilingState& state) {
  std::memcpy(TileRotationMatrix.m, state.matrix, sizeof(state.matrix));
  std::memcpy(TileCentre, state.centre, sizeof(state.centre));
  // Goes through the setters so that the inverse sizes follow. The mapping itself changes at the
  // next SetupForViewport.
  SetTileWidth(state.width);
  SetTileHeight(state.height);
  Style = state.style;
  RenderedTileValid = false;
}

// Stretches the brush image once over the given box, whose corners are in the space the view
// matrix maps to. False means the box has no usable extent and the normal tiling applies.
bool QTV_BrushTileManager::FitBrushImageToShape(QTV_Viewport* viewport, float minX, float minY, float maxX,
                                                float maxY) {
  const float width = maxX - minX, height = maxY - minY;
  // May divide by zero; the infinite or undefined result is caught by the test below before it is
  // used.
  const float sx = 2.0f / width, sy = 2.0f / height;
  // A click without a drag, or an empty fill, has no extent to stretch over.
  if (!(std::fabs(width) > kEpsilon) || !(std::fabs(height) > kEpsilon) || !std::isfinite(sx) || !std::isfinite(sy)) {
    DirectMapping = false;
    return false;
  }
  const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
  QTV_TileMatrix view;
  float rotation[16];
  if (viewport) QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport, view.m, rotation);
  // view, then the scale, the translation to the centre, and -1..1 to 0..1.
  QTV_TileMatrix scale, translation, normalise;
  scale.At(0, 0) = sx;
  scale.At(1, 1) = sy;
  // The shift follows the scale, so the centre has to be scaled as well. For a box from 0 to 0.5,
  // sx is 4 and cx 0.25: x = 0 goes to -1 and then 0, x = 0.5 goes to 1 and then 1.
  translation.At(0, 3) = -cx * sx;
  translation.At(1, 3) = -cy * sy;
  for (int i = 0; i < 3; ++i) {
    normalise.At(i, i) = 0.5f;
    normalise.At(i, 3) = 0.5f;
  }
  DirectMappingMatrix = normalise.Times(translation.Times(scale.Times(view)));
  DirectMapping = true;
  ViewportPlaneScaleX = ViewportPlaneScaleY = 1.0f;
  // The scale is reset in map_ as well as in the member, because map_ was filled by the set-up
  // before this call and GetTileMap copies it.
  map_.viewportPlaneScaleX = map_.viewportPlaneScaleY = 1.0f;
  return true;
}

// The direct mapping is added here because FitBrushImageToShape stores it only in the manager's
// members, while map_ still says false. The result is a copy that later set-ups do not change.
QTV_BrushTileMap QTV_BrushTileManager::GetTileMap() const {
  QTV_BrushTileMap map = map_;
  map.directMapping = DirectMapping;
  map.directMappingMatrix = DirectMappingMatrix;
  return map;
}

// Leaves the three outputs untouched when the mesh is null or a vertex index is out of range, so
// callers should give them a value beforehand.
void QTV_BrushTileManager::MapMeshTriangle(const QTV_BrushTileMap& map, QTV_Mesh* mesh, const int32_t vertices[3],
                                           float out0[3], float out1[3], float out2[3], const float reference[3]) {
  if (!mesh) return;
  const int32_t count = mesh->GetVertexCount();
  int32_t v[3] = {vertices[0], vertices[1], vertices[2]};
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->brushImageSymmetry && QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh)) {
    // With brush image symmetry on, the triangle is mapped at its mirror partners. Each index is
    // checked before the lookup, and the partner found is checked again by the loop below.
    for (int32_t& vertex : v)
      if (vertex >= 0 && vertex < count) vertex = mesh->GetSymmetryContainer().GetPartnerVertex(vertex);
  }
  for (int32_t vertex : v)
    if (vertex < 0 || vertex >= count) return;  // a vertex the mesh does not have maps nothing
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  map.MapTriangle(out0, out1, out2, positions[v[0]], positions[v[1]], positions[v[2]], reference);
}

void QTV_BrushTileManager::MapMeshTriangle(QTV_Mesh* mesh, QTV_Viewport*, const int32_t vertices[3], float out0[3],
                                           float out1[3], float out2[3], const float reference[3]) {
  MapMeshTriangle(GetTileMap(), mesh, vertices, out0, out1, out2, reference);
}

float QTV_BrushTileManager::GetOverlayAspect() {
  // Only a paint brush that stamps the brush image untiled narrows the overlay;
  // the tools here never do.
  return 1.0f;
}

// The set-up tool and special display mode 2 count as tiling even without a brush image; otherwise
// both the switch and an image are needed.
bool QTV_BrushTileManager::IsTilingActive() {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  if (tools.IsBrushTileSetupTool(tools.GetCurrentTool())) return true;
  if (QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 2) return true;
  return TileBrushTexture && HasBrushImage;
}

// ---------------------------------------------------------------------------
// The brush image

void QTV_BrushTileManager::PrepareBrushImage() {
  if (StrokeRunning()) {
    // Only a flag is kept, so several requests during one stroke end in a single preparation.
    preparationPending_ = true;  // the workers read the images until the stroke ends
    return;
  }
  PrepareNow();
}

// Starts from BrushPicture each time and never writes to it, so colour mixing and flips do not add
// up over repeated calls.
void QTV_BrushTileManager::PrepareNow() {
  if (!HasBrushImage) return;
  const int32_t w = BrushPicture.GetWidth(), h = BrushPicture.GetHeight();
  const uint8_t* source = BrushPicture.GetPixels();
  if (!source || w <= 0 || h <= 0 || BrushPicture.GetBytesPerPixel() != 4) return;
  BrushImage.SetDimensions(w, h, 4);
  BrushImageRGB.SetDimensions(w, h, 3);
  BrushImageAlpha.SetDimensions(w, h, 1);
  uint8_t* image = BrushImage.GetPixels();
  uint8_t* rgb = BrushImageRGB.GetPixels();
  uint8_t* alpha = BrushImageAlpha.GetPixels();
  if (!image || !rgb || !alpha) return;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::memcpy(image, source, count * 4);

  float colour[3] = {0.0f, 0.0f, 0.0f};
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    for (int i = 0; i < 3; ++i) colour[i] = std::clamp(engine->primaryPaintColour[i], 0.0f, 1.0f);
  auto* tools = dynamic_cast<QTV_ToolManager*>(&QTV_ToolManagerInterface::Get());
  // The stencil goes before colour mixing when both are on. The mean brightness becomes the alpha,
  // replacing the picture's own, and must be computed before the colour is overwritten: a pixel of
  // 30, 60, 90 gets alpha 60 and the paint colour.
  if (tools && tools->UseBrushImageAsStencil) {
    const uint8_t r = static_cast<uint8_t>(colour[0] * 255.0f);
    const uint8_t g = static_cast<uint8_t>(colour[1] * 255.0f);
    const uint8_t b = static_cast<uint8_t>(colour[2] * 255.0f);
    for (uint8_t* p = image; p < image + count * 4; p += 4) {
      p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  } else if (MixColorAndTexture) {
    // Multiplies each channel by the paint colour and leaves alpha alone: 200 with a colour of 0.5
    // gives 100.
    for (uint8_t* p = image; p < image + count * 4; p += 4) {
      p[0] = ScaleByte(p[0], colour[0]);
      p[1] = ScaleByte(p[1], colour[1]);
      p[2] = ScaleByte(p[2], colour[2]);
    }
  }
  const size_t stride = static_cast<size_t>(w) * 4;
  if (FlipBrushTextureX) {
    for (int32_t i = 0; i < h; ++i) {
      // Reversed as whole 32-bit pixels, so the four channels of a pixel keep their order.
      uint32_t* row = reinterpret_cast<uint32_t*>(image + stride * static_cast<size_t>(i));
      std::reverse(row, row + w);
    }
  }
  if (FlipBrushTextureY) {
    // Stops at half the height, or the rows would be swapped back. With 5 rows, 0 and 4 then 1 and
    // 3 change places and row 2 stays.
    for (int32_t i = 0; i < h / 2; ++i)
      std::swap_ranges(image + stride * static_cast<size_t>(i), image + stride * static_cast<size_t>(i + 1),
                       image + stride * static_cast<size_t>(h - 1 - i));
  }
  // Split only after colouring and flipping, so that the three images agree pixel for pixel.
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3] = image[i * 4];
    rgb[i * 3 + 1] = image[i * 4 + 1];
    rgb[i * 3 + 2] = image[i * 4 + 2];
    alpha[i] = image[i * 4 + 3];
  }
  // The textures are built again (each side at most 1024) at their next draw.
  BrushImage.OnWholeMapChanged();
  BrushImageRGB.OnWholeMapChanged();
  BrushImageAlpha.OnWholeMapChanged();
}

void QTV_BrushTileManager::MakeCheckerImage() {
  if (!HasBrushImage) return;
  const int32_t w = BrushPicture.GetWidth(), h = BrushPicture.GetHeight();
  if (w <= 0 || h <= 0) return;
  TilePreviewImage.SetDimensions(w, h, 4);
  uint8_t* p = TilePreviewImage.GetPixels();
  if (!p) return;
  // Rows count from the bottom: the bottom-left square is black.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x, p += 4) {
      // Squares are 16 pixels wide: (0, 0) gives 0 and is black, (16, 0) gives 1 and is white,
      // (16, 16) gives 2 and is black again.
      const uint8_t v = ((x / 16 + y / 16) & 1) ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  TilePreviewImage.OnWholeMapChanged();
}

// Renders the preview only when it is out of date or differs in size from the viewport. If the
// render fails, the image is returned as it stands and the next call tries again.
QTV_ImageMap* QTV_BrushTileManager::GetRenderedTileImage() {
  if (!HasBrushImage) return nullptr;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Viewport* viewport = viewports.GetCurrentViewport();
  QTV_ViewportInfo info;
  if (!viewport || !viewports.GetViewportInfo(viewport, info)) return &TilePreviewImage;
  if (TilePreviewImage.GetWidth() != info.width || TilePreviewImage.GetHeight() != info.height)
    RenderedTileValid = false;
  if (!RenderedTileValid && QTV_RenderManagerInterface::Get().RenderBrushTilePreview(viewport, TilePreviewImage)) {
    TilePreviewImage.OnWholeMapChanged();
    RenderedTileValid = true;
  }
  return &TilePreviewImage;
}

// Expects width * height * 4 bytes and sides above zero, which ToRGBA has checked; the aspect
// below divides by the height.
void QTV_BrushTileManager::TakePicture(std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  // Copies resized from the old picture must not outlive it.
  BrushPicture.ClearResizedCopies();
  BrushPicture.CreateWithPixelData(rgba.data(), width, height, 4, false);
  // No pixels means the allocation failed. The old picture has been given up by then, so the brush
  // is left without an image.
  if (!BrushPicture.GetPixels()) {
    HasBrushImage = false;
    ImageAspect = 1.0f;
    QTV_OS::PrintWarning("%s", "Not enough memory for the brush image.");
    return;
  }
  ImageAspect = static_cast<float>(width) / static_cast<float>(height);
  // Set before the two calls below, which both return at once while it is false.
  HasBrushImage = true;
  RenderedTileValid = false;
  PrepareNow();
  MakeCheckerImage();
}

bool QTV_BrushTileManager::SetBrushImagePixels(const uint8_t* pixels, int32_t width, int32_t height,
                                               int32_t bytesPerPixel) {
  // Tested before the expansion, which limits the size of the buffer ToRGBA allocates.
  if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
  std::vector<uint8_t> rgba;
  if (!ToRGBA(pixels, width, height, bytesPerPixel, rgba)) return false;
  if (StrokeRunning()) {
    // The workers of the running stroke read the brush image: the new picture waits for its end.
    pendingPicture_.swap(rgba);
    pendingWidth_ = width;
    pendingHeight_ = height;
    // True here means accepted, not yet in use: OnIdle takes the picture later. Another picture
    // during the same stroke replaces this one.
    return true;
  }
  // A picture still waiting from an earlier stroke is older than this one; left in place, it would
  // overwrite the new one at the next idle call.
  pendingPicture_.clear();
  preparationPending_ = false;
  TakePicture(rgba, width, height);
  return HasBrushImage;
}

void QTV_BrushTileManager::ClearBrushImage() {
  if (StrokeRunning()) return;  // the workers read the image until the stroke ends
  // The pixels stay allocated; this flag is what makes the image count as absent.
  HasBrushImage = false;
  ImageAspect = 1.0f;
  RenderedTileValid = false;
  pendingPicture_.clear();
  preparationPending_ = false;
}

bool QTV_BrushTileManager::LoadBrushImageFile(const char* path) {
  std::error_code error;
  bool loaded = false;
  // The error_code form reports a bad path as false instead of throwing.
  if (path && *path && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
    QTV_ImageMap picture;  // the picture reader caps the size of every image it reads
    if (picture.LoadFromFile(path))
      loaded = SetBrushImagePixels(picture.GetPixels(), picture.GetWidth(), picture.GetHeight(),
                                   picture.GetBytesPerPixel());
  }
  if (!loaded) ClearBrushImage();
  if (!loaded) QTV_OS::PrintWarning("Could not load the brush image '%s'.", path ? path : "");
  return loaded;
}

// The name is written only on success. A size or depth that is refused leaves the present brush
// image in place, unlike a failed file load, which clears it.
bool QTV_BrushTileManager::LoadBrushImageFromMapSource(QTV_MaterialMapSource* source, std::string& name) {
  if (!source) return false;
  if (!SetBrushImagePixels(source->GetPixels(), source->GetWidth(), source->GetHeight(), source->GetBytesPerPixel()))
    return false;
  name = source->GetName();
  return true;
}
