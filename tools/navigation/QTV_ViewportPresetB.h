// A viewport preset: a named snapshot of the whole view setup (the camera of
// each of the four viewports with its maximised mark, the layout and the
// special display mode), an item of the preset manager's "Viewport Presets".
#pragma once

#include <cstdint>
#include <cstdio>

#include "presets/QTV_Preset.h"

class QTV_ViewportPresetData;

class QTV_ViewportPresetB : public QTV_Preset {
 public:
  static constexpr int32_t kRecordCount = 4;

  // Four records "Viewport 0" to "Viewport 3", mode 0, layout 5.
  QTV_ViewportPresetB();
  ~QTV_ViewportPresetB() override;
  // The preset manager's maker of viewport presets.
  static QTV_Preset* Make();

  // Takes the effective special display mode, the layout and the four cameras.
  void Capture() override;
  // Brings them back; the current viewport stays.
  void Apply() override;

  // The "ViewportPreset" block with the records as nested blocks; false,
  // writing nothing, for "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // One key line (keys without regard to case); a "ViewportPresetData" line
  // named "Viewport n" (n 0..3) has that record read the nested block.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  bool ParseKeyValue_Text(FILE* file, const QTV_String& key, const QTV_String& value) {
    return LoadFromStream_Text_ConsiderCommand(file, key, value);
  }

  QTV_ViewportPresetData* records[kRecordCount] = {};  // owned
  int32_t specialDisplayMode = 0;
  int32_t viewportConfiguration = 5;
};
