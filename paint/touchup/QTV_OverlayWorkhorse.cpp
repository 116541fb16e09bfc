/*
 * Turns the points of a touch-up stroke into an 8-bit overlay on a thread that outlives the
 * stroke. Start copies brush, settings and buffer sizes, AddPoint queues input, and the thread
 * takes the queue in batches, spaces the points evenly and adds a dab for each to float sums, from
 * which the overlay bytes are made. lock_ guards the intake and the run flags, stampLock_ the
 * images, sums and points; code that holds both takes lock_ first. The interface can therefore add
 * points while a dab is stamped, and a preview waits at most for the current batch. FinishAndWait
 * must come before GetFinishedOverlay, which gives null while a run goes on.
 */
#include "touchup/QTV_OverlayWorkhorse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/QTV_Random.h"
#include "base/QTV_Thread.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int64_t kRandomTableSize = 1234567;
// Undithered dabs of at least this many pixels are stamped on all threads.
constexpr int64_t kParallelStampPixels = 128 * 128;

// Null when there is no engine, when it has no managers, or when the brush shape manager is of
// another type; callers test for it.
QTV_BrushShapeManager* ShapeManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushShapeManager*>(engine->managers->brushShapeManager)
                                    : nullptr;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Copies `from` into `to` (size, depth and pixels); empties `to` with the
// given depth when `from` has no pixels.
void CopyOrEmpty(QTV_ImageMap& to, QTV_ImageMap& from, int32_t emptyDepth) {
  if (from.GetWidth() > 0 && from.GetHeight() > 0 && from.GetPixels()) {
    to.Copy(from);
  } else {
    to.SetDimensions(0, 0, emptyDepth);
  }
}

}  // namespace

// Counted in pixels and tested against the overlay and the dab separately in
// AllocateStrokeBuffers; 0 means no limit.
int64_t TOverlay_Workhorse::allocationLimitForTests = 0;

namespace {
// Bytes per run of the fills and copies on all threads.
constexpr size_t kByteRun = size_t{1} << 18;
// Fills and copies up to this many bytes run on the calling thread: a
// megabyte takes a thread about as long as waking the others does, and on a
// busy machine the others can take far longer to get going.
constexpr size_t kInlineBytes = size_t{1} << 20;
}  // namespace

void QTV_FillBytes(uint8_t* bytes, size_t n, uint8_t value) {
  if (!bytes || n == 0) return;
  if (n <= kInlineBytes) {
    std::memset(bytes, value, n);
    return;
  }
  // Rounded up so that a partial run at the end is counted: 1048577 bytes make 5 runs, four of
  // 262144 bytes and one of a single byte. The std::min below keeps that last run within n.
  const int32_t runs = static_cast<int32_t>((n + kByteRun - 1) / kByteRun);
  QTV_ThreadCrunchDealt(runs, 1, "FillBytes", [&](int32_t first, int32_t end) {
    const size_t from = static_cast<size_t>(first) * kByteRun, to = std::min(n, static_cast<size_t>(end) * kByteRun);
    std::memset(bytes + from, value, to - from);
  });
}

// The two ranges must not overlap, since the runs are copied by memcpy and in no fixed order. A
// null side or a zero length does nothing, so AbandonStart can pass on a shape copy that was never
// needed.
void QTV_CopyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  if (!to || !from || n == 0) return;
  if (n <= kInlineBytes) {
    std::memcpy(to, from, n);
    return;
  }
  const int32_t runs = static_cast<int32_t>((n + kByteRun - 1) / kByteRun);
  QTV_ThreadCrunchDealt(runs, 1, "CopyBytes", [&](int32_t first, int32_t end) {
    const size_t a = static_cast<size_t>(first) * kByteRun, b = std::min(n, static_cast<size_t>(end) * kByteRun);
    std::memcpy(to + a, from + a, b - a);
  });
}

// One instance is shared by the whole program. TakeStrokeSettings copies the values it needs at
// Start, so a change made during a stroke counts from the next one.
QTV_OverlayStrokeSettings& QTV_GetOverlayStrokeSettings() {
  static QTV_OverlayStrokeSettings settings;
  return settings;
}

// Begins a run with a table of null tiles, one entry for each tile the overlay touches, with
// partial tiles at the right and top edges counted whole. No sums are allocated yet: memory
// follows the area the stroke really covers. False for an empty size or when the table itself
// cannot be had.
bool TOverlay_Workhorse::SumTiles::Setup(int32_t width, int32_t height) {
  EndRun();
  missing = false;
  if (width <= 0 || height <= 0) return false;
  tilesX_ = (width + kTile - 1) / kTile;
  const size_t count = static_cast<size_t>(tilesX_) * static_cast<size_t>((height + kTile - 1) / kTile);
  try {
    table_.assign(count, nullptr);
    used_.reserve(std::min(count, kKeptTiles));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Takes a spare tile before allocating a new one. A spare still holds the sums of an earlier
// stroke, so a caller that passes false must clear the tile before it is read. On failure
// `missing` is set and the stroke goes on without the tile.
float* TOverlay_Workhorse::SumTiles::TakeTile(bool zero) {
  float* tile = nullptr;
  if (!spare_.empty()) {
    tile = spare_.back();
    spare_.pop_back();
  } else {
    tile = static_cast<float*>(std::malloc(sizeof(float) * kTile * kTile));
  }
  if (!tile) {
    missing = true;
    return nullptr;
  }
  try {
    // used_ is how EndRun finds the tile again. If it cannot be recorded there it is freed at
    // once, or nothing would own it.
    used_.push_back(tile);
  } catch (const std::bad_alloc&) {
    std::free(tile);
    missing = true;
    return nullptr;
  }
  if (zero) std::memset(tile, 0, sizeof(float) * kTile * kTile);
  return tile;
}

// Hands out the tiles under an area whose corners are both inclusive and must lie inside the
// overlay. It goes on after a failure, so on false some tiles may still be new. Those in `fresh`
// are not cleared; the caller has to do that before stamping.
bool TOverlay_Workhorse::SumTiles::TakeArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<float*>& fresh) {
  bool whole = true;
  for (int32_t ty = y0 / kTile; ty <= y1 / kTile; ++ty)
    for (int32_t tx = x0 / kTile; tx <= x1 / kTile; ++tx) {
      float*& tile = table_[static_cast<size_t>(ty) * static_cast<size_t>(tilesX_) + static_cast<size_t>(tx)];
      if (tile) continue;
      tile = TakeTile(false);
      if (tile)
        fresh.push_back(tile);
      else
        whole = false;
    }
  return whole;
}

// Ends the run's use of its tiles: up to kKeptTiles stay as spares, the others are freed. The
// table is swapped with an empty vector because clear() would keep its memory. Pointers into the
// sums are invalid afterwards.
void TOverlay_Workhorse::SumTiles::EndRun() {
  std::vector<float*>().swap(table_);
  for (float* tile : used_) {
    if (spare_.size() < kKeptTiles)
      spare_.push_back(tile);
    else
      std::free(tile);
  }
  used_.clear();
}

// EndRun comes first, so that tiles still in use are either freed there or moved to the spares
// freed here.
void TOverlay_Workhorse::SumTiles::Free() {
  EndRun();
  for (float* tile : spare_) std::free(tile);
  std::vector<float*>().swap(spare_);
  std::vector<float*>().swap(used_);
}

TOverlay_Workhorse& TOverlay_Workhorse::Get() {
  static TOverlay_Workhorse* worker = new TOverlay_Workhorse();  // lives until the process ends
  return *worker;
}

// Reads the engine's pressure switches and the hardness once, so that a stroke keeps one response
// from start to end. Without an engine no pressure switch is on. The fourth power pulls middle
// values down: a hardness of 0.5 gives a factor of 0.0625.
void TOverlay_Workhorse::TakeBrushResponse(QTV_TouchupBrush* brush) {
  stampWholeDabs_ = brush->NeedsBrushImagePass();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  varyStrength_ = engine && engine->pressureVariesStrength;
  varyDensity_ = engine && engine->pressureVariesDensity;
  varyHardness_ = engine && engine->pressureVariesHardness;
  varySize_ = engine && engine->pressureVariesSize;
  const float hardness = brush->GetHardness();
  hardnessFactor_ = hardness * hardness * hardness * hardness;
}

TOverlay_Workhorse::ShapeCopy TOverlay_Workhorse::TakeBrushShape() {
  // A shape of the last stroke's size is copied in place, on all threads, in
  // the same run as the clearing of the last stroke's overlay pixels.
  ShapeCopy copy;
  if (QTV_BrushShapeManager* shapes = ShapeManager()) {
    QTV_ImageMap& shape = shapes->BrushShapeImage;
    if (shape.GetWidth() > 0 && shape.GetHeight() > 0 && shape.GetWidth() == brushAlpha_.GetWidth() &&
        shape.GetHeight() == brushAlpha_.GetHeight() && shape.GetBytesPerPixel() == brushAlpha_.GetBytesPerPixel() &&
        shape.GetPixels() && brushAlpha_.GetPixels()) {
      // Only the pointers are noted here; the pixels are still the last stroke's. Since the sizes
      // agree, AllocateStrokeBuffers can already use brushAlpha_'s dimensions. The same Start must
      // carry out the copy, in CopyShapeAndClearOverlay or in AbandonStart, before the manager's
      // image can change.
      copy.to = brushAlpha_.GetPixels();
      copy.from = shape.GetPixels();
      copy.bytes = static_cast<size_t>(shape.GetByteCount());
    } else {
      CopyOrEmpty(brushAlpha_, shape, 1);
    }
  } else
    brushAlpha_.SetDimensions(0, 0, 1);
  return copy;
}

// Leaves 0 x 0 when the viewport has no information or no area, which AllocateStrokeBuffers then
// refuses. An aspect that is not set is taken as height over width, so 1600 x 900 gives 0.5625.
void TOverlay_Workhorse::GetOverlaySize(QTV_TouchupBrush* brush, QTV_Viewport* viewport, int32_t& width,
                                        int32_t& height) {
  QTV_ViewportInfo info;
  if (!QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) info.width = info.height = 0;
  width = height = 0;
  if (info.width > 0 && info.height > 0) {
    if (info.aspect <= 0.0f) info.aspect = static_cast<float>(info.height) / static_cast<float>(info.width);
    QTV_GetStencilBufferSize(info, brush, width, height);
  }
}

// Gets the table of sums and, for a brush with a dab step, the weights of one dab; the overlay
// itself is sized later. The products are made in 64 bits, as 50000 x 50000 would overflow 32. The
// caller must have set brushAlpha_'s size already.
bool TOverlay_Workhorse::AllocateStrokeBuffers(int32_t width, int32_t height, QTV_OverlayDabAction dabAction) {
  const int64_t count = int64_t{width} * height;
  const int64_t dabCount = int64_t{brushAlpha_.GetWidth()} * brushAlpha_.GetHeight();
  bool allocated = count > 0;
  if (allocated && allocationLimitForTests > 0 && (count > allocationLimitForTests || dabCount > allocationLimitForTests))
    allocated = false;
  if (allocated) {
    allocated = accumulation_.Setup(width, height);
    try {
      if (allocated && dabAction != QTV_OverlayDabAction::kNone) dab_.assign(static_cast<size_t>(dabCount), 0.0f);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  return allocated;
}

// Leaves a state the next Start can build on. The noted shape copy is still made, or brushAlpha_
// would keep old pixels under a matching size. The emptied overlay shows nothing of the last
// stroke and makes the next Start clear in full. A viewport without area gives no warning.
void TOverlay_Workhorse::AbandonStart(const ShapeCopy& shape, int32_t width, int32_t height) {
  QTV_CopyBytes(shape.to, shape.from, shape.bytes);
  ReleaseBuffersLocked();
  overlay_.SetDimensions(0, 0, 1);
  if (int64_t{width} * height > 0)
    QTV_OS::PrintWarningNoRepeat("The stroke overlay of %d x %d pixels could not be allocated; the stroke is skipped.",
                                 width, height);
}

void TOverlay_Workhorse::CopyShapeAndClearOverlay(const ShapeCopy& shape, int32_t width, int32_t height) {
  // An overlay of the last stroke's size is cleared where that stroke wrote:
  // on all threads, in runs of rows, after the runs of the shape's copy.
  const int64_t count = int64_t{width} * height;
  // Must be read before SetDimensions, after which the size would agree in every case and a
  // resized overlay would not be cleared whole.
  const bool sameSize = overlay_.GetWidth() == width && overlay_.GetHeight() == height && overlay_.GetPixels();
  overlay_.SetDimensions(width, height, 1);
  uint8_t* const clearPixels = overlay_.GetPixels();
  int32_t x0 = 0, y0 = 0, rows = 0, rowsPerRun = 1;
  size_t span = 0;
  if (clearPixels) {
    if (!sameSize) {
      std::memset(clearPixels, 0, static_cast<size_t>(count));
    } else if (dirty_[2] >= dirty_[0]) {
      // dirty_ holds inclusive corners, hence the + 1. With {10, 20, 109, 69} there are 50 rows of
      // 100 bytes; 262144 / 100 puts up to 2621 rows in a run, so one run clears them all.
      x0 = dirty_[0], y0 = dirty_[1], rows = dirty_[3] - dirty_[1] + 1;
      span = static_cast<size_t>(dirty_[2] - dirty_[0] + 1);
      rowsPerRun = std::max<int32_t>(1, static_cast<int32_t>(kByteRun / span));
    }
  }
  uint8_t* const shapeTo = shape.to;
  const uint8_t* const shapeFrom = shape.from;
  const size_t shapeBytes = shape.bytes;
  const int32_t copyRuns = shapeTo && shapeFrom ? static_cast<int32_t>((shapeBytes + kByteRun - 1) / kByteRun) : 0;
  const int32_t clearRuns = rows > 0 ? (rows + rowsPerRun - 1) / rowsPerRun : 0;
  // Both jobs share one numbering: runs below copyRuns copy a piece of the shape, the later ones
  // clear a band of rows. No two runs write the same bytes, so they can go in any order on any
  // thread.
  auto copyAndClear = [&](int32_t first, int32_t end) {
    for (int32_t run = first; run < end; ++run) {
      if (run < copyRuns) {
        const size_t a = static_cast<size_t>(run) * kByteRun, b = std::min(shapeBytes, a + kByteRun);
        std::memcpy(shapeTo + a, shapeFrom + a, b - a);
      } else {
        const int32_t top = y0 + (run - copyRuns) * rowsPerRun, bottom = std::min(y0 + rows, top + rowsPerRun);
        for (int32_t y = top; y < bottom; ++y) std::memset(clearPixels + int64_t{y} * width + x0, 0, span);
      }
    }
  };
  // A small copy and clearing (a brush's dab and the rows it wrote) is done here.
  const size_t startBytes = (copyRuns > 0 ? shapeBytes : 0) + static_cast<size_t>(rows) * span;
  if (startBytes <= kInlineBytes)
    copyAndClear(0, copyRuns + clearRuns);
  else
    QTV_ThreadCrunchDealt(copyRuns + clearRuns, 1, "StartOverlay", copyAndClear);
  // A right edge below the left one marks the span as empty. Stamp tests for this to start a new
  // rectangle instead of widening one from the corner.
  dirty_[0] = dirty_[1] = 0;
  dirty_[2] = dirty_[3] = -1;
}

// The thread and the previews work on these copies under stampLock_, so the brush's own images are
// not read while dabs are stamped. Brushes without workhorse images get empty copies, so that
// nothing of an earlier brush stays behind.
void TOverlay_Workhorse::TakeBrushImages(QTV_TouchupBrush* brush) {
  CopyOrEmpty(brushColour_, brush->BrushImage, 4);
  CopyOrEmpty(alphaMaskCopy_, brush->AlphaMaskBrushImage, 1);
  if (brush->UsesWorkhorseTouchupImages()) {
    CopyOrEmpty(stampAlphaCopy_, brush->TouchupAlphaMaskImage, 1);
    CopyOrEmpty(stampColourCopy_, brush->TouchupImage, 4);
  } else {
    stampAlphaCopy_.SetDimensions(0, 0, 1);
    stampColourCopy_.SetDimensions(0, 0, 3);
  }
}

// Runs with both locks held and after TakeBrushResponse, whose varyDensity_ decides whether random
// bytes are drawn. The spacing has a floor of 0.01, which keeps the divisions of a stroke into
// dabs finite.
void TOverlay_Workhorse::TakeStrokeSettings(QTV_TouchupBrush* brush, QTV_OverlayDabAction dabAction) {
  spacing_ = std::max(brush->GetSpacing(), 0.01f);
  // Point coordinates run from -1 to 1 across the overlay, a width of 2, hence the factor. A size
  // of 0.1 at a spacing of 0.25 gives 0.05, which is 25 pixels on an overlay 1000 wide.
  spacingDistance_ = brush->GetSize() * spacing_ * 2.0f;
  const float d = brush->GetDensity();
  const float t = std::min(1.0f, std::max(0.0f, 2.0f * spacing_));
  const float u = std::pow(t, 0.65f) * d;
  // Full density gives exactly 1 whatever the spacing, so the threshold is 255 and nothing is
  // dithered. Below that, close dabs are thinned more because more of them overlap: a density of
  // 0.5 gives a threshold of 127 at a spacing of 0.5, but about 51 at 0.125.
  densityFactor_ = (1.0f - std::pow(d, 16.0f)) * u + std::pow(d, 17.0f);
  densityThreshold_ = std::max(1, static_cast<int32_t>(densityFactor_ * 255.0f));
  // The minimum starts above the maximum and outside the -1 to 1 range, so the first point inside
  // that range sets all four values.
  bounds_[0] = bounds_[1] = 2.0f;
  bounds_[2] = bounds_[3] = -2.0f;
  const QTV_OverlayStrokeSettings& settings = QTV_GetOverlayStrokeSettings();
  smoothing_ = settings.strokeSmoothing;
  autoPressure_ = settings.useAutoPressure;
  midpoint_ = settings.autoPressureMidpoint;
  dabAction_ = dabAction;
  hasPreviousDab_ = false;
  // The last FinishAndWait left this set; without the reset the new run would stop after its first
  // batch.
  stopRequested_ = false;
  outOfSyncWarned_ = false;
  cycles_ = 0;
  // The dither's random table, drawn afresh for a stroke that can dither.
  if (varyDensity_ || densityThreshold_ <= 254) {
    if (random_.size() != static_cast<size_t>(kRandomTableSize)) random_.resize(static_cast<size_t>(kRandomTableSize));
    QTV_RandomBytes(random_.data(), kRandomTableSize);
  }
  // Stamp compares only pressure, steepness and gain to see whether the curve still fits. The
  // curve also depends on spacing, hardness and the pressure switches, which may have just
  // changed, so it has to be rebuilt for the first dab.
  curveValid_ = false;
}

// True means that the thread exists and `guard` is held, whether or not it was launched now; on
// false the guard is released. A new thread finds runRequested_ unset and sleeps until Start sets
// it.
bool TOverlay_Workhorse::LaunchThreadOnce(std::unique_lock<std::mutex>& guard) {
  if (threadLaunched_) return true;
  // The thread lives until Shutdown, asleep between strokes.
  guard.unlock();
  uint32_t thread = 0;
  if (!QTV_LaunchThread(&thread, &ThreadFunc, this, QTV_THREAD_PRIORITY_NORMAL, "OverlayWorkhorseThreadFunc"))
    return false;
  guard.lock();
  threadId_ = thread;
  threadLaunched_ = true;
  return true;
}

// Ends any earlier run first, even when the brush is null. False means no run has begun: no brush,
// no buffers or no thread. All stroke state is written before runRequested_ is set, because the
// thread begins to use it as soon as it sees that flag.
bool TOverlay_Workhorse::Start(QTV_TouchupBrush* brush, QTV_Viewport* viewport) {
  StopAndReleaseBuffers();
  if (!brush) return false;
  // No run goes on: both locks, intake first.
  std::unique_lock<std::mutex> guard(lock_);
  std::unique_lock<std::mutex> stampGuard(stampLock_);
  TakeBrushResponse(brush);
  const ShapeCopy shape = TakeBrushShape();
  int32_t width = 0, height = 0;
  GetOverlaySize(brush, viewport, width, height);
  // Only a dab step reads what each dab added.
  const QTV_OverlayDabAction dabAction = brush->GetOverlayDabAction();
  if (!AllocateStrokeBuffers(width, height, dabAction)) {
    AbandonStart(shape, width, height);
    return false;
  }
  CopyShapeAndClearOverlay(shape, width, height);
  TakeBrushImages(brush);
  TakeStrokeSettings(brush, dabAction);
  stampGuard.unlock();
  if (!LaunchThreadOnce(guard)) return false;
  // Set here and not by the thread, so that a FinishAndWait called right after Start waits even if
  // the thread has not woken yet.
  running_ = true;
  runRequested_ = true;
  wake_.notify_all();
  return true;
}

void TOverlay_Workhorse::AddPoint(QTV_TouchupBrush* brush, const QTV_OverlayPoint& point) {
  std::lock_guard<std::mutex> guard(lock_);
  float strength = brush ? brush->GetStrength() : 1.0f;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->pressureVariesStrength) strength *= point.pressure;
  if (strength > 0.005f) ++QTV_GetTouchupStrokeFlags().effectivePointCount;
  incoming_.push_back(point);
  wake_.notify_all();
}

// Points queued before the stop are still stamped, because the thread takes them together with the
// stop request. On return the overlay is complete, unless the caller is the worker thread itself:
// that one returns at once, since it alone clears running_ and would wait for itself.
void TOverlay_Workhorse::FinishAndWait() {
  std::unique_lock<std::mutex> guard(lock_);
  stopRequested_ = true;
  wake_.notify_all();
  if (threadLaunched_ && threadId_ == QTV_CurrentThreadId()) return;
  wake_.wait(guard, [this] { return !running_; });
}

// Both locks must be held: incoming_ belongs to lock_, the others to stampLock_. points_ may still
// hold the point a whole-dab brush kept back at its stop, which must not run into the next stroke.
// The overlay stays, so a finished stroke can still be read.
void TOverlay_Workhorse::ReleaseBuffersLocked() {
  points_.clear();
  incoming_.clear();
  taken_.clear();
  accumulation_.EndRun();
  std::vector<float>().swap(dab_);
}

void TOverlay_Workhorse::StopAndReleaseBuffers() {
  bool wasRunning;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Only read here, with the lock released again before FinishAndWait, which takes lock_ itself;
    // the mutex is not recursive.
    wasRunning = running_;
  }
  if (wasRunning) FinishAndWait();
  std::lock_guard<std::mutex> guard(lock_);
  std::lock_guard<std::mutex> stampGuard(stampLock_);
  ReleaseBuffersLocked();
}

void TOverlay_Workhorse::Shutdown() {
  StopAndReleaseBuffers();
  uint32_t thread = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (threadLaunched_) {
      exitRequested_ = true;
      wake_.notify_all();
      thread = threadId_;
    }
  }
  // Waited for without lock_, which the thread needs to see exitRequested_ and leave. A call on
  // the worker thread itself skips the wait.
  if (thread && thread != QTV_CurrentThreadId()) QTV_WaitForThread(thread);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // With both flags down a later Start launches a new thread; an exitRequested_ left set would
    // end that one at once.
    threadLaunched_ = exitRequested_ = false;
  }
  std::lock_guard<std::mutex> guard(stampLock_);
  for (QTV_ImageMap* image : {&brushAlpha_, &overlay_, &brushColour_, &alphaMaskCopy_, &stampAlphaCopy_, &stampColourCopy_})
    image->SetDimensions(0, 0, image->GetBytesPerPixel() > 0 ? image->GetBytesPerPixel() : 1);
}

// Copies the state between two batches, as stampLock_ keeps the thread out meanwhile. `exact` or
// an empty target takes the overlay in its own size. `progress` gets the highest point index
// stamped so far, or -1 before the first dab of a run.
bool TOverlay_Workhorse::GetOverlayAlpha(QTV_ImageMap* overlay, QTV_ImageMap* alphaMask, QTV_ImageMap* touchupImage,
                                         QTV_ImageMap* touchupAlphaMask, int32_t* progress, bool exact) {
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    if (overlay) {
      if (exact || overlay->GetWidth() <= 0 || overlay->GetHeight() <= 0)
        overlay->Copy(overlay_);
      else
        overlay->ResizeFrom(overlay_, false);
    }
    if (progress) *progress = highestIndex_;
    struct Target {
      QTV_ImageMap* target;
      QTV_ImageMap* copy;
      const char* name;
    } targets[] = {{alphaMask, &alphaMaskCopy_, "AlphaMaskBrushImage"},
                   {touchupImage, &stampColourCopy_, "TouchupImage"},
                   {touchupAlphaMask, &stampAlphaCopy_, "TouchupAlphaMaskImage"}};
    for (const Target& t : targets) {
      // Only a target that already has pixels is filled. Its size and depth must agree with the
      // copy's, as the bytes are moved in one block; otherwise it is left as it was.
      if (!t.target || t.target->GetWidth() <= 0 || t.target->GetHeight() <= 0 || !t.target->GetPixels()) continue;
      if (t.target->GetWidth() == t.copy->GetWidth() && t.target->GetHeight() == t.copy->GetHeight() &&
          t.target->GetBytesPerPixel() == t.copy->GetBytesPerPixel() && t.copy->GetPixels()) {
        std::memcpy(t.target->GetPixels(), t.copy->GetPixels(), static_cast<size_t>(t.copy->GetByteCount()));
      } else {
        // The preview asks ten times a second: one warning line per stroke, no box.
        if (!outOfSyncWarned_)
          QTV_OS::PrintWarning("%s in the overlay workhorse is out of sync dest = {%d, %d} , workhorse = {%d, %d}",
                               t.name, t.target->GetWidth(), t.target->GetHeight(), t.copy->GetWidth(),
                               t.copy->GetHeight());
        outOfSyncWarned_ = true;
      }
    }
  }
  // Done after stampLock_ is released, and only when the caller's image is the shape manager's own
  // stroke overlay.
  if (overlay)
    if (QTV_BrushShapeManager* shapes = ShapeManager())
      if (overlay == &shapes->StrokeOverlay) shapes->MirrorOverlay();
  return true;
}

// Returns the worker's own image, not a copy: its pixels hold until the next Start or Shutdown.
// Mirroring changes it in place by taking the larger value of each pair, so a second call with the
// same switches alters nothing.
QTV_ImageMap* TOverlay_Workhorse::GetFinishedOverlay(bool mirrorHorizontal, bool mirrorVertical) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) return nullptr;
  }
  std::lock_guard<std::mutex> guard(stampLock_);
  uint8_t* pixels = overlay_.GetPixels();
  const int32_t w = overlay_.GetWidth(), h = overlay_.GetHeight();
  if (!pixels || w <= 0 || h <= 0 || dirty_[2] < dirty_[0]) return &overlay_;
  // Outside the written pixels and their mirror images the overlay is empty:
  // only that span is mirrored, and the next Start clears it too.
  if (mirrorHorizontal) {
    // For a width of 100 and written columns 10 to 30 the mirror image is 69 to 89, so the span
    // grows to 10 to 89. It is now symmetric, and j and k meet in its middle.
    const int32_t x0 = std::min(dirty_[0], w - 1 - dirty_[2]), x1 = std::max(dirty_[2], w - 1 - dirty_[0]);
    for (int32_t y = dirty_[1]; y <= dirty_[3]; ++y) {
      uint8_t* row = pixels + int64_t{y} * w;
      for (int32_t j = x0, k = w - 1 - x0; j < k; ++j, --k) row[j] = row[k] = std::max(row[j], row[k]);
    }
    dirty_[0] = x0, dirty_[2] = x1;
  }
  if (mirrorVertical) {
    // Uses the columns as widened by the horizontal pass, so with both switches on the stroke
    // appears in all four places.
    const int32_t y0 = std::min(dirty_[1], h - 1 - dirty_[3]), y1 = std::max(dirty_[3], h - 1 - dirty_[1]);
    for (int32_t i = y0, m = h - 1 - y0; i < m; ++i, --m) {
      uint8_t* a = pixels + int64_t{i} * w;
      uint8_t* b = pixels + int64_t{m} * w;
      for (int32_t j = dirty_[0]; j <= dirty_[2]; ++j) a[j] = b[j] = std::max(a[j], b[j]);
    }
    dirty_[1] = y0, dirty_[3] = y1;
  }
  return &overlay_;
}

// Minimum x and y, then maximum x and y, of the dabs' centres in -1 to 1 units; the brush's extent
// is not included. Before the first point the minimum is 2 and the maximum -2.
void TOverlay_Workhorse::GetBounds(float bounds[4]) {
  std::lock_guard<std::mutex> guard(stampLock_);
  for (int i = 0; i < 4; ++i) bounds[i] = bounds_[i];
}

int64_t TOverlay_Workhorse::GetCycleCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return cycles_;
}

bool TOverlay_Workhorse::IsRunning() {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

void TOverlay_Workhorse::ApplyAutoPressure(std::vector<QTV_OverlayPoint>& points, float midpoint) {
  const int32_t n = static_cast<int32_t>(points.size());
  const float m = Clamp01(midpoint);
  const int32_t k = static_cast<int32_t>(m * static_cast<float>(n));
  for (int32_t i = 0; i < n; ++i) {
    if (i < k)
      points[i].pressure *= static_cast<float>(i) / static_cast<float>(k);
    else
      points[i].pressure *= static_cast<float>(n - i) / static_cast<float>(n - k);
  }
}

int TOverlay_Workhorse::ThreadFunc(void* data) {
  auto* worker = static_cast<TOverlay_Workhorse*>(data);
  for (;;) {
    {
      // Between strokes: asleep until a run or the end is asked for.
      std::unique_lock<std::mutex> guard(worker->lock_);
      worker->wake_.wait(guard, [worker] { return worker->runRequested_ || worker->exitRequested_; });
      if (worker->exitRequested_) return 0;
      worker->runRequested_ = false;
    }
    worker->StampPoints();
    {
      std::lock_guard<std::mutex> stampGuard(worker->stampLock_);
      // The overlay stays readable; of the sums only a bounded number of
      // tiles is kept for the next stroke.
      if (worker->accumulation_.missing)
        QTV_OS::PrintWarningNoRepeat("Part of the stroke overlay could not be allocated; the stroke is painted without it.");
      worker->accumulation_.EndRun();
      std::vector<float>().swap(worker->dab_);
    }
    std::lock_guard<std::mutex> guard(worker->lock_);
    // Cleared last, when the sums are handed back and stampLock_ is free, so whoever waits for it
    // finds the stroke finished.
    worker->running_ = false;
    // One condition variable serves both the sleeping thread and the callers of FinishAndWait, so
    // all are woken and each tests its own condition.
    worker->wake_.notify_all();
  }
}

// Walks from the previous input to each new one in steps of about a pixel along the longer axis
// and emits a point once it is more than the spacing away from the last one emitted. That distance
// carries over between inputs and batches, so the dabs do not depend on how the motion events were
// cut up.
void TOverlay_Workhorse::ResamplePoints() {
  const float W = static_cast<float>(overlay_.GetWidth()), H = static_cast<float>(overlay_.GetHeight());
  for (const QTV_OverlayPoint& p : taken_) {
    // The first input is its own predecessor: one step, and the far-off lastEmitted_ set by
    // StampPoints lets it through.
    const QTV_OverlayPoint q = inputCount_ == 0 ? p : previousInput_;
    ++inputCount_;
    const bool alongX = std::fabs(p.x - q.x) > std::fabs(p.y - q.y);
    const float side = alongX ? W : H;
    const float pp = ((alongX ? p.x : p.y) + 1.0f) * 0.5f * side;
    const float pq = ((alongX ? q.x : q.y) + 1.0f) * 0.5f * side;
    const int32_t steps = std::abs(static_cast<int32_t>(pp) - static_cast<int32_t>(pq)) + 1;
    for (int32_t j = 0; j < steps; ++j) {
      // Stays below 1, so the walk ends one step short of p; p itself is the first candidate of
      // the next segment. From x = 0 to 0.5 at a width of 1000 there are 251 steps.
      const float a = static_cast<float>(j) / static_cast<float>(steps);
      QTV_OverlayPoint c;
      c.x = q.x + a * (p.x - q.x);
      c.y = q.y + a * (p.y - q.y);
      c.pressure = q.pressure + a * (p.pressure - q.pressure);
      c.index = p.index;
      const float dx = lastEmitted_[0] - c.x;
      // Puts y into units of the width, so that spacing is equal in pixels both ways. On 1000 x
      // 500 a dy of 0.2 counts as 0.1, and both are 50 pixels.
      const float dy = (lastEmitted_[1] - c.y) * (W > 0.0f ? H / W : 1.0f);
      const float distance = std::sqrt(dx * dx + dy * dy);
      const float threshold = varySize_ ? spacingDistance_ * c.pressure : spacingDistance_;
      if (distance > threshold) {
        lastEmitted_[0] = c.x;
        lastEmitted_[1] = c.y;
        points_.push_back(c);
      }
    }
    previousInput_ = p;
  }
  taken_.clear();
}

// Maps each byte of the brush shape to the weight it adds, so that a dab needs one lookup per
// pixel. A gain of 255 lifts byte 1 to 1 and gives a hard edge; a gain of 0 keeps the soft
// falloff.
void TOverlay_Workhorse::FillCurve(float p, bool steep, float gain) {
  for (int b = 0; b < 256; ++b) {
    float L = static_cast<float>(b) / 255.0f;
    // Pressure cuts away the faint rim, which makes a soft dab smaller. At 0.5, byte 255 stays 1,
    // byte 191 falls to about 0.5 and byte 127 to 0. Near zero pressure the curve is all 0, which
    // avoids the division.
    if (varySize_) L = p > 0.00001f ? Clamp01(Clamp01(L - (1.0f - p)) / p) : 0.0f;
    float M = std::min(1.0f, L * (1.0f + gain));
    if (steep) {
      // Close dabs overlap many times, so their middle weights are pushed down by the 17th power.
      // The effect fades out as the spacing nears 0.1, where N is 1, and with full hardness.
      const float N = Clamp01(spacing_ / 0.1f);
      M = (1.0f - hardnessFactor_) * (std::pow(M, 17.0f) * (1.0f - N) + M * N) + hardnessFactor_ * M;
    }
    if (varyStrength_) M *= p;
    curve_[b] = Clamp01(M);
  }
}

void TOverlay_Workhorse::Stamp(const QTV_OverlayPoint& point, bool steep, float gain, bool last) {
  // The dab curve of this point; it changes with the pressure only while the
  // pressure varies the size or the strength.
  const float p = point.pressure;
  const bool pressureShapes = varySize_ || varyStrength_;
  if (!curveValid_ || curveSteep_ != steep || curveGain_ != gain || (pressureShapes && curvePressure_ != p)) {
    curveValid_ = true;
    curveSteep_ = steep;
    curveGain_ = gain;
    curvePressure_ = p;
    FillCurve(p, steep, gain);
  }
  if (varyDensity_) {
    // Replaces the stroke's threshold for this point. At a density factor of 1, pressure 0.5 gives
    // 63 and pressure 1 gives 255, so one stroke can change between the dithered and undithered
    // paths. A threshold of 0 stamps nothing.
    const float v = p * densityFactor_;
    densityThreshold_ = static_cast<int32_t>(v * v * 255.0f);
  }

  bounds_[0] = std::min(bounds_[0], point.x);
  bounds_[1] = std::min(bounds_[1], point.y);
  bounds_[2] = std::max(bounds_[2], point.x);
  bounds_[3] = std::max(bounds_[3], point.y);
  const int32_t W = overlay_.GetWidth(), H = overlay_.GetHeight();
  const int32_t bw = brushAlpha_.GetWidth(), bh = brushAlpha_.GetHeight();
  const uint8_t* brush = brushAlpha_.GetPixels();
  uint8_t* out = overlay_.GetPixels();
  if (!brush || !out || bw <= 0 || bh <= 0) return;
  // The dab's first column, negative when it hangs over the edge. A point at x = 0 on a width of
  // 1000 with a brush 101 wide starts at 500 - 50 = 450.
  const int32_t left = static_cast<int32_t>((point.x + 1.0f) * 0.5f * static_cast<float>(W) - static_cast<float>(bw / 2));
  const int32_t bottom = static_cast<int32_t>((point.y + 1.0f) * 0.5f * static_cast<float>(H) - static_cast<float>(bh / 2));
  {
    // Notes the dab's whole rectangle inside the overlay, whether or not each pixel gets written.
    // The clearing at the next Start and the mirroring trust that nothing outside it was touched.
    const int32_t x0 = std::max(left, 0), y0 = std::max(bottom, 0);
    const int32_t x1 = std::min(left + bw - 1, W - 1), y1 = std::min(bottom + bh - 1, H - 1);
    if (x0 <= x1 && y0 <= y1) {
      if (dirty_[2] < dirty_[0]) {
        dirty_[0] = x0, dirty_[1] = y0, dirty_[2] = x1, dirty_[3] = y1;
      } else {
        dirty_[0] = std::min(dirty_[0], x0), dirty_[1] = std::min(dirty_[1], y0);
        dirty_[2] = std::max(dirty_[2], x1), dirty_[3] = std::max(dirty_[3], y1);
      }
    }
  }
  const bool dither = densityThreshold_ <= 254;
  // The dab step reads what this dab alone added.
  if (dabAction_ != QTV_OverlayDabAction::kNone) std::fill(dab_.begin(), dab_.end(), 0.0f);
  if (!dither) {
    // Without dithering only the dab's part inside the overlay is visited.
    const int32_t i0 = std::max(0, -left), i1 = std::min(bw, W - left);
    const int32_t j0 = std::max(0, -bottom), j1 = std::min(bh, H - bottom);
    if (i0 >= i1 || j0 >= j1) return;
    if (last) {
      // The last dab writes only the overlay: its sums would go unread.
      const int32_t firstBand = (bottom + j0) / SumTiles::kTile, lastBand = (bottom + j1 - 1) / SumTiles::kTile;
      if (static_cast<int64_t>(i1 - i0) * (j1 - j0) < kParallelStampPixels) {
        StampRows<true>(left, bottom, i0, i1, j0, j1);
        return;
      }
      // Each band is one row of tiles, so no two threads write the same overlay row. Tiles are
      // only looked up here, none is taken.
      QTV_ThreadCrunchDealt(lastBand - firstBand + 1, 1, "OverlayStamp", [&](int32_t first, int32_t end) {
        for (int32_t band = firstBand + first; band < firstBand + end; ++band)
          StampRows<true>(left, bottom, i0, i1, std::max(j0, band * SumTiles::kTile - bottom),
                        std::min(j1, (band + 1) * SumTiles::kTile - bottom));
      });
      return;
    }
    if (static_cast<int64_t>(i1 - i0) * (j1 - j0) < kParallelStampPixels) {
      StampRows<false>(left, bottom, i0, i1, j0, j1);
      return;
    }
    // A large dab on all threads, in bands of whole tile rows: its tiles are
    // handed out first, and each band zeroes the fresh ones it holds.
    std::vector<float*> fresh;
    // Every tile must be in the table before the threads begin, because TakeTile changes shared
    // lists without a lock.
    const bool whole = accumulation_.TakeArea(left + i0, bottom + j0, left + i1 - 1, bottom + j1 - 1, fresh);
    if (!whole) {
      // Without all of its tiles the dab is stamped here, as a small one is.
      for (float* tile : fresh) std::memset(tile, 0, sizeof(float) * SumTiles::kTile * SumTiles::kTile);
      StampRows<false>(left, bottom, i0, i1, j0, j1);
      return;
    }
    // Sorted for the binary search below, by which each band tells its fresh tiles from those that
    // hold sums of earlier dabs.
    std::sort(fresh.begin(), fresh.end());
    const int32_t firstBand = (bottom + j0) / SumTiles::kTile, lastBand = (bottom + j1 - 1) / SumTiles::kTile;
    QTV_ThreadCrunchDealt(lastBand - firstBand + 1, 1, "OverlayStamp", [&](int32_t first, int32_t end) {
      for (int32_t band = firstBand + first; band < firstBand + end; ++band) {
        const int32_t ja = std::max(j0, band * SumTiles::kTile - bottom);
        const int32_t jb = std::min(j1, (band + 1) * SumTiles::kTile - bottom);
        // The first step goes to the next tile border, the following ones a whole tile on, so each
        // tile of the band is met once.
        for (int32_t x = left + i0; x < left + i1; x += SumTiles::kTile - x % SumTiles::kTile) {
          float* tile = accumulation_.TileAt(x, band * SumTiles::kTile);
          if (std::binary_search(fresh.begin(), fresh.end(), tile))
            std::memset(tile, 0, sizeof(float) * SumTiles::kTile * SumTiles::kTile);
        }
        StampRows<false>(left, bottom, i0, i1, ja, jb);
      }
    });
    return;
  }
  for (int32_t j = 0; j < bh; ++j) {
    const int32_t oy = bottom + j;
    // Going back to the start before a row that would not fit spares a test at each pixel; a dab
    // row must be shorter than the table. The running position is shared, so dithered dabs stay on
    // one thread.
    if (randomPosition_ + bw >= kRandomTableSize) randomPosition_ = 0;
    for (int32_t i = 0; i < bw; ++i) {
      const uint8_t r = random_[static_cast<size_t>(randomPosition_++)];
      const int32_t ox = left + i;
      if (oy < 0 || oy >= H || ox < 0 || ox >= W) continue;
      if (r >= densityThreshold_) continue;
      const uint8_t b = brush[j * bw + i];
      if (b == 0) continue;
      const int64_t index = int64_t{oy} * W + ox;
      // A full pixel cannot gain any more. Its entry in dab_ stays 0, so the dab step sees no
      // addition there.
      if (out[index] == 255) continue;
      float* cell = accumulation_.At(ox, oy);
      if (!cell) continue;
      float& sum = *cell;
      sum += curve_[b];
      if (!dab_.empty()) dab_[static_cast<size_t>(j * bw + i)] = curve_[b];
      // The sum is kept in float and only the result is cut to a byte. A weight of 0.001 would
      // round to 0 each time, while ten of them add up to 0.01 and give 2.
      out[index] = static_cast<uint8_t>(std::min(sum, 1.0f) * 255.0f);
    }
  }
}

// Stamps a part of the dab without dithering. The ranges count in dab pixels and must already be
// cut to the overlay, as nothing is tested here. With kLast the sums are read but neither written
// nor allocated. Calls on separate rows of separate tiles may run at the same time.
template <bool kLast>
void TOverlay_Workhorse::StampRows(int32_t left, int32_t bottom, int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
  const int32_t W = overlay_.GetWidth();
  const int32_t bw = brushAlpha_.GetWidth();
  const uint8_t* brush = brushAlpha_.GetPixels();
  uint8_t* out = overlay_.GetPixels();
  const bool keepDab = dabAction_ != QTV_OverlayDabAction::kNone;
  for (int32_t j = j0; j < j1; ++j) {
    const uint8_t* brushRow = brush + int64_t{j} * bw;
    const int32_t y = bottom + j;
    uint8_t* outRow = out + int64_t{y} * W;
    float* dabRow = keepDab ? dab_.data() + int64_t{j} * bw : nullptr;
    // Along the row one tile of sums at a time.
    for (int32_t i = i0; i < i1;) {
      // Ends at the dab's edge or the tile's, whichever comes first, so that `sums` can be indexed
      // by k without looking up the tile again.
      const int32_t run = std::min(i1 - i, SumTiles::kTile - (left + i) % SumTiles::kTile);
      std::conditional_t<kLast, const float*, float*> sums = nullptr;
      if constexpr (kLast) {
        // Where no earlier dab of the run reached, the sums are 0.
        const float* tile = accumulation_.TileAt(left + i, y);
        if (tile) sums = tile + (y % SumTiles::kTile) * SumTiles::kTile + (left + i) % SumTiles::kTile;
      } else {
        sums = accumulation_.At(left + i, y);
        if (!sums) {
          i += run;
          continue;
        }
      }
      for (int32_t k = 0; k < run; ++k, ++i) {
        const uint8_t b = brushRow[i];
        const int32_t x = left + i;
        if (b == 0 || outRow[x] == 255) continue;
        const float sum = (sums ? sums[k] : 0.0f) + curve_[b];
        if constexpr (!kLast) sums[k] = sum;
        if (dabRow) dabRow[i] = curve_[b];
        outRow[x] = static_cast<uint8_t>(std::min(sum, 1.0f) * 255.0f);
      }
    }
  }
}

// Must follow Stamp for the same point, since dab_ holds the weights of the latest dab only. The
// first dab of a stroke is its own predecessor, a move of length zero.
void TOverlay_Workhorse::RunDabAction(const QTV_OverlayPoint& point) {
  const QTV_OverlayPoint previous = hasPreviousDab_ ? previousDab_ : point;
  previousDab_ = point;
  hasPreviousDab_ = true;
  if (dabAction_ == QTV_OverlayDabAction::kNone) return;
  QTV_OverlayDab dab;
  dab.overlayWidth = overlay_.GetWidth();
  dab.overlayHeight = overlay_.GetHeight();
  dab.touchupImage = &stampColourCopy_;
  dab.shapeWidth = brushAlpha_.GetWidth();
  dab.shapeHeight = brushAlpha_.GetHeight();
  // The colour image is passed on only if it matches the shape pixel for pixel with 4 bytes each,
  // so one index serves both.
  if (brushColour_.GetWidth() == dab.shapeWidth && brushColour_.GetHeight() == dab.shapeHeight &&
      brushColour_.GetBytesPerPixel() == 4)
    dab.brushImage = brushColour_.GetPixels();
  if (dab_.size() != static_cast<size_t>(int64_t{dab.shapeWidth} * dab.shapeHeight)) return;
  dab.dabWeights = dab_.data();
  if (dabAction_ == QTV_OverlayDabAction::kStamp)
    TouchupBrush_StampBrushImage_CallBack(dab, previous.x, previous.y, point.x, point.y);
  else
    TouchupBrush_Smudge_CallBack(dab, previous.x, previous.y, point.x, point.y);
}

void TOverlay_Workhorse::StampPoints() {
  {
    std::lock_guard<std::mutex> stampGuard(stampLock_);
    highestIndex_ = -1;
    lastEmitted_[0] = lastEmitted_[1] = -10000.0f;
    inputCount_ = 0;
    started_ = false;
  }
  // Below a spacing of 0.1 the first dab waits for a second point, because the steep curve is used
  // only for batches of two or more. A single click is still stamped at the stop.
  const int32_t firstStampMinimum = spacing_ < 0.1f ? 2 : 1;
  for (;;) {
    bool stop = false;
    {
      // Idle: sleep until a point or the stop arrives instead of cycling.
      // The intake is taken whole, and the stop with it, so that points
      // added meanwhile never wait for the stamping.
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopRequested_ || !incoming_.empty(); });
      ++cycles_;
      // taken_ is empty here, as ResamplePoints clears it after each batch, so the swap leaves an
      // empty intake.
      taken_.swap(incoming_);
      stop = stopRequested_;
    }
    std::lock_guard<std::mutex> stampGuard(stampLock_);
    ResamplePoints();
    if (!points_.empty()) {
      const bool holdAll = smoothing_ > 0.000001f || autoPressure_;
      // Smoothing and auto pressure need the whole stroke, so points pile up in points_ and the
      // overlay stays empty until the stop.
      if (holdAll && !stop) continue;
      if (holdAll) {
        if (autoPressure_) ApplyAutoPressure(points_, midpoint_);
        if (smoothing_ > 0.0001f) {
          const int32_t n = static_cast<int32_t>(points_.size());
          // The number of passes grows with the stroke: 200 points at 0.25 get 50. Each pass works
          // in place, so a point sees its left neighbour already averaged; the two end points stay
          // fixed.
          const int32_t passes = static_cast<int32_t>(static_cast<float>(n) * smoothing_);
          for (int32_t pass = 0; pass < passes; ++pass)
            for (int32_t i = 1; i + 1 < n; ++i) {
              QTV_OverlayPoint& c = points_[i];
              c.x = (points_[i - 1].x + c.x + points_[i + 1].x) / 3.0f;
              c.y = (points_[i - 1].y + c.y + points_[i + 1].y) / 3.0f;
              c.pressure = (points_[i - 1].pressure + c.pressure + points_[i + 1].pressure) / 3.0f;
            }
        }
      }
      // One hardness for the whole batch, from its first point, so the curve is not rebuilt for
      // each dab on its account. With a factor of 0.0625 and pressure 0.5, h is 0.53125.
      const float h = varyHardness_ ? (1.0f - hardnessFactor_) * points_[0].pressure + hardnessFactor_ : hardnessFactor_;
      const float gain = 255.0f * std::pow(h, 6.0f);
      const int32_t n = static_cast<int32_t>(points_.size());
      std::vector<QTV_OverlayPoint> kept;
      // At the stop the run's last dab is the last point stamped.
      const int32_t lastStamped = stampWholeDabs_ ? n - 2 : n - 1;
      for (int32_t i = 0; i < n; ++i) {
        const QTV_OverlayPoint& point = points_[i];
        if (stampWholeDabs_ && i == n - 1) {
          // A whole-dab brush holds back the newest point of each batch: it widens the bounds now
          // and is stamped when a later point follows. At the stop it stays unstamped.
          bounds_[0] = std::min(bounds_[0], point.x);
          bounds_[1] = std::min(bounds_[1], point.y);
          bounds_[2] = std::max(bounds_[2], point.x);
          bounds_[3] = std::max(bounds_[3], point.y);
          kept.push_back(point);
          continue;
        }
        if (n >= firstStampMinimum || stop || started_) {
          started_ = true;
          Stamp(point, spacing_ < 0.1f && n >= 2, gain, stop && i == lastStamped);
          RunDabAction(point);
          highestIndex_ = std::max(highestIndex_, point.index);
        } else {
          kept.push_back(point);
        }
      }
      // Points held back stay at the front of points_, and the next ResamplePoints appends behind
      // them, which keeps the stroke in order.
      points_.swap(kept);
    }
    if (stop) break;
  }
}
