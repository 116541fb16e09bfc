// The saved camera of one viewport: a part of every viewport preset and, on
// its own, the navigation manager's camera record (copy, paste, undo, redo).
#pragma once

#include <cstdint>
#include <cstdio>

#include "object/QTV_BaseClass.h"

class QTV_Viewport;

class QTV_ViewportPresetData : public virtual QTV_BaseClass {
 public:
  // Named "ViewportPresetData"; the camera of a new viewport (look-at at the
  // origin, identity rotation, zoom 1, no AutoView, not maximised).
  QTV_ViewportPresetData();
  ~QTV_ViewportPresetData() override = default;

  // Stamp, index, zoom (through GetZoom), AutoView, maximised mark, look-at
  // and rotation of the viewport.
  void CaptureFromViewport(const QTV_Viewport* viewport);
  // The camera through the viewport's setters (a held camera keeps its
  // values), AutoView always and, with withMaximized, the maximised mark.
  void ApplyToViewport(QTV_Viewport* viewport, bool withMaximized) const;

  // The "ViewportPresetData" block named by the record's name; false,
  // writing nothing, for "excludeFromSaving". FrameStamp is not written.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // One key line (keys without regard to case); true when consumed.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool ParseKeyValue_Text(FILE* file, const QTV_String& key, const QTV_String& value) {
    return LoadFromStream_Text_ConsiderCommand(file, key, value);
  }

  int32_t FrameStamp = 0;  // the engine's paint counter at the capture
  float LookAt[3] = {0.0f, 0.0f, 0.0f};
  float RotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float Zoom = 1.0f;
  int32_t ViewportIndex = 0;
  bool AutoView = false;
  bool Maximized = false;
};
