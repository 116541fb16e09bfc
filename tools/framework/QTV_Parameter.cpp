/*
 * Builds a tool's interface rows as a tree and carries edits to the bound float or the callback.
 * AddChild allocates a row and hands it to its parent, whose destructor frees the whole subtree.
 * Number edits all end in SetFloatClamped, percent rows being converted first. Choice rows keep no
 * index here and put each question to the callback through AskChoice.
 */
#include "framework/QTV_Parameter.h"

#include <cmath>

#include "base/QTV_Trace.h"

QTV_Parameter::QTV_Parameter(QTV_Tool* owner, const char* label, const char* help, int32_t kind, void* value,
                             QTV_EventHandler callback, int32_t userValue)
    : kind(kind), value(value), callback(callback), owner(owner), userValue(userValue) {
  // Labels and help texts are plain texts: pass them as an argument, never as a format.
  SetName("%s", label ? label : "");
  SetHint("%s", help ? help : "");
}

QTV_Parameter::~QTV_Parameter() {
  // Deleting a child does not take it out of its parent's list, so a child deleted on its own
  // would be deleted again here.
  for (QTV_Parameter*& child : children) {
    delete child;
    child = nullptr;
  }
  children.clear();
}

QTV_Parameter* QTV_Parameter::AddChild(QTV_Parameter* parent, QTV_Tool* owner, const char* label, const char* help,
                                       int32_t kind, void* value, QTV_EventHandler callback, int32_t userValue) {
  QTV_Parameter* child = new QTV_Parameter(owner, label, help, kind, value, callback, userValue);
  child->parent = parent;
  parent->children.push_back(child);
  return child;
}

bool* QTV_Parameter::GetBoolValue() const {
  if (kind == QTV_PARAMETER_CHECKBOX) return static_cast<bool*>(value);
  if (kind == QTV_PARAMETER_CHECKBOX_GROUP && parent) return static_cast<bool*>(value);
  return nullptr;
}

double QTV_Parameter::GetDisplayValue() const {
  const float* v = GetFloatValue();
  const double shown = v ? *v : 0.0;
  return percent ? shown * 100.0 : shown;
}

double QTV_Parameter::GetDisplayMinimum() const { return percent ? minimum * 100.0 : minimum; }

double QTV_Parameter::GetDisplayMaximum() const { return percent ? maximum * 100.0 : maximum; }

bool QTV_Parameter::SetFloatClamped(float v) {
  float* target = GetFloatValue();
  if (!target) return false;
  // NaN fails both comparisons below and would otherwise be stored unchanged.
  if (std::isnan(v)) v = minimum;
  if (v > maximum)
    v = maximum;
  else if (v < minimum)
    v = minimum;
  *target = v;
  return true;
}

bool QTV_Parameter::SetFloatFromDisplay(double typed) {
  // With a range of 0 to 1, typing 150 on a percent row gives 1.5, which is stored as 1.
  return SetFloatClamped(static_cast<float>(percent ? typed / 100.0 : typed));
}

bool QTV_Parameter::AskChoice(int32_t request, int32_t& v) const {
  if (!callback) return false;
  QTVEvent event;
  event.InitWithCallback(nullptr, static_cast<int32_t>(GetID()), request);
  event.SetIntValue(v);
  const bool answered = callback(event);
  if (answered) v = event.GetIntValue();
  return answered;
}

int32_t QTV_Parameter::GetChoiceCount() const {
  int32_t count = 0;
  if (!AskChoice(QTV_CHOICE_COUNT, count)) return 0;
  return count > 0 ? count : 0;
}

bool QTV_Parameter::SetChoiceIndex(int32_t index) {
  QTV_TRACE("QTV_Parameter::SetChoiceIndex", 2);
  if (kind != QTV_PARAMETER_CHOICE || !callback) return false;
  // The count is asked afresh on each call. A callback that declines it counts as an empty list,
  // which rejects every index.
  if (index < 0 || index >= GetChoiceCount()) return false;
  int32_t v = index;
  AskChoice(QTV_CHOICE_SET, v);
  return true;
}
