/*
 * Moves a tool's settings between live interface rows, an owned list of name and value texts, and
 * a text block. Capture turns the current tool's rows into pairs; Apply makes that tool current,
 * rebuilds its rows and feeds the pairs back by name. Saving writes the same pairs, and loading
 * depends on their order, because a "parameterName" line creates the pair that the next
 * "parameterValue" line fills through currentPair_. The fade, culling and lock-alpha settings pass
 * in either direction only when the tool supports them and the matching store flag is on.
 */
#include "presets/QTV_ToolPreset.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "managers/QTV_CullingManager.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "presets/QTV_PresetManager.h"
#include "object/QTV_TextBlock.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_Tools.h"
#include "base/QTV_Trace.h"

namespace {
// Tolerance for the precision test in Apply: 0 still counts as recorded, while the -1 default does
// not.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr int32_t kMethodCount = 7;  // 0 None .. 6 PerPixelHard

// Answers null while the engine or its managers do not exist; Capture and Apply then leave the
// culling settings alone.
QTV_CullingManager* Culling() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->cullingManager : nullptr;
}

// Reads up to `max` integers separated by blanks, as "%d %d %d" would; answers how many.
int ReadIntegers(const char* text, int32_t* out, int max) {
  int count = 0;
  const char* p = text;
  while (count < max) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no digits, so reading stops at the first word that is
    // no number: "1 0 x" with max 3 answers 2.
    if (end == p) break;
    // Where long has 64 bits, a number such as 3000000000 gets through strtol and is held at
    // 2147483647 here instead of wrapping.
    out[count++] = n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n));
    p = end;
  }
  return count;
}

std::string FloatText(float value) {
  char buffer[64];
  QTV_FormatFixed(buffer, sizeof buffer, value, 8);
  return buffer;
}

// The recorded value of a row, or false for a kind that is not recorded.
bool RowValueText(QTV_Parameter* row, std::string& text) {
  switch (row->kind) {
    case QTV_PARAMETER_FLOAT: {
      const float* v = row->GetFloatValue();
      // A row without a value is recorded as 0, so that it still has its pair.
      text = FloatText(v ? *v : 0.0f);
      return true;
    }
    case QTV_PARAMETER_CHECKBOX: {
      const bool* v = row->GetBoolValue();
      text = v && *v ? "1" : "0";
      return true;
    }
    case QTV_PARAMETER_CHECKBOX_GROUP:
      text.clear();
      for (QTV_Parameter* child : row->children) {
        const bool* v = child ? child->GetBoolValue() : nullptr;
        // A missing child is written as 0 to keep the positions in step with the children. Boxes
        // on, off, on give "1 0 1 "; ReadIntegers does not mind the blank at the end.
        text += v && *v ? "1 " : "0 ";
      }
      return true;
    case QTV_PARAMETER_CHOICE: {
      // The empty text holds no number, so SetRowFromText later leaves the choice as it is.
      if (!row->callback) {
        text.clear();
        return true;
      }
      int32_t index = -1;
      if (!row->AskChoice(QTV_CHOICE_CURRENT, index)) index = -1;
      text = std::to_string(index);
      return true;
    }
    default: return false;
  }
}

// Puts a recorded value back into a row of the kind the row has now.
void SetRowFromText(QTV_Parameter* row, const char* text) {
  // The text carries no kind of its own and is read by the syntax of the live row. A "0.5"
  // recorded from a slider reads as 0 for a check box and switches it off.
  switch (row->kind) {
    case QTV_PARAMETER_FLOAT: {
      char* end = nullptr;
      double v = QTV_TextToDouble(text, &end);
      if (end == text) v = 0.0;  // a value that holds no number sets 0
      row->SetFloatClamped(static_cast<float>(v));
      break;
    }
    case QTV_PARAMETER_CHECKBOX: {
      int32_t n = 0;
      bool* v = row->GetBoolValue();
      // Text without a number leaves the box untouched; a number other than 0 switches it on.
      if (v && ReadIntegers(text, &n, 1) == 1) *v = n != 0;
      break;
    }
    case QTV_PARAMETER_CHECKBOX_GROUP: {
      int32_t n[3] = {};
      const int read = ReadIntegers(text, n, 3);
      // With fewer digits than boxes nothing is set: "1 0" for a group of three changes none of
      // them, rather than the first two.
      if (read != static_cast<int>(row->children.size())) break;
      for (int i = 0; i < read; ++i) {
        bool* v = row->children[i] ? row->children[i]->GetBoolValue() : nullptr;
        if (v) *v = n[i] != 0;
      }
      break;
    }
    case QTV_PARAMETER_CHOICE: {
      int32_t index = -1;
      if (ReadIntegers(text, &index, 1) == 1) row->SetChoiceIndex(index);  // only an index of the list
      break;
    }
    default: break;
  }
}

// Turns NaN and the infinities into 0, so that Apply hands the fade manager finite numbers.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

QTV_ToolPreset::~QTV_ToolPreset() { ClearParameterValues(); }

void QTV_ToolPreset::ClearParameterValues() {
  for (QTV_ParameterValue*& pair : parameterValues_) {
    delete pair;
    pair = nullptr;
  }
  parameterValues_.clear();
  // The pointer refers to one of the pairs just deleted; if kept, a later "parameterValue" line
  // would write into freed memory.
  currentPair_ = nullptr;
}

int32_t QTV_ToolPreset::HiddenSurfaceRemovalMethodFromName(const char* name) {
  if (name) {
    // An unknown name runs through the loop and ends at the per-vertex method, as a null name
    // does.
    for (int32_t method = 0; method < kMethodCount; ++method)
      if (std::strcmp(name, QTV_CullingManager::GetMethodName(method)) == 0) return method;
  }
  return QTV_CULL_PER_VERTEX;
}

const char* QTV_ToolPreset::HiddenSurfaceRemovalMethodName(int32_t method) {
  const char* name = QTV_CullingManager::GetMethodName(method);
  return name ? name : "ERROR";
}

bool QTV_ToolPreset::CanStoreFadeByAngle(QTV_Tool* tool) { return tool && tool->HasFlag(QTV_Tool::kFadeByAngle); }

bool QTV_ToolPreset::CanStoreHiddenSurfaceRemoval(QTV_Tool* tool) {
  return tool && tool->HasFlag(QTV_Tool::kHiddenSurfaceRemoval);
}

bool QTV_ToolPreset::CanStoreLockAlpha(QTV_Tool* tool) { return tool && tool->IsPaintBrush(); }

// ---------------------------------------------------------------------------

void QTV_ToolPreset::Capture() {
  QTV_TRACE("QTV_ToolPreset::Capture", 1);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Tool* tool = tools.GetCurrentTool();
  // Leaving before ClearParameterValues keeps an earlier recording intact when there is no current
  // tool.
  if (!tool) return;
  // The manager's flags replace the preset's own at each capture; without an active manager the
  // preset's flags stand.
  if (QTV_PresetManager* manager = QTV_PresetManager::GetActive()) {
    storeAngleFade = manager->storeFadeByAngle;
    storeHiddenSurfaceRemoval = manager->storeHiddenSurfaceRemoval;
    storeLockAlpha = manager->storeLockAlpha;
  }
  if (CanStoreFadeByAngle(tool) && storeAngleFade)
    QTV_FadeByAngleManager::Get().GetFadeByAngle(doAngleFade, fadeFalloff, fadeCutoff);
  if (CanStoreHiddenSurfaceRemoval(tool) && storeHiddenSurfaceRemoval) {
    if (QTV_CullingManager* culling = Culling()) {
      hiddenSurfaceRemovalMethod = culling->GetEffectiveMethod();
      hiddenSurfaceRemovalPrecision = culling->GetPrecision();
    }
  }
  if (CanStoreLockAlpha(tool) && storeLockAlpha) lockAlpha = *tools.LockAlphaMask();

  // Capturing into a used preset must replace its pairs; without this the new ones would be added
  // behind the old.
  ClearParameterValues();
  toolName = tool->GetName();
  for (QTV_Parameter* row : tool->GetParameters()) {
    if (!row || row->kind == QTV_PARAMETER_SEPARATOR) continue;
    std::string value;
    if (!RowValueText(row, value)) continue;
    QTV_ParameterValue* pair = new QTV_ParameterValue;
    // The name is the one key by which Apply finds the row again.
    pair->name = row->GetName().empty() ? row->GetCustomPropertyString("INTERNAL_PARAMETER_NAME") : row->GetName();
    pair->value = value;
    parameterValues_.push_back(pair);
  }
}

void QTV_ToolPreset::Apply() {
  QTV_TRACE("QTV_ToolPreset::Apply", 1);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Tool* tool = tools.FindTool(toolName.c_str());
  // An unknown tool ends the call before any setting has been changed.
  if (!tool) return;
  // The flags kept in this preset decide here, not the manager's present ones.
  if (CanStoreFadeByAngle(tool) && storeAngleFade)
    QTV_FadeByAngleManager::Get().SetFadeByAngle(doAngleFade, Finite(fadeFalloff), Finite(fadeCutoff));
  if (CanStoreHiddenSurfaceRemoval(tool) && storeHiddenSurfaceRemoval) {
    if (QTV_CullingManager* culling = Culling()) {
      // The default -1 fails this test and leaves the manager's precision alone, 0 passes, and NaN
      // fails as it does in every comparison.
      if (hiddenSurfaceRemovalPrecision > -kEpsilon) culling->SetPrecision(hiddenSurfaceRemovalPrecision);
      culling->SetMethod(hiddenSurfaceRemovalMethod);
      culling->UpdateEffectiveMethod();
    }
  }
  if (CanStoreLockAlpha(tool) && storeLockAlpha) *tools.LockAlphaMask() = lockAlpha;

  tools.SetCurrentTool(tool->toolList, tool);
  // A fresh set of rows also when the tool was current already (the rows are
  // rebuilt, never stacked on the old ones).
  tool->ClearParameters();
  // The rows must exist before the loop below, which looks them up by name and writes into them.
  tool->BuildInterface();
  for (QTV_ParameterValue* pair : parameterValues_) {
    if (!pair) continue;
    // A pair whose row the tool no longer has is skipped, and the remaining pairs are still
    // restored.
    if (QTV_Parameter* row = tool->GetParameter(pair->name.c_str())) SetRowFromText(row, pair->value.c_str());
  }
}

// ---------------------------------------------------------------------------
// The "ToolPreset" block

bool QTV_ToolPreset::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_ToolPreset::SaveToStream_Text", 1);
  // Asked before the block is opened, so an excluded preset leaves nothing in the file.
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("ToolPreset", GetName().c_str(), file, true);
  QTV_Preset::SaveToStream_Text(file, openBlock);
  QTV_WriteKeyText(file, "toolName", toolName.c_str());
  for (QTV_ParameterValue* pair : parameterValues_) {
    if (!pair) continue;
    // The name has to come before its value, because the loader creates the pair when it meets the
    // name.
    QTV_WriteKeyText(file, "parameterName", pair->name.c_str());
    QTV_WriteKeyText(file, "parameterValue", pair->value.c_str());
  }
  QTV_WriteKeyInt(file, "storeAngleFade", storeAngleFade ? 1 : 0);
  QTV_WriteKeyInt(file, "doAngleFade", doAngleFade ? 1 : 0);
  QTV_WriteKeyFloat8(file, "fadeFalloff", fadeFalloff);
  QTV_WriteKeyFloat8(file, "fadeCutoff", fadeCutoff);
  QTV_WriteKeyInt(file, "storeHiddenSurfaceRemoval", storeHiddenSurfaceRemoval ? 1 : 0);
  // Written as a name and turned back into a number by HiddenSurfaceRemovalMethodFromName.
  QTV_WriteKeyText(file, "hiddenSurfaceRemovalMethod", HiddenSurfaceRemovalMethodName(hiddenSurfaceRemovalMethod));
  QTV_WriteKeyFloat8(file, "hiddenSurfaceRemovalPrecision", hiddenSurfaceRemovalPrecision);
  QTV_WriteKeyInt(file, "storeLockAlpha", storeLockAlpha ? 1 : 0);
  QTV_WriteKeyInt(file, "lockAlpha", lockAlpha ? 1 : 0);
  return true;
}

bool QTV_ToolPreset::LoadFromStream_Text(FILE* file, bool rewind) {
  // Reset before reading so that a stray value cannot land in a pair from an earlier load, and
  // again afterwards so that no pointer outlives the block.
  currentPair_ = nullptr;
  const bool result = QTV_Preset::LoadFromStream_Text(file, rewind);
  currentPair_ = nullptr;
  return result;
}

bool QTV_ToolPreset::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  // The base class sees each key first; what it accepts does not reach the comparisons below.
  if (QTV_Preset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  const char* text = value.c_str();
  if (line.IsKey("toolName")) {
    toolName = text;
  } else if (line.IsKey("parameterName")) {
    currentPair_ = new QTV_ParameterValue;
    currentPair_->name = text;
    // The list owns the pair from here on, so a name that gets no value is still freed with the
    // others.
    parameterValues_.push_back(currentPair_);
  } else if (line.IsKey("parameterValue")) {
    // The pointer stays set after use, so a second value line for the same name overwrites the
    // first.
    if (currentPair_) currentPair_->value = text;
  } else if (line.IsKey("storeAngleFade")) {
    storeAngleFade = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("doAngleFade")) {
    doAngleFade = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("storeHiddenSurfaceRemoval")) {
    storeHiddenSurfaceRemoval = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("storeLockAlpha")) {
    storeLockAlpha = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("lockAlpha")) {
    lockAlpha = QTV_TextToInt(text) != 0;
  } else if (line.IsKey("fadeFalloff")) {
    fadeFalloff = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("fadeCutoff")) {
    fadeCutoff = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("hiddenSurfaceRemovalPrecision")) {
    hiddenSurfaceRemovalPrecision = static_cast<float>(QTV_TextToDouble(text));
  } else if (line.IsKey("hiddenSurfaceRemovalMethod")) {
    hiddenSurfaceRemovalMethod = HiddenSurfaceRemovalMethodFromName(text);
  }
  return line.WasHandled();
}
