// The viewport hover manager: finds, while the mouse merely moves over a
// viewport, the object and polygon under it, on a short-lived thread of the
// lowest priority (one thread per request), and turns the result into the
// hover text of the interface hint (QTV_ViewportHoverText.cpp).
//
// Threads: the interface thread reports positions (SetHoverPosition), drives
// the text (UpdateHoverInfo) and stops the work (StopBackgroundWork); the
// hover thread picks. The thread works on a copy of the viewport's camera and
// on the list of meshes taken when its request starts; every stroke, drag,
// edit and view change stops it and waits first, so the scene it reads does
// not change under it. `lock` guards busy, the cancel and pending state and
// the result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/QTV_Locks.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"

class QTV_Mesh;
class QTV_Viewport;

class QTV_ViewportHoverManager : public QTV_ViewportHoverManagerInterface {
 public:
  QTV_ViewportHoverManager();
  // Cancels and waits for the hover thread.
  ~QTV_ViewportHoverManager() override;

  // Cancels the running pick and waits for its thread; no result is
  // available until the next request starts a thread.
  void StopBackgroundWork() override;

  // The mouse at pixel (x, y) of the viewport (from its top-left corner),
  // no button held. The same viewport and pixel as the current request do
  // nothing; while a thread is busy the request waits in the pending slot.
  void SetHoverPosition(QTV_Viewport* viewport, int32_t x, int32_t y);
  // The timer step: starts a pending request, then shows the hover text.
  // Nothing while a view moves or a stroke, drag or edit is in progress.
  void UpdateHoverInfo();
  // Under the lock: the result when available (true); otherwise 0, -1, -1,
  // -1, null and false.
  bool GetHoverResult(int32_t& objectId, int32_t& polygon, int32_t& x, int32_t& y, QTV_Viewport*& viewport) override;

  // Builds polyInfoText, the warning for the hovered polygon (empty for none).
  void UpdatePolyInfoNode();
  // The hover text for the present result; false when nothing is to be shown.
  bool BuildHoverText(std::string& text, bool& warning);
  const std::string& GetPolyInfoText() const { return polyInfoText; }
  // Whether a hover thread is running (under the lock).
  bool IsBusy();

  // ---- Fields ----
  QTV_Viewport* currentViewport = nullptr;
  int32_t currentX = -1, currentY = -1;
  QTV_Viewport* pendingViewport = nullptr;
  int32_t pendingX = -1, pendingY = -1;
  int32_t hoverObjectId = 0;
  int32_t hoverPolygon = -1;
  bool threadStarted = false;
  uint32_t threadId = 0;
  ThreadLocker lock;
  bool busy = false;
  std::atomic<bool> cancelRequested{false};
  bool pendingRequest = false;
  std::string polyInfoText;

 private:
  // One mesh of the scene as the hover thread sees it.
  struct Target {
    QTV_Mesh* mesh;
    bool doubleSided;
    int32_t objectId;
  };

  void StartHoverThread();
  // Steps after a pending request started: the warning, the hover text and the hint.
  void ShowHoverText();
  static int ThreadFuncStatic(void* manager);
  void ThreadFunc();
  bool IsCancelRequested() const { return cancelRequested.load(); }
  void OnThreadFinished();
  // Waits until the most recently launched hover thread has ended (at once
  // on the hover thread itself or when none runs).
  void WaitForThread();
  // The polygon under normalised (nx, ny) of the camera copy; false when the
  // pick found nothing or was cancelled.
  bool FindPolygonUnderPoint(float nx, float ny, int32_t& objectId, int32_t& polygon);

  QTV_Viewport* camera_ = nullptr;  // owned copy of the request's camera
  std::vector<Target> targets_;     // the meshes of the request, in queue order
  bool skipPick_ = false;           // the request came while a view moved or an edit ran
  std::mutex runningMutex_;
  std::condition_variable runningChanged_;
  // Hover threads not yet returned; a finished one may still be leaving
  // while the next starts, so waiting counts them all out.
  int32_t threadsRunning_ = 0;
};

// Appends `value` with a number of decimals chosen from its magnitude:
// `precision` significant digits before the point, at most `precision` after it.
void QTV_AppendNumber(std::string& text, float value, int32_t precision);
// The corner of the polygon nearest to normalised (nx, ny) of the viewport:
// its vertex (-1 for none), texture vertex (-1 for none), position and uv.
void FindClosestPolyCorner(QTV_Mesh* mesh, const QTV_Viewport* viewport, int32_t polygon, float nx, float ny,
                           int32_t& vertex, int32_t& textureVertex, float position[3], float uv[2]);
// Whether a corner of the polygon is hidden by the culling result the current tool uses.
bool IsPolyCulled(QTV_Mesh* mesh, int32_t polygon);
// Whether symmetry is active for the mesh and the polygon's mirror partner is another polygon.
bool IsPolyOnSymmetricSide(QTV_Mesh* mesh, int32_t polygon);

// Registers the manager's factory in the viewport hover slot of the registry.
void QTV_RegisterViewportHoverManager();
// The engine's hover manager, or null when the slot holds another.
QTV_ViewportHoverManager* QTV_GetViewportHoverManager();
