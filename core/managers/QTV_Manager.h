// The common base of the engine's 24 managers: a managed object with five
// operations through which the engine drives every manager alike.
#pragma once

#include "object/QTV_BaseClass.h"

class QTV_BaseClassA;

class QTV_Manager : public virtual QTV_BaseClass {
 public:
  QTV_Manager() = default;
  ~QTV_Manager() override = default;

  // Second-phase set-up, once all 24 managers exist. The base does nothing.
  virtual void Initialize();
  // Work of the engine's idle pass. The base does nothing.
  virtual void OnIdle();
  // Stops or pauses the manager's background workers and waits for them. The base does nothing.
  virtual void StopBackgroundWork();
  // True when the background work depends on the current view. The base answers false.
  virtual bool IsViewDependent();
  // Returns settings and contents to the state of a new project. The base does nothing.
  virtual void ResetToDefaults();

  // Clears the highlight marks of the manager's trees (and, for materials,
  // of their channels) except on `item`; null clears all. The base does nothing.
  virtual void ClearHighlightsExcept(QTV_BaseClassA* item);
};
