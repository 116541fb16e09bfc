// A tool preset: one tool with the values of its interface rows and, when the
// preset manager's store flags ask for them, the fade-by-angle, hidden-surface
// removal and lock-alpha settings. Apply makes the tool current again and puts
// the values back. Its "ToolPreset" text block travels in project files, so
// every value read back is checked against the row it is for: numbers are
// kept inside the row's range, choices inside the choice's list, and a
// check-box group takes only as many digits as it has boxes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/QTV_Lists.h"
#include "presets/QTV_Preset.h"

class QTV_Tool;

// The recorded (name, value) pair of one row.
class QTV_ParameterValue : public QTV_RootClass {
 public:
  QTV_ParameterValue() = default;
  std::string name;   // the row's label, or its internal name when the label is empty
  std::string value;  // the row's value in the syntax of its kind
};

class QTV_ToolPreset : public QTV_Preset {
 public:
  QTV_ToolPreset() = default;
  // Frees every recorded pair.
  ~QTV_ToolPreset() override;

  // Records the tool manager's current tool; nothing without one.
  void Capture() override;
  // Restores the recorded tool; nothing when no tool bears the name.
  void Apply() override;
  // The "ToolPreset" block with every key, whatever the store flags say; false
  // (nothing written) when the preset carries "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // Reads one block; a "parameterValue" before the block's first "parameterName" is ignored.
  bool LoadFromStream_Text(FILE* file, bool rewind) override;
  // Keys compared ignoring case; pairs read are added after those held.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The method number of a name written in the block (exact case); 3 for any other text.
  static int32_t HiddenSurfaceRemovalMethodFromName(const char* name);
  // The name written for a method number; "ERROR" for any other number.
  static const char* HiddenSurfaceRemovalMethodName(int32_t method);

  // The preset panel's questions about a tool (Capture and Apply ask them too).
  static bool CanStoreFadeByAngle(QTV_Tool* tool);
  static bool CanStoreHiddenSurfaceRemoval(QTV_Tool* tool);
  static bool CanStoreLockAlpha(QTV_Tool* tool);

  const QTV_List<QTV_ParameterValue*>& GetParameterValues() const { return parameterValues_; }

  std::string toolName;
  bool storeAngleFade = false;
  bool doAngleFade = false;
  float fadeFalloff = 0.0f;
  float fadeCutoff = 0.0f;
  bool storeHiddenSurfaceRemoval = false;
  int32_t hiddenSurfaceRemovalMethod = 0;
  float hiddenSurfaceRemovalPrecision = -1.0f;  // -1: not recorded
  bool storeLockAlpha = false;
  bool lockAlpha = false;

 private:
  void ClearParameterValues();

  QTV_List<QTV_ParameterValue*> parameterValues_;  // owned
  QTV_ParameterValue* currentPair_ = nullptr;       // the pair the next "parameterValue" fills
};
