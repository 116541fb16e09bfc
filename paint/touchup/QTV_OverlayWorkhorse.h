// The overlay worker of touch-up strokes: on a thread of its own it resamples
// the stroke's points at the brush spacing and stamps the brush shape along
// them into a one-byte alpha of the viewport (the stroke's overlay), which
// the brush copies out for its preview and paints through at the end.
//
// One worker for the program; its thread is made by the first Start and
// sleeps between strokes until Shutdown. Start, the point intake, the copies out and
// the stop run on the interface thread. Two locks: the intake lock over the
// incoming points and the run's state, held by the worker only to take the
// intake whole (it sleeps on a condition variable while there is none), and
// the stamp lock over the overlay, its buffers and copies, held by the worker
// for a whole cycle of stamping and by the copies out. Never the stamp lock
// before the intake lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "maps/QTV_ImageMap.h"

class QTV_TouchupBrush;
class QTV_Viewport;

// One stroke point as the worker takes it: normalised view position, pen
// pressure and the index of the brush's point it came from.
struct QTV_OverlayPoint {
  float x = 0.0f;
  float y = 0.0f;
  float pressure = 1.0f;
  int32_t index = 0;
};

// The step the worker runs on its own copies after each dab it stamps
// (QTV_TouchupSourceImages.h), chosen by the brush at the start.
enum class QTV_OverlayDabAction : int32_t { kNone = 0, kStamp = 1, kSmudge = 2 };

// The stroke settings the worker reads (interface rows and actions).
struct QTV_OverlayStrokeSettings {
  float strokeSmoothing = 0.0f;     // "Stroke Smoothing", 0..1
  bool useAutoPressure = false;     // "Use Auto Pressure"
  float autoPressureMidpoint = 0.05f;
};
QTV_OverlayStrokeSettings& QTV_GetOverlayStrokeSettings();

// n bytes set to `value`, or copied, in runs on all threads when they are
// many (the stroke's viewport-sized buffers at the press).
void QTV_FillBytes(uint8_t* bytes, size_t n, uint8_t value);
void QTV_CopyBytes(uint8_t* to, const uint8_t* from, size_t n);

class TOverlay_Workhorse {
 public:
  static TOverlay_Workhorse& Get();

  // Ends a previous run, copies the brush's settings and images, sizes the
  // overlay to the stroke stencil of the viewport and starts the thread.
  // False (warning, nothing started) when the buffers cannot be had.
  bool Start(QTV_TouchupBrush* brush, QTV_Viewport* viewport);
  // Appends a point to the intake; counts it as effective when the brush's
  // strength (times the pressure while pressure varies strength) exceeds 0.005.
  void AddPoint(QTV_TouchupBrush* brush, const QTV_OverlayPoint& point);
  // Marks the stroke's input as ended and waits for the run to end (not when
  // called on the worker thread).
  void FinishAndWait();
  void StopAndReleaseBuffers();
  // At program exit: stops, frees every image and buffer and ends the thread.
  void Shutdown();
  // Copies the overlay out (exact: the worker's size; else resampled to the
  // target's size) and the brush-sized alpha and stamp images when their
  // sizes match (else one out-of-sync warning line per run); the highest
  // stamped index.
  bool GetOverlayAlpha(QTV_ImageMap* overlay, QTV_ImageMap* alphaMask, QTV_ImageMap* touchupImage,
                       QTV_ImageMap* touchupAlphaMask, int32_t* progress, bool exact);
  // After FinishAndWait: the run's overlay itself for the brush to paint
  // through without a copy, first mirrored for the screen mirroring that is
  // on (each pixel and its partner both take the larger value; asking again
  // changes nothing). Read-only; it stays as it is until the next Start.
  // Null while a run goes on.
  QTV_ImageMap* GetFinishedOverlay(bool mirrorHorizontal, bool mirrorVertical);
  // Smallest x, y and largest x, y of the stamped points (2, 2, -2, -2 before any).
  void GetBounds(float bounds[4]);
  // Worker cycles run since the last Start (the idle worker sleeps instead of cycling).
  int64_t GetCycleCount();
  bool IsRunning();
  // The auto-pressure profile over n points with the midpoint m (for tests and the worker).
  static void ApplyAutoPressure(std::vector<QTV_OverlayPoint>& points, float midpoint);

  // Test hook: a buffer limit in floats above which allocation counts as failed (0: none).
  static int64_t allocationLimitForTests;

 private:
  TOverlay_Workhorse() = default;
  static int ThreadFunc(void* data);
  void StampPoints();
  void ResamplePoints();
  // `last`: the run's last dab, whose sums nothing reads afterwards.
  void Stamp(const QTV_OverlayPoint& point, bool steep, float gain, bool last);
  // The undithered dab's rows j0..j1 (exclusive) at left, bottom. For the
  // run's last dab (kLast) the sums are read where earlier dabs left some
  // and not written, and no tile is taken.
  template <bool kLast>
  void StampRows(int32_t left, int32_t bottom, int32_t i0, int32_t i1, int32_t j0, int32_t j1);
  // The dab curve (curve_) for pressure p.
  void FillCurve(float p, bool steep, float gain);
  // The dab step after the dab at `point` (the worker's lock held).
  void RunDabAction(const QTV_OverlayPoint& point);
  void ReleaseBuffersLocked();
  // The steps of Start, in its order (both locks held unless said).
  struct ShapeCopy {  // the brush shape copied in place into brushAlpha_ (none: to is null)
    uint8_t* to = nullptr;
    const uint8_t* from = nullptr;
    size_t bytes = 0;
  };
  void TakeBrushResponse(QTV_TouchupBrush* brush);
  ShapeCopy TakeBrushShape();
  static void GetOverlaySize(QTV_TouchupBrush* brush, QTV_Viewport* viewport, int32_t& width, int32_t& height);
  bool AllocateStrokeBuffers(int32_t width, int32_t height, QTV_OverlayDabAction dabAction);
  // A failed allocation: the shape is still copied, the buffers released.
  void AbandonStart(const ShapeCopy& shape, int32_t width, int32_t height);
  void CopyShapeAndClearOverlay(const ShapeCopy& shape, int32_t width, int32_t height);
  void TakeBrushImages(QTV_TouchupBrush* brush);
  void TakeStrokeSettings(QTV_TouchupBrush* brush, QTV_OverlayDabAction dabAction);
  // Makes the thread on the first Start; `guard` (the intake lock) is let go meanwhile.
  bool LaunchThreadOnce(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;       // the intake: incoming_, the stop, running_, cycles_
  std::mutex stampLock_;  // the stamping: the overlay, its buffers, copies and results
  std::condition_variable wake_;
  uint32_t threadId_ = 0;
  bool threadLaunched_ = false;  // the thread is made by the first Start and ended by Shutdown
  bool runRequested_ = false;    // a run started that the thread has not taken up yet
  bool exitRequested_ = false;
  bool running_ = false;
  bool stopRequested_ = false;
  bool outOfSyncWarned_ = false;  // the out-of-sync line was printed in this run
  int64_t cycles_ = 0;

  std::vector<QTV_OverlayPoint> incoming_;
  std::vector<QTV_OverlayPoint> taken_;  // the intake of the current cycle (worker thread)
  std::vector<QTV_OverlayPoint> points_;
  QTV_ImageMap brushAlpha_;
  QTV_ImageMap overlay_;
  QTV_ImageMap brushColour_;
  QTV_ImageMap alphaMaskCopy_;
  QTV_ImageMap stampAlphaCopy_;
  QTV_ImageMap stampColourCopy_;
  // Each overlay pixel's summed dab weights, in tiles of kTile x kTile
  // floats handed out (zeroed) on the first touch of a run: a stroke pays only
  // for the tiles under its dabs, and the tiles of the last run are kept for
  // the next one (up to kKeptTiles) instead of being faulted in afresh.
  class SumTiles {
   public:
    static constexpr int32_t kTile = 64;
    static constexpr size_t kKeptTiles = 1024;  // 16 MB
    ~SumTiles() { Free(); }
    // A table for an overlay of width x height; every tile in use becomes
    // spare. False when the table cannot be had.
    bool Setup(int32_t width, int32_t height);
    // The sum of pixel (x, y), followed by those of its tile row up to the
    // tile's end; null when no tile could be had.
    float* At(int32_t x, int32_t y) {
      float*& tile = table_[static_cast<size_t>(y / kTile) * static_cast<size_t>(tilesX_) + static_cast<size_t>(x / kTile)];
      if (!tile) tile = TakeTile(true);
      return tile ? tile + (y % kTile) * kTile + (x % kTile) : nullptr;
    }
    // Hands out the tiles of the pixels x0..x1, y0..y1 that have none yet,
    // not zeroed: each joins `fresh`, for the caller to zero before use.
    // True when the whole area then has tiles: At takes none there any more,
    // so that threads may stamp separate rows of the area at once.
    bool TakeArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<float*>& fresh);
    // The tile holding pixel (x, y), without taking one.
    float* TileAt(int32_t x, int32_t y) const {
      return table_[static_cast<size_t>(y / kTile) * static_cast<size_t>(tilesX_) + static_cast<size_t>(x / kTile)];
    }
    // After a run: the table goes, spare tiles beyond kKeptTiles are freed.
    void EndRun();
    void Free();
    bool missing = false;  // a tile could not be had in this run

   private:
    float* TakeTile(bool zero);
    int32_t tilesX_ = 0;
    std::vector<float*> table_;
    std::vector<float*> used_, spare_;
  };
  SumTiles accumulation_;
  // The overlay pixels the dabs wrote since the overlay was last cleared
  // (inclusive; empty when x1 < x0): the next stroke of the same size clears
  // only these.
  int32_t dirty_[4] = {0, 0, -1, -1};
  std::vector<float> dab_;
  std::vector<uint8_t> random_;
  int64_t randomPosition_ = 0;

  bool varyStrength_ = false, varyDensity_ = false, varyHardness_ = false, varySize_ = false;
  float hardnessFactor_ = 0.0f;
  bool stampWholeDabs_ = false;
  float spacing_ = 0.1f;
  float spacingDistance_ = 0.0f;
  int32_t densityThreshold_ = 255;
  float densityFactor_ = 1.0f;
  float smoothing_ = 0.0f;
  bool autoPressure_ = false;
  float midpoint_ = 0.05f;
  float bounds_[4] = {2.0f, 2.0f, -2.0f, -2.0f};
  float lastEmitted_[2] = {-10000.0f, -10000.0f};
  QTV_OverlayPoint previousInput_;
  int32_t highestIndex_ = -1;
  int32_t inputCount_ = 0;
  bool started_ = false;
  QTV_OverlayDabAction dabAction_ = QTV_OverlayDabAction::kNone;
  QTV_OverlayPoint previousDab_;
  bool hasPreviousDab_ = false;
  float curve_[256] = {};
  // What curve_ was filled for (pressure counts only while it shapes the curve).
  bool curveValid_ = false;
  bool curveSteep_ = false;
  float curveGain_ = 0.0f;
  float curvePressure_ = 0.0f;
};
