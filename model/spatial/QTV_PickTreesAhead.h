// The pick trees built ahead: after a mesh was built or changed, the
// viewports' idle pass hands the octrees whose pick trees are pending to one
// background pass, which builds and refits their leaves' trees on the
// workers while the interface goes on. A pick meanwhile builds what it
// needs itself (a leaf being made is waited for, leaf by leaf).
//
// Whatever changes what the trees are made of stops the pass first and
// waits for the leaves being made: the octree's build, refit and discard,
// the visible lists' discard, a mesh's end, every stop of the viewports'
// background picking (QTV_ViewportHoverManager::StopBackgroundWork, which
// the registry's stops and every press reach) and the interface's input
// events. A stopped pass leaves the rest pending for the next idle pass.
#pragma once

#include <atomic>
#include <vector>

#include "threads/QTV_Workhorse.h"

class QTV_OctreeMeshContainer;

class QTV_PickTreesAhead : public QTV_Workhorse {
 public:
  // The program's one pass (made on first use, never deleted).
  static QTV_PickTreesAhead& Get();

  // Interface thread. Starts a pass over those of the octrees whose pick
  // trees are pending, after stopping a running pass; where a leaf's tree
  // is to be refitted in place, the view-dependent workers are stopped
  // first, as for BuildPickTrees. False, with nothing started, when none is
  // pending. A pause asked for before the start holds the new pass at its
  // first check point (until Resume or a stop).
  bool Start(const std::vector<QTV_OctreeMeshContainer*>& octrees);
  // Stops a running pass and waits for the leaves being made; from any
  // thread but the pass's own (there it does nothing). Cheap when no pass
  // runs.
  static void Stop();
  // Waits for a running pass to end.
  void Wait();
  // A pass was started and has not ended.
  bool IsBusy() const { return busy_.load(std::memory_order_acquire); }

  // A request to pause every worker stops this one.
  bool CanBePaused() override { return false; }

 protected:
  void WakeForRequest() override;

 private:
  QTV_PickTreesAhead() = default;
  ~QTV_PickTreesAhead() override = default;
  static int ThreadFunc(void* worker);
  void Run();

  std::vector<QTV_OctreeMeshContainer*> octrees_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> busy_{false};
};
