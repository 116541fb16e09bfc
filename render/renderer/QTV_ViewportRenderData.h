// The record one render works on: how to draw (path, mode, switches), the
// camera to draw with and the pixel buffers the software path fills and the
// painting tools read afterwards. One per viewport, one for the touch-up
// renderer, one for the brush tile preview; never copied.
//
// The owner's thread sets the settings before a render; during a software
// render the render thread and its node threads read them and write the
// buffers. CancelRequested and RenderInProgress cross threads and are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/QTV_DepthBuffer.h"
#include "maps/QTV_ImageMap.h"
#include "viewports/QTV_Viewport.h"

class QTV_Mesh;
template <class T>
class QTV_OctreeNode;

// What a captured background picture depends on: the rectangle on the canvas,
// the checker's mapping and colours, the plain colour and the brightness. A
// camera that only turns changes none of it, so the capture is kept.
struct QTV_BackgroundCaptureKey {
  int32_t x = 0, y = 0, width = 0, height = 0, canvasHeight = 0;
  float s[4] = {}, t[4] = {};
  float brightness = 0.0f;
  uint32_t checkerGeneration = 0;
  uint8_t plainColour[3] = {};
  bool plain = false;
  bool shown = false;
  bool operator==(const QTV_BackgroundCaptureKey&) const = default;
};

// Software path: what a render that keeps its picture drew, for a later
// render of the same view that redraws only where mesh vertices moved. The
// settings the picture depends on, and for every mesh drawn the screen
// point of each vertex, the nodes drawn in their order and the screen box
// their polygons cover (x0, y0, x1, y1 in pixels, half-open, on the picture).
struct QTV_KeptPicture {
  struct Settings {
    float viewProjection[16] = {};
    float viewDirection[3] = {};
    int32_t width = 0, height = 0, mode = 0;
    bool lighting = false, flatNormals = false, filter = false, selectionTint = false, placeholders = false;
    bool unlitAndShade = false, split = false, nodeThreads = false;
    QTV_BackgroundCaptureKey background;
    bool operator==(const Settings&) const = default;
  };
  struct Mesh {
    const QTV_Mesh* mesh = nullptr;
    int32_t vertices = 0, polygons = 0;
    std::vector<float> points;
    std::vector<float> positions;  // the displayed positions the points were projected from
    std::vector<QTV_OctreeNode<int>*> nodes;
    std::vector<int32_t> footprints;  // 4 a node
    std::vector<int32_t> polygonNodes;  // a polygon's place in nodes (-1: in none of them)
  };
  bool valid = false;
  Settings settings;
  std::vector<Mesh> meshes;
  // The picture's pixels outside the redrawn rectangle, kept while it is
  // drawn; the storage of the screen points and positions of a record
  // replaced.
  std::vector<uint8_t> saved;
  std::vector<float> sparePoints, sparePositions;
  // The partial render's marks of moved and ringed vertices and of the
  // polygons taken; the walk from the moved vertices marks with its own
  // number (markEpoch), so that its marks need no clearing.
  std::vector<uint8_t> movedMarks, ringMarks, polygonMarks;
  uint8_t markEpoch = 0;
};

class QTV_ViewportRenderData {
 public:
  // Render paths.
  static constexpr int32_t kSoftwarePath = 0;
  static constexpr int32_t kOpenGLPath = 1;
  // Flags bits.
  static constexpr uint32_t kChangedNodesOnly = 1;  // draw only changed nodes, over the previous image
  static constexpr uint32_t kClearChangeMarks = 2;  // clear a node's changed mark when it is drawn
  // Software path: the render keeps what it drew (KeptPicture) for a later
  // render that redraws only where vertices moved.
  static constexpr uint32_t kKeepPicture = 4;
  // Software path: since the last render that kept its picture only mesh
  // vertices moved (their normals and the octree's boxes following them):
  // the picture is redrawn only where the polygons they change were or are,
  // the rest taken from the kept picture. Anything else the picture depends
  // on (the camera, the size, the mode, the settings, the background, the
  // meshes and the nodes drawn) found changed makes it a full render.
  static constexpr uint32_t kOnlyVerticesMoved = 8;

  // Empty buffers, a new camera, previous path and mode 1 and 4, then ResetSettings(nullptr).
  QTV_ViewportRenderData();
  ~QTV_ViewportRenderData();
  QTV_ViewportRenderData(const QTV_ViewportRenderData&) = delete;
  QTV_ViewportRenderData& operator=(const QTV_ViewportRenderData&) = delete;

  // The viewport's camera (when given), then every setting at its default:
  // OpenGL path, mode 4, display lists on, the processor count of threads.
  // Buffers, Nodes, scene bounds and the previous path and mode stay.
  void ResetSettings(const QTV_Viewport* viewport);
  // The background is captured afresh at the next software render.
  void ClearBackgroundCapture() {
    BackgroundCaptured = false;
    BackgroundKeyValid = false;
  }

  bool ChangedNodesOnly() const { return (Flags & kChangedNodesOnly) != 0; }
  bool ClearChangeMarks() const { return (Flags & kClearChangeMarks) != 0; }
  // The camera's viewport size in pixels (0 for none).
  int32_t ViewWidth() const { return Camera.ScreenWidth > 0 ? Camera.ScreenWidth : 0; }
  int32_t ViewHeight() const { return Camera.ScreenHeight > 0 ? Camera.ScreenHeight : 0; }

  // ---- Fields, in declaration order ----
  std::vector<QTV_OctreeNode<int>*> Nodes;
  float SceneBoundsMin[3] = {-1.0f, -1.0f, -1.0f};
  float SceneBoundsMax[3] = {1.0f, 1.0f, 1.0f};
  std::atomic<bool> RenderInProgress{false};
  bool UseLighting = false;
  bool WireFrameOverlay = false;
  bool VertexOverlay = false;
  bool FlatNormals = false;
  bool Filter = true;
  bool ShowSelectionTint = false;
  int32_t ThreadCount = 1;
  bool UsePlaceholderTextures = false;
  bool KeepUnlitAndShade = false;
  bool CullBackFaces = true;
  bool CullBackFacesSoftware = true;
  QTV_ImageMap RenderedPixels;        // RGBA, rows bottom-up
  QTV_ImageMap UnlitRenderedPixels;   // RGB before shading
  QTV_ImageMap RenderedShadePixels;   // the light byte applied to each pixel
  bool SplitOutput = false;
  QTV_ImageMap RenderedColorPixels;   // RGB of the split
  QTV_ImageMap RenderedAlphaPixels;   // alpha of the split
  QTV_DepthBuffer DepthBuffer;        // float (1 - z) / 2, 0 cleared
  // Software path on node threads: the draw order of the node that wrote each
  // depth (its place among the nodes of the render), 0 cleared; an equal depth
  // goes to the later node, as when one thread draws the nodes in turn.
  std::vector<int32_t> DepthOrder;
  QTV_ImageMap BackgroundPixels;      // RGB, the drawn background
  bool BackgroundCaptured = false;
  bool BackgroundKeyValid = false;     // BackgroundKey describes BackgroundPixels
  QTV_BackgroundCaptureKey BackgroundKey;
  int32_t RenderPath = kOpenGLPath;
  int32_t RenderMode = 4;
  int32_t PreviousRenderPath = kOpenGLPath;
  int32_t PreviousRenderMode = 4;
  uint32_t Flags = 0;
  QTV_Viewport Camera;
  bool UseDisplayLists = true;
  bool RecordDisplayLists = true;
  std::atomic<bool> CancelRequested{false};
  bool ShowBackground = false;
  // Software path: the screen point (x, y in pixels, depth) of every vertex of
  // ScreenPointsMesh under the camera, made once per render of that mesh before
  // the node threads draw (a vertex is shared by several polygons of several
  // nodes); ScreenPointsMesh is null while they do not describe the mesh drawn.
  // It may hold one float more than the points (which nothing reads).
  std::vector<float> ScreenPoints;
  const QTV_Mesh* ScreenPointsMesh = nullptr;
  // Software path: the light factor of every corner normal of
  // CornerLightsMesh under the camera, made with the screen points for the
  // textured view's smooth corners (each normal is shared by the corners
  // around a vertex); CornerLightsMesh is null while they do not describe
  // the mesh drawn.
  std::vector<float> CornerLights;
  const QTV_Mesh* CornerLightsMesh = nullptr;
  // Software path: the GL texture that shows RenderedPixels on the canvas
  // (PresentImage), its size; released with the data.
  uint32_t PresentTexture = 0;
  int32_t PresentTextureWidth = 0, PresentTextureHeight = 0;
  uint32_t PresentTextureEpoch = 0;  // the GL context epoch PresentTexture belongs to
  // Whether the present texture holds its rows top-down in blue, green, red,
  // alpha bytes, copied to the canvas by framebuffer blits
  // (renderer/QTV_PictureBlit.h), else bottom-up in red, green, blue, alpha
  // bytes, drawn as a texel-for-pixel quad; PresentRows: the rows of the
  // first layout as the last present wrote them.
  bool PresentTextureTopDown = false;
  std::vector<uint8_t> PresentRows;
  // Software path: the last picture kept for a partial redraw; whether the
  // last render redrew only a part, and that part (x0, y0, x1, y1 in
  // pixels, half-open; empty when nothing moved).
  QTV_KeptPicture KeptPicture;
  // The viewport's last paint drew a step of a deform drag (kept by the
  // viewport manager's drawing, untouched by ResetSettings).
  bool DrewDeformStep = false;
  bool LastRenderPartial = false;
  int32_t LastRedrawnRect[4] = {0, 0, 0, 0};
  // Counts the software renders; the render whose picture the present
  // texture holds (a partial render's picture is uploaded by its rectangle
  // only onto the picture of the render before it).
  uint32_t RenderSerial = 0;
  uint32_t PresentedSerial = 0;
  // Forgets a present texture made in a GL context that is gone; answers
  // whether one (of the current context) is kept.
  bool HasCurrentPresentTexture();
};
