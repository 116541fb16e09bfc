// The overdraw worker: one pass over every object after each map-bindings
// refresh. It runs the UV-overlap test of the meshes that ask for it and
// rasterizes the UV triangles of every bound map into the map source's
// overdraw buffer (255 on covered texels). A map bound to several meshes gets
// the union of their layouts and is finished after its last binding of the
// pass; a texture coordinate outside the map, an unpaintable map or a map
// nobody requested gives 255 throughout. The worker cannot be paused: a
// request to pause all workers stops it.
#pragma once

#include <atomic>
#include <cstdint>

#include "threads/QTV_Workhorse.h"

class QTV_ImageMap;
class QTV_Mesh;
class QTV_MaterialMapBinding;
class QTV_MaterialMapSource;

class QTV_OverdrawBufferWorkhorse : public QTV_Workhorse {
 public:
  QTV_OverdrawBufferWorkhorse() = default;
  ~QTV_OverdrawBufferWorkhorse() override;

  bool CanBePaused() override { return false; }

  // Prepares the worker and starts one pass on its thread.
  void Start();
  // Asks the pass to stop, also inside a running overlap test, and with
  // `wait` waits for the thread.
  void Stop(bool wait);
  static int ThreadFuncStatic(void* worker);
  // One pass over every object of the scene.
  void ThreadFunc();
  // Returns when the buffer is finished, is being set up, or the worker is
  // not (or no longer) started.
  void WaitUntilFullyProcessed(QTV_ImageMap* buffer);

 private:
  // Rasterizes the binding's UV triangles into the buffer; false when a
  // corner lay outside the map or had no texture vertex (the buffer is then
  // 255 throughout). `stopped` is set when a stop request ended the drawing.
  bool DrawCoverage(QTV_Mesh* mesh, QTV_MaterialMapBinding* binding, QTV_MaterialMapSource* source, bool& stopped);

  // The cancel flag of the overlap test: set by Stop, cleared by Start.
  std::atomic<uint8_t> cancel_{0};
};
