// The viewport manager: the four views and their layouts.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;
class QTV_Viewport;

class QTV_ViewportManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportManager& Get() { return QTV_Managers::Get<QTV_ViewportManager>(QTV_Managers::eViewport); }

  QTV_ViewportManager() = default;
  ~QTV_ViewportManager() override = default;

  void OnIdle() override;
  void ResetToDefaults() override;

  // ---- Objects and their meshes ----
  // The scene changed as a whole: every viewport redraws. Neutral: nothing.
  virtual void OnAllViewportsChanged();
  // Every viewport redraws its surface: level 2 the whole surface, 1 the
  // painted part. Neutral: nothing.
  virtual void InvalidateAllViewports(int32_t level);
  // The special display mode the viewports show (3 the quick render). Neutral: 0.
  virtual int32_t GetEffectiveSpecialDisplayMode();
  virtual void SetSpecialDisplayMode(int32_t mode);  // neutral: nothing
  // The mesh and polygon under (x, y) of the viewport; false when nothing is
  // hit. Neutral: false.
  virtual bool PickSurfacePoint(QTV_Viewport* viewport, float x, float y, QTV_Mesh** mesh, int32_t* polygon);
  // The channel name the viewport shows ("Color", ...). Neutral: null (none).
  virtual const char* GetViewportChannelName(QTV_Viewport* viewport);
  // A reference object placed at pixel (x, y) of the viewport: scale (its
  // effective zoom), position (the normalized point carried into the scene)
  // and rotation (the viewport's transposed rotation). False: not placed
  // (neutral).
  virtual bool GetReferencePlacement(QTV_Viewport* viewport, int32_t x, int32_t y, float* scale, float position[3],
                                     float rotation[16]);
};
