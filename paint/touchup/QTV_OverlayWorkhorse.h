// The overlay worker of touch-up strokes: on a thread of its own it resamples
// the stroke's points at the brush spacing and stamps the brush shape along
// them into a one-byte alpha of the viewport (the stroke's overlay), which
// the brush copies out for its preview and paints through at the end.
//
// One worker for the program. Start, the point intake, the copies out and
// the stop run on the interface thread; the worker thread holds the lock for
// a whole cycle and sleeps on a condition variable while it has no points.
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
  // Marks the stroke's input as ended and waits for the thread (not when
  // called on the worker thread).
  void FinishAndWait();
  void StopAndReleaseBuffers();
  // At program exit: stops and frees every image and buffer.
  void Shutdown();
  // Copies the overlay out (exact: the worker's size; else resampled to the
  // target's size) and the brush-sized alpha and stamp images when their
  // sizes match (else one out-of-sync warning line per run); the highest
  // stamped index.
  bool GetOverlayAlpha(QTV_ImageMap* overlay, QTV_ImageMap* alphaMask, QTV_ImageMap* touchupImage,
                       QTV_ImageMap* touchupAlphaMask, int32_t* progress, bool exact);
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
  void Stamp(const QTV_OverlayPoint& point, bool steep, float gain);
  // The dab step after the dab at `point` (the worker's lock held).
  void RunDabAction(const QTV_OverlayPoint& point);
  void ReleaseBuffersLocked();

  std::mutex lock_;
  std::condition_variable wake_;
  uint32_t threadId_ = 0;
  bool running_ = false;
  bool stopRequested_ = false;
  bool outOfSyncWarned_ = false;  // the out-of-sync line was printed in this run
  int64_t cycles_ = 0;

  std::vector<QTV_OverlayPoint> incoming_;
  std::vector<QTV_OverlayPoint> points_;
  QTV_ImageMap brushAlpha_;
  QTV_ImageMap overlay_;
  QTV_ImageMap brushColour_;
  QTV_ImageMap alphaMaskCopy_;
  QTV_ImageMap stampAlphaCopy_;
  QTV_ImageMap stampColourCopy_;
  // Each overlay pixel's summed dab weights, zeroed pages from the system:
  // a stroke touches (and so commits) only the pages under its dabs.
  struct ZeroedFloats {
    float* data = nullptr;
    size_t count = 0;
    bool Allocate(size_t n);
    void Free();
    ~ZeroedFloats() { Free(); }
  };
  ZeroedFloats accumulation_;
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
};
