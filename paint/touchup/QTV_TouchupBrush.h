// The touch-up brush: the paint brush that applies one of the touch-up
// effects to the image maps under a stroke, and the base of the paint brush
// kinds. It owns the painting of a finished stroke: every paintable map of
// every affected object, polygon by polygon on the worker pool, each UV
// triangle handed to the effect routine of the stroke's effective mode, one
// paint undo step per object.
//
// Interface thread, except RasterizeTriangle, PaintPolygon and the colour
// rule, which the painting job runs on the pool's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "brushes/QTV_PaintBrush_Base.h"
#include "effects/QTV_TouchupEffectSettings.h"
#include "effects/QTV_TouchupEffects.h"
#include "maps/QTV_ImageMap.h"
#include "rasterizer/QTV_RasterizeOptions.h"

class QTV_CullingManager;
class QTV_MaterialMapBinding;
class QTV_RasterizeOptions;
class QTV_Shader;
class QTV_Undo_Node;
class QTV_VertexWeightManagerInterface;
enum class QTV_OverlayDabAction : int32_t;
struct QTVEvent;
struct TThreadCruncherChunk;

// An image map holding a brush-sized or view-sized source picture of a stroke.
class QTV_TextureBrushImage : public QTV_ImageMap {
 public:
  QTV_TextureBrushImage() = default;
  ~QTV_TextureBrushImage() override = default;
};

// Stroke state shared by every brush of the family.
struct QTV_TouchupStrokeFlags {
  std::atomic<int32_t> effectivePointCount{0};      // points fed with strength above 0.005
  std::atomic<bool> redrawAllViewportsAfterStroke{false};
  std::atomic<bool> passOverlap{false};             // a painted polygon overlaps in UV (this call)
  std::atomic<bool> strokeOverlap{false};           // some pass of the stroke overlapped
};
QTV_TouchupStrokeFlags& QTV_GetTouchupStrokeFlags();

// The overlay size rule outside Smudge: w = min(1920, W) x scale in single
// precision; width = trunc(w) cut down to a multiple of 8, height =
// trunc(w / (W / H)).
// "Resolution" (1..10, 1 at start): the overlay scale of most effects.
float& QTV_TouchupResolutionSetting();

void QTV_ComputeTouchupOverlaySize(int32_t viewWidth, int32_t viewHeight, float scale, int32_t& width,
                                   int32_t& height);

class QTV_TouchupBrush : public QTV_PaintBrush_Base {
 public:
  QTV_TouchupBrush();
  ~QTV_TouchupBrush() override = default;

  // ---- Tool and paint-brush operations ----
  void BeforeMouseDown() override;
  // The paint rows, then Spacing, Density and "Stroke Smoothing".
  void AddToolParameters() override;
  // The stroke: press checks, the overlay worker fed at every processed
  // motion, the release painting the stroke.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // Keys 13 (apply) and 27 (cancel) while clicked points are collected.
  void OnKeyPressed(int32_t key) override;
  void OnActivate() override;
  bool RasterizeTriangle(void* options) override;
  // The live preview of the stroke, the cursor and the stroke path (QTV_TouchupPreview.cpp).
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // A touch-up render has ended: HighlightRemover builds its offset image,
  // Blur blurs the render (QTV_TouchupSourceImages.cpp).
  void RefreshEffectImages() override;
  // Re-renders the view into the touch-up render data, flat and unlit, at
  // the overlay-buffer size; returns once the render has started.
  void PrepareViewportImages(QTV_Viewport* viewport) override;
  // The stroke stencil has the view's pixel size while an untiled picture is stamped.
  bool UsesViewportSizedOverlay() override { return UsesWorkhorseTouchupImages(); }

  // ---- Added virtual operations, in slot order ----
  virtual bool ShowsReferenceMarker() { return false; }
  virtual bool NeedsRenderedImage();
  virtual float GetOverlayResolutionScale();
  virtual void GetOverlayBufferSize(QTV_Viewport* viewport, int32_t& width, int32_t& height);
  virtual bool UsesWorkhorseTouchupImages();
  virtual bool IsBrushTileEnabled();
  virtual bool NeedsBrushImagePass();
  virtual bool UsesOverlayWorkhorse() { return true; }
  // False keeps the press from starting the overlay worker (a kind that
  // starts it itself once its source images are ready).
  virtual bool IsReadyForOverlay() { return true; }
  virtual bool UpdatesOverlayOnMotion() { return true; }
  virtual void PrepareRasterizeOptions(float colour[4]);
  // The stroke's source images at the press (QTV_TouchupSourceImages.cpp).
  virtual void GenerateOverlayImage(QTV_Viewport* viewport);
  virtual void ProcessOverlayForDrawnPath(QTV_Viewport* viewport, bool incremental);
  virtual void ProcessOverlayGeometric(QTV_Viewport* viewport) {}
  virtual void DepositSmudgeAtPoint(float x, float y) {}
  virtual void ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport);
  // The stroke's overlay as a heat-colour tint, then the cursor.
  virtual void OnDrawGeneric(QTV_Viewport* viewport, float x, float y);
  virtual void DrawCursor(QTV_Viewport* viewport, float x, float y);
  virtual bool CollectsClickedPoints() { return false; }
  virtual void CompleteStroke();
  virtual void FinalizePainting(QTV_Viewport* viewport);
  virtual bool ShowsBrushStampAtCursor();
  virtual void DrawBrushStampAtCursor(QTV_Viewport* viewport, float x, float y) {}
  virtual bool HandleShapeClick(QTV_Viewport* viewport, int32_t button, int32_t state, float x, float y);

  // One overlay pass: the newest point to the overlay worker (drawn strokes).
  void ProcessOverlay(QTV_Viewport* viewport, bool incremental);

  // ---- Source images and preview ----
  // The dab step the overlay worker runs after each dab: Smudge's for
  // effect 3, the stamp's in stamp mode, else none.
  virtual QTV_OverlayDabAction GetOverlayDabAction();
  // Stamp mode: the brush picture at the brush shape's size and the unlit
  // view (holes filled) as the touch-up picture.
  void GenerateStampImages(QTV_Viewport* viewport);
  // The colour effects' picture: the brush picture (tiled or stretched over
  // the view) or the brush colour; nothing when the overlay is not of the
  // rendered view's size.
  void GenerateColorImage(QTV_Viewport* viewport);
  // Blurs the touch-up render in place, trunc(Strength^2 x 19 + 1) passes.
  void GenerateBlurredImage();
  // Quick render, or a brush that prefers the heat tint.
  bool UsesHeatOverlay();
  // The effect preview of the effective effect (nothing without a drawer).
  void DrawOverlayPreview(QTV_Viewport* viewport, float x, float y);

  // The "Type" row's list: requests 0 label, 1 description, 2 current
  // position, 3 choose (posts 3005 and 1013), 4 count, over the kind's range.
  static bool OnBlendModeListEvent(QTVEvent& event);
  // The list label and description of an effect id ("" without an entry).
  static const char* GetEffectLabel(int32_t effect);
  static const char* GetEffectDescription(int32_t effect);

  // ---- Painting, shared by the kinds ----
  // A new shader of the effective mode (QTV_CreateEffectShader); the caller deletes it.
  QTV_Shader* CreateShader();
  // False makes the triangle paint nothing; the touch-up brush takes every one.
  virtual bool PrepareTriangle(QTV_RasterizeOptions& options) { return true; }
  // The run of the effective effect's routine over a copy of `options`
  // (null for an effect without one).
  std::unique_ptr<QTV_TouchupEffectRun> MakeEffectRun(const QTV_RasterizeOptions& options);
  // The picture the painting routines sample: TouchupImage in stamp mode;
  // the brush picture for the colour effects and Erase (null without one:
  // the routines then paint the brush colour); the touch-up render for
  // Blur, Neutralize, HighlightRemover, EdgeEnhance and Emboss; none for
  // Noise and Despeckle; TouchupImage otherwise.
  virtual QTV_ImageMap* GetBrushTileImage();
  // Paints every object of the stroke that has texture coordinates, one paint
  // undo step each; whether some object was painted.
  bool PaintStrokeIntoObjects(QTV_Viewport* viewport);
  // The live depth test's samples and facing direction for a stroke painted
  // while the culling stencils are pending (nothing set up otherwise).
  void SetupLiveDepthTest(QTV_Viewport* viewport, QTV_CullingManager* culling);
  // Whether the fan triangle of these corner vertices faces more than 89
  // degrees away from the view (only with the facing test set up).
  bool IsTriangleFacingAway(QTV_Mesh* mesh, int32_t polygon, const int32_t vertex[3]) const;
  // The bookkeeping of the polygons one painting thread has painted: each
  // polygon and its UV box widened by two texels (u0, v0, u1, v1), handed
  // over once at the thread's end.
  struct PaintBookkeeping {
    std::vector<int32_t> polygons;
    std::vector<float> boxes;
  };
  // The fields of the current map snapshot in the record of a polygon:
  // its images, buffers and the stroke's depth test.
  void FillPolygonRecord(QTV_Mesh* mesh, QTV_RasterizeOptions& o) const;
  // One polygon's fan of UV triangles into the current map snapshot, each
  // through RasterizeTriangle; its bookkeeping joins `batch`. The record is
  // a fresh one, or the painting thread's own `record`, which keeps what
  // no polygon sets (the painting thread's run draws from it in place).
  void PaintPolygon(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t polygon, bool seamTest, float cursorX,
                    float cursorY, int32_t tag, PaintBookkeeping& batch, QTV_RasterizeOptions* record = nullptr);
  // A painting thread's end: the octree marks of its polygons, the map's
  // changed tiles, and under the bookkeeping lock the affected cells and UV
  // range.
  void HandOverBookkeeping(QTV_Mesh* mesh, PaintBookkeeping& batch);
  // Asks the weight manager once, on the calling thread, for the factor of
  // the partner of every corner of the affected polygons, so that the
  // painting threads read them from a table (the manager's cache check locks
  // the mesh at every corner). PaintPolygon reads the table for the vertices
  // it holds and asks the manager for the others.
  // With a view matrix, the table also holds each of those partners'
  // positions carried by it (the mesh's GetVertexInView).
  void PrepareCornerWeights(QTV_Mesh* mesh, const float* viewMatrix = nullptr);
  // The prepared factor of a vertex of `mesh`; false when it is not in the table.
  bool GetPreparedCornerWeight(const QTV_Mesh* mesh, int32_t vertex, float& factor) const;
  // Forgets the table (ApplyPaint's end).
  void ReleaseCornerWeights() { cornerWeights.mesh = nullptr; }
  // The stroke's snapshot of the effect settings (taken at the press and by
  // PaintStrokeIntoObjects when no press took one).
  QTV_TouchupStrokeSnapshot strokeSnapshot;
  bool strokeSnapshotTaken = false;

  // ---- Fields, in declaration order ----
  float SourceOffset[2] = {0.0f, 0.0f};
  bool UseLiveDepthTest = false;
  // The live depth test of a stroke painted before the culling stencils are
  // ready: the view's depth samples and, at a hardness above 0.995, the view
  // direction that back-facing triangles are culled against.
  QTV_RasterDepthMap LiveDepth;
  bool LiveFacingTest = false;
  float LiveViewDirection[3] = {0.0f, 0.0f, 0.0f};
  bool BrushImagePass = false;
  QTV_Undo_Node_Paint* PaintUndoData = nullptr;
  bool overlayRefreshed = false;
  int32_t ClickedPointsMode = 0;
  QTV_TextureBrushImage TouchupImage;
  QTV_TextureBrushImage TouchupAlphaMaskImage;
  bool ShowsCursorStamp = true;
  bool ClearsPointsAtPress = true;
  bool UsesMousePointWorker = true;
  QTV_TextureBrushImage BrushImage;
  QTV_ImageMap AlphaMaskBrushImage;

  // The tool's cursor position of the stroke and the brush half-size, in
  // normalised view units.
  float CursorPosition[2] = {0.0f, 0.0f};
  float BrushExtent[2] = {0.1f, 0.1f};
  // UV box of the polygons painted by the current ApplyPaint call.
  float AffectedUVMin[2] = {1.0f, 1.0f};
  float AffectedUVMax[2] = {0.0f, 0.0f};

  // The overlay a stroke painted after the overlay worker's run is read
  // through: the worker's own (set by FinalizePainting for the painting);
  // null: the brush shape manager's StrokeOverlay.
  QTV_ImageMap* strokeOverlay = nullptr;
  // The map being painted, snapshotted once per map (read by the workers).
  struct MapSnapshot {
    QTV_MaterialMapSource* mapSource = nullptr;
    QTV_MaterialMapSource* target = nullptr;
    uint8_t* overlayPixels = nullptr;
    int32_t overlayWidth = 0, overlayHeight = 0;
    uint8_t* brushPixels = nullptr;
    int32_t brushWidth = 0, brushHeight = 0, brushBytesPerPixel = 0;
    uint8_t* mapPixels = nullptr;
    uint8_t* mapSourcePixels = nullptr;
    int32_t mapWidth = 0, mapHeight = 0, mapBytesPerPixel = 0;
    uint8_t* maskPixels = nullptr;
    uint8_t* maskSourcePixels = nullptr;
    uint8_t* overdrawPixels = nullptr;
    float viewProjection[16] = {};
    // The corner weight table holds the positions under viewProjection.
    bool preparedView = false;
    bool usesTiledTexture = false;
    // The brush tile manager's fitted mapping of a geometry stroke, when set.
    bool fitted = false;
    float fitMatrix[16] = {};
    // The corners' colour (PrepareRasterizeOptions) and the weights of the
    // vertices, the same for every polygon of the map.
    float colour[4] = {};
    QTV_VertexWeightManagerInterface* weights = nullptr;
  } paintMap;

 protected:
  void ApplyPaint_Initialize(QTV_Mesh* mesh, QTV_Viewport* viewport);
  // False when the map cannot be painted (no pixels).
  bool ApplyPaint_PrepareMap(QTV_Mesh* mesh, QTV_Viewport* viewport, QTV_MaterialMapBinding* binding,
                             QTV_MaterialMapSource* target);
  void ApplyPaint_PaintPolygons(QTV_Mesh* mesh, QTV_Viewport* viewport, QTV_MaterialMapBinding* binding,
                                QTV_MaterialMapSource* target, int32_t tag);
  static int PaintPolygonsTask(TThreadCruncherChunk* chunk);
  void ScaleCornerAlpha(QTV_Mesh* mesh, int32_t polygon, int32_t vertex, float& alpha);
  // The same with the vertex's symmetry partner already looked up.
  void ScaleCornerAlpha(QTV_Mesh* mesh, int32_t polygon, int32_t vertex, int32_t partner, float& alpha);

 private:
  // The factors PrepareCornerWeights asked for, by vertex: an entry holds
  // when its pass equals the table's generation.
  struct CornerWeightTable {
    const QTV_Mesh* mesh = nullptr;
    std::vector<float> factor;
    std::vector<uint32_t> pass;
    uint32_t generation = 0;
    // known[v] == knownGeneration: factor[v] is the weight manager's answer
    // in its pass factorPass (which keeps it), not asked again.
    std::vector<uint32_t> known;
    uint32_t knownGeneration = 0;
    uint64_t factorPass = 0;
    // The partners' positions in view (3 floats each) under viewMatrix.
    std::vector<float> view;
    bool hasView = false;
    float viewMatrix[16] = {};

    // The steps of a preparation, in order. BeginPass sizes the table for the
    // mesh's vertices and takes the view matrix when there is one;
    // BeginKnownPass keeps the factors of the weight manager's pass
    // `managerPass` (0: none kept) and answers knownGeneration.
    void BeginPass(int32_t vertices, const float* viewMatrixIn);
    uint32_t BeginKnownPass(uint64_t managerPass, int32_t vertices);
    // The partners of the affected polygons' corners not prepared yet, each
    // once (with their positions in view when `inView`).
    std::vector<int32_t> ClaimPartners(QTV_Mesh* mesh, bool inView);
    void StoreFactors(const std::vector<int32_t>& partners, const std::vector<float>& factors);
  } cornerWeights;
};
