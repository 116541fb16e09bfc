// Draws the scene as one QTV_ViewportRenderData asks for it, on one of two
// paths:
//   OpenGL (RenderPath 1): immediate mode on the calling thread, which owns
//     the GL context; octree nodes may be cached in display lists.
//   software (RenderPath 0): a render thread walks the objects and up to 32
//     node threads rasterize the visible octree leaves into the render data's
//     buffers; the caller waits (WaitForRenderThread) and shows the image
//     (PresentImage) or hands the buffers to painting tools.
// The drawing of one node is delegated to the per-node function of the render
// mode (QTV_RendererNodes.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "rasterizer/QTV_RasterizeOptions.h"
#include "renderer/QTV_ViewportRenderData.h"

class QTV_Mesh;
class QTV_Renderer4;
struct QTV_RenderHandOver;
template <class T>
class QTV_OctreeNode;

using QTV_RenderNodeFunction = void (*)(QTV_Renderer4* renderer, QTV_OctreeNode<int>* node);

class QTV_Renderer4 {
 public:
  // The octree node bit a node thread sets when it takes the node.
  static constexpr uint32_t kClaimedBit = 1;
  // The octree node bit of a node changed since it was last drawn.
  static constexpr uint32_t kChangedBit = 0x40000;

  QTV_Renderer4();
  virtual ~QTV_Renderer4();
  QTV_Renderer4(const QTV_Renderer4&) = delete;
  QTV_Renderer4& operator=(const QTV_Renderer4&) = delete;

  // One render of the data. OpenGL path: returns when drawn. Software path:
  // returns after handing the render to a pooled render thread; a render
  // that may redraw only where vertices moved (kOnlyVerticesMoved on a kept
  // picture) runs on the calling thread and returns when drawn.
  void RenderViewport(QTV_ViewportRenderData* data);
  // Whether RenderViewport leaves this render for later (it then returns at once).
  virtual bool DefersRender(QTV_ViewportRenderData* data) { return false; }
  // Waits for the render the last RenderViewport handed over; a render no
  // render thread has taken yet runs here instead. At once on the thread
  // running the render itself or when none was handed over.
  void WaitForRenderThread();
  bool IsRenderInProgress() const;
  // Sets CancelRequested and waits for the render thread (not on it).
  void StopRender();
  // Clears RenderInProgress (runs on the render thread on the software path).
  virtual void OnRenderFinished();
  // Software path: draws RenderedPixels into the camera's viewport rectangle
  // (through the data's present texture, which keeps the picture).
  void PresentImage();
  // Draws the picture the data's present texture keeps into the rectangle of
  // the data's camera, as PresentImage drew it; false when it keeps none.
  static bool DrawPresentedPicture(QTV_ViewportRenderData* data);
  // Whether the present may copy the picture to the canvas by framebuffer
  // blits where the GL context copies such a texture as its quad would draw
  // it (on by default); off: the picture is always drawn as a texture quad.
  // The canvas shows the same pixels either way.
  static void SetPictureBlits(bool allowed);

  // ---- Background and lighting ----
  // Draws the background quad and, on the software path, starts the image
  // with it (alpha 0). Without a GL context the background is computed in
  // software (FillBackgroundSoftware).
  void DrawBackground();
  void SetupLighting();
  // The 8 x 8 checker of the two background colours, rows bottom-up; texel
  // (c, r) is colour 1 when c + r is odd, else colour 2.
  static void BuildBackgroundChecker();
  static const uint8_t* GetBackgroundChecker();
  // Forgets the checker and deletes its GL texture (the colours changed).
  static void ReleaseBackgroundTexture();
  // The background pixels of the attached data computed without GL: the
  // checker (or the plain first default colour) as the GL quad would show it.
  void FillBackgroundSoftware();
  // The background's texture coordinates at the corners (0,0), (1,0), (1,1),
  // (0,1) and whether the plain colour replaces the checker (k above 8).
  void GetBackgroundMapping(float s[4], float t[4], bool& plain) const;

  // ---- What the per-node functions read ----
  QTV_ViewportRenderData* GetRenderData() const { return data_; }
  QTV_TexelLock* GetTexelLocks() { return texelLocks_; }
  QTV_RenderNodeFunction GetNodeFunction() const { return nodeFunction_; }
  // The per-node function of a render mode on a path; null: nothing is drawn.
  static QTV_RenderNodeFunction ChooseNodeFunction(int32_t path, int32_t mode);
  // False when the normal box gives no facing information or some corner
  // direction faces the view vector.
  static bool IsNodeFacingViewer(const float normalMin[3], const float normalMax[3], const float view[3]);

  // Software path, while a partial render draws: the rectangle it redraws
  // (x0, y0, x1, y1 in pixels, half-open), outside which every pixel is put
  // back as it was; a per-node function may leave out a triangle that
  // writes no pixel of it. Null otherwise.
  const int32_t* RedrawnRect() const { return partial_ ? dirtyRect_ : nullptr; }

  // Software path: the draw order of the node this thread draws on the node
  // threads (its place in the render, for DepthOrder), else -1.
  static int32_t CurrentDrawOrder();

  // The canvas height used to turn window y into GL y (0: the viewport's own
  // bottom); the canvas width is then not known.
  static void SetCanvasClientHeight(int32_t height);
  // The same with the canvas width, which bounds a background capture on the
  // right as the height bounds it above.
  static void SetCanvasClientSize(int32_t width, int32_t height);

 private:
  friend struct QTV_RendererThreads;
  void SetupViewport();
  void RenderAllObjects();
  void RenderObjectNodes(QTV_Mesh* mesh);
  void CollectNodes(QTV_OctreeNode<int>* node, float margin);
  // The node threads' first share: chunks of the mesh's screen points, taken
  // in turn; answers when every chunk is done.
  void ProjectScreenPoints();
  // The node threads' work; `slot` of `slots` says which share of the nodes
  // the thread takes first.
  void RenderAllNodes(int32_t slot, int32_t slots);
  // Draws the node; on the software path without its overlays, which
  // DrawNodeOverlays draws once every node's polygons are in the depth buffer.
  // False when the node is left as it was (unchanged, or cancelled).
  bool DrawNode(QTV_Mesh* mesh, QTV_OctreeNode<int>* node);
  void DrawNodeOverlays(QTV_OctreeNode<int>* node);
  void FinishRender();
  // Software path: zeroes rows [first, end) of the depth buffer and of the light map.
  void ClearDepthAndLightRows(int32_t first, int32_t end);
  void SetupGLState();
  int32_t GLViewportY() const;
  QTV_BackgroundCaptureKey MakeBackgroundKey() const;
  QTV_KeptPicture::Settings MakeKeptSettings() const;
  // Calls drawMesh(mesh) for every object's mesh in the render's order, each
  // object's face culling set first; false when the render was cancelled.
  template <class DrawMesh>
  bool ForEachObjectMesh(DrawMesh&& drawMesh);
  // The record of a mesh for the kept picture: the nodes CollectNodes leaves
  // in data->Nodes, every vertex's screen point and the nodes' footprints.
  // The footprints only when asked for.
  void RecordMesh(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record, bool footprints);
  // Its parts: the nodes (and the mesh's counts), the screen points.
  void RecordNodes(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record);
  void RecordPoints(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record);
  // The record's footprints and the node of each polygon; with `only`, the
  // footprints of the nodes it lists alone (the rest kept).
  void RecordFootprints(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record, const std::vector<int32_t>* only);
  // Partial render of a mesh drawn with the same nodes as the kept record
  // `was`, whose vertices list their polygons: `now` (its nodes recorded)
  // takes over was's points, footprints and polygon nodes, its points are
  // brought up to date, and the pixels the moved vertices' polygons covered
  // or cover are united into `dirty`.
  void WalkMovedVertices(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& was, QTV_KeptPicture::Mesh& now, int32_t dirty[4]);
  // Partial render (on the thread that renders): compares every mesh with the kept
  // picture and works out the rectangle to redraw and the nodes to draw;
  // false when only a full render gives the picture.
  bool PreparePartial();
  // The background's pixels into the picture (alpha 0) and the unlit picture
  // inside the rectangle, and its depth, light and draw order cleared.
  void StartPictureIn(const int32_t rect[4]);
  // Saves (or puts back) the pixels of saveRect_ outside dirtyRect_ of every buffer.
  void KeepOutsideDirty(bool restore);

  // ---- The partial render ----
  bool keepPicture_ = false;     // the render records what it draws (kKeepPicture)
  bool keepFailed_ = false;      // something drawn cannot be recorded
  bool partialPending_ = false;  // the render may be partial: decided as it renders
  bool partial_ = false;         // the render redraws dirtyRect_ only
  int32_t dirtyRect_[4] = {};    // x0, y0, x1, y1, half-open
  int32_t saveRect_[4] = {};     // what the drawn nodes may write
  std::vector<QTV_KeptPicture::Mesh> keeping_;      // the record being made, a mesh at a time
  std::vector<std::vector<int32_t>> partialNodes_;  // a mesh's nodes to draw (indices into its list)
  int32_t meshOrdinal_ = 0;
  const int32_t* drawSubset_ = nullptr;  // the node threads' node indices (null: every node)
  int32_t drawCount_ = 0;

  QTV_RenderNodeFunction nodeFunction_ = nullptr;
  // The render last handed to the render threads (its stage and runner are
  // guarded by their pool's lock), and whether the last render was handed over.
  std::shared_ptr<QTV_RenderHandOver> handOver_;
  bool renderHandedOver_ = false;
  QTV_TexelLock texelLocks_[kTexelLockCount];
  std::mutex claimLock_;
  QTV_ViewportRenderData* data_ = nullptr;
  QTV_Mesh* nodeMesh_ = nullptr;  // the mesh the node threads draw
  bool buffersToClear_ = false;   // the software render's depth and light wait to be cleared
  bool fillConcavity_ = false;    // the node threads fill the mesh's concavities with its screen points
  std::atomic<int32_t> pointChunksTaken_{0};
  std::atomic<int32_t> pointChunksDone_{0};
  int32_t pointChunkCount_ = 0;
  int32_t lightChunkCount_ = 0;  // chunks of corner lights after the points' chunks
  // The node threads' node lists: the next node to take for drawing and for
  // the overlays, the nodes done and which of them were drawn.
  // The nodes dealt out in shares, one a slot: the next node of share k and
  // its end (the shares of kMaxNodeShares slots at most).
  static constexpr int32_t kMaxNodeShares = 32;
  std::atomic<int32_t> shareNext_[kMaxNodeShares] = {};
  int32_t shareEnd_[kMaxNodeShares] = {};
  int32_t shareCount_ = 0;
  std::atomic<int32_t> overlayNodesTaken_{0};
  std::atomic<int32_t> nodesDone_{0};
  std::vector<uint8_t> nodesDrawn_;
  int32_t drawOrderBase_ = 0;  // the draw order of the current mesh's first node
};

// The touch-up manager's renderer: its end of render is announced to the
// interface thread, where the current tool refreshes its effect images.
class QTV_TouchupRenderer : public QTV_Renderer4 {
 public:
  void OnRenderFinished() override;
  // While painting reads the render, a new render would rewrite its pixels
  // under the painting threads: between Hold and the last Release a render
  // asked for only waits (the latest request), and starts at that release.
  void Hold();
  void Release();
  bool IsHeld();
  bool DefersRender(QTV_ViewportRenderData* data) override;

 private:
  std::mutex holdLock_;
  int32_t holds_ = 0;
  QTV_ViewportRenderData* waiting_ = nullptr;
};
